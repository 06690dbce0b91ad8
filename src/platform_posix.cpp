// The file operations that differ between systems, for POSIX systems.
//
// Runs take turns on a file through flock(), which belongs to the open file and so survives
// the stream's own descriptor being closed; a run that waited checks that the name still names
// the file it holds, as the run before may have renamed or removed it. Where a file system has
// no locks, the lock file's creation is the turn, as with git's lock files.

#include "farlift.h"

#include <dirent.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

void (*gTakeBack)() = nullptr;

// Every signal that ends a process by default and can be caught, but the two that farlift
// turns into failed writes (SIGPIPE, SIGXFSZ) and those that tell of a fault in the program;
// then the real-time signals.
const int kInterrupts[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR};

#ifdef __linux__
// The kernel's real-time signals begin at 32. glibc keeps 32 and 33 for its threads and
// refuses them to sigaction(), sigprocmask() and raise(), yet their default ends a process:
// farlift, which has one thread, sets every interrupt through the kernel's own calls.
constexpr int kFirstRealTime = __SIGRTMIN;
#else
const int kFirstRealTime = SIGRTMIN;
#endif

template <typename Each>
void each_interrupt(Each each)
{
    for (int signalNumber : kInterrupts)
        each(signalNumber);
    for (int signalNumber = kFirstRealTime; signalNumber <= SIGRTMAX; ++signalNumber)
        each(signalNumber);
}

#ifdef __linux__
struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

std::uint64_t interrupt_mask()
{
    std::uint64_t mask = 0;
    each_interrupt([&](int signalNumber) { mask |= std::uint64_t{1} << (signalNumber - 1); });
    return mask;
}

// An action for handler as glibc sets one (with the return path from a handler that the kernel
// needs), during which every interrupt waits.
KernelAction action_for(void (*handler)(int))
{
    static const KernelAction model = [] {
        struct sigaction current {};
        sigaction(SIGHUP, nullptr, &current);
        sigaction(SIGHUP, &current, nullptr); // set again by glibc, to read back what it adds
        KernelAction set{};
        syscall(SYS_rt_sigaction, SIGHUP, nullptr, &set, sizeof set.mask);
        set.mask = interrupt_mask();
        return set;
    }();
    KernelAction action = model;
    action.handler = handler;
    return action;
}

void set_handler(int signalNumber, void (*handler)(int))
{
    const KernelAction action = action_for(handler);
    syscall(SYS_rt_sigaction, signalNumber, &action, nullptr, sizeof action.mask);
}

void (*handler_of(int signalNumber))(int)
{
    KernelAction action{};
    syscall(SYS_rt_sigaction, signalNumber, nullptr, &action, sizeof action.mask);
    return action.handler;
}

void block_interrupts(bool block)
{
    static const std::uint64_t mask = interrupt_mask();
    syscall(SYS_rt_sigprocmask, block ? SIG_BLOCK : SIG_UNBLOCK, &mask, nullptr, sizeof mask);
}
#else
sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    each_interrupt([&](int signalNumber) { sigaddset(&set, signalNumber); });
    return set;
}

void set_handler(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = interrupt_set(); // one interrupt at a time
    sigaction(signalNumber, &action, nullptr);
}

void (*handler_of(int signalNumber))(int)
{
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

void block_interrupts(bool block)
{
    static const sigset_t set = interrupt_set();
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}
#endif

extern "C" void on_signal(int signalNumber)
{
    gTakeBack();
    // The others wait while the handler runs; ignored, they are dropped and do nothing more.
    each_interrupt([&](int other) {
        if (other != signalNumber)
            set_handler(other, SIG_IGN);
    });
    set_handler(signalNumber, SIG_DFL);
    kill(getpid(), signalNumber); // delivered when the handler returns: the run ends by it
}

bool same_inode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::size_t file_name_start(const std::string& path)
{
    return path.rfind('/') + 1; // npos + 1 is 0: a bare name has no directory part
}

std::FILE* open_source(const std::string& iFile)
{
    // No file name holds a NUL byte; a directory opens here but cannot be read.
    if (iFile.find('\0') != std::string::npos)
        return nullptr;
    std::FILE* istream = std::fopen(iFile.c_str(), "rb");
    struct stat status {};
    if (istream && (fstat(fileno(istream), &status) != 0 || S_ISDIR(status.st_mode))) {
        std::fclose(istream);
        istream = nullptr;
    }
    return istream;
}

bool is_same_file(std::FILE* stream, const std::string& path)
{
    struct stat open {}, named {};
    return fstat(fileno(stream), &open) == 0 && stat(path.c_str(), &named) == 0 && same_inode(open, named);
}

void open_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = open("/dev/null", O_RDWR); // the lowest free descriptor: fd
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
}

