// The outputs' life cycle: what a run writes, it can take back.
//
// Each output is noted in a record that says how to take it back, and the record is right at
// every instant, so that a failed run and an interrupt handler can both walk the records:
//
//   header:    (none) --hold_header, created----> REMOVE
//              (none) --hold_header, existing---> CUT_BACK to the length it had
//              CUT_BACK --start_anew (--fresh)--> REMOVE
//   converted: (none) --create_converted------> REMOVE
//   both:      any --keep_outputs (success)---> KEEP
//
// take_back and an interrupt carry out what the records say. The header stays held, and so
// locked against other runs on the stem, until the run ends.

#include "farlift.h"

void Sink::flush()
{
    std::fwrite(block_.get(), 1, used_, stream);
    used_ = 0;
}

void Sink::put_large(const void* bytes, std::size_t count)
{
    // The block is filled up before it goes, so that every write is a whole block.
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (count > kSize - used_) {
        const std::size_t room = kSize - used_;
        std::memcpy(block_.get() + used_, next, room);
        used_ += room;
        flush();
        next += room;
        count -= room;
    }
    std::memcpy(block_.get() + used_, next, count);
    used_ += count;
}

namespace {

Output header;
Output converted;

void name_output(Output& output, const std::string& name)
{
    output.name = name;
    output.cannotRestore = "Cannot restore " + name + "\n";
}

bool undo(const Output& output)
{
    switch (output.undo) {
    case Output::REMOVE:
        return remove_file(output);
    case Output::CUT_BACK:
        return cut_file(output, output.length);
    default:
        return true;
    }
}

// The interrupt handler's part: the same undoing, with messages written directly.
void take_back_on_interrupt()
{
    for (const Output* output : {&converted, &header})
        if (!undo(*output))
            say_directly(output->cannotRestore);
}

// The scanner and the far-string table hand each output its bytes in blocks of their own: a
// stream buffer would only copy every byte once more.
void unbuffered(std::FILE* stream)
{
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

} // namespace

std::FILE* hold_header(Run& run, const std::string& hdrFile)
{
    on_interrupt(take_back_on_interrupt);
    name_output(header, hdrFile);
    bool created = false;
    std::FILE* hdrstream = hold_file(header, created);
    run.HDREXISTS = !created;
    if (hdrstream)
        unbuffered(hdrstream);
    return hdrstream;
}

std::FILE* create_converted(const std::string& oFile)
{
    name_output(converted, oFile);
    std::FILE* ostream = create_file(converted);
    if (ostream)
        unbuffered(ostream);
    return ostream;
}

bool start_anew()
{
    // Noted first: an interrupt between the two steps then removes the header, as it would after.
    header.undo = Output::REMOVE;
    return cut_file(header, 0);
}

void take_back()
{
    hold_interrupts(true);
    for (Output* output : {&converted, &header}) {
        if (!undo(*output))
            std::fputs(output->cannotRestore.c_str(), stdout);
        output->undo = Output::KEEP;
        close_file(*output);
    }
    hold_interrupts(false);
}

void keep_outputs()
{
    for (Output* output : {&converted, &header}) {
        output->undo = Output::KEEP;
        close_file(*output);
    }
}
