// The file operations that differ between systems, for POSIX systems.
//
// Runs take turns on a file through flock(), which belongs to the open file and so survives
// the stream's own descriptor being closed; a run that waited checks that the name still names
// the file it holds, as the run before may have renamed or removed it.

#include "farlift.h"

#include <dirent.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

void (*gTakeBack)() = nullptr;

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_signal(int signalNumber)
{
    gTakeBack();
    // The others wait while the handler runs; ignored, they are dropped and do nothing more.
    for (int other : kInterrupts)
        if (other != signalNumber)
            std::signal(other, SIG_IGN);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber); // delivered when the handler returns: the run ends by it
}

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

bool is_one_file(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return same_inode(first, second);
    // Not both there yet: one when their links lead to one name in one folder.
    const auto where = [](const std::string& name) {
        const std::string target = replace_target(name);
        const std::size_t nameStart = file_name_start(target);
        char* folder = realpath(nameStart == 0 ? "." : target.substr(0, nameStart).c_str(), nullptr);
        const std::string place = (folder ? folder : target.substr(0, nameStart)) + "/" + target.substr(nameStart);
        std::free(folder);
        return place;
    };
    return where(a) == where(b);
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

std::FILE* open_null_device()
{
    return std::fopen("/dev/null", "wb");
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
    return target;
}

Standing examine(const std::string& target)
{
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0)
        return errno == ENOENT ? Standing::Nothing : Standing::Unusable;
    if (S_ISREG(status.st_mode))
        return access(target.c_str(), W_OK) == 0 ? Standing::File : Standing::Unusable;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode))
        return Standing::Device;
    return Standing::Unusable; // a folder, a socket, a link to nothing or in a loop
}

bool hold_name(Held& held)
{
    for (;;) {
        // Non-blocking, so that a FIFO in its place cannot stall the open; a link is not followed.
        const int fd = open(held.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        struct stat opened {}, named {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            return false;
        }
        while (flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                close(fd);
                return false;
            }
        // The run that held it may have removed or renamed it; then start over.
        if (lstat(held.path.c_str(), &named) == 0 && same_inode(opened, named)) {
            held.file = fd;
            return true;
        }
        close(fd);
    }
}

bool prepare_temporary(const Held& held, const std::string& target)
{
    const int fd = static_cast<int>(held.file);
    struct stat old {};
    mode_t mode;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask; // what creating the file would give it
    }
    return ftruncate(fd, 0) == 0 && fchmod(fd, mode) == 0;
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

bool rename_held(const Held& held, const std::string& target)
{
    return rename(held.path.c_str(), target.c_str()) == 0;
}

bool remove_held(const Held& held)
{
    struct stat opened {}, named {};
    if (held.file < 0 || fstat(static_cast<int>(held.file), &opened) != 0 ||
        lstat(held.path.c_str(), &named) != 0 || !same_inode(opened, named))
        return true; // gone already, or another file's name now
    return unlink(held.path.c_str()) == 0;
}

void let_go(Held& held)
{
    if (held.file >= 0)
        close(static_cast<int>(held.file));
    held.file = -1;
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