void fail_writes_rather_than_end()
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

bool is_same_folder(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    if (stat(a.empty() ? "." : a.c_str(), &first) == 0 && stat(b.empty() ? "." : b.c_str(), &second) == 0)
        return same_inode(first, second);
    return a == b;
}

std::vector<std::string> expand_pattern(const std::string& argument)
{
    return {argument}; // the shell has expanded it already
}

// Letter case makes other names here: each part that is not there as written is looked for
// among its folder's entries.
std::string find_any_case(const std::string& folder, const std::string& name)
{
    std::string path = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (!name.empty() && name[0] == '/') // a name from the root is found from there
        path.clear();
    for (std::size_t from = 0;;) {
        const std::size_t end = name.find_first_of("/\\", from);
        const std::string part = name.substr(from, end == std::string::npos ? std::string::npos : end - from);
        struct stat status {};
        std::string next = path + part;
        if (!part.empty() && stat(next.c_str(), &status) != 0) {
            next.clear();
            if (DIR* entries = opendir(path.empty() ? "." : path.c_str())) {
                while (const dirent* entry = readdir(entries))
                    if (strcasecmp(entry->d_name, part.c_str()) == 0) {
                        next = path + entry->d_name;
                        break;
                    }
                closedir(entries);
            }
            if (next.empty() || stat(next.c_str(), &status) != 0)
                return {};
        }
        if (end == std::string::npos)
            return !part.empty() && S_ISREG(status.st_mode) ? next : std::string();
        path = next + "/";
        from = end + 1;
    }
}

std::string replace_target(const std::string& name)
{
    std::string target = name;
    char link[4096];
    for (int hops = 0; hops < 40; ++hops) {
        const ssize_t size = readlink(target.c_str(), link, sizeof link);
        if (size <= 0 || static_cast<std::size_t>(size) == sizeof link)
            break;
        const std::string to(link, static_cast<std::size_t>(size));
        target = to[0] == '/' ? to : target.substr(0, file_name_start(target)) + to;
    }
    if (target == name)
        return name;
    // Followed only where the system follows it for this run too: not another user's link in a
    // shared folder that fs.protected_symlinks guards, which then is no file to replace.
    struct stat through {}, there {};
    if (stat(name.c_str(), &through) == 0)
        return lstat(target.c_str(), &there) == 0 && same_inode(through, there) ? target : name;
    return errno == ENOENT && lstat(target.c_str(), &there) != 0 && errno == ENOENT ? target : name;
}

namespace {
std::string reason(int error);
}

Standing examine(const std::string& target, std::string& why)
{
    why.clear();
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return Standing::Nothing;
        why = reason(errno); // a name too long, say, which no file can take
        return Standing::Unusable;
    }
    if (S_ISREG(status.st_mode))
        return access(target.c_str(), W_OK) == 0 ? Standing::File : Standing::Unusable;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode))
        return Standing::Device;
    // A folder, a socket, or a link that replace_target did not follow: to nothing, in a loop,
    // or one the system does not follow for this run.
    if (S_ISLNK(status.st_mode) && stat(target.c_str(), &status) != 0 && errno == EACCES)
        why = "the system does not let this run follow the symbolic link (permission denied)";
    return Standing::Unusable;
}

