// The file operations that differ between systems, for Windows.
//
// Both '\' and '/' separate directories, and a drive belongs to the directory part. Runs take
// turns on a file by opening it without sharing: another run's open fails until this run lets
// go. Files are compared by volume serial number and file index, which also see through other
// letter cases, short names and hard links.
//
// An interrupt (Ctrl-C, Ctrl-Break, a closed console) arrives on a thread of its own. The
// handler waits until no record is changing, stops the main thread, takes the outputs back
// through their own handles, and ends the process as an interrupt does.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601 // Windows 7: SetFileInformationByHandle
#endif
#include "farlift.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <vector>

namespace {

SRWLOCK gHeld = SRWLOCK_INIT; // held while a record changes, and by the interrupt handler
HANDLE gMainThread = nullptr;
void (*gTakeBack)() = nullptr;

HANDLE as_handle(std::intptr_t file)
{
    return reinterpret_cast<HANDLE>(file);
}

// File names come in the ANSI code page, as the C library's fopen() takes them.
std::wstring wide(const std::string& path)
{
    const int size = static_cast<int>(path.size());
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string narrow(const wchar_t* name)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
    WideCharToMultiByte(CP_ACP, 0, name, -1, text.data(), size, nullptr, nullptr);
    return text;
}

bool identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& identity)
{
    return file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &identity);
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other)
{
    return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

BOOL WINAPI on_control(DWORD)
{
    AcquireSRWLockExclusive(&gHeld);
    SuspendThread(gMainThread);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(gMainThread, &context); // returns once the thread has really stopped
    gTakeBack();
    // Ended at once, as by the interrupt: the library would flush the buffered streams otherwise.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

std::size_t file_name_start(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        return separator + 1;
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? 2 : 0; // C:foo.c is foo.c in the current folder of drive C
}

std::FILE* open_source(const std::string& iFile)
{
    // No file name holds a NUL byte; a directory does not open here.
    return iFile.find('\0') == std::string::npos ? std::fopen(iFile.c_str(), "rb") : nullptr;
}

bool is_same_file(std::FILE* stream, const std::string& path)
{
    // No access asked for: this open succeeds even on a header that another run holds.
    const HANDLE named = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION open{}, other{};
    const bool same = identity(as_handle(_get_osfhandle(_fileno(stream))), open) && identity(named, other) &&
                      same_file(open, other);
    if (named != INVALID_HANDLE_VALUE)
        CloseHandle(named);
    return same;
}

void open_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (_get_osfhandle(fd) < 0) {
            const int null = _open("NUL", _O_RDWR);
            if (null >= 0 && null != fd) {
                _dup2(null, fd);
                _close(null);
            }
        }
}

void fail_writes_rather_than_end()
{
    // Windows has neither signal: a write to a closed pipe or past a limit fails as it is.
}

bool is_same_folder(const std::string& a, const std::string& b)
{
    const auto open_folder = [](const std::string& folder) {
        return CreateFileW(wide(folder.empty() ? "." : folder).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    const HANDLE first = open_folder(a), second = open_folder(b);
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    const bool both = identity(first, one) && identity(second, other);
    for (const HANDLE folder : {first, second})
        if (folder != INVALID_HANDLE_VALUE)
            CloseHandle(folder);
    return both ? same_file(one, other) : a == b;
}

std::vector<std::string> expand_pattern(const std::string& argument)
{
    const std::size_t nameStart = file_name_start(argument);
    if (argument.find_first_of("*?", nameStart) == std::string::npos)
        return {argument};
    std::vector<std::string> matches;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(wide(argument).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                matches.push_back(argument.substr(0, nameStart) + narrow(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (matches.empty())
        return {argument};
    std::sort(matches.begin(), matches.end());
    return matches;
}

// The file system finds names in any letter case by itself.
std::string find_any_case(const std::string& folder, const std::string& name)
{
    const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\' || folder.back() == ':';
    const bool rooted = file_name_start(name) > 0 && (name[0] == '/' || name[0] == '\\' || name[1] == ':');
    const std::string path = rooted ? name : (separated ? folder : folder + "\\") + name;
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? path : std::string();
}

std::string replace_target(const std::string& name)
{
    return name; // a link in an output's place is replaced with it
}

Standing examine(const std::string& target, std::string& why)
{
    why.clear();
    // Opening it says what it is; a folder, a read-only file or one held without sharing fails.
    const HANDLE file = CreateFileW(wide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? Standing::Nothing : Standing::Unusable;
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? Standing::File : Standing::Device;
}

namespace {

// Why a file operation failed, in the words of farlift's messages; empty when the cause is not
// the name.
std::string reason(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED: return "permission denied, or it is a directory";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    case ERROR_DISK_FULL: return "no space is left";
    case ERROR_PATH_NOT_FOUND: return "its folder does not exist";
    case ERROR_SHARING_VIOLATION: return "another program has it open";
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY: return "";
    default: return "error " + std::to_string(error);
    }
}

// Why an open file found at a reserved name is not one a run can take over; empty when it can.
// A second name of alsoOf can be taken over, and so can an output's old file that a killed run
// kept there and that has other names too, which its first line shows: holds, the line a run
// writes first into such an output.
std::string foreign(HANDLE file, const BY_HANDLE_FILE_INFORMATION* alsoOf, std::string_view holds)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!identity(file, info))
        return reason(GetLastError());
    if (alsoOf && same_file(info, *alsoOf))
        return "";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return "it is a directory";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "it is a symbolic link";
    if (GetFileType(file) != FILE_TYPE_DISK)
        return "it is not a regular file";
    std::string first(holds.size() + 1, '\0');
    DWORD got = 0;
    OVERLAPPED start{};
    if (info.nNumberOfLinks != 1 &&
        !(!holds.empty() && ReadFile(file, first.data(), static_cast<DWORD>(first.size()), &got, &start) &&
          got == first.size() && first.compare(0, holds.size(), holds) == 0 && (first.back() == '\n' || first.back() == '\r')))
        return "it has other names (hard links)";
    return "";
}

// A file that another program has open cannot be replaced or moved; such opens are short (a
// compiler, an editor's check, a virus scanner), so a rename is tried again for a while.
template <typename Rename>
bool retried(Rename rename)
{
    for (int tries = 0;; ++tries) {
        if (rename())
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == 500)
            return false;
        Sleep(10);
    }
}

bool delete_on_close(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Opens what stands at path as it is, a link or a folder included, without sharing unless
// share says so.
HANDLE open_as_it_is(const std::wstring& path, DWORD access, DWORD share = 0)
{
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Judges what stands at a reserved name: nothing, or an earlier run's leftover (see foreign)
// that no run holds, which an open without sharing shows, and which remove then removes. A
// dry run, which waits for no turn, shares what it opens and passes over a file another run
// holds: the run would find it gone.
bool leftover_at(const std::string& path, const BY_HANDLE_FILE_INFORMATION* alsoOf, std::string_view holds, bool remove,
                 std::string& why)
{
    const HANDLE file = remove ? open_as_it_is(wide(path), GENERIC_READ | DELETE)
                               : open_as_it_is(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool free = error == ERROR_FILE_NOT_FOUND || (!remove && error == ERROR_SHARING_VIOLATION);
        why = free ? "" : error == ERROR_SHARING_VIOLATION ? "another run is writing it" : reason(error);
        return free;
    }
    why = foreign(file, alsoOf, holds);
    if (remove && why.empty() && !delete_on_close(file))
        why = reason(GetLastError());
    CloseHandle(file);
    return why.empty();
}

bool identity_of(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = identity(file, info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return known;
}

// Creates path new, without sharing, after removing a leftover there; records it in held with
// interrupts held when holdInterrupts is set.
bool create_reserved(Held& held, const BY_HANDLE_FILE_INFORMATION* alsoOf, std::string_view holds, std::string& why,
                     bool holdInterrupts)
{
    const std::wstring path = wide(held.path);
    for (int tries = 0; tries < 100; ++tries) {
        if (holdInterrupts)
            hold_interrupts(true);
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            held.file = reinterpret_cast<std::intptr_t>(file);
            held.ours = 1;
        }
        if (holdInterrupts)
            hold_interrupts(false);
        if (file != INVALID_HANDLE_VALUE)
            return true;
        // A file that a run before has just removed refuses access for a moment.
        if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            Sleep(10);
            continue;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
            why = reason(error);
            return false;
        }
        if (!leftover_at(held.path, alsoOf, holds, true, why))
            return false;
    }
    why = "another program keeps creating it";
    return false;
}

} // namespace

std::size_t name_limit(const std::string&)
{
    return 255; // NTFS, FAT's long names and exFAT alike
}

bool file_id(const std::string& path, bool follow, FileId& id)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = identity(file, info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (known)
        id = id_of(info);
    return known;
}

bool file_id(std::FILE* stream, FileId& id, std::uint64_t& size)
{
    const HANDLE file = as_handle(_get_osfhandle(_fileno(stream)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!identity(file, info))
        return false;
    id = id_of(info);
    size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return true;
}

bool hold_lock(Held& held, const std::string&, std::string& why)
{
    const std::wstring path = wide(held.path);
    for (int denied = 0;;) {
        // An existing lock is opened read-only; without sharing, the open is this run's turn.
        hold_interrupts(true);
        HANDLE file = open_as_it_is(path, GENERIC_READ | DELETE);
        DWORD error = GetLastError();
        bool created = false;
        if (file == INVALID_HANDLE_VALUE && error == ERROR_FILE_NOT_FOUND) {
            file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            error = GetLastError();
            created = file != INVALID_HANDLE_VALUE;
        }
        if (file != INVALID_HANDLE_VALUE && !created) {
            LARGE_INTEGER size{};
            why = foreign(file, nullptr, "");
            if (why.empty() && (!GetFileSizeEx(file, &size) || size.QuadPart != 0))
                why = "it is not empty, so no lock of farlift's";
        }
        const bool mine = file != INVALID_HANDLE_VALUE && (created || why.empty());
        if (mine) {
            held.file = reinterpret_cast<std::intptr_t>(file);
            held.ours = 1;
        }
        hold_interrupts(false);
        if (mine)
            return true;
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return false;
        }
        // Another run holds it: wait for our turn. A file that the run before has just removed
        // refuses access for a moment.
        if (error != ERROR_FILE_EXISTS && error != ERROR_SHARING_VIOLATION &&
            (error != ERROR_ACCESS_DENIED || ++denied > 100)) {
            why = reason(error);
            return false;
        }
        Sleep(10);
    }
}

bool create_temporary(Held& held, const std::string&, std::string_view holds, std::string& why)
{
    return create_reserved(held, nullptr, holds, why, true);
}

bool clear_leftover(const std::string& path, const std::string& sameAs, std::string_view holds, std::string& why)
{
    BY_HANDLE_FILE_INFORMATION like{};
    return leftover_at(path, identity_of(sameAs, like) ? &like : nullptr, holds, true, why);
}

bool could_take(const std::string& path, const std::string& sameAs, std::string_view holds, bool lock, std::string& why)
{
    BY_HANDLE_FILE_INFORMATION like{};
    if (!leftover_at(path, !sameAs.empty() && identity_of(sameAs, like) ? &like : nullptr, holds, false, why))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (lock && GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data) &&
        (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0))
        why = "it is not empty, so no lock of farlift's";
    return why.empty();
}

bool swap_in(Held& held, const std::string& target, Held& kept, std::string& why)
{
    why.clear();
    BY_HANDLE_FILE_INFORMATION like{};
    const bool known = identity_of(target, like);
    // A second name of the old header where the file system has hard links, else a copy.
    for (int tries = 0; tries < 10; ++tries) {
        if (CreateHardLinkW(wide(kept.path).c_str(), wide(target).c_str(), nullptr)) {
            kept.ours = 1;
            return rename_held(held, target);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
        if (!leftover_at(kept.path, known ? &like : nullptr, "", true, why))
            return false;
    }
    if (!CopyFileW(wide(target).c_str(), wide(kept.path).c_str(), TRUE)) {
        why = reason(GetLastError());
        if (why.empty())
            why = "too many open files";
        return false;
    }
    kept.ours = 1;
    return rename_held(held, target);
}

bool put_back(const Held& kept, const std::string& target)
{
    // The file in target's place is replaced in one step: where that fails, it stays.
    return retried([&] { return MoveFileExW(wide(kept.path).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING); });
}

bool move_aside(const std::string& target, Held& kept)
{
    const DWORD attributes = GetFileAttributesW(wide(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !retried([&] { return MoveFileExW(wide(target).c_str(), wide(kept.path).c_str(), 0); }))
        return false;
    kept.ours = 1; // a name only, as the header kept by swap_in
    return true;
}

bool same_bytes(const Held& held, const std::string& target)
{
    const HANDLE mine = as_handle(held.file);
    const HANDLE theirs = CreateFileW(wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER written{}, present{};
    bool same = theirs != INVALID_HANDLE_VALUE && GetFileType(theirs) == FILE_TYPE_DISK &&
                GetFileSizeEx(mine, &written) && GetFileSizeEx(theirs, &present) && written.QuadPart == present.QuadPart;
    static char block[2][1 << 16];
    for (LONGLONG at = 0; same && at < written.QuadPart;) {
        DWORD got[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(at);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
            same = same && ReadFile(k == 0 ? mine : theirs, block[k], sizeof block[k], &got[k], &where);
        }
        same = same && got[0] > 0 && got[0] == got[1] && std::memcmp(block[0], block[1], got[0]) == 0;
        at += got[0];
    }
    if (theirs != INVALID_HANDLE_VALUE)
        CloseHandle(theirs);
    return same;
}

bool open_in_place(Held& held)
{
    const HANDLE file = CreateFileW(wide(held.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    held.file = reinterpret_cast<std::intptr_t>(file);
    return true;
}

std::FILE* stream_on(const Held& held, bool readToo)
{
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, as_handle(held.file), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), 0);
    if (fd < 0) {
        CloseHandle(copy);
        return nullptr;
    }
    _setmode(fd, _O_BINARY);
    std::FILE* stream = _fdopen(fd, readToo ? "w+b" : "wb");
    if (!stream)
        _close(fd);
    return stream;
}

std::FILE* open_for_reading(const std::string& path)
{
    return std::fopen(path.c_str(), "rb");
}

bool sync_file(const Held& held)
{
    return FlushFileBuffers(as_handle(held.file));
}

bool rename_held(Held& held, const std::string& target)
{
    const std::wstring relative = wide(target);
    std::wstring name(GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr), L'\0');
    name.resize(GetFullPathNameW(relative.c_str(), static_cast<DWORD>(name.size()), name.data(), nullptr));
    std::vector<char> space(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(space.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
    if (!retried([&] {
            return SetFileInformationByHandle(as_handle(held.file), FileRenameInfo, rename, static_cast<DWORD>(space.size()));
        }))
        return false;
    held.path = target;
    return true;
}

bool remove_held(const Held& held)
{
    // Held without sharing, the file cannot have been renamed meanwhile. It goes when its
    // handle is closed, at the latest when the process ends.
    if (held.file == -1)
        return DeleteFileW(wide(held.path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; // a name only: the kept header
    return delete_on_close(as_handle(held.file));
}

void let_go(Held& held)
{
    if (held.file != -1)
        CloseHandle(as_handle(held.file));
    held.file = -1;
}

void hold_interrupts(bool hold)
{
    if (hold)
        AcquireSRWLockExclusive(&gHeld);
    else
        ReleaseSRWLockExclusive(&gHeld);
}

void on_interrupt(void (*takeBack)())
{
    gTakeBack = takeBack;
    static const bool installed = [] { // once for all the sources of a call, as each would leak a handle
        const HANDLE process = GetCurrentProcess();
        DuplicateHandle(process, GetCurrentThread(), process, &gMainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
        SetConsoleCtrlHandler(on_control, TRUE);
        return true;
    }();
    static_cast<void>(installed);
}

void say_directly(const std::string& text)
{
    // Standard output is in text mode: line ends go out as CR LF, as the other messages do.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        WriteFile(out, text.data() + start, static_cast<DWORD>(end - start), &written, nullptr);
        WriteFile(out, "\r\n", 2, &written, nullptr);
    }
    WriteFile(out, text.data() + start, static_cast<DWORD>(text.size() - start), &written, nullptr);
}

std::FILE* open_null_device()
{
    return std::fopen("NUL", "wb");
}

bool is_folder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
