// The outputs' life cycle: a run that does not finish changes nothing.
//
// Each output is written under a temporary name beside the file it replaces (through symbolic
// links, beside the file they lead to), and a commit renames both over their files at once;
// an output whose bytes did not change is left as it stands. Until then the files the user
// sees are as they were; a killed run leaves each of them either as it was or complete. A lock
// file of the header's own lets runs on one stem take turns. The records below are right at
// every instant, so that a failed run and an interrupt handler can both walk them: whatever
// is marked ours is removed on taking back.
//
//   stem lock: (none) --hold_header--> held, ours --commit, take_back--> removed
//   header:    (none) --hold_header-----------> Writing  (the old bytes, or nothing)
//   converted: (none) --create_converted------> Writing, or InPlace (a device or FIFO written in place)
//   Writing --commit--> Committed (renamed over its file, or its bytes found there already)
//   Writing --take_back, interrupt--> (none) (the temporary file removed)
//
// The commit is one step for interrupts: before it both outputs are taken back, after it both
// are kept. Should the second rename fail, the header's old bytes, kept under a third name
// until the commit is done, are put back. A killed run may leave the new header beside the old
// converted source: without --fresh the new header holds all of the old one, and with --fresh,
// whose header does not, the old converted source is moved aside before the header is renamed.

#include "farlift.h"

void Sink::flush()
{
    if (stream) // none: what was put is dropped, as --quiet drops the list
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
    std::string firstLine;    // what a run writes first into it: its kind of leftover begins so
    Held temporary;           // where the new bytes go; InPlace, the device or FIFO itself
    std::string cannotRemove; // its message, made while formatting is still safe
    bool sync = false;        // brought to the disk before its rename: no run could write it again
    bool replaces = false;    // the target exists (its bytes are kept during the commit)
    bool extends = false;     // the new bytes begin with all of the old ones (the header without --fresh)
    volatile std::sig_atomic_t state = Unused; // read by the interrupt handler
};

// The files the process holds for the run in progress: the interrupt handler finds them here.
Held stemLock;
Output header;
Output converted;
Output depfile;      // --depfile: put in place after the other outputs, also with the bytes already there
Held keptHeader;    // the header's old bytes while the commit replaces it
Held keptConverted; // the old converted source, aside while a fresh header replaces the old one

void remove_ours(Held& held)
{
    if (held.ours && remove_held(held))
        held.ours = 0;
}

// The interrupt handler's part: the temporary files go, and the stem is let go.
void take_back_on_interrupt()
{
    for (Output* output : {&header, &converted, &depfile})
        if (output->temporary.ours && !remove_held(output->temporary))
            say_directly(output->cannotRemove);
    remove_ours(keptHeader);
    remove_ours(keptConverted);
    remove_ours(stemLock);
}

// The scanner and the far-string table hand each output its bytes in blocks of their own: a
// stream buffer would only copy every byte once more.
std::FILE* unbuffered(std::FILE* stream)
{
    if (stream)
        std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// What stands in the header's place can be a header: a file, or nothing where a new one can be
// made. A link to nothing is no header, and nothing to make one through.
bool header_usable(Standing standing, const std::string& hdrFile, const std::string& target)
{
    return standing == Standing::File || (standing == Standing::Nothing && target == hdrFile);
}

// A message that says why, or none where the original message says enough.
std::string with_why(const std::string& message, const std::string& why)
{
    return why.empty() ? "" : message + ": " + why;
}

std::string cannot_create(const std::string& path, const std::string& why)
{
    return with_why("Cannot create " + path, why);
}

// For a dry run: true when a run would find the reserved name path free to create, as
// could_take judges it; else the run's message in trouble.
bool free_name(const std::string& path, const std::string& sameAs, std::string_view holds, bool lock, std::string& trouble)
{
    std::string why;
    if (could_take(path, sameAs, holds, lock, why))
        return true;
    trouble = cannot_create(path, why);
    return false;
}

// Holds the empty temporary file of an output that replaces target.
bool hold_temporary(Output& output, const std::string& target, std::string& trouble)
{
    output.target = target;
    output.temporary.path = temporary_for(target);
    output.cannotRemove = "Cannot remove " + output.temporary.path + "\n";
    std::string why;
    if (!create_temporary(output.temporary, target, output.firstLine, why)) {
        trouble = cannot_create(output.temporary.path, why);
        return false;
    }
    output.state = Output::Writing;
    return true;
}

// Copies the old header into its temporary copy, telling run what failed: reading it to its
// end, or writing the copy (a full disk, a file-size limit).
void copy_header(Run& run, std::FILE* old, std::FILE* copy)
{
    static char block[1 << 16];
    bool written = true;
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, old)) > 0;)
        written = std::fwrite(block, 1, got, copy) == got && written;
    run.header_unreadable = std::ferror(old) != 0;
    run.header_uncopied = !written;
    std::clearerr(copy); // the numbering reads the copy next, and tells only of reading it
    std::fclose(old);
}