namespace {

// Why a file operation failed, in the words of farlift's messages; empty when the cause is not
// the name (a limit of the process or the system).
std::string reason(int error)
{
    switch (error) {
    case EISDIR: return "it is a directory";
    case ELOOP: return "it is a symbolic link";
    case EACCES:
    case EPERM: return "permission denied";
    case ENAMETOOLONG: return "the name is too long";
    case EROFS: return "the file system is read-only";
    case ENOSPC:
    case EDQUOT: return "no space is left";
    case ENOTDIR: return "a part of its folder is no folder";
    case ENOENT: return "its folder does not exist";
    case EMFILE:
    case ENFILE:
    case ENOMEM: return "";
    default: return std::strerror(error);
    }
}

// Why a file found at a reserved name is not one a run can take over; empty when it can. A
// lock of farlift's is empty.
std::string foreign(const struct stat& status, bool lock)
{
    if (S_ISDIR(status.st_mode))
        return "it is a directory";
    if (S_ISLNK(status.st_mode))
        return "it is a symbolic link";
    if (!S_ISREG(status.st_mode))
        return "it is not a regular file";
    if (status.st_nlink != 1)
        return "it has other names (hard links)";
    if (lock && status.st_size != 0)
        return "it is not empty, so no lock of farlift's";
    return "";
}

// File systems without locks (some network and FUSE ones) refuse flock(); runs there take
// turns by the lock file's creation alone.
bool no_locks_here(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// Opens what stands at path as it is, no link followed and no FIFO waited for: read-only, or
// write-only where the run may only write it (a write-only header's old file). -1 with errno.
int open_as_it_is(const std::string& path)
{
    constexpr int kAsItIs = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = open(path.c_str(), O_RDONLY | kAsItIs);
    return fd < 0 && errno == EACCES ? open(path.c_str(), O_WRONLY | kAsItIs) : fd;
}

// True while path names the file the run holds: what stands there may have been replaced
// meanwhile (by hand, or by a run that could not take turns), and is not this run's.
bool still_held(const Held& held)
{
    struct stat opened {}, named {};
    return held.file >= 0 && fstat(static_cast<int>(held.file), &opened) == 0 &&
           lstat(held.path.c_str(), &named) == 0 && same_inode(opened, named);
}

// Why the file open at fd, found at a reserved name, is no earlier run's leftover; empty when
// it is one: a regular file of one name, a second name of alsoOf, or an output's old file that
// a killed run kept there and that has other names too, which its first line shows: holds,
// the line a run writes first into such an output.
std::string not_leftover(int fd, const struct stat& status, const struct stat* alsoOf, std::string_view holds)
{
    if (alsoOf && S_ISREG(status.st_mode) && same_inode(status, *alsoOf))
        return "";
    std::string why = foreign(status, false);
    std::string first(holds.size() + 1, '\0');
    if (S_ISREG(status.st_mode) && status.st_nlink > 1 && !holds.empty() &&
        pread(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) &&
        first.compare(0, holds.size(), holds) == 0 && (first.back() == '\n' || first.back() == '\r'))
        why.clear();
    return why;
}

// Judges what stands at a reserved name: nothing, or an earlier run's leftover (see
// not_leftover) that no run holds, which remove then removes. False with why otherwise.
bool leftover_at(const std::string& path, const struct stat* alsoOf, std::string_view holds, bool remove, std::string& why)
{
    const int fd = open_as_it_is(path);
    if (fd < 0) {
        const int error = errno;
        why = error == ENOENT ? "" : reason(error);
        return error == ENOENT; // gone meanwhile: the name is free
    }
    struct stat status {};
    fstat(fd, &status);
    if (status.st_nlink == 0) { // removed meanwhile: the name is free
        close(fd);
        return true;
    }
    why = not_leftover(fd, status, alsoOf, holds);
    // Without locks no run holds it but this one, which holds the stem's lock file.
    if (remove && why.empty() && flock(fd, LOCK_EX | LOCK_NB) != 0 && !no_locks_here(errno))
        why = "another run is writing it";
    if (remove && why.empty() && unlink(path.c_str()) != 0)
        why = reason(errno);
    close(fd);
    return why.empty();
}

// Creates path new, exclusively, after removing a leftover there; records it in held with
// interrupts held. Returns the descriptor, or -1 with why.
int create_reserved(Held& held, int access, mode_t mode, const struct stat* alsoOf, std::string_view holds,
                    std::string& why, bool holdInterrupts)
{
    for (int tries = 0; tries < 10; ++tries) {
        if (holdInterrupts)
            hold_interrupts(true);
        const int fd = open(held.path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        const int error = errno;
        if (fd >= 0) {
            // Taken at once, so that no other run takes the new file for a leftover.
            flock(fd, LOCK_EX | LOCK_NB);
            held.file = fd;
            held.ours = 1;
        }
        if (holdInterrupts)
            hold_interrupts(false);
        if (fd >= 0)
            return fd;
        if (error != EEXIST) {
            why = reason(error);
            return -1;
        }
        if (!leftover_at(held.path, alsoOf, holds, true, why))
            return -1;
    }
    why = "another program keeps creating it";
    return -1;
}

// Gives a new file the owner, group and mode of the file it replaces, as far as the system
// lets the run: only root may give a file away, a group must be one's own, and FAT keeps no
// modes. False when not all of them were kept, which fails no run.
bool take_on(int fd, const struct stat& like, mode_t mode)
{
    const bool owned = fchown(fd, like.st_uid, like.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), like.st_gid) == 0;
    return fchmod(fd, mode) == 0 && owned; // the mode after the owner, whose change may clear set-id bits
}

} // namespace

std::size_t name_limit(const std::string& path)
{
    const std::size_t nameStart = file_name_start(path);
    const long limit = pathconf(nameStart == 0 ? "." : path.substr(0, nameStart).c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

bool file_id(const std::string& path, bool follow, FileId& id)
{
    struct stat status {};
    if ((follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0)
        return false;
    id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

bool file_id(std::FILE* stream, FileId& id, std::uint64_t& size)
{
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0)
        return false;
    id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool hold_lock(Held& held, const std::string& header, std::string& why)
{
    struct stat like {};
    const bool hasHeader = stat(header.c_str(), &like) == 0;
    for (;;) {
        // Read-only, so that a group-mate who may not write the lock still takes turns on it.
        hold_interrupts(true);
        int fd = open_as_it_is(held.path);
        int error = errno;
        bool created = false;
        if (fd < 0 && error == ENOENT) {
            fd = open(held.path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
            error = errno;
            // A new lock is this run's at once, unless a run waiting for it was quicker.
            created = fd >= 0 && (flock(fd, LOCK_EX | LOCK_NB) == 0 || no_locks_here(errno));
            if (created) {
                held.file = fd;
                held.ours = 1;
            }
        }
        hold_interrupts(false);
        if (fd < 0 && error == EEXIST)
            continue;
        if (fd < 0) {
            why = reason(error);
            return false;
        }
        if (created) {
            if (hasHeader)
                take_on(fd, like, like.st_mode & 0666);
            return true;
        }
        struct stat opened {}, named {};
        fstat(fd, &opened);
        if (opened.st_nlink == 0) { // the run before has just removed it
            close(fd);
            continue;
        }
        why = foreign(opened, true);
        if (!why.empty()) {
            close(fd);
            return false;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            // Without locks, a lock file that stands there is another run's turn, or a killed run's.
            why = no_locks_here(errno) ? "another run holds it, or a killed run left it, and this file system has no "
                                         "locks to tell which: remove it if no farlift run is at work on " + header
                                       : reason(errno);
            close(fd);
            return false;
        }
        // The run that held it may have removed it; else it is a killed run's, and now ours.
        if (lstat(held.path.c_str(), &named) == 0 && same_inode(opened, named)) {
            hold_interrupts(true);
            held.file = fd;
            held.ours = 1;
            hold_interrupts(false);
            return true;
        }
        close(fd);
    }
}

bool create_temporary(Held& held, const std::string& target, std::string_view holds, std::string& why)
{
    struct stat like {};
    const bool replaces = stat(target.c_str(), &like) == 0;
    const mode_t mode = replaces ? like.st_mode & 07777 : 0666;
    const int fd = create_reserved(held, O_RDWR, mode, nullptr, holds, why, true);
    if (fd >= 0 && replaces)
        take_on(fd, like, mode);
    return fd >= 0;
}

bool clear_leftover(const std::string& path, const std::string& sameAs, std::string_view holds, std::string& why)
{
    struct stat like {};
    return leftover_at(path, stat(sameAs.c_str(), &like) == 0 ? &like : nullptr, holds, true, why);
}

bool could_take(const std::string& path, const std::string& sameAs, std::string_view holds, bool lock, std::string& why)
{
    struct stat like {}, status {};
    if (!leftover_at(path, stat(sameAs.c_str(), &like) == 0 ? &like : nullptr, holds, false, why))
        return false;
    if (lock && lstat(path.c_str(), &status) == 0)
        why = foreign(status, true); // and empty
    return why.empty();
}

bool swap_in(Held& held, const std::string& target, Held& kept, std::string& why)
{
    why.clear();
    if (!still_held(held))
        return false;
#ifdef RENAME_EXCHANGE
    // Where the file system swaps two names in one step, the old file stays under held's name.
    if (renameat2(AT_FDCWD, held.path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        kept.path = held.path;
        kept.file = open_as_it_is(kept.path); // for its removal
        kept.ours = 1;
        held.path = target;
        return true;
    }
#endif
    struct stat like {};
    if (stat(target.c_str(), &like) != 0) {
        why = std::strerror(errno);
        return false;
    }
    int copied = -1;
    for (int tries = 0; tries < 10 && copied < 0; ++tries) {
        if (link(target.c_str(), kept.path.c_str()) == 0) {
            kept.ours = 1;
            kept.file = open_as_it_is(kept.path);
            return rename_held(held, target);
        }
        if (errno != EEXIST)
            copied = 0; // no hard links here: a copy of the bytes
        else if (!leftover_at(kept.path, &like, "", true, why))
            return false;
    }
    const int fd = create_reserved(kept, O_WRONLY, like.st_mode & 07777, &like, "", why, false);
    if (fd < 0)
        return false;
    take_on(fd, like, like.st_mode & 07777);
    const int from = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    static char block[1 << 16];
    ssize_t got = from >= 0 ? 0 : -1;
    while (from >= 0 && (got = read(from, block, sizeof block)) > 0)
        if (write(fd, block, static_cast<std::size_t>(got)) != got) {
            got = -1;
            break;
        }
    if (got != 0)
        why = reason(errno).empty() ? std::strerror(errno) : reason(errno);
    if (from >= 0)
        close(from);
    // Put back, the copy is to look like the old file to make: its time stamps too.
    const timespec times[2] = {like.st_atim, like.st_mtim};
    futimens(fd, times);
    return got == 0 && rename_held(held, target);
}

bool put_back(const Held& kept, const std::string& target)
{
    return (kept.file < 0 || still_held(kept)) && rename(kept.path.c_str(), target.c_str()) == 0;
}

bool move_aside(const std::string& target, Held& kept)
{
    const int fd = open_as_it_is(target); // for its removal
    struct stat status {};
    if (fd < 0)
        return false;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || rename(target.c_str(), kept.path.c_str()) != 0) {
        close(fd);
        return false;
    }
    kept.file = fd;
    kept.ours = 1;
    return true;
}

bool same_bytes(const Held& held, const std::string& target)
{
    const int fd = static_cast<int>(held.file);
    struct stat written {}, present {};
    if (fstat(fd, &written) != 0 || stat(target.c_str(), &present) != 0 || written.st_size != present.st_size ||
        !S_ISREG(present.st_mode))
        return false;
    const int old = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0)
        return false;
    static char mine[1 << 16], theirs[1 << 16];
    bool same = true;
    for (off_t at = 0; same && at < written.st_size;) {
        const ssize_t got = pread(fd, mine, sizeof mine, at);
        same = got > 0 && pread(old, theirs, static_cast<std::size_t>(got), at) == got &&
               std::memcmp(mine, theirs, static_cast<std::size_t>(got)) == 0;
        at += got;
    }
    close(old);
    return same;
}

bool open_in_place(Held& held)
{
    // A FIFO that nobody reads fails here at once (ENXIO) rather than waiting for a reader.
    const int fd = open(held.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    held.file = fd;
    return true;
}

std::FILE* stream_on(const Held& held, bool readToo)
{
    const int copy = dup(static_cast<int>(held.file));
    std::FILE* stream = copy >= 0 ? fdopen(copy, readToo ? "w+b" : "wb") : nullptr;
    if (!stream && copy >= 0)
        close(copy);
    return stream;
}

std::FILE* open_for_reading(const std::string& path)
{
    return std::fopen(path.c_str(), "rb");
}

bool sync_file(const Held& held)
{
    return fdatasync(static_cast<int>(held.file)) == 0;
}

bool rename_held(Held& held, const std::string& target)
{
    if (!still_held(held) || rename(held.path.c_str(), target.c_str()) != 0)
        return false;
    held.path = target;
    return true;
}

bool remove_held(const Held& held)
{
    return !still_held(held) || unlink(held.path.c_str()) == 0; // gone already, or another file's name now
}

void let_go(Held& held)
{
    if (held.file >= 0)
        close(static_cast<int>(held.file));
    held.file = -1;
}

void hold_interrupts(bool hold)
{
    block_interrupts(hold);
}

void on_interrupt(void (*takeBack)())
{
    gTakeBack = takeBack;
    static const bool installed = [] { // once for all the sources of a call
        each_interrupt([&](int signalNumber) {
            if (handler_of(signalNumber) != SIG_IGN) // a run started to ignore it keeps ignoring it
                set_handler(signalNumber, on_signal);
        });
        return true;
    }();
    static_cast<void>(installed);
}

void say_directly(const std::string& text)
{
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    static_cast<void>(written); // nothing is left to tell if standard output fails
}

std::FILE* open_null_device()
{
    return std::fopen("/dev/null", "wb");
}

bool is_folder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
