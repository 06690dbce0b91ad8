// The outputs' life cycle: what a run writes, it can take back.
//
// Each output is noted in a record that says how to take it back, and the record is right at
// every instant, so that a failed run and an interrupt handler can both walk the records:
//
//   header:    (none) --HOLDHEADER, created----> REMOVE
//              (none) --HOLDHEADER, existing---> CUT_BACK to the length it had
//              CUT_BACK --STARTANEW (--fresh)--> REMOVE
//   converted: (none) --CREATECONVERTED------> REMOVE
//   both:      any --KEEPOUTPUTS (success)---> KEEP
//
// TAKEBACK and an interrupt carry out what the records say. The header stays held, and so
// locked against other runs on the stem, until the run ends.

#include "farlift.h"

namespace {

Output header;
Output converted;

void NAME(Output& output, const std::string& name)
{
    output.name = name;
    output.cannotRestore = "Cannot restore " + name + "\n";
}

bool UNDO(const Output& output)
{
    switch (output.undo) {
    case Output::REMOVE:
        return REMOVEFILE(output);
    case Output::CUT_BACK:
        return CUTFILE(output, output.length);
    default:
        return true;
    }
}

// The interrupt handler's part: the same undoing, with messages written directly.
void TAKEBACKONINTERRUPT()
{
    for (const Output* output : {&converted, &header})
        if (!UNDO(*output))
            SAYDIRECTLY(output->cannotRestore);
}

// The scanner and the far-string table hand each output its bytes in blocks of their own: a
// stream buffer would only copy every byte once more.
void UNBUFFERED(std::FILE* stream)
{
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

} // namespace

std::FILE* HOLDHEADER(const std::string& hdrFile)
{
    ONINTERRUPT(TAKEBACKONINTERRUPT);
    NAME(header, hdrFile);
    bool created = false;
    std::FILE* hdrstream = HOLDFILE(header, created);
    HDREXISTS = !created;
    if (hdrstream)
        UNBUFFERED(hdrstream);
    return hdrstream;
}

std::FILE* CREATECONVERTED(const std::string& oFile)
{
    NAME(converted, oFile);
    std::FILE* ostream = CREATEFILE(converted);
    if (ostream)
        UNBUFFERED(ostream);
    return ostream;
}

bool STARTANEW()
{
    // Noted first: an interrupt between the two steps then removes the header, as it would after.
    header.undo = Output::REMOVE;
    return CUTFILE(header, 0);
}

void TAKEBACK()
{
    HOLDINTERRUPTS(true);
    for (Output* output : {&converted, &header}) {
        if (!UNDO(*output))
            std::fputs(output->cannotRestore.c_str(), stdout);
        output->undo = Output::KEEP;
        CLOSEFILE(*output);
    }
    HOLDINTERRUPTS(false);
}

void KEEPOUTPUTS()
{
    for (Output* output : {&converted, &header}) {
        output->undo = Output::KEEP;
        CLOSEFILE(*output);
    }
}