void release()
{
    hold_interrupts(true);
    for (Output* output : {&header, &converted, &depfile}) {
        let_go(output->temporary);
        output->temporary.ours = 0;
        output->state = Output::Unused;
    }
    let_go(keptHeader);
    let_go(keptConverted);
    remove_ours(stemLock);
    stemLock.ours = 0;
    let_go(stemLock);
    hold_interrupts(false);
}

// A name beside target, ending in suffix. Where that passes the folder's limit, target's file
// name is cut and a hash of all of it put in, so that long stems that begin alike still differ.
std::string reserved(const std::string& target, std::string_view suffix)
{
    const std::size_t nameStart = file_name_start(target);
    const std::size_t limit = name_limit(target);
    const std::size_t length = target.size() - nameStart;
    if (length + suffix.size() <= limit)
        return target + std::string(suffix);
    std::uint64_t hash = 14695981039346656037u; // FNV-1a
    for (std::size_t at = nameStart; at < target.size(); ++at)
        hash = (hash ^ static_cast<unsigned char>(target[at])) * 1099511628211u;
    char tag[18];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(hash));
    const std::size_t kept = limit > suffix.size() + 17 ? limit - suffix.size() - 17 : 0;
    return target.substr(0, nameStart + std::min(kept, length)) + tag + std::string(suffix);
}

// Whether an output's new bytes go in place: not when they are the bytes already there.
bool changed(Output& output)
{
    if (output.state != Output::Writing)
        return false;
    if (!output.replaces || !same_bytes(output.temporary, output.target))
        return true;
    hold_interrupts(true);
    remove_held(output.temporary);
    output.temporary.ours = 0;
    output.state = Output::Committed;
    hold_interrupts(false);
    return false;
}

} // namespace

std::string temporary_for(const std::string& target)
{
    return reserved(target, ".farlift-new");
}

std::string lock_for(const std::string& hdrFile)
{
    return reserved(replace_target(hdrFile), ".farlift-lock");
}

std::string keep_for(const std::string& headerTarget)
{
    return reserved(headerTarget, ".farlift-old");
}

std::vector<WrittenFile> written_files(const std::string& hdrFile, const std::string& oFile)
{
    const std::string header = replace_target(hdrFile), converted = replace_target(oFile);
    return {{hdrFile, 2, true},          {temporary_for(header), 2, false}, {lock_for(hdrFile), 2, false},
            {keep_for(header), 2, false}, {oFile, 3, true},                  {temporary_for(converted), 3, false},
            {keep_for(converted), 3, false}};
}

std::FILE* read_header(Run& run, const Names& names, bool fresh, std::string& trouble)
{
    // What the run would find at its own names, judged as it judges them, in its order.
    const std::string target = replace_target(names.hdrFile);
    if (!free_name(lock_for(names.hdrFile), "", "", true, trouble) ||
        !free_name(keep_for(target), target, names.pragmaLine, false, trouble))
        return nullptr;
    std::string why;
    const Standing standing = examine(target, why);
    if (!header_usable(standing, names.hdrFile, target)) {
        trouble = with_why("Cannot open or create " + names.hdrFile, why);
        return nullptr;
    }
    if (!free_name(temporary_for(target), "", names.pragmaLine, false, trouble))
        return nullptr;
    run.HDREXISTS = standing == Standing::File && !fresh;
    return run.HDREXISTS ? open_for_reading(target) : open_null_device();
}

