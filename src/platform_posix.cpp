// The file operations that differ between systems, for POSIX systems.
//
// Runs on one stem take turns on its header through flock(), which belongs to the open file
// and so survives the stream's own descriptor being closed. A new header is made under a
// temporary name, locked, and only then linked into place, so that no other run can find it
// existing but not yet held.

#include "farlift.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

void (*gTakeBack)() = nullptr;

extern "C" void on_signal(int signalNumber)
{
    gTakeBack();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber); // delivered when the handler returns: the run ends by it
}

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kInterrupts)
        sigaddset(&set, signalNumber);
    return set;
}

bool same_inode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void lock(int fd)
{
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Creates path, already locked, with the mode that fopen() would give it. -1 with errno
// EEXIST when another run created it first; a link to nothing is not followed.
int create_locked(const std::string& path)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return -1;
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    lock(fd);
    const int linked = link(temporary.c_str(), path.c_str());
    const int linkError = errno;
    unlink(temporary.c_str());
    if (linked == 0) {
        fcntl(fd, F_SETFL, O_APPEND);
        return fd;
    }
    close(fd);
    struct stat entry {};
    if (linkError == EEXIST && lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        errno = ENOENT;
        return -1;
    }
    if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS) {
        // A file system without hard links: created in place, and locked a moment later.
        const int direct = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0666);
        if (direct >= 0)
            lock(direct);
        return direct;
    }
    errno = linkError;
    return -1;
}

// A stream of its own on a copy of fd, so that closing it leaves fd and its lock alone.
std::FILE* stream_on(int fd, const char* mode)
{
    const int copy = dup(fd);
    std::FILE* stream = copy >= 0 ? fdopen(copy, mode) : nullptr;
    if (!stream && copy >= 0)
        close(copy);
    return stream;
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

std::FILE* hold_file(Output& output, bool& created)
{
    const char* path = output.name.c_str();
    for (;;) {
        // Non-blocking, so that a FIFO in its place cannot stall the open.
        int fd = open(path, O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno == ENOENT) {
            hold_interrupts(true);
            fd = create_locked(output.name);
            const int createError = errno;
            if (fd >= 0) {
                output.file = fd;
                output.length = 0;
                output.undo = Output::REMOVE;
            }
            hold_interrupts(false);
            if (fd < 0 && createError == EEXIST)
                continue;
            created = true;
            return fd < 0 ? nullptr : stream_on(fd, "a+b");
        }
        struct stat held {};
        if (fd < 0 || fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            if (fd >= 0)
                close(fd);
            return nullptr; // a device or a FIFO would be read for numbering without end
        }
        lock(fd);
        // The run that held it may have removed it again; then start over.
        struct stat named {};
        if (stat(path, &named) != 0 || !same_inode(named, held) || fstat(fd, &held) != 0) {
            close(fd);
            continue;
        }
        fcntl(fd, F_SETFL, O_APPEND);
        hold_interrupts(true);
        output.file = fd;
        output.length = static_cast<std::uint64_t>(held.st_size);
        output.undo = Output::CUT_BACK;
        hold_interrupts(false);
        created = false;
        return stream_on(fd, "a+b");
    }
}

std::FILE* create_file(Output& output)
{
    hold_interrupts(true);
    const int fd = open(output.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        output.file = fd;
        output.undo = Output::REMOVE;
    }
    hold_interrupts(false);
    return fd < 0 ? nullptr : stream_on(fd, "wb");
}

bool cut_file(const Output& output, std::uint64_t length)
{
    struct stat status {};
    if (fstat(static_cast<int>(output.file), &status) != 0)
        return false;
    return static_cast<std::uint64_t>(status.st_size) == length ||
           ftruncate(static_cast<int>(output.file), static_cast<off_t>(length)) == 0;
}

bool remove_file(const Output& output)
{
    return unlink(output.name.c_str()) == 0;
}

void close_file(Output& output)
{
    if (output.file >= 0)
        close(static_cast<int>(output.file));
    output.file = -1;
}

void hold_interrupts(bool hold)
{
    const sigset_t set = interrupt_set();
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void on_interrupt(void (*takeBack)())
{
    gTakeBack = takeBack;
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_mask = interrupt_set(); // one interrupt at a time
    for (int signalNumber : kInterrupts) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) // a run started to ignore it keeps ignoring it
            sigaction(signalNumber, &action, nullptr);
    }
    // A file-size limit and a closed standard output become failed writes, which the run
    // reports (or, for standard output, passes over) rather than dying with half-made files.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void say_directly(const std::string& text)
{
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    static_cast<void>(written); // nothing is left to tell if standard output fails
}
