// The outputs' life cycle: a run that does not finish changes nothing.
//
// Each output is written under a temporary name beside the file it replaces (through symbolic
// links, beside the file they lead to), and a commit renames both over their files at once.
// Until then the files the user sees are as they were; a killed run leaves each of them either
// as it was or complete. A lock file of the header's own lets runs on one stem take turns.
// The records below are right at every instant, so that a failed run and an interrupt handler
// can both walk them:
//
//   stem lock: (none) --hold_header--> held --commit, take_back--> removed
//   header:    (none) --hold_header-----------> Writing  (the old bytes, or nothing)
//   converted: (none) --create_converted------> Writing, or InPlace (a device or FIFO written in place)
//   Writing --commit--> Committed (renamed over its file)
//   Writing --take_back, interrupt--> (none) (the temporary file removed)
//
// The commit is one step for interrupts: before it both outputs are taken back, after it both
// are kept.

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

struct Output {
    enum State : int { Unused, Writing, InPlace, Committed };
    std::string name;         // as the user named it
    std::string target;       // the file a commit replaces
    Held temporary;           // where the new bytes go; InPlace, the device or FIFO itself
    std::string cannotRemove; // its message, made while formatting is still safe
    volatile std::sig_atomic_t state = Unused; // read by the interrupt handler
};

// The files the process holds for the run in progress: the interrupt handler finds them here.
Held stemLock;
Output header;
Output converted;

// The interrupt handler's part: the temporary files go, and the stem is let go.
void take_back_on_interrupt()
{
    for (Output* output : {&header, &converted})
        if (output->state == Output::Writing && !remove_held(output->temporary))
            say_directly(output->cannotRemove);
    remove_held(stemLock);
}

// The scanner and the far-string table hand each output its bytes in blocks of their own: a
// stream buffer would only copy every byte once more.
std::FILE* unbuffered(std::FILE* stream)
{
    if (stream)
        std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

void note(Output& output, const std::string& name, Output::State state, const Held& file)
{
    hold_interrupts(true);
    output.temporary = file;
    output.cannotRemove = "Cannot remove " + file.path + "\n";
    output.name = name;
    output.state = state;
    hold_interrupts(false);
}

// Holds the temporary file of an output that replaces target, emptied.
bool hold_temporary(Output& output, const std::string& name, const std::string& target)
{
    Held file{temporary_for(target)};
    if (!hold_name(file))
        return false;
    note(output, name, Output::Writing, file);
    return prepare_temporary(file, target);
}

// Copies the old header into its temporary copy; false when it cannot be read to its end.
bool copy_header(std::FILE* old, std::FILE* copy)
{
    static char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, old)) > 0;)
        std::fwrite(block, 1, got, copy);
    const bool read = std::ferror(old) == 0;
    std::fclose(old);
    return read;
}

void release()
{
    hold_interrupts(true);
    for (Output* output : {&header, &converted}) {
        let_go(output->temporary);
        output->state = Output::Unused;
    }
    remove_held(stemLock);
    let_go(stemLock);
    hold_interrupts(false);
}

} // namespace

std::string temporary_for(const std::string& name)
{
    return name + ".farlift-new";
}

std::string lock_for(const std::string& hdrFile)
{
    return replace_target(hdrFile) + ".farlift-lock";
}

std::FILE* hold_header(Run& run, const std::string& hdrFile, bool fresh)
{
    on_interrupt(take_back_on_interrupt);
    Held lock{lock_for(hdrFile)};
    if (!hold_name(lock))
        return nullptr;
    hold_interrupts(true);
    stemLock = lock;
    hold_interrupts(false);

    // Under the lock, the header is as the run before left it.
    const std::string target = replace_target(hdrFile);
    header.target = target;
    // A link to nothing is no header, and nothing to make one through.
    const Standing standing = examine(target);
    if (standing == Standing::Device || standing == Standing::Unusable ||
        (standing == Standing::Nothing && target != hdrFile) || !hold_temporary(header, hdrFile, target))
        return nullptr;
    run.HDREXISTS = standing == Standing::File && !fresh;
    std::FILE* old = run.HDREXISTS ? open_for_reading(target) : nullptr;
    std::FILE* hdrstream = unbuffered(stream_on(header.temporary, true));
    if (run.HDREXISTS && (!old || !hdrstream)) {
        if (old)
            std::fclose(old);
        if (hdrstream)
            std::fclose(hdrstream);
        return nullptr;
    }
    if (old && !copy_header(old, hdrstream))
        run.header_unreadable = true;
    return hdrstream;
}

std::FILE* create_converted(const std::string& oFile)
{
    const std::string target = replace_target(oFile);
    converted.target = target;
    switch (examine(target)) {
    case Standing::Nothing:
    case Standing::File:
        if (!hold_temporary(converted, oFile, target))
            return nullptr;
        break;
    case Standing::Device: {
        Held device{target};
        if (!open_in_place(device))
            return nullptr;
        note(converted, oFile, Output::InPlace, device);
        break;
    }
    case Standing::Unusable:
        return nullptr;
    }
    return unbuffered(stream_on(converted.temporary, false));
}

const std::string* commit()
{
    for (const Output* output : {&header, &converted})
        if (output->state == Output::Writing && !sync_file(output->temporary)) {
            take_back();
            return &output->name;
        }
    // The header first: its definitions go on holding those an older converted source names.
    const std::string* failed = nullptr;
    hold_interrupts(true);
    for (Output* output : {&header, &converted}) {
        if (output->state != Output::Writing)
            continue;
        if (!rename_held(output->temporary, output->target)) {
            failed = &output->name;
            break;
        }
        output->state = Output::Committed;
    }
    hold_interrupts(false);
    if (failed)
        take_back();
    else
        release();
    return failed;
}

void take_back()
{
    hold_interrupts(true);
    for (Output* output : {&header, &converted})
        if (output->state == Output::Writing && !remove_held(output->temporary))
            std::fputs(output->cannotRemove.c_str(), stdout);
    hold_interrupts(false);
    release();
}