std::FILE* hold_header(Run& run, const Names& names, bool fresh, std::string& trouble)
{
    on_interrupt(take_back_on_interrupt);
    const std::string target = replace_target(names.hdrFile);
    stemLock.path = lock_for(names.hdrFile);
    std::string why;
    if (!hold_lock(stemLock, target, why)) {
        trouble = cannot_create(stemLock.path, why);
        return nullptr;
    }
    // A killed run may have left the header's old bytes behind.
    keptHeader.path = keep_for(target);
    if (!clear_leftover(keptHeader.path, target, names.pragmaLine, why)) {
        trouble = cannot_create(keptHeader.path, why);
        return nullptr;
    }

    // Under the lock, the header is as the run before left it.
    const Standing standing = examine(target, why);
    if (!header_usable(standing, names.hdrFile, target)) {
        trouble = with_why("Cannot open or create " + names.hdrFile, why);
        return nullptr;
    }
    header.name = names.hdrFile;
    header.firstLine = names.pragmaLine;
    if (!hold_temporary(header, target, trouble))
        return nullptr;
    header.replaces = standing == Standing::File;
    header.sync = !fresh; // its numbering goes on from run to run
    header.extends = !fresh;
    run.HDREXISTS = header.replaces && !fresh;
    std::FILE* old = run.HDREXISTS ? open_for_reading(target) : nullptr;
    std::FILE* hdrstream = unbuffered(stream_on(header.temporary, true));
    if (run.HDREXISTS && (!old || !hdrstream)) {
        if (old)
            std::fclose(old);
        if (hdrstream)
            std::fclose(hdrstream);
        return nullptr;
    }
    if (old)
        copy_header(run, old, hdrstream);
    return hdrstream;
}

std::FILE* create_converted(const Names& names, std::string& trouble)
{
    const std::string target = replace_target(names.oFile);
    std::string why;
    const Standing standing = examine(target, why);
    switch (standing) {
    case Standing::Nothing:
    case Standing::File:
        // A killed run may have left the old converted source aside.
        keptConverted.path = keep_for(target);
        if (!clear_leftover(keptConverted.path, target, names.includeLine, why)) {
            trouble = cannot_create(keptConverted.path, why);
            return nullptr;
        }
        converted.name = names.oFile;
        converted.firstLine = names.includeLine;
        if (!hold_temporary(converted, target, trouble))
            return nullptr;
        converted.replaces = standing == Standing::File; // never synced: every run writes it anew from the source
        break;
    case Standing::Device: {
        Held device{target};
        if (!open_in_place(device))
            return nullptr;
        hold_interrupts(true);
        converted.name = names.oFile;
        converted.temporary = device;
        converted.state = Output::InPlace;
        hold_interrupts(false);
        break;
    }
    case Standing::Unusable:
        trouble = with_why("Cannot create " + names.oFile, why);
        return nullptr;
    }
    return unbuffered(stream_on(converted.temporary, false));
}

namespace {

// What stands in the dependency file's place, as for an output: a file, or nothing. False, with
// trouble, for anything else.
bool depfile_usable(const std::string& name, const std::string& target, Standing& standing, std::string& trouble)
{
    std::string why;
    standing = examine(target, why);
    if (standing == Standing::Nothing || standing == Standing::File)
        return true;
    trouble = with_why("Cannot create " + name, why);
    return false;
}

} // namespace

std::FILE* create_depfile(const std::string& name, std::string_view firstLine, std::string& trouble)
{
    const std::string target = replace_target(name);
    Standing standing;
    if (!depfile_usable(name, target, standing, trouble))
        return nullptr;
    depfile.name = name;
    depfile.firstLine = firstLine;
    if (!hold_temporary(depfile, target, trouble))
        return nullptr;
    depfile.replaces = standing == Standing::File;
    return unbuffered(stream_on(depfile.temporary, false));
}

bool dry_depfile(const std::string& name, std::string_view firstLine, std::string& trouble)
{
    const std::string target = replace_target(name);
    Standing standing;
    return depfile_usable(name, target, standing, trouble) &&
           free_name(temporary_for(target), "", firstLine, false, trouble);
}

