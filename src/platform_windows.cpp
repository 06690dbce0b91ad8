// The file operations that differ between systems, for Windows.
//
// Both '\' and '/' separate directories, and a drive belongs to the directory part. Runs on one
// stem take turns on its header by opening it without sharing: another run's open fails until
// this run ends, and the same open says whether the file was created, so no run can find it
// existing but not yet held. Files are compared by volume serial number and file index, which
// also see through other letter cases, short names and hard links.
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

// A stream of its own on a copy of file, so that closing it leaves file alone.
std::FILE* stream_on(HANDLE file, int flags, const char* mode)
{
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, file, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), flags);
    if (fd < 0) {
        CloseHandle(copy);
        return nullptr;
    }
    _setmode(fd, _O_BINARY);
    std::FILE* stream = _fdopen(fd, mode);
    if (!stream)
        _close(fd);
    return stream;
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

std::FILE* hold_file(Output& output, bool& created)
{
    const std::wstring path = wide(output.name);
    for (;;) {
        hold_interrupts(true);
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        LARGE_INTEGER length{};
        // A device would be read for numbering without end.
        const bool usable = file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK &&
                            GetFileSizeEx(file, &length);
        if (usable) {
            created = error != ERROR_ALREADY_EXISTS;
            output.file = reinterpret_cast<std::intptr_t>(file);
            output.length = static_cast<std::uint64_t>(length.QuadPart);
            output.undo = created ? Output::REMOVE : Output::CUT_BACK;
        }
        hold_interrupts(false);
        if (usable)
            return stream_on(file, _O_APPEND, "a+b");
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        else if (error == ERROR_SHARING_VIOLATION) { // another run holds it: wait for our turn
            Sleep(10);
            continue;
        }
        return nullptr;
    }
}

std::FILE* create_file(Output& output)
{
    hold_interrupts(true);
    const HANDLE file = CreateFileW(wide(output.name).c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        output.file = reinterpret_cast<std::intptr_t>(file);
        output.undo = Output::REMOVE;
    }
    hold_interrupts(false);
    return file == INVALID_HANDLE_VALUE ? nullptr : stream_on(file, 0, "wb");
}

bool cut_file(const Output& output, std::uint64_t length)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(as_handle(output.file), &size))
        return false;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return static_cast<std::uint64_t>(size.QuadPart) == length ||
           SetFileInformationByHandle(as_handle(output.file), FileEndOfFileInfo, &end, sizeof end);
}

bool remove_file(const Output& output)
{
    // The file goes when its last handle is closed, at the latest when the process ends.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(as_handle(output.file), FileDispositionInfo, &disposition, sizeof disposition);
}

void close_file(Output& output)
{
    if (output.file != -1)
        CloseHandle(as_handle(output.file));
    output.file = -1;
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
