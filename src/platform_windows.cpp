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
                      open.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                      open.nFileIndexHigh == other.nFileIndexHigh && open.nFileIndexLow == other.nFileIndexLow;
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

bool is_one_file(const std::string& a, const std::string& b)
{
    const auto open_name = [](const std::string& name) {
        return CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    const HANDLE first = open_name(a), second = open_name(b);
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    const bool same = identity(first, one) && identity(second, other) &&
                      one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                      one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
    for (const HANDLE file : {first, second})
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    return same;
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
    if (!both)
        return a == b;
    return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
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

std::FILE* open_null_device()
{
    return std::fopen("NUL", "wb");
}

std::string replace_target(const std::string& name)
{
    return name; // a link in an output's place is replaced with it
}

Standing examine(const std::string& target)
{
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

bool hold_name(Held& held)
{
    const std::wstring path = wide(held.path);
    for (int denied = 0;;) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            if (GetFileType(file) == FILE_TYPE_DISK) {
                held.file = reinterpret_cast<std::intptr_t>(file);
                return true;
            }
            CloseHandle(file);
            return false;
        }
        // Another run holds it: wait for our turn. A file that the run before has just removed
        // refuses access for a moment.
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && (error != ERROR_ACCESS_DENIED || ++denied > 100))
            return false;
        Sleep(10);
    }
}

bool prepare_temporary(const Held& held, const std::string&)
{
    LARGE_INTEGER start{};
    return SetFilePointerEx(as_handle(held.file), start, nullptr, FILE_BEGIN) && SetEndOfFile(as_handle(held.file));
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

bool rename_held(const Held& held, const std::string& target)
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
    // A file that another program has open cannot be replaced; such opens are short (a
    // compiler, an editor's check, a virus scanner), so the rename is tried again for a while.
    for (int tries = 0;; ++tries) {
        if (SetFileInformationByHandle(as_handle(held.file), FileRenameInfo, rename, static_cast<DWORD>(space.size())))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == 500)
            return false;
        Sleep(10);
    }
}

bool remove_held(const Held& held)
{
    // Held without sharing, the file cannot have been renamed meanwhile. It goes when its
    // handle is closed, at the latest when the process ends.
    if (held.file == -1)
        return true;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(as_handle(held.file), FileDispositionInfo, &disposition, sizeof disposition);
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
    const HANDLE process = GetCurrentProcess();
    DuplicateHandle(process, GetCurrentThread(), process, &gMainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(on_control, TRUE);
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