std::FILE* dry_converted(const Names& names, std::string& trouble)
{
    const std::string target = replace_target(names.oFile);
    std::string why;
    switch (examine(target, why)) {
    case Standing::Nothing:
    case Standing::File:
        if (!free_name(keep_for(target), target, names.includeLine, false, trouble) ||
            !free_name(temporary_for(target), "", names.includeLine, false, trouble))
            return nullptr;
        break;
    case Standing::Device: {
        Held device{target}; // opened and let go: a FIFO that nobody reads fails the run here too
        if (!open_in_place(device))
            return nullptr;
        let_go(device);
        break;
    }
    case Standing::Unusable:
        trouble = with_why("Cannot create " + names.oFile, why);
        return nullptr;
    }
    return open_null_device();
}

bool commit(std::string& trouble)
{
    const bool newHeader = changed(header);
    const bool newConverted = changed(converted);
    for (const Output* output : {&header, &converted})
        if (output->state == Output::Writing && output->sync && !sync_file(output->temporary)) {
            take_back();
            trouble = "Cannot write " + output->name;
            return false;
        }
    // The header first: its definitions go on holding those an older converted source names.
    // A fresh header holds only its own, so the older converted source goes aside first: no
    // moment leaves it beside the new header.
    hold_interrupts(true);
    std::string why;
    const bool keep = newHeader && newConverted && header.replaces;
    const bool aside = keep && !header.extends && converted.replaces;
    bool headerIn = false; // in the header's place, when the converted source's rename failed
    if (aside && !move_aside(converted.target, keptConverted))
        trouble = "Cannot write " + converted.name;
    else if (keep && !swap_in(header.temporary, header.target, keptHeader, why))
        trouble = why.empty() ? "Cannot write " + header.name : cannot_create(keptHeader.path, why);
    else if (newHeader && !keep && !rename_held(header.temporary, header.target))
        trouble = "Cannot write " + header.name;
    else if (newConverted && !rename_held(converted.temporary, converted.target)) {
        trouble = "Cannot write " + converted.name;
        headerIn = newHeader;
    }
    // The header goes back as it was: its old file, or no header. Where that fails, the header in
    // its place is kept, never removed: a header that holds every definition of the old one, or
    // beside which the old converted source stays aside.
    bool headerBack = true;
    if (headerIn && keep) {
        header.temporary.ours = 0;
        let_go(header.temporary);
        headerBack = put_back(keptHeader, header.target);
        if (headerBack || !header.extends)
            keptHeader.ours = 0; // put back, or left for the user
        if (!headerBack)
            trouble += header.extends ? "\nCannot put back the old " + header.name + ": " + header.name +
                                            " keeps all of its old definitions and this run's new ones"
                                      : "\nCannot put back " + header.name + " from " + keptHeader.path +
                                            (aside ? ", nor " + converted.name + " from " + keptConverted.path +
                                                         ": rename both back, or run farlift again"
                                                   : "");
    } else if (headerIn) {
        headerBack = remove_held(header.temporary);
        header.temporary.ours = 0;
        if (!headerBack)
            trouble += "\nCannot put back " + header.name;
    }
    if (keptConverted.ours && !trouble.empty()) {
        if (headerBack && !put_back(keptConverted, converted.target))
            trouble += "\nCannot put back " + converted.name + " from " + keptConverted.path;
        keptConverted.ours = 0; // put back, or left for the user
    }
    if (trouble.empty())
        for (Output* output : {&header, &converted})
            if (output->state == Output::Writing) {
                output->temporary.ours = 0;
                output->state = Output::Committed;
            }
    // The dependency file goes last, and always: renewed, it tells a build that the conversion
    // ran. Should it fail, the outputs are in already, and the build converts again.
    if (trouble.empty() && depfile.state == Output::Writing) {
        if (rename_held(depfile.temporary, depfile.target)) {
            depfile.temporary.ours = 0;
            depfile.state = Output::Committed;
        } else {
            trouble = "Cannot write " + depfile.name;
        }
    }
    remove_ours(keptHeader);
    remove_ours(keptConverted);
    hold_interrupts(false);
    if (!trouble.empty()) {
        take_back();
        return false;
    }
    release();
    return true;
}

void take_back()
{
    hold_interrupts(true);
    for (Output* output : {&header, &converted, &depfile})
        if (output->temporary.ours && !remove_held(output->temporary))
            std::fputs(output->cannotRemove.c_str(), stdout);
    remove_ours(keptHeader);
    remove_ours(keptConverted);
    hold_interrupts(false);
    release();
}
