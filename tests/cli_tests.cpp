// farlift run as a user runs it, each case in a fresh folder: the files laid out beforehand,
// the argument or the prompt answer, and the exact output, status and files afterwards.
//
// With FARLIFT_EXE naming a Windows build, the same tests run that farlift.exe under wine,
// where Z: is the root of this machine's file system; cases that need what Windows lacks
// (FIFOs, symbolic links, file-size limits, devices) are skipped there.

#include "support.h"

#include <chrono>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

// Runs the farlift binary as a child process in a throwaway folder and compares its exit status,
// both output streams and the files left behind with what is expected. Start forks and execs with
// the limits, closed descriptors and wrapper that RunOptions asks for; Finish waits, reads the
// captured streams and deletes them; Farlift is the two in a row. The captured streams stand in
// the test's folder between Start and Finish, so folders are compared only before or after that
// span. Tables of cases are walked by loops that lay files out, run and compare; tests that need
// exact timing use strace or make the source a FIFO.
struct RunResult {
    int status; // the exit status, or 128 + the signal that ended the run, as a shell shows it
    std::string output;
    std::string errors; // standard error
};

// The defaults give a plain run: standard input at end of file, no limits, and the build that
// FARLIFT_EXE selects. Start applies what is set here in the child, after the fork, so that no
// limit or closed descriptor reaches the test process itself.
struct RunOptions {
    std::optional<std::string> answer; // standard input; none means /dev/null
    // Becomes RLIMIT_FSIZE, which holds for each file the child writes, the captured standard
    // output and error included. A limit must therefore leave room for the expected messages: the
    // tightest one used here is 80 bytes, against 49 bytes of list and error line.
    std::optional<rlim_t> fileSizeLimit;
    // Becomes RLIMIT_NOFILE, which bounds the descriptor numbers: a limit of 5 permits 0 to 4, so
    // two descriptors besides the standard streams.
    std::optional<rlim_t> openFilesLimit;
    std::optional<rlim_t> memoryLimit;   // of address space; not under AddressSanitizer, which reserves much
    bool outputClosed = false;   // standard output is a pipe that nobody reads
    bool streamsClosed = false;  // descriptors 0, 1 and 2 are closed
    bool nativeBuild = false;    // this system's build, also where FARLIFT_EXE is set
    std::string within;          // a folder inside the test's, to run in, free of the test's own files
    std::vector<std::string> wrapper; // a command that runs farlift, as strace
};

// What Finish needs to end the bookkeeping of one run: the process to reap and the three stream
// files to read or remove. Whoever calls Start has to pass the result to Finish, or those files
// stay in the folder and show up in the next comparison.
struct Started {
    pid_t pid;
    fs::path input;
    fs::path output;
    fs::path errors;
};

// Read once, when the test program starts. Null means that this system's build is tested;
// otherwise the value is the path handed to wine, and the tests branch on it to skip what Windows
// lacks.
const char* const kWindowsExe = std::getenv("FARLIFT_EXE");

// Starts farlift in folder with the given arguments, as a separate process.
Started Start(const fs::path& folder, const std::vector<std::string>& args, const RunOptions& options = {})
{
    // Numbers the runs of this test process, so that runs going on in one folder at the same time
    // have stream files of their own, as .stdout7 and .stdout8. RunsOnOneStemTakeTurnsOnTheHeader
    // has eight such runs open at once.
    static int runs = 0;
    const std::string suffix = std::to_string(++runs);
    // The pid is only a placeholder here: the names have to be known before the fork, as both
    // parent and child use them, and the value returned at the end carries the real pid.
    const Started run{0, folder / (".stdin" + suffix), folder / (".stdout" + suffix), folder / (".stderr" + suffix)};
    // Written before the fork, so that the child finds it complete when it opens it. Without an
    // answer the file is empty and stands unused, since the child then reads /dev/null.
    WriteFile(run.input, options.answer.value_or(""));
    const pid_t child = fork();
    if (child == 0) {
        // The stream files are opened after this change of folder, so folder has to be an absolute
        // path, or their names would be looked up below it. An empty within leaves the test's own
        // folder. Status 120 tells a failed chdir apart from anything farlift returns.
        if (chdir((folder / options.within).c_str()) != 0)
            _exit(120);
        // With an answer the input is a file, so farlift meets its end after the last byte of the
        // answer; "foo.c" without a line end is thus a different case from "foo.c\n".
        const int in = open(options.answer ? run.input.c_str() : "/dev/null", O_RDONLY);
        int out = open(run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int pipeEnds[2];
        // The pipe is made in the child after the fork, so no other process holds its reading end.
        // Once that end is closed below, a write to standard output fails with EPIPE or raises
        // SIGPIPE, which is how a list piped to a reader that has gone away looks.
        if (options.outputClosed && pipe(pipeEnds) == 0) {
            close(pipeEnds[0]);
            out = pipeEnds[1];
            // An ignored signal stays ignored across fork and exec, and Feeder makes the test
            // process ignore SIGPIPE. Without this reset, whether farlift meets SIGPIPE would
            // depend on which tests ran before in the same process.
            std::signal(SIGPIPE, SIG_DFL);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The three descriptors are closed once they have been copied to 0, 1 and 2, so that
        // farlift starts with no extra ones open. One that is already 0, 1 or 2, as happens when
        // the test program was started with a stream closed, must stay, since it is the stream
        // itself.
        for (const int fd : {in, out, err})
            if (fd > 2)
                close(fd);
        // Done after the streams were set up, so that the captured files exist, though empty, and
        // Finish can read them as for any run.
        if (options.streamsClosed)
            for (const int fd : {0, 1, 2})
                close(fd);
        // Soft and hard limit are set to the same value, here and for the other two limits, so
        // that an unprivileged child cannot raise it again.
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memoryLimit) {
            const rlimit limit{*options.memoryLimit, *options.memoryLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        // Set last of the limits and after the streams were opened and the spares closed, so that
        // the number counts only what farlift opens on top of descriptors 0 to 2.
        if (options.openFilesLimit) {
            const rlimit limit{*options.openFilesLimit, *options.openFilesLimit};
            setrlimit(RLIMIT_NOFILE, &limit);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // a leak check at exit needs descriptors of its own
        }
        if (!options.wrapper.empty())
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // the leak check cannot run under strace's ptrace
        // The array borrows the characters of the strings in options and args, which live
        // unchanged until the exec replaces the process. The const_cast is needed only for
        // execvp's signature; it does not write to them.
        std::vector<char*> argv;
        for (const std::string& word : options.wrapper)
            argv.push_back(const_cast<char*>(word.c_str()));
        // The wrapper's words already stand in front, so a wrapped run reads, for example, strace
        // -f ... farlift foo.c. Under FARLIFT_EXE the program started is wine, with the Windows
        // binary as its first argument.
        if (kWindowsExe && !options.nativeBuild) {
            argv.push_back(const_cast<char*>("wine"));
            argv.push_back(const_cast<char*>(kWindowsExe));
        } else {
            argv.push_back(const_cast<char*>(FARLIFT_BINARY));
        }
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Searches PATH for a name without a slash, which lets strace, setpriv and wine be given
        // by their bare names.
        execvp(argv[0], argv.data());
        // Reached only when the exec failed, and then shown as status 121. _exit and not exit,
        // because the child is a copy of the test program: exit would flush output it had buffered
        // a second time and run its exit handlers.
        _exit(121);
    }
    // The parent comes here at once, while the run goes on; tests that interfere with a running
    // farlift work between this return and Finish.
    return {child, run.input, run.output, run.errors};
}

// Standard output of the Windows build is in text mode; its line ends are CR LF.
std::string LineEndsOfThisSystem(const std::string& text)
{
    if (!kWindowsExe)
        return text;
    // Drops a CR only where a LF follows directly, so a lone CR, or one at the very end, is kept.
    // "a\r\r\nb" becomes "a\r\nb": the first CR is followed by another CR and stays, the second by
    // the LF and goes.
    std::string lines;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] != '\r' || at + 1 == text.size() || text[at + 1] != '\n')
            lines += text[at];
    return lines;
}

// Waits up to seconds for done(); when time runs out, fails the test saying what it waited for.
bool WaitFor(const std::function<bool()>& done, const std::string& what, double seconds = 60)
{
    // The steady clock, so that a change of the system's time during a wait neither ends it early
    // nor stretches it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done() is asked at least once, even with no time left, and never again after it said yes.
    // Callers rely on that, as their checks may have effects: Finish reaps the child in one, and
    // Feeder writes bytes in another.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out after " << seconds << " s waiting for " << what;
            return false;
        }
        // A pause of one millisecond between polls: long enough not to burden the machine, short
        // enough to meet states that last only for part of a run.
        usleep(1000);
    }
    return true;
}

// Waits for the run, turns its end into one number and gathers its streams. A run that hangs fails
// the test after seconds and is killed, so that the following tests still get their turn; tests
// that check for bounded time pass a smaller limit than the 300 s default.
RunResult Finish(const Started& run, double seconds = 300)
{
    int waitStatus = 0;
    // With WNOHANG waitpid returns 0 while the child is running and its pid once it has ended, at
    // which point it is reaped and waitStatus is filled in. That can happen only once for a child,
    // so nothing else may have reaped it before.
    if (!WaitFor([&] { return waitpid(run.pid, &waitStatus, WNOHANG) == run.pid; }, "farlift to end", seconds)) {
        kill(run.pid, SIGKILL); // ours, and stuck
        // Blocks until the killed child is gone and sets waitStatus, so that the result shows 128
        // + SIGKILL, 137, and no zombie is left.
        waitpid(run.pid, &waitStatus, 0);
    }
    // A normal end gives its exit status, and an end by a signal 128 plus its number, so SIGINT
    // (2) gives 130. A wrapped run reads the same way, because strace ends as the program it
    // traced did. The -1 equals no status that a test expects.
    const int status = WIFEXITED(waitStatus)     ? WEXITSTATUS(waitStatus)
                       : WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus)
                                                 : -1;
    // Read before the files are removed below, and removed before the caller looks at the folder,
    // so that FilesIn and Snapshot see only what the test and farlift put there.
    RunResult result{status, LineEndsOfThisSystem(ReadFile(run.output)), LineEndsOfThisSystem(ReadFile(run.errors))};
    fs::remove(run.input);
    fs::remove(run.output);
    fs::remove(run.errors);
    return result;
}

// One whole run, start to end, with the default time limit. Tests that have to act while farlift
// is working call Start and Finish themselves.
RunResult Farlift(const fs::path& folder, const std::vector<std::string>& args, const RunOptions& options = {})
{
    return Finish(Start(folder, args, options));
}

using Files = std::map<std::string, std::string>;

// Every regular file below folder, by relative path.
Files FilesIn(const fs::path& folder)
{
    // Symbolic links are left out, since is_regular_file alone would follow them and list the
    // target twice. Folders, FIFOs and links therefore go unseen here; a test that cares about
    // them uses Snapshot.
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

// Writes the given files below folder, making parent folders as needed. Files with the same name
// are overwritten and others stay, so tests call it again to change the scene between runs. An
// entry such as "out/x" serves to make the folder out, and "BAR.fsh/x" puts a folder where a
// header is expected.
void Lay(const fs::path& folder, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / name).parent_path());
        WriteFile(folder / name, bytes);
    }
}

// Runs as other users of this system, where the test runs as root.
bool CanRunAsOthers()
{
    // False under wine, as setpriv changes only this system's users. The shell's command -v gives
    // status 0 just when setpriv is on the PATH, so a machine without it skips these cases and
    // does not fail them.
    return !kWindowsExe && geteuid() == 0 && std::system("command -v setpriv >/dev/null") == 0;
}

// Expands to an if with GTEST_SKIP, which returns from the function it stands in, so it belongs
// directly in a test's body and before anything that needs root. The argument has to be a string
// literal, because it is joined to the one in front of it.
#define NEEDS_ROOT(what)                                                                 \
    if (!CanRunAsOthers())                                                               \
    GTEST_SKIP() << "needs root and setpriv, and this system's build, to " what

// The words to put in RunOptions::wrapper. The supplementary groups are cleared as well, since
// otherwise the run would keep those of root and might be let into files that the chosen group
// alone does not open.
std::vector<std::string> As(uid_t user, gid_t group)
{
    return {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(group), "--clear-groups"};
}

// Two users with one group in common. Files are given to the first, so whatever the second may do
// with them comes from the group's permission bits. chown takes plain numbers, so no accounts with
// these numbers need to exist.
constexpr uid_t kFirst = 1001, kGroupMate = 1002;
constexpr gid_t kGroup = 2000;
// Read and write for owner and group and nothing for others: if a replaced output lost its group,
// a group-mate would be shut out, and the tests on shared folders would show it.
const fs::perms kShared = fs::perms(0660);

// Gives path and everything below it to user and group.
void GiveAway(const fs::path& path, uid_t user, gid_t group)
{
    // lchown changes a symbolic link itself and not the file it leads to. path has to be a folder,
    // because the iterator below walks its entries.
    lchown(path.c_str(), user, group);
    for (const auto& entry : fs::recursive_directory_iterator(path))
        lchown(entry.path().c_str(), user, group);
}

// Literal after literal, for runs that write well past every output buffer.
std::string ManyLiterals(const std::string& label, int count)
{
    // Each line is a call with one literal in its parentheses, which farlift moves, so count is
    // also the number of definitions to expect. The running number keeps the texts apart: label
    // "a" and count 2 give f("a literal 0"); and f("a literal 1"); on two lines.
    std::string source;
    for (int k = 0; k < count; ++k)
        source += "f(\"" + label + " literal " + std::to_string(k) + "\");\n";
    return source;
}

// The smallest source with something to move, and what a first run makes of it. The source holds a
// backslash and an n, not a line end, and the header, the comment in the converted source and the
// list all repeat those two characters as written.
const std::string kHello = "printf(\"Hello\\n\");\n";
const std::string kHelloHeader = "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"Hello\\n\";\n";
const std::string kHelloConverted = "#include \"FOO.fsh\"\nprintf(fooFarString0 /* \"Hello\\n\" */ );\n";
// The list is a heading and then each text on a line of its own; the escape stays an escape, so
// this is 28 bytes on three lines' worth of text with one real line end after the text.
const std::string kHelloListed = "-- Strings found --\nHello\\n\n";

// One run described whole: what is there before, the arguments, and everything that may be
// observed afterwards. RunRows compares all of it, so a row that leaves errors out claims that
// standard error stays empty, and after has to list the source too.
struct CliCase {
    const char* rule;
    Files before;
    std::vector<std::string> args;
    // No value at all means standard input is at its end from the start, which differs from "\n",
    // an empty line. Rows without a source name use both to test the prompt.
    std::optional<std::string> answer;
    int status;
    std::string output;
    Files after;             // every regular file afterwards
    std::string errors = {}; // standard error
};

// The warning of a run that moved literals into a header that was there before, for a source
// that does not include it: a second run on an original source.
std::string NotIncluded(const std::string& source, const std::string& stem)
{
    // The position is 1:1 whatever the source holds, since the warning is about the whole file.
    // stem is given as farlift prints it, in capitals: source "foo.c" and stem "FOO" give
    // "foo.c:1:1: warning: FOO.fsh exists ...".
    return source + ":1:1: warning: " + stem + ".fsh exists and this source does not include it: " + stem +
           ".fs names far strings it does not declare (use --fresh to start the header anew)\n";
}

// Every row starts in an empty folder of its own. The rows are built from the constants above,
// which have to stay above them: variables of one file are initialised in order. The row for X2
// shows how numbers are chosen: its header defines number 0, but the 2 in X2_FARSEG counts as
// well, so the next definition gets 3.
const std::vector<CliCase> kCliCases = {
    {"a first run creates the header and the converted source",
     {{"foo.c", kHello}}, {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"a later run appends to the header and continues its numbering",
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}}, {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", kHelloHeader + "char far fooFarString1[]=\"Hello\\n\";\n"},
      {"FOO.fs", "printf(fooFarString1 /* \"Hello\\n\" */ );\n"}},
     NotIncluded("foo.c", "FOO")},
    {"an empty existing header gets no pragma line and the source no include line",
     {{"foo.c", kHello}, {"FOO.fsh", ""}}, {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", "char far fooFarString0[]=\"Hello\\n\";\n"},
      {"FOO.fs", "printf(fooFarString0 /* \"Hello\\n\" */ );\n"}},
     NotIncluded("foo.c", "FOO")},
    {"a header whose last line is open gets a line end before the first new definition",
     {{"foo.c", kHello}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString4[]=\"x\";"}},
     {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString4[]=\"x\";\nchar far fooFarString5[]=\"Hello\\n\";\n"},
      {"FOO.fs", "printf(fooFarString5 /* \"Hello\\n\" */ );\n"}},
     NotIncluded("foo.c", "FOO")},
    // The lines farlift adds end as the source's first line does, or as the header's last.
    {"a CR LF source gets CR LF on its include line and on every line of a new header",
     {{"foo.c", "printf(\"a\");\r\nputs(\"b\");\n"}}, {"foo.c"}, {}, 0, "-- Strings found --\na\nb\n",
     {{"foo.c", "printf(\"a\");\r\nputs(\"b\");\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\r\nchar far fooFarString0[]=\"a\";\r\nchar far fooFarString1[]=\"b\";\r\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\r\nprintf(fooFarString0 /* \"a\" */ );\r\nputs(fooFarString1 /* \"b\" */ );\n"}}},
    {"definitions appended to a CR LF header end in CR LF, whatever the source's line ends",
     {{"foo.c", kHello}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"x\";\r\n"}},
     {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"x\";\r\nchar far fooFarString1[]=\"Hello\\n\";\r\n"},
      {"FOO.fs", "printf(fooFarString1 /* \"Hello\\n\" */ );\n"}},
     NotIncluded("foo.c", "FOO")},
    {"an LF header keeps LF after a CR LF source",
     {{"foo.c", "printf(\"a\");\r\n"}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\r\nchar far fooFarString0[]=\"x\";\n"}},
     {"foo.c"}, {}, 0, "-- Strings found --\na\n",
     {{"foo.c", "printf(\"a\");\r\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\r\nchar far fooFarString0[]=\"x\";\nchar far fooFarString1[]=\"a\";\n"},
      {"FOO.fs", "printf(fooFarString1 /* \"a\" */ );\r\n"}},
     NotIncluded("foo.c", "FOO")},
    {"an open last line ends as the header's last line end, before the definitions",
     {{"foo.c", kHello}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\r\nchar far fooFarString0[]=\"x\";"}},
     {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\r\nchar far fooFarString0[]=\"x\";\r\nchar far fooFarString1[]=\"Hello\\n\";\r\n"},
      {"FOO.fs", "printf(fooFarString1 /* \"Hello\\n\" */ );\n"}},
     NotIncluded("foo.c", "FOO")},
    {"a stem with digits: the pragma line counts by its digits, a definition by its name",
     {{"x2.c", kHello}, {"X2.fsh", "#pragma option -zEX2_FARSEG\nchar far x2FarString0[]=\"a\";\n"}},
     {"x2.c"}, {}, 0, kHelloListed,
     {{"x2.c", kHello},
      {"X2.fsh", "#pragma option -zEX2_FARSEG\nchar far x2FarString0[]=\"a\";\nchar far x2FarString3[]=\"Hello\\n\";\n"},
      {"X2.fs", "printf(x2FarString3 /* \"Hello\\n\" */ );\n"}},
     NotIncluded("x2.c", "X2")},
    {"the prompt takes one line without its carriage return; further input is not read",
     {{"foo.c", kHello}}, {}, "foo.c\r\nbar.c\n", 0, "Filename: " + kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"a prompt answer without a line end is still the name",
     {{"foo.c", kHello}}, {}, "foo.c", 0, "Filename: " + kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"an empty prompt answer names no file",
     {}, {}, "\n", 1, "Filename: Input file  not found\n", {}},
    {"no answer at all names no file",
     {}, {}, {}, 1, "Filename: Input file  not found\n", {}},
    {"a name without a dot is the whole stem",
     {{"prog", "f(\"a\");"}}, {"prog"}, {}, 0, "-- Strings found --\na\n",
     {{"prog", "f(\"a\");"},
      {"PROG.fsh", "#pragma option -zEPROG_FARSEG\nchar far progFarString0[]=\"a\";\n"},
      {"PROG.fs", "#include \"PROG.fsh\"\nf(progFarString0 /* \"a\" */ );"}}},
    {"upper and lower case in the name",
     {{"MiXed.C", "f(\"a\");"}}, {"MiXed.C"}, {}, 0, "-- Strings found --\na\n",
     {{"MiXed.C", "f(\"a\");"},
      {"MIXED.fsh", "#pragma option -zEMIXED_FARSEG\nchar far mixedFarString0[]=\"a\";\n"},
      {"MIXED.fs", "#include \"MIXED.fsh\"\nf(mixedFarString0 /* \"a\" */ );"}}},
    {"the outputs go beside the source; dots in folders do not cut the stem",
     {{"src/v1.2/foo.bar.c", "f(\"a\");"}}, {"src/v1.2/foo.bar.c"}, {}, 0, "-- Strings found --\na\n",
     {{"src/v1.2/foo.bar.c", "f(\"a\");"},
      {"src/v1.2/FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"a\";\n"},
      {"src/v1.2/FOO.fs", "#include \"FOO.fsh\"\nf(fooFarString0 /* \"a\" */ );"}}},
    {"a stem that is no identifier gives identifiers made from its identifier form",
     {{"my-prog.c", "f(\"a\");"}}, {"my-prog.c"}, {}, 0, "-- Strings found --\na\n",
     {{"my-prog.c", "f(\"a\");"},
      {"MY-PROG.fsh", "#pragma option -zEMY_PROG_FARSEG\nchar far my_progFarString0[]=\"a\";\n"},
      {"MY-PROG.fs", "#include \"MY-PROG.fsh\"\nf(my_progFarString0 /* \"a\" */ );"}}},
    {"a stem that begins with a digit: numbering looks for the identifier form",
     {{"1stprog.c", "f(\"a\");"},
      {"1STPROG.fsh", "#pragma option -zE_1STPROG_FARSEG\nchar far _1stprogFarString4[]=\"x\";\n"}},
     {"1stprog.c"}, {}, 0, "-- Strings found --\na\n",
     {{"1stprog.c", "f(\"a\");"},
      {"1STPROG.fsh", "#pragma option -zE_1STPROG_FARSEG\nchar far _1stprogFarString4[]=\"x\";\n"
                      "char far _1stprogFarString5[]=\"a\";\n"},
      {"1STPROG.fs", "f(_1stprogFarString5 /* \"a\" */ );"}},
     NotIncluded("1stprog.c", "1STPROG")},
    {"--merge defines each text of the run once",
     {{"foo.c", "f(\"a\", \"b\", \"a\");"}}, {"--merge", "foo.c", "--fresh"}, {}, 0,
     "-- Strings found --\na\nb\na\n",
     {{"foo.c", "f(\"a\", \"b\", \"a\");"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\nf(fooFarString0 /* \"a\" */ , fooFarString1 /* \"b\" */ , fooFarString0 /* \"a\" */ );"}}},
    {"--fresh over a stale header and converted source writes what a first run writes",
     {{"foo.c", kHello}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString9[]=\"old\";\nhalf a li"},
      {"FOO.fs", "printf(fooFarString9 /* \"old\" */ );\n"}},
     {"--fresh", "foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"--fresh over an empty header, options in either order",
     {{"foo.c", kHello}, {"FOO.fsh", ""}}, {"--merge", "--fresh", "foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"--fresh without a header is a first run",
     {{"foo.c", kHello}}, {"--fresh", "--fresh", "foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"with options and no source name, the prompt asks for it",
     {{"foo.c", kHello}}, {"--merge"}, "foo.c\n", 0, "Filename: " + kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"a missing source touches nothing",
     {}, {"nope.c"}, {}, 1, "Input file nope.c not found\n", {}},
    {"a source that is named like its converted source is not emptied",
     {{"FOO.fs", kHello}}, {"FOO.fs"}, {}, 3, "Cannot use FOO.fs: it is the input file\n",
     {{"FOO.fs", kHello}}},
    {"a source that is named like a temporary file of its own is not emptied",
     {{"FOO.fs.farlift-new", kHello}}, {"FOO.fs.farlift-new"}, {}, 3,
     "Cannot use FOO.fs.farlift-new: it is the input file\n", {{"FOO.fs.farlift-new", kHello}}},
    {"a source that is named like its header's lock is not removed",
     {{"FOO.fsh.farlift-lock", kHello}}, {"FOO.fsh.farlift-lock"}, {}, 2,
     "Cannot use FOO.fsh.farlift-lock: it is the input file\n", {{"FOO.fsh.farlift-lock", kHello}}},
    {"a source that is named like its header is not appended to",
     {{"FOO.fsh", kHello}}, {"FOO.fsh"}, {}, 2, "Cannot use FOO.fsh: it is the input file\n",
     {{"FOO.fsh", kHello}}},
    {"a dependency file named like the source is not written over it",
     {{"foo.c", kHello}}, {"--depfile", "foo.c", "foo.c"}, {}, 3, "Cannot use foo.c: it is the input file\n",
     {{"foo.c", kHello}}},
    {"... nor is its temporary name",
     {{"foo.d.farlift-new", kHello}}, {"--depfile", "foo.d", "foo.d.farlift-new"}, {}, 3,
     "Cannot use foo.d.farlift-new: it is the input file\n", {{"foo.d.farlift-new", kHello}}},
    {"a dependency file named like an output, or a file of the run's own, is refused",
     {{"foo.c", kHello}, {"FOO.fs", "old"}}, {"--depfile", "FOO.fs", "foo.c"}, {}, 3,
     "Cannot use FOO.fs for the dependency file: the run writes FOO.fs\n", {{"foo.c", kHello}, {"FOO.fs", "old"}}},
    {"... its header's lock too, which would fail every later run",
     {{"foo.c", kHello}}, {"-n", "--depfile", "FOO.fsh.farlift-lock", "foo.c"}, {}, 3,
     "Cannot use FOO.fsh.farlift-lock for the dependency file: the run writes FOO.fsh.farlift-lock\n",
     {{"foo.c", kHello}}},
    {"a source that includes its own header does not make the header its own prerequisite",
     {{"foo.c", "#include \"FOO.fsh\"\nchar *p = \"a\";\n"}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\n"}},
     {"-q", "--pointers", "--depfile", "foo.d", "foo.c"}, {}, 0, "",
     {{"foo.c", "#include \"FOO.fsh\"\nchar *p = \"a\";\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"a\";\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\nchar *p = fooFarString0 /* \"a\" */ ;\n"},
      {"foo.d", "foo.d FOO.fs FOO.fsh: \\\n foo.c\n"}}},
    // How comments are read, and the macros of the headers read with --pointers.
    {"--nested-comments: a /* inside a block comment opens another",
     {{"foo.c", "/* a /* b */ f(\"x\"); */ g(\"y\");\n"}}, {"--nested-comments", "foo.c"}, {}, 0,
     "-- Strings found --\ny\n",
     {{"foo.c", "/* a /* b */ f(\"x\"); */ g(\"y\");\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"y\";\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\n/* a /* b */ f(\"x\"); */ g(fooFarString0 /* \"y\" */ );\n"}}},
    {"without it, compilers' reading, and the warning",
     {{"foo.c", "/* a /* b */ f(\"x\"); */ g(\"y\");\n"}}, {"foo.c"}, {}, 0, "-- Strings found --\nx\ny\n",
     {{"foo.c", "/* a /* b */ f(\"x\"); */ g(\"y\");\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"x\";\nchar far fooFarString1[]=\"y\";\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\n/* a /* b */ f(fooFarString0 /* \"x\" */ ); */ g(fooFarString1 /* \"y\" */ );\n"}},
     "foo.c:1:6: warning: '/*' within a comment: read as text, as compilers do unless nested comments are on "
     "(--nested-comments)\n"},
    {"with --pointers, a macro a header defines joins its argument; the header names its line",
     {{"bc.h", "\n#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n"},
      {"foo.c", "#include \"bc.h\"\nbounds_loc(stderr, \"x\");\n"}}, {"--pointers", "--explain", "foo.c"}, {}, 0,
     "-- Strings found --\n",
     {{"bc.h", "\n#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n"},
      {"foo.c", "#include \"bc.h\"\nbounds_loc(stderr, \"x\");\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\n#include \"bc.h\"\nbounds_loc(stderr, \"x\");\n"}},
     "foo.c:2:20: kept near: a macro joins it to other literals (bounds_loc, bc.h:2): \"x\"\n"},
    {"a #define line read again after a header undefined its macro defines it again",
     {{"undef.h", "#undef J\n"}, {"foo.c", "#define J(s) puts(\"-\" s)\n#include \"undef.h\"\n#define J(s) puts(\"-\" s)\nJ(\"x\");\n"}},
     {"--pointers", "foo.c"}, {}, 0, "-- Strings found --\n",
     {{"undef.h", "#undef J\n"}, {"foo.c", "#define J(s) puts(\"-\" s)\n#include \"undef.h\"\n#define J(s) puts(\"-\" s)\nJ(\"x\");\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\n#define J(s) puts(\"-\" s)\n#include \"undef.h\"\n#define J(s) puts(\"-\" s)\nJ(\"x\");\n"}}},
    {"without it, the header is not read, and the literal moves",
     {{"bc.h", "\n#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n"},
      {"foo.c", "#include \"bc.h\"\nbounds_loc(stderr, \"x\");\n"}}, {"foo.c"}, {}, 0, "-- Strings found --\nx\n",
     {{"bc.h", "\n#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n"},
      {"foo.c", "#include \"bc.h\"\nbounds_loc(stderr, \"x\");\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"x\";\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\n#include \"bc.h\"\nbounds_loc(stderr, fooFarString0 /* \"x\" */ );\n"}}},
};

// Two names that differ in letter case only, which Windows takes for one file.
bool HasNamesOfOneCase(const Files& files)
{
    // Folds every path to small letters and looks for a repeat: with "A.c" and "a.c", the first
    // insert adds "a.c" and the second finds it there, so the answer is true.
    std::set<std::string> folded;
    for (const auto& entry : files) {
        std::string name = entry.first;
        // The character is taken as unsigned char, since tolower is not defined for the negative
        // values that bytes above 127 have where char is signed.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!folded.insert(name).second)
            return true;
    }
    return false;
}

// Runs a table of cases, each in its own folder, and uses only EXPECT checks, so that one wrong
// row does not hide the rows after it; the trace names the row by its rule.
void RunRows(const std::vector<CliCase>& rows)
{
    for (const CliCase& c : rows) {
        SCOPED_TRACE(c.rule);
        // Laying such files on a file system that ignores letter case would make one overwrite the
        // other, so the row would not test what it says.
        if (kWindowsExe && HasNamesOfOneCase(c.before))
            continue;
        TempDir dir;
        Lay(dir.path(), c.before);
        RunOptions options;
        options.answer = c.answer;
        const RunResult run = Farlift(dir.path(), c.args, options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        // Compares the folder as a whole, so a temporary file or lock left behind fails the row
        // just as a wrong output does.
        EXPECT_EQ(FilesIn(dir.path()), c.after);
        EXPECT_EQ(run.errors, c.errors);
    }
}

// The rows on headers, numbering, line ends, names, the prompt and comments; the rows on how
// arguments are read are in kArgumentCases.
TEST(Cli, RunsEachRowAsTheRulesSay)
{
    RunRows(kCliCases);
}

TEST(Cli, WritesTheOutputsInTheOutputFolder)
{
    TempDir dir;
    Lay(dir.path(), {{"src/foo.c", kHello}, {"a/util.c", kHello}, {"b/util.c", kHello}});
    fs::create_directory(dir.path() / "out");
    fs::create_directory(dir.path() / "abs");
    const Files sources = FilesIn(dir.path());
    // The expected state of the folder, which grows with each run that should write. As it is
    // compared whole every time, it also proves that nothing was written beside the sources.
    Files written = sources;
    written["out/FOO.fsh"] = kHelloHeader;
    written["out/FOO.fs"] = kHelloConverted;
    const RunResult relative = Farlift(dir.path(), {"--output-dir", "out", "src/foo.c"});
    EXPECT_EQ(relative.status, 0) << relative.output;
    EXPECT_EQ(FilesIn(dir.path()), written);
    written["abs/FOO.fsh"] = kHelloHeader;
    written["abs/FOO.fs"] = kHelloConverted;
    // An absolute folder behind the short option, where the run before had a relative one behind
    // the long option.
    EXPECT_EQ(Farlift(dir.path(), {"-o", (dir.path() / "abs").string(), "src/foo.c"}).status, 0);
    EXPECT_EQ(FilesIn(dir.path()), written);

    // A wrong output folder is an error in the call, told on standard error with the option's
    // name, and not a failed output of some source; so standard output stays empty.
    const RunResult missing = Farlift(dir.path(), {"--output-dir", "nope", "src/foo.c"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(missing.errors, "farlift: nope: no such folder (--output-dir)\n");
    // The two sources lie in different folders and clash only because --output-dir sends both
    // outputs to out/UTIL.fs. Such a call is refused before anything is converted, as the
    // unchanged folder shows.
    const RunResult clash = Farlift(dir.path(), {"-oout", "a/util.c", "b/util.c"});
    EXPECT_EQ(clash.status, 3);
    EXPECT_EQ(clash.output, "Sources a/util.c and b/util.c would write the same out/UTIL.fs\n");
    EXPECT_EQ(FilesIn(dir.path()), written);
}

TEST(Cli, WritesADependencyFileThatTheCommitRenews)
{
    TempDir dir;
    // game.c names types.h where the file is TYPES.H, and gone.h, which does not exist. The first
    // has to appear in the rule as it was found, and the second not at all.
    Lay(dir.path(), {{"src/game.c", "#include \"types.h\"\n#include \"gone.h\"\nPSTR p = \"a\";\n"},
                     {"inc/TYPES.H", "#include \"deep.h\"\ntypedef char *PSTR;\n"}, {"inc/deep.h", "\n"}});
    fs::create_directory(dir.path() / "out");
    const RunResult run = Farlift(dir.path(), {"-q", "--pointers", "-I", "inc", "-o", "out", "--depfile", "out/GAME.d",
                                               "--fresh", "src/game.c"});
    EXPECT_EQ(run.status, 0) << run.output;
    // The headers as they were found: TYPES.H in another letter case, deep.h beside it; on
    // Windows, which takes any letter case, as the #include line names it, after a backslash.
    const std::string types = kWindowsExe ? "inc\\types.h" : "inc/TYPES.H", deep = kWindowsExe ? "inc\\deep.h" : "inc/deep.h";
    // The first line makes the dependency file a target beside both outputs. The rules without
    // prerequisites below it are for make: when a header is deleted later, make takes its empty
    // rule and runs the conversion again, where it would otherwise stop for want of a way to make
    // the header.
    const std::string rule = "out/GAME.d out/GAME.fs out/GAME.fsh: \\\n src/game.c \\\n " + types + " \\\n " + deep + "\n"
                             "\n" + types + ":\n\n" + deep + ":\n";
    EXPECT_EQ(ReadFile(dir.path() / "out/GAME.d"), rule);
    // Reads a time stamp in the output folder; the stamps are taken before the second run and
    // compared after it.
    const auto written = [&](const char* name) { return fs::last_write_time(dir.path() / "out" / name); };
    const auto converted = written("GAME.fs"), depfile = written("GAME.d");
    // Lets the clock move on, so that a file written again gets a strictly later time than the one
    // noted above.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The same call with its options spelt the other way, -Iinc, -oout and --depfile=FILE. --fresh
    // makes the header's bytes come out equal too, since a plain run would append to it.
    EXPECT_EQ(Farlift(dir.path(), {"-q", "--pointers", "-Iinc", "-oout", "--depfile=out/GAME.d", "--fresh", "src/game.c"}).status, 0);
    EXPECT_EQ(written("GAME.fs"), converted) << "an output whose bytes stay the same is left alone";
    EXPECT_GT(written("GAME.d"), depfile) << "the dependency file is renewed";
    EXPECT_EQ(ReadFile(dir.path() / "out/GAME.d"), rule);

    // Taken after the runs that write. Neither the refused call with two sources nor the dry run
    // below may change it.
    const Files before = FilesIn(dir.path());
    const RunResult several = Farlift(dir.path(), {"--depfile", "x.d", "src/game.c", "src/game.c"});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.errors, "farlift: --depfile takes one source: each conversion has a dependency file of its own\n"
                              "Try 'farlift --help' for more information.\n");
    const RunResult dry = Farlift(dir.path(), {"-n", "--depfile", "y.d", "src/game.c"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(FilesIn(dir.path()), before) << "a dry run writes no dependency file";
    // Made only after the comparison with before, which would not see an empty folder anyway, as
    // FilesIn lists regular files alone.
    fs::create_directory(dir.path() / "z.d");
    const RunResult folder = Farlift(dir.path(), {"-q", "--depfile", "z.d", "src/game.c"});
    EXPECT_EQ(folder.status, 3);
    EXPECT_EQ(folder.output, "Cannot create z.d\n") << "as for an output";
}

TEST(Cli, QuietTellsOnlyWhatFailed)
{
    TempDir dir;
    Lay(dir.path(), {{"foo.c", "f((((((((((((x))))))))))));\n" + kHello}});
    // Two sources, of which the second is missing. Quiet drops the list and the headings with the
    // source names, but the line about the missing file stays, and so does the status.
    const RunResult run = Farlift(dir.path(), {"--quiet", "foo.c", "nope.c"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Input file nope.c not found\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"), kHelloHeader);
    EXPECT_EQ(Farlift(dir.path(), {"-q", "foo.c"}).output, "");
}

TEST(Cli, HelpAndVersionAnswerAndTouchNothing)
{
    TempDir dir;
    const RunResult help = Farlift(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 looks only at the very start, so this checks a prefix: the usage lines
    // have to come first and in this wording.
    EXPECT_EQ(help.output.rfind("Usage: farlift [--fresh] [--merge] [--stats] [--explain] [--dry-run] [--pointers] [-I DIR]\n"
                                       "               [--nested-comments] [--line-directives] [--output-dir DIR] [--quiet]\n"
                                       "               [--depfile FILE]\n"
                                       "               [--] [SOURCE...]\n", 0),
              0u) << help.output;
    // One phrase for every option, message form and status the help has to explain. Several end in
    // a space or a line end, so that a longer option that begins the same way cannot satisfy them.
    for (const char* topic : {"FOO.fsh", "FOO.fs ", "--fresh ", "--merge ", "--stats ", "--explain ", "-n, --dry-run ",
                              "--pointers ", "-I DIR ", "--nested-comments\n", "--line-directives\n", "-o, --output-dir DIR\n",
                              "-q, --quiet ", "--depfile FILE ", "FILE:LINE:COLUMN: warning: TEXT", "==> SOURCE <==",
                              "Exit status: 0", "4 a read or a write failed"})
        EXPECT_NE(help.output.find(topic), std::string::npos) << topic;
    EXPECT_EQ(Farlift(dir.path(), {"-h"}).output, help.output);
    EXPECT_EQ(Farlift(dir.path(), {"-nh"}).output, help.output) << "short options stand together";
    EXPECT_EQ(Farlift(dir.path(), {"--he"}).output, help.output) << "a long option's prefix";
    WriteFile(dir.path() / "foo.c", kHello);
    // The misspelt --frsh comes after --help, so the help is what the call gives. In
    // kArgumentCases the two stand the other way round, and there the unknown option ends the
    // call: arguments are judged from left to right.
    const RunResult late = Farlift(dir.path(), {"--merge", "foo.c", "--help", "--frsh"});
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(late.output, help.output) << "anywhere before --, and before what follows it";
    const RunResult version = Farlift(dir.path(), {"foo.c", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "farlift " FARLIFT_VERSION "\n"
                              "Copyright (C) 2026 the farlift authors\n"
                              "License MIT: <https://opensource.org/license/mit>\n"
                              "This is free software: you are free to change and redistribute it.\n"
                              "There is NO WARRANTY, to the extent permitted by law.\n");
    // Three of the calls above named foo.c or came after it was written, and none of them
    // converted it.
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", kHello}}));
}

const std::string kBar = "f(\"b\");\n";
const std::string kBarHeader = "#pragma option -zEBAR_FARSEG\nchar far barFarString0[]=\"b\";\n";
const std::string kBarConverted = "#include \"BAR.fsh\"\nf(barFarString0 /* \"b\" */ );\n";
const std::string kBarListed = "-- Strings found --\nb\n";
// Number 9 shows what became of the old header: after --fresh the numbering has to begin at 0,
// where a run that appended would go on with 10.
const std::string kStale = "#pragma option -zEFOO_FARSEG\nchar far fooFarString9[]=\"old\";\n";

// Argument lists: options anywhere before --, several sources, and the calls refused whole.
const std::vector<CliCase> kArgumentCases = {
    {"an option after the source holds for it",
     {{"foo.c", kHello}, {"FOO.fsh", kStale}}, {"foo.c", "--fresh"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"several sources, each under its name, an empty line between them; options hold for all",
     {{"foo.c", kHello}, {"bar.c", kBar}, {"FOO.fsh", kStale}}, {"foo.c", "bar.c", "--fresh"}, {}, 0,
     "==> foo.c <==\n" + kHelloListed + "\n==> bar.c <==\n" + kBarListed,
     {{"foo.c", kHello}, {"bar.c", kBar}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted},
      {"BAR.fsh", kBarHeader}, {"BAR.fs", kBarConverted}}},
    {"a source that fails stops no other; the status is that of the first that failed",
     {{"foo.c", kHello}, {"BAR.fsh/x", ""}, {"bar.c", kBar}}, {"bar.c", "nope.c", "foo.c"}, {}, 2,
     "==> bar.c <==\nCannot open or create BAR.fsh\n\n==> nope.c <==\nInput file nope.c not found\n\n"
     "==> foo.c <==\n" + kHelloListed,
     {{"foo.c", kHello}, {"BAR.fsh/x", ""}, {"bar.c", kBar}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"after --, every argument is a source",
     {{"-x.c", "f(\"a\");"}}, {"--merge", "--", "-x.c"}, {}, 0, "-- Strings found --\na\n",
     {{"-x.c", "f(\"a\");"}, {"-X.fsh", "#pragma option -zE_X_FARSEG\nchar far _xFarString0[]=\"a\";\n"},
      {"-X.fs", "#include \"-X.fsh\"\nf(_xFarString0 /* \"a\" */ );"}}},
    {"-- itself names no source",
     {}, {"--", "--fresh"}, {}, 1, "Input file --fresh not found\n", {}},
    {"a lone - is a source name",
     {}, {"-"}, {}, 1, "Input file - not found\n", {}},
    {"an unknown option ends the call before anything is written, and says so on standard error",
     {{"foo.c", kHello}}, {"foo.c", "--frsh", "--help"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: unknown option '--frsh'\nTry 'farlift --help' for more information.\n"},
    {"long options are spelt in small letters",
     {{"foo.c", kHello}}, {"--Merge", "foo.c"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: unknown option '--Merge'\nTry 'farlift --help' for more information.\n"},
    {"an option without a value takes none",
     {{"foo.c", kHello}}, {"--fresh=yes", "foo.c"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: option '--fresh' doesn't allow an argument\nTry 'farlift --help' for more information.\n"},
    {"an unknown short option among others",
     {{"foo.c", kHello}}, {"-n", "-nx", "foo.c"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: unknown option '-x'\nTry 'farlift --help' for more information.\n"},
    {"a long option may be shortened to any prefix that names it alone",
     {{"foo.c", kHello}, {"FOO.fsh", "stale"}}, {"--fre", "--me", "--st", "foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}},
     "FOO: moved 1 literal, 7 bytes of near data; 1 far string, 7 bytes; 0 kept near, 0 bytes; 0 already far, 0 bytes\n"},
    {"a value after '=', or in the same word as a short option",
     {{"src/foo.c", kHello}, {"out/x", ""}}, {"--output-dir=out", "-Iinc", "-qn", "src/foo.c"}, {}, 0, "",
     {{"src/foo.c", kHello}, {"out/x", ""}}, "farlift: -I has effect only with --pointers\n"},
    {"a folder named as a source says so",
     {{"sub/x", ""}}, {"sub"}, {}, 1, "Input file sub not found\n", {{"sub/x", ""}}, "farlift: sub: is a directory\n"},
    {"so does a pattern the shell matched to nothing",
     {{"FOO.C", kHello}}, {"a*.c", "src/b*.c", "T?.C"}, {}, 1,
     "==> a*.c <==\nInput file a*.c not found\n\n==> src/b*.c <==\nInput file src/b*.c not found\n\n"
     "==> T?.C <==\nInput file T?.C not found\n",
     {{"FOO.C", kHello}},
     "farlift: a*.c: no such file (the shell matched no name; DOS-era trees often name files in capitals: A*.C)\n"
     "farlift: src/b*.c: no such file (the shell matched no name; DOS-era trees often name files in capitals: src/B*.C)\n"
     "farlift: T?.C: no such file (the shell matched no name)\n"},
    {"--explain tells nothing of literals that moved",
     {{"foo.c", kHello}}, {"--explain", "foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"two sources with one stem are refused whole",
     {{"foo.c", kHello}, {"foo.cpp", kHello}}, {"foo.c", "foo.cpp"}, {}, 3,
     "Sources foo.c and foo.cpp would write the same FOO.fs\n", {{"foo.c", kHello}, {"foo.cpp", kHello}}},
    {"one folder named two ways", {{"foo.c", kHello}, {"sub/x", ""}}, {"foo.c", "sub/../foo.c"}, {}, 3,
     "Sources foo.c and sub/../foo.c would write the same FOO.fs\n", {{"foo.c", kHello}, {"sub/x", ""}}},
    {"one source twice", {{"foo.c", kHello}}, {"foo.c", "./foo.c"}, {}, 3,
     "Sources foo.c and ./foo.c would write the same FOO.fs\n", {{"foo.c", kHello}}},
    {"stems that differ in case only; the first clash in argument order is told",
     {{"a.c", kHello}, {"A.c", kHello}, {"foo.c", kHello}}, {"foo.c", "a.c", "foo.c", "A.c"}, {}, 3,
     "Sources foo.c and foo.c would write the same FOO.fs\n", {{"a.c", kHello}, {"A.c", kHello}, {"foo.c", kHello}}},
    {"folders that do not exist are compared by name",
     {}, {"no/foo.c", "no/foo.cpp"}, {}, 3, "Sources no/foo.c and no/foo.cpp would write the same no/FOO.fs\n", {}},
    {"--pointers moves a literal that the declarations of a header in a folder of -I show to be a pointer",
     {{"foo.c", "#include \"Types.h\"\nPSTR p = \"a\";\n"}, {"inc/TYPES.H", "typedef char *PSTR;\n"}},
     {"--pointers", "-I", "inc", "foo.c"}, {}, 0, "-- Strings found --\na\n",
     {{"foo.c", "#include \"Types.h\"\nPSTR p = \"a\";\n"}, {"inc/TYPES.H", "typedef char *PSTR;\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"a\";\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\n#include \"Types.h\"\nPSTR p = fooFarString0 /* \"a\" */ ;\n"}}},
    {"-IDIR is -I DIR; without --pointers the folder changes nothing, and farlift says so",
     {{"foo.c", "#include \"Types.h\"\nPSTR p = \"a\";\n"}, {"inc/TYPES.H", "typedef char *PSTR;\n"}},
     {"-Iinc", "foo.c"}, {}, 0, "-- Strings found --\n",
     {{"foo.c", "#include \"Types.h\"\nPSTR p = \"a\";\n"}, {"inc/TYPES.H", "typedef char *PSTR;\n"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\n"}, {"FOO.fs", "#include \"FOO.fsh\"\n#include \"Types.h\"\nPSTR p = \"a\";\n"}},
     "farlift: -I has effect only with --pointers\n"},
    {"-I without a folder ends the call before anything is written",
     {{"foo.c", kHello}}, {"foo.c", "--pointers", "-I"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: option requires an argument -- 'I'\nTry 'farlift --help' for more information.\n"},
    {"a long option without its value",
     {{"foo.c", kHello}}, {"foo.c", "--output-dir"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: option '--output-dir' requires an argument\nTry 'farlift --help' for more information.\n"},
    {"an empty value, as an empty make variable gives, is no value",
     {{"foo.c", kHello}}, {"--depfile=", "foo.c"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: option '--depfile' requires a non-empty argument\nTry 'farlift --help' for more information.\n"},
    {"... for a short option too, named by its long name where it has one",
     {{"foo.c", kHello}}, {"-o", "", "foo.c"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: option '--output-dir' requires a non-empty argument\nTry 'farlift --help' for more information.\n"},
    {"... and by its letter where it has none",
     {{"foo.c", kHello}}, {"--pointers", "-I", "", "foo.c"}, {}, 1, "", {{"foo.c", kHello}},
     "farlift: option requires a non-empty argument -- 'I'\nTry 'farlift --help' for more information.\n"},
    {"one stem in two folders is no clash, but its far-string names cannot be linked together",
     {{"foo.c", kHello}, {"sub/foo.c", kHello}}, {"sub/foo.c", "foo.c"}, {}, 0,
     "==> sub/foo.c <==\n" + kHelloListed + "\n==> foo.c <==\n" + kHelloListed,
     {{"foo.c", kHello}, {"sub/foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted},
      {"sub/FOO.fsh", kHelloHeader}, {"sub/FOO.fs", kHelloConverted}},
     "foo.c: warning: gives the same far-string names as sub/foo.c (fooFarString...): "
     "the two cannot be linked into one program\n"},
    {"each source with names given before is told of the first; stems spelt two ways count too",
     {{"a/util.c", "f(\"a\");"}, {"b/UTIL.c", "f(\"b\");"}, {"c/util.c", "f(\"c\");"}, {"my-prog.c", ""},
      {"my_prog.c", ""}, {"other.c", ""}},
     {"-n", "a/util.c", "my-prog.c", "b/UTIL.c", "other.c", "c/util.c", "my_prog.c"}, {}, 0,
     "==> a/util.c <==\n-- Strings found --\na\n\n==> my-prog.c <==\n-- Strings found --\n\n"
     "==> b/UTIL.c <==\n-- Strings found --\nb\n\n==> other.c <==\n-- Strings found --\n\n"
     "==> c/util.c <==\n-- Strings found --\nc\n\n==> my_prog.c <==\n-- Strings found --\n",
     {{"a/util.c", "f(\"a\");"}, {"b/UTIL.c", "f(\"b\");"}, {"c/util.c", "f(\"c\");"}, {"my-prog.c", ""},
      {"my_prog.c", ""}, {"other.c", ""}},
     "b/UTIL.c: warning: gives the same far-string names as a/util.c (utilFarString...): "
     "the two cannot be linked into one program\n"
     "c/util.c: warning: gives the same far-string names as a/util.c (utilFarString...): "
     "the two cannot be linked into one program\n"
     "my_prog.c: warning: gives the same far-string names as my-prog.c (my_progFarString...): "
     "the two cannot be linked into one program\n"},
    {"a call refused whole warns of nothing",
     {{"foo.c", kHello}, {"foo.cpp", kHello}, {"sub/foo.c", kHello}}, {"sub/foo.c", "foo.c", "foo.cpp"}, {}, 3,
     "Sources foo.c and foo.cpp would write the same FOO.fs\n",
     {{"foo.c", kHello}, {"foo.cpp", kHello}, {"sub/foo.c", kHello}}},
};

TEST(Cli, TakesOptionsAnywhereAndSeveralSources)
{
    RunRows(kArgumentCases);
}

TEST(Cli, ConvertsSeveralSourcesAsOneCallEachWould)
{
    // The old A.fsh holds number 7, so without --fresh the literals of a.c begin at 8 in both
    // folders. That would reveal a call with several sources that carried numbers over from one
    // source to another.
    const Files sources = {{"a.c", ManyLiterals("a", 30)}, {"sub/b.cpp", "cout << \"b\" << 1;\n"},
                           {"c.c", kHello}, {"A.fsh", "#pragma option -zEA_FARSEG\nchar far aFarString7[]=\"x\";\n"}};
    // Covers a plain call, --merge, and --fresh with --merge. With --merge, equal outputs prove
    // that texts are shared within a source only and not between the sources of one call.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--merge"}, {"--fresh", "--merge"}}) {
        SCOPED_TRACE(options.size());
        TempDir together, apart;
        Lay(together.path(), sources);
        Lay(apart.path(), sources);
        std::vector<std::string> args = options;
        std::string separateOutputs;
        // Converts each source by itself in one folder, while args gathers the same names for the
        // single call in the other.
        for (const std::string source : {"a.c", "sub/b.cpp", "c.c"}) {
            args.push_back(source);
            std::vector<std::string> one = options;
            one.push_back(source);
            const RunResult run = Farlift(apart.path(), one);
            EXPECT_EQ(run.status, 0);
            // A call with one source prints no heading, so the test adds what several sources get:
            // a heading for each and an empty line between them, with none before the first.
            if (!separateOutputs.empty())
                separateOutputs += '\n';
            separateOutputs += "==> " + source + " <==\n" + run.output;
        }
        const RunResult run = Farlift(together.path(), args);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, separateOutputs);
        EXPECT_EQ(FilesIn(together.path()), FilesIn(apart.path()));
    }
}

TEST(Cli, TellsTheNearDataBudgetOnStandardError)
{
    TempDir dir;
    // \u00e9 is one byte like any escape, and a line splice inside a literal is none.
    Lay(dir.path(), {{"menu.c", "#define NAME \"Menu\"\nf(\"Hello\\n\", \"Hello\\n\", X \"y\");\n"
                                "f(\"caf\\u00e9 \\\nok\");\nchar *s = \"a\\\r\nb\";\n"},
                     {"sub/big.c", "puts(\"" + std::string(1500, 'x') + "\");\n"}, {"none.c", "int x;\n"}});
    // Each literal counts with its closing zero byte. Moved are "Hello\n" twice, 7 bytes each, and
    // the text with the accented letter, 7 + 1 = 8, which makes 22; --merge stores "Hello\n" once,
    // so the far strings take 15. Kept near are "Menu" with 5, "y" with 2 and the spliced "ab"
    // with 3, together 10.
    const std::string menu = "MENU: moved 3 literals, 22 bytes of near data; 2 far strings, 15 bytes; "
                             "3 kept near, 10 bytes; 0 already far, 0 bytes\n";
    const RunResult run = Farlift(dir.path(), {"--stats", "menu.c", "--merge", "nope.c", "sub/big.c", "none.c"});
    EXPECT_EQ(run.status, 1);
    // The totals add up the lines above them: 22 + 1501 = 1523 bytes of near data and 15 + 1501 =
    // 1516 bytes of far strings. none.c adds no figures but counts among the 3 sources, while
    // nope.c, which failed, does not.
    EXPECT_EQ(run.errors, menu +
                          "sub/BIG: moved 1 literal, 1501 bytes of near data; 1 far string, 1501 bytes; "
                          "0 kept near, 0 bytes; 0 already far, 0 bytes\n"
                          "3 sources: moved 4 literals, 1523 bytes of near data; 3 far strings, 1516 bytes; "
                          "3 kept near, 10 bytes; 0 already far, 0 bytes\n")
        << "no line for the source that failed, nor for one without literals, and the totals count those that succeeded";
    EXPECT_EQ(run.output.find("moved"), std::string::npos) << "the list on standard output stays as it is";
    // --merge works within one run, so the definitions already in the header are not used again
    // and the figures are the same as the first time.
    const RunResult one = Farlift(dir.path(), {"--stats", "--merge", "menu.c", "nope.c"});
    EXPECT_EQ(one.errors, NotIncluded("menu.c", "MENU") + menu)
        << "no totals for one source that succeeded; the header is there from the first call";
    EXPECT_EQ(Farlift(dir.path(), {"menu.c", "--fresh"}).errors, "") << "only with --stats";
}

// The worked example of the README: figures and reasons, with a literal that is far already.
const std::string kMenu = "static char far title[] = \"Main menu\";\nstatic char *hint = \"Press a key\";\n"
                          "int main(void)\n{\n    puts(title);\n    printf(\"%s\\n\", hint);\n"
                          "    printf(\"1 Open\\n\" \"2 Save\\n\");\n    return 0;\n}\n";
// Columns count from 1: in front of "Main menu" stand 26 characters, so the literal is at 27. The
// two literals inside calls move and get no line here.
const std::string kMenuExplained = "menu.c:1:27: already far: the array's declaration is far: \"Main menu\"\n"
                                   "menu.c:2:21: kept near: not inside parentheses or a stream statement: \"Press a key\"\n";
// Moved are "%s\n" with 3 + 1 bytes and the two adjacent literals, which count as one, with 7 + 7
// + 1, together 19. "Press a key" stays with 11 + 1 = 12, and "Main menu" is far already with 9 +
// 1 = 10.
const std::string kMenuStats = "MENU: moved 2 literals, 19 bytes of near data; 2 far strings, 19 bytes; "
                               "1 kept near, 12 bytes; 1 already far, 10 bytes\n";

TEST(Cli, ExplainsAndCountsWhatIsFarAlready)
{
    TempDir dir;
    Lay(dir.path(), {{"menu.c", kMenu}});
    const RunResult run = Farlift(dir.path(), {"--explain", "--stats", "menu.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "-- Strings found --\n%s\\n\n1 Open\\n2 Save\\n\n");
    // The reasons come first, in the order of the source, and the figures of the source after
    // them.
    EXPECT_EQ(run.errors, kMenuExplained + kMenuStats);
}

// With --pointers, the declarations' reasons come through --explain as the scanner's do, a
// header that cannot be found is told where its #include line stands (in a header, under the
// header's name), and a far array still counts as far already.
TEST(Cli, ExplainsWhatStaysWithPointers)
{
    TempDir dir;
    // One literal for each outcome: a and g go to pointers, the second through the typedef in
    // types.h; b fills an array, c has an unknown type, d is in a far array, e has a name beside
    // it and f stands under sizeof.
    Lay(dir.path(), {{"game.c", "#include \"types.h\"\n#include \"gone.h\"\nchar *p = \"a\";\nchar t[] = \"b\";\n"
                                "MYSTR s = \"c\";\nchar far f[] = \"d\";\nchar *v = \"e\" VERSION;\nint n = sizeof \"f\";\n"
                                "PSTR q = \"g\";\n"},
                     {"types.h", "typedef char *PSTR;\n#include \"deep.h\"\n"}});
    const RunResult run = Farlift(dir.path(), {"--pointers", "--explain", "--stats", "game.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "-- Strings found --\na\ng\n");
    // The warning about deep.h comes before the one about gone.h, because types.h is included
    // first. Each literal here is one character and a zero byte, so the two moved make 4 bytes,
    // the four kept make 8 and the far one 2.
    EXPECT_EQ(run.errors, "types.h:2:1: warning: cannot find deep.h (included from game.c:1): its types are unknown\n"
                          "game.c:2:1: warning: cannot find gone.h: its types are unknown\n"
                          "game.c:4:12: kept near: initialises a char array: \"b\"\n"
                          "game.c:5:11: kept near: type not known: \"c\"\n"
                          "game.c:6:16: already far: the array's declaration is far: \"d\"\n"
                          "game.c:7:11: kept near: a name or number touches it: 'VERSION' on line 7: \"e\"\n"
                          "game.c:8:16: kept near: a sizeof operand: \"f\"\n"
                          "GAME: moved 2 literals, 4 bytes of near data; 2 far strings, 4 bytes; "
                          "4 kept near, 8 bytes; 1 already far, 2 bytes\n");
    EXPECT_EQ(ReadFile(dir.path() / "types.h"), "typedef char *PSTR;\n#include \"deep.h\"\n") << "headers are only read";
}

// With --pointers, a declaration's literals are told the reason that decides them, a name
// before a literal included; a subscripted literal in a function is a char value and moves.
TEST(Cli, ExplainsWhatDecidesEachLiteralOfADeclaration)
{
    TempDir dir;
    // "HEAD." has the macro name GREXT in front of it and also initialises a char array. The array
    // decides, as the name changes nothing about it, whereas for "a" in the table of pointers the
    // name is the reason.
    const std::string source = "#define GREXT \"EGA\"\nchar gheadname[10]=GREXT\"HEAD.\",\n     mheadname[10]=\"MAPHEAD.\";\n"
                               "char *t[] = { GREXT \"a\" };\n"
                               "void f(char *p, unsigned u) { *p++ = \"0123456789abcdef\"[u % 16]; *p++ = \"xy\"; }\n";
    Lay(dir.path(), {{"foo.c", source}});
    const RunResult run = Farlift(dir.path(), {"--pointers", "--explain", "foo.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "-- Strings found --\n0123456789abcdef\n");
    // The macro's own text is told as well, at the #define line. "xy" is assigned through *p++,
    // and no type is known for that place, so it stays; the literal with a subscript on the same
    // line moves and is not mentioned.
    EXPECT_EQ(run.errors, "foo.c:1:15: kept near: not inside parentheses or a stream statement: \"EGA\"\n"
                          "foo.c:2:25: kept near: initialises a char array: \"HEAD.\"\n"
                          "foo.c:3:20: kept near: initialises a char array: \"MAPHEAD.\"\n"
                          "foo.c:4:21: kept near: a name or number touches it: 'GREXT' on line 4: \"a\"\n"
                          "foo.c:5:73: kept near: type not known: \"xy\"\n");
    // Everything in front of the moved literal has to come out byte for byte, with only the
    // include line added at the top.
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fs"),
              "#include \"FOO.fsh\"\n" + source.substr(0, source.find("\"0123")) +
                  "fooFarString0 /* \"0123456789abcdef\" */ [u % 16]; *p++ = \"xy\"; }\n");
}

// A header missing for many sources of a call is told once, where it is first named: a game's
// 46 sources that include one header used to give 46 equal lines.
TEST(Cli, TellsOfAMissingHeaderOncePerCall)
{
    TempDir dir;
    // ID_CA.C reaches GFXV_WJ1.H through ID_HEADS.H, so this warning gives both places. ID_VW.C
    // then names the same two missing headers in the other order and adds no line.
    Lay(dir.path(), {{"ID_HEADS.H", "int shared;\n#include \"GFXV_WJ1.H\"\n"},
                     {"ID_CA.C", "#include \"ID_HEADS.H\"\n#include \"gone.h\"\nchar *p = \"a\";\n"},
                     {"ID_VW.C", "#include \"gone.h\"\n#include \"ID_HEADS.H\"\nvoid f() { q = \"b\"; }\n"}});
    const RunResult run = Farlift(dir.path(), {"--pointers", "--quiet", "ID_CA.C", "ID_VW.C"});
    EXPECT_EQ(run.status, 0);
    // Warnings are shown although --quiet is given: it silences the list, and an unread header
    // changes what gets converted.
    EXPECT_EQ(run.errors, "ID_HEADS.H:2:1: warning: cannot find GFXV_WJ1.H (included from ID_CA.C:1): its types are "
                          "unknown\n"
                          "ID_CA.C:2:1: warning: cannot find gone.h: its types are unknown\n");
    EXPECT_EQ(ReadFile(dir.path() / "ID_VW.fs"), "#include \"ID_VW.fsh\"\n#include \"gone.h\"\n#include \"ID_HEADS.H\"\n"
                                                 "void f() { q = \"b\"; }\n")
        << "the second source, told nothing, still takes q for a macro a missing header may give";
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above when it builds with AddressSanitizer, which reserves far more
// address space than a memory limit for the child would leave it.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A header that includes itself under other spellings is one file: read once, in bounded time
// and memory (it used to be read again under each spelling, 3^16 times).
TEST(Cli, ReadsAHeaderOnceWhateverItsSpelling)
{
    TempDir dir;
    // The header names itself in three ways, with a dot, through its parent folder and with a
    // doubled slash. If each spelling counted as a new file, every level would open three more.
    const std::string header = "#include \"./h.h\"\n#include \"../d/h.h\"\n#include \".//h.h\"\ntypedef char *PSTR;\n";
    const std::string source = "#include \"d/h.h\"\n#include \"./D/H.H\"\nPSTR p = \"a\";\n";
    Lay(dir.path(), {{"d/h.h", header}, {"foo.c", source}});
    RunOptions bounded;
    // One GiB of address space, shifted in rlim_t so that the width of int plays no part. Together
    // with the 20 seconds given to Finish this turns runaway reading into a failure and not a test
    // that hangs.
    if (!kSanitized && !kWindowsExe)
        bounded.memoryLimit = rlim_t{1} << 30;
    const RunResult run = Finish(Start(dir.path(), {"--pointers", "foo.c"}, bounded), 20);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "-- Strings found --\na\n");
    // No warning either: a header met again is passed over quietly, and its typedef still decides
    // that p is a pointer.
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(FilesIn(dir.path()),
              (Files{{"d/h.h", header}, {"foo.c", source}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"a\";\n"},
                     {"FOO.fs", "#include \"FOO.fsh\"\n#include \"d/h.h\"\n#include \"./D/H.H\"\nPSTR p = fooFarString0 /* \"a\" */ ;\n"}}));
}

// Past the bounds on all the headers read for one source, a header is not read: its types are
// unknown, the literals they would decide stay near, and the run says so.
TEST(Cli, ReadsNoHeaderPastItsBounds)
{
    // The common end of the three warnings, which names all the bounds whichever one was passed.
    const std::string bound = ": the headers read for one source stop at 16 deep, 1000 files and 32 MiB: its types are unknown\n";
    struct Case {
        const char* rule;
        Files files;   // besides foo.c, which includes h0.h and then gives PSTR p = "a"
        std::string errors;
    };
    // The typedef line has 20 bytes, the comment's marks and the line end 5 and the filling 32
    // MiB, so this header is 25 bytes over the bound. The typedef stands at the front on purpose:
    // a header past the bound is not read in part.
    std::string large = "typedef char *PSTR;\n/*";
    large.append(32 << 20, ' ');
    Files chain, many, big = {{"h0.h", large + "*/\n"}};
    // h0.h is the first level, so h15.h is the sixteenth and may still be read; the h16.h it names
    // is the seventeenth and is refused. The typedef sits in h17.h, out of reach.
    for (int k = 0; k < 17; ++k)
        chain["h" + std::to_string(k) + ".h"] = "#include \"h" + std::to_string(k + 1) + ".h\"\n";
    chain["h17.h"] = "typedef char *PSTR;\n";
    std::string includes;
    for (int k = 0; k < 999; ++k) { // h0.h, these 999 and last.h
        const std::string name = std::string("m").append(std::to_string(k));
        many[name + ".h"] = "int " + name + ";\n";
        includes += "#include \"" + name + ".h\"\n";
    }
    many["h0.h"] = includes + "#include \"last.h\"\n";
    many["last.h"] = "typedef char *PSTR;\n";
    const std::vector<Case> cases = {
        {"17 headers deep", chain, "h15.h:1:1: warning: not reading h16.h (included from foo.c:1)" + bound},
        {"1001 headers", many, "h0.h:1000:1: warning: not reading last.h (included from foo.c:1)" + bound},
        {"a header larger than 32 MiB", big, "foo.c:1:1: warning: not reading h0.h" + bound},
    };
    const std::string source = "#include \"h0.h\"\nPSTR p = \"a\";\n";
    // The same source serves every case: without the typedef the type PSTR is unknown, so the
    // literal has to stay near and the source comes out unchanged below its include line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), c.files);
        WriteFile(dir.path() / "foo.c", source);
        const RunResult run = Farlift(dir.path(), {"--pointers", "--explain", "foo.c"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "-- Strings found --\n");
        EXPECT_EQ(run.errors, c.errors + "foo.c:2:10: kept near: type not known: \"a\"\n");
        EXPECT_EQ(ReadFile(dir.path() / "FOO.fs"), "#include \"FOO.fsh\"\n" + source);
    }
}

// Converting the original source again without --fresh leaves FOO.fs without the header's
// include line, naming strings it does not declare: the run says so, on line 1, and changes
// nothing else for it.
TEST(Cli, WarnsOfASecondRunOnTheOriginalSource)
{
    TempDir dir;
    Lay(dir.path(), {{"menu.c", kMenu}});
    // The first run makes the header with numbers 0 and 1, as kMenu has two literals that move,
    // and has nothing to warn of.
    ASSERT_EQ(Farlift(dir.path(), {"menu.c"}).errors, "");
    const RunResult again = Farlift(dir.path(), {"menu.c", "--stats", "--explain"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.errors, kMenuExplained +
                                "menu.c:1:1: warning: MENU.fsh exists and this source does not include it: MENU.fs "
                                "names far strings it does not declare (use --fresh to start the header anew)\n" +
                                kMenuStats);
    const std::string converted = ReadFile(dir.path() / "MENU.fs");
    // The converted source begins with the source's own first line: over an existing header no
    // include line is added, which is just what the warning is about. The new numbers go on with
    // 2.
    EXPECT_EQ(converted.rfind("static char far title[]", 0), 0u) << converted;
    EXPECT_NE(converted.find("printf(menuFarString2 /* \"%s\\n\" */ , hint);"), std::string::npos) << converted;
    EXPECT_EQ(Farlift(dir.path(), {"menu.c", "--fresh"}).errors, "") << "--fresh starts the header anew";
    // With the include line in the source itself there is nothing to warn of, although the header
    // exists and is appended to again.
    Lay(dir.path(), {{"menu.c", "#include \"MENU.fsh\"\n" + kMenu}});
    EXPECT_EQ(Farlift(dir.path(), {"menu.c"}).errors, "") << "a converted source kept as the source includes it";
}

// Warnings name the source as given, and go to standard error only.
TEST(Cli, WarnsInTheFormCompilersUse)
{
    TempDir dir;
    Lay(dir.path(), {{"sub/open.c", "f(\"a\");\n/* never closed\n"}});
    const RunResult run = Farlift(dir.path(), {"sub/open.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "-- Strings found --\na\n");
    EXPECT_EQ(run.errors, "sub/open.c:2:1: warning: comment begun here is still open at the end\n");
}

TEST(Cli, RepeatedRunsOnOneStemGrowOneHeader)
{
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}, {"sub/foo.cpp", "cout << \"x\";\n"}});
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    // Copied in only now, so that foo.cpp stands beside foo.c and has the same stem, hence the
    // same header. The three runs give numbers 0, 1 and 2, while FOO.fs holds the last conversion
    // only.
    fs::copy_file(dir.path() / "sub/foo.cpp", dir.path() / "foo.cpp");
    EXPECT_EQ(Farlift(dir.path(), {"foo.cpp"}).status, 0);
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"),
              kHelloHeader + "char far fooFarString1[]=\"x\";\nchar far fooFarString2[]=\"Hello\\n\";\n");
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fs"), "printf(fooFarString2 /* \"Hello\\n\" */ );\n");
}

// What stands in a folder, by relative path: a regular file's bytes, or what else it is.
Files Snapshot(const fs::path& folder)
{
    // Unlike FilesIn this sees every entry, so an empty folder, a FIFO or a changed link also
    // makes a difference. Files are told by their bytes, links by their target.
    Files entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Worked out from the text of the paths alone, so that a link keeps its own name and is
        // not resolved to what it leads to.
        const std::string name = entry.path().lexically_relative(folder).string();
        // Asked first, since the other questions follow a link: a link to a file would pass for
        // the file, and a link to nothing for something else. A FIFO is only named and never read,
        // because reading one without a writer would block.
        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = ReadFile(entry.path());
        else
            entries[name] = entry.is_directory() ? "a folder" : "something else";
    }
    return entries;
}

bool HoldsWhatWindowsLacks(const Files& snapshot)
{
    // Goes by the words that Snapshot writes for links and for what is neither file nor folder, so
    // the two functions have to be changed together.
    return std::any_of(snapshot.begin(), snapshot.end(), [](const auto& entry) {
        return entry.second.starts_with("link to ") || entry.second == "something else";
    });
}

// Files that cannot be used, and failures on the way. Each gives its message and status, and
// leaves the folder exactly as it was before the run. After a status 3 or 4 the cause is
// cleared away and the next run continues the header's numbering as if the failed run had
// never been.
struct FaultCase {
    const char* rule;
    // No value means that there is no header, which is different from an empty one.
    std::optional<std::string> header; // FOO.fsh before the run
    // A plain function pointer, so the lambdas in the tables can capture nothing and work only on
    // the folder they are given. It is called after foo.c and the header are written and may link
    // to them or replace them.
    void (*lay)(const fs::path& dir);  // what else stands in the folder besides foo.c
    std::vector<std::string> args;
    std::optional<rlim_t> fileSizeLimit;
    int status;
    std::string output;
    // Used only after a status of 3 or 4, when the test runs farlift again. It is 1 over
    // kHelloHeader, whose last number is 0, and 0 otherwise.
    unsigned next = 0; // the number the next run gives
};

void Nothing(const fs::path&) {}
// Opening a FIFO for writing blocks while nobody reads it, so a run that opened this one plainly
// would hang; it has to refuse it.
void FifoAsConverted(const fs::path& d) { mkfifo((d / "FOO.fs").c_str(), 0644); }
// The link's target is relative, so it leads to FOO.fsh in the same folder. Without a header it
// leads to nothing yet, and the run still has to see that both outputs would be one file.
void ConvertedLinkedToHeader(const fs::path& d) { fs::create_symlink("FOO.fsh", d / "FOO.fs"); }
void ConvertedHardLinkedToHeader(const fs::path& d) { fs::create_hard_link(d / "FOO.fsh", d / "FOO.fs"); }
void FolderAsConverted(const fs::path& d) { fs::create_directory(d / "FOO.fs"); }
// /dev/full can be opened, but every write to it fails as on a full disk. The failure thus comes
// late, when the list has been printed and the header's new definitions exist.
void FullDiskAsConverted(const fs::path& d) { fs::create_symlink("/dev/full", d / "FOO.fs"); }
// This file opens, but reading it at address 0 fails, as nothing is mapped there. The link is
// named foo.mem, so the outputs have the stem FOO like those of foo.c.
void UnreadableSource(const fs::path& d) { fs::create_symlink("/proc/self/mem", d / "foo.mem"); }
// The long comment pushes the converted source past a small file-size limit while the header stays
// below it. The text has to end with kHello, because the test takes that many bytes off its end to
// work out the expected conversion.
std::string LongSourceText() { return "/*" + std::string(300, 'x') + "*/\n" + kHello; }
void LongSource(const fs::path& d) { WriteFile(d / "foo.c", LongSourceText()); }

// 101 bytes without a digit, so the numbering starts at 0. A definition of kHello's text takes 36
// bytes: under a limit of 110 the copy of the old header fits and the definition does not, while
// under 80 even the copy is cut short.
const std::string kNoDigits = std::string(100, '#') + "\n";

// The status says where the run stopped: 1 for the source, 2 for the header, 3 for the converted
// source and 4 for a read or write that failed on the way. Only with 4 has the list been printed,
// as the run had begun to convert.
const std::vector<FaultCase> kFaultCases = {
    {"the source is a directory", {},
     [](const fs::path& d) { fs::create_directory(d / "dir.c"); }, {"dir.c"}, {}, 1, "Input file dir.c not found\n"},
    {"the header is a directory", {},
     [](const fs::path& d) { fs::create_directory(d / "FOO.fsh"); }, {"foo.c"}, {}, 2, "Cannot open or create FOO.fsh\n"},
    {"the header is a device that never ends", {},
     [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "FOO.fsh"); }, {"foo.c"}, {}, 2,
     "Cannot open or create FOO.fsh\n"},
    {"the header is a link to nothing", {},
     [](const fs::path& d) { fs::create_symlink("nowhere", d / "FOO.fsh"); }, {"foo.c"}, {}, 2,
     "Cannot open or create FOO.fsh\n"},
    {"the header is a FIFO", {},
     [](const fs::path& d) { mkfifo((d / "FOO.fsh").c_str(), 0644); }, {"foo.c"}, {}, 2, "Cannot open or create FOO.fsh\n"},
    {"the header is a hard link to the source", {},
     [](const fs::path& d) { fs::create_hard_link(d / "foo.c", d / "FOO.fsh"); }, {"foo.c"}, {}, 2,
     "Cannot use FOO.fsh: it is the input file\n"},
    {"the converted source is a link to the source", {},
     [](const fs::path& d) { fs::create_symlink("foo.c", d / "FOO.fs"); }, {"foo.c"}, {}, 3,
     "Cannot use FOO.fs: it is the input file\n"},
    {"the converted source is a FIFO that nobody reads", {},
     FifoAsConverted, {"foo.c"}, {}, 3, "Cannot create FOO.fs\n"},
    {"the converted source is a link to the header", kHelloHeader,
     ConvertedLinkedToHeader, {"foo.c"}, {}, 3, "Cannot use FOO.fs: it is FOO.fsh\n", 1},
    {"the converted source is a hard link to the header", kHelloHeader,
     ConvertedHardLinkedToHeader, {"foo.c"}, {}, 3, "Cannot use FOO.fs: it is FOO.fsh\n", 1},
    {"the converted source is a link to where the header would be", {},
     ConvertedLinkedToHeader, {"--fresh", "foo.c"}, {}, 3, "Cannot use FOO.fs: it is FOO.fsh\n"},
    {"the converted source is a directory: no header is made", {},
     FolderAsConverted, {"foo.c"}, {}, 3, "Cannot create FOO.fs\n"},
    {"the converted source is a directory: an existing header stays", kHelloHeader,
     FolderAsConverted, {"foo.c"}, {}, 3, "Cannot create FOO.fs\n", 1},
    {"the converted source is a directory: --fresh leaves the header as it was", kHelloHeader,
     FolderAsConverted, {"--fresh", "foo.c"}, {}, 3, "Cannot create FOO.fs\n", 1},
    {"the converted source cannot be written: no header is made", {},
     FullDiskAsConverted, {"foo.c"}, {}, 4, kHelloListed + "Cannot write FOO.fs\n"},
    {"the converted source cannot be written: the header stays as it was", kHelloHeader,
     FullDiskAsConverted, {"foo.c"}, {}, 4, kHelloListed + "Cannot write FOO.fs\n", 1},
    {"the header grows past the file-size limit", kNoDigits,
     Nothing, {"foo.c"}, 110, 4, kHelloListed + "Cannot write FOO.fsh\n", 0},
    {"the old header's copy passes the file-size limit: a failed write, not a failed read", kNoDigits,
     Nothing, {"foo.c"}, 80, 4, kHelloListed + "Cannot write FOO.fsh\n", 0},
    {"the converted source grows past the file-size limit", kHelloHeader,
     LongSource, {"foo.c"}, 200, 4, kHelloListed + "Cannot write FOO.fs\n", 1},
    {"the source cannot be read: no header is made", {},
     UnreadableSource, {"foo.mem"}, {}, 4, "-- Strings found --\nCannot read foo.mem\n"},
    {"the source cannot be read: the header stays as it was", kHelloHeader,
     UnreadableSource, {"foo.mem"}, {}, 4, "-- Strings found --\nCannot read foo.mem\n", 1},
};

TEST(Cli, LeavesNothingHalfMadeWhenAFileCannotBeUsed)
{
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        WriteFile(dir.path() / "foo.c", kHello);
        if (c.header)
            WriteFile(dir.path() / "FOO.fsh", *c.header);
        c.lay(dir.path());
        // Taken after the obstacle is in place, so that it has to survive too: the FIFO, link or
        // folder must be there unchanged when the run has failed.
        Files expected = Snapshot(dir.path());
        if (kWindowsExe && (c.fileSizeLimit || HoldsWhatWindowsLacks(expected)))
            continue;
        RunOptions options;
        options.fileSizeLimit = c.fileSizeLimit;
        const RunResult run = Farlift(dir.path(), c.args, options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(Snapshot(dir.path()), expected);
        // With status 1 or 2 the obstacle is the source or the header itself, so there is no
        // header whose numbering a next run could continue.
        if (c.status < 3)
            continue;

        // Takes away what stood at the converted source's name, of whatever kind; a link is
        // removed without its target. The other causes need no removing: the file-size limit is
        // not set for the next run, and that run reads foo.c, not foo.mem.
        fs::remove_all(dir.path() / "FOO.fs");
        EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
        const std::string name = "fooFarString" + std::to_string(c.next);
        // Exactly one definition is added, with the number from the row. If the failed run had
        // left its own definition behind, there would be two, or a higher number.
        EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"),
                  c.header.value_or("#pragma option -zEFOO_FARSEG\n") + "char far " + name + "[]=\"Hello\\n\";\n");
        const std::string source = ReadFile(dir.path() / "foo.c");
        // The include line is expected only where no header stood before, and text in front of
        // kHello, as LongSourceText has it, is kept as it was.
        EXPECT_EQ(ReadFile(dir.path() / "FOO.fs"), (c.header ? "" : "#include \"FOO.fsh\"\n") +
                                                        source.substr(0, source.size() - kHello.size()) +
                                                        "printf(" + name + " /* \"Hello\\n\" */ );\n");
    }
}

// A copy of the old header cut short by a file-size limit fails the run even where no literal
// moves, so that no later write tells of the failure: the header stays whole.
TEST(Cli, AHeaderCopyCutShortFailsARunThatMovesNothing)
{
    if (kWindowsExe)
        return; // no file-size limits there
    TempDir dir;
    // 330 bytes in all against a limit of 100, so the copy stops in the middle of the row of
    // slashes. foo.c has no literal, so nothing would be written after the copy.
    const std::string header = "#pragma option -zEFOO_FARSEG\n" + std::string(300, '/') + "\n";
    Lay(dir.path(), {{"foo.c", "int x;\n"}, {"FOO.fsh", header}});
    RunOptions options;
    options.fileSizeLimit = 100;
    const RunResult run = Farlift(dir.path(), {"foo.c"}, options);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.output, "-- Strings found --\nCannot write FOO.fsh\n");
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", "int x;\n"}, {"FOO.fsh", header}}));
}

// When each entry below folder, and folder itself, was last modified and last changed, in ns.
std::map<std::string, std::pair<std::int64_t, std::int64_t>> TimesIn(const fs::path& folder)
{
    // Both times are kept, because a program can set the modification time back but not the change
    // time, so a file rewritten and given its old date still shows. Access times are left out, as
    // a dry run does read.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> times;
    const auto note = [&](const fs::path& path) {
        struct stat status {};
        // lstat, for the times of a link itself and not of its target.
        lstat(path.c_str(), &status);
        times[path.lexically_relative(folder).string()] = {
            status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec};
    };
    // The folder counts as an entry, under the name ".": creating and removing a file in it
    // changes the folder's time even when no trace of the file is left.
    note(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        note(entry.path());
    return times;
}

// Sets every entry's modification time, and the folder's, far back, so that any change made
// later shows.
void Backdate(const fs::path& folder)
{
    // The first pair is the access time and the second the modification time. The change time
    // cannot be set this way and becomes the present moment, which is why the wait at the end is
    // needed.
    const timespec old[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        utimensat(AT_FDCWD, entry.path().c_str(), old, AT_SYMLINK_NOFOLLOW);
    utimensat(AT_FDCWD, folder.c_str(), old, 0);
    usleep(20'000); // and the clock moves on past the changes just made
}

void HeaderLinkedToNothing(const fs::path& d) { fs::create_symlink("nowhere", d / "FOO.fsh"); }

// 4294967295 is 2^32 - 1, the last number farlift gives. With this header the first literal that
// moves has no number left, while --fresh, which starts again at 0, succeeds.
const std::string kLastHeader = "#pragma option -zEFOO_FARSEG\nchar far fooFarString4294967295[]=\"x\";\n";

// A dry run reads what a run reads and tells what it tells, with the same status, but leaves
// every file, its bytes and its times, as it was.
struct DryCase {
    // Rows for a run made twice, once dry and once in earnest. No row says what the files look
    // like afterwards, as the dry run may change nothing and the real run serves only to compare
    // status and output.
    const char* rule;
    Files before;
    void (*lay)(const fs::path& dir);
    std::vector<std::string> args; // the run's, with -n or --dry-run
    int status;
    std::string output;
    // Needs root. It is set where permissions matter, because root may write a file whatever its
    // mode says, and the refusal would never happen.
    bool asOther = false; // the folder and its files are another user's, who runs farlift
};

void FolderAt(const fs::path& path) { fs::create_directories(path); }

// The rows at the end put something at a name that the run uses for itself. A real run meets it
// when it creates the file; a dry run creates nothing and has to find out by looking, yet say the
// same.
const std::vector<DryCase> kDryCases = {
    {"a first run", {{"foo.c", kHello}}, Nothing, {"-n", "foo.c"}, 0, kHelloListed},
    {"over a header and an older conversion",
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}}, Nothing,
     {"--dry-run", "--stats", "--explain", "foo.c"}, 0, kHelloListed},
    {"--fresh over a header", {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}}, Nothing,
     {"--fresh", "--merge", "--stats", "-n", "foo.c"}, 0, kHelloListed},
    {"numbering goes on from the header: past the last number the run fails",
     {{"foo.c", kHello}, {"FOO.fsh", kLastHeader}}, Nothing, {"-n", "foo.c"}, 4,
     kHelloListed + "Cannot number more far strings in FOO.fsh\n"},
    {"with --fresh numbering starts anew", {{"foo.c", kHello}, {"FOO.fsh", kLastHeader}}, Nothing,
     {"foo.c", "--fresh", "-n"}, 0, kHelloListed},
    {"several sources: a missing source, and a header that is a folder",
     {{"foo.c", kHello}, {"bar.c", kBar}, {"BAR.fsh/x", ""}}, Nothing, {"-n", "--stats", "foo.c", "nope.c", "bar.c"}, 1,
     "==> foo.c <==\n" + kHelloListed + "\n==> nope.c <==\nInput file nope.c not found\n\n"
     "==> bar.c <==\nCannot open or create BAR.fsh\n"},
    {"a header that is a link to nothing", {{"foo.c", kHello}}, HeaderLinkedToNothing, {"-n", "foo.c"}, 2,
     "Cannot open or create FOO.fsh\n"},
    {"a source named like its output", {{"FOO.fs", kHello}}, Nothing, {"-n", "FOO.fs"}, 3,
     "Cannot use FOO.fs: it is the input file\n"},
    {"--pointers reads the headers in a folder of -I",
     {{"foo.c", "#include \"Types.h\"\nPSTR p = \"a\";\n"}, {"inc/TYPES.H", "typedef char *PSTR;\n"}}, Nothing,
     {"-n", "--pointers", "-I", "inc", "--explain", "foo.c"}, 0, "-- Strings found --\na\n"},
    // What stands in an output's place or at the run's own names, as its lstat and access tell.
    {"the converted source is a folder", {{"foo.c", kHello}}, FolderAsConverted, {"-n", "foo.c"}, 3,
     "Cannot create FOO.fs\n"},
    {"the converted source is a FIFO that nobody reads", {{"foo.c", kHello}}, FifoAsConverted, {"-n", "foo.c"}, 3,
     "Cannot create FOO.fs\n"},
    {"the converted source may not be written", {{"foo.c", kHello}, {"FOO.fs", "old"}},
     [](const fs::path& d) { fs::permissions(d / "FOO.fs", fs::perms::owner_read); }, {"-n", "foo.c"}, 3,
     "Cannot create FOO.fs\n", true},
    {"a folder at the header's temporary name", {{"foo.c", kHello}},
     [](const fs::path& d) { FolderAt(d / "FOO.fsh.farlift-new"); }, {"-n", "foo.c"}, 2,
     "Cannot create FOO.fsh.farlift-new: it is a directory\n"},
    {"a folder at the name that keeps the old converted source", {{"foo.c", kHello}, {"FOO.fs", "old"}},
     [](const fs::path& d) { FolderAt(d / "FOO.fs.farlift-old"); }, {"--fresh", "-n", "foo.c"}, 3,
     "Cannot create FOO.fs.farlift-old: it is a directory\n"},
    {"a link at the lock's name", {{"foo.c", kHello}},
     [](const fs::path& d) { fs::create_symlink("nowhere", d / "FOO.fsh.farlift-lock"); }, {"-n", "foo.c"}, 2,
     "Cannot create FOO.fsh.farlift-lock: it is a symbolic link\n"},
    {"a lock with data in it", {{"foo.c", kHello}, {"FOO.fsh.farlift-lock", "mine"}}, Nothing, {"-n", "foo.c"}, 2,
     "Cannot create FOO.fsh.farlift-lock: it is not empty, so no lock of farlift's\n"},
    {"a killed run's leftovers are no trouble", {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader},
     {"FOO.fsh.farlift-new", "half"}, {"FOO.fsh.farlift-lock", ""}, {"FOO.fs.farlift-old", "old"}}, Nothing,
     {"-n", "foo.c"}, 0, kHelloListed},
};

TEST(Cli, ADryRunTellsWhatTheRunTellsAndChangesNothing)
{
    for (const DryCase& c : kDryCases) {
        SCOPED_TRACE(c.rule);
        if (c.asOther && !CanRunAsOthers())
            continue;
        // Two equal folders, one for each run, since the real run changes its own and would spoil
        // the comparison for the dry one.
        TempDir dry, real;
        for (const TempDir* dir : {&dry, &real}) {
            Lay(dir->path() / "work", c.before);
            // Lay makes folders only for the files it is given, so a row without files would have
            // no folder to run in.
            fs::create_directories(dir->path() / "work");
            c.lay(dir->path() / "work");
            if (c.asOther)
                GiveAway(dir->path(), kFirst, kGroup);
        }
        const fs::path work = dry.path() / "work";
        const Files before = Snapshot(work);
        if (kWindowsExe && HoldsWhatWindowsLacks(before))
            continue;
        Backdate(work);
        const auto times = TimesIn(work);
        // The run happens in the folder work, while the captured streams stand one level above it,
        // so that creating them does not touch the times that are compared.
        RunOptions inWork;
        inWork.within = "work";
        if (c.asOther)
            inWork.wrapper = As(kFirst, kGroup);
        const RunResult dryRun = Farlift(dry.path(), c.args, inWork);
        std::vector<std::string> args;
        // The real run gets the same arguments without the dry-run option in either spelling,
        // which is why the rows give that option as a word of its own.
        std::copy_if(c.args.begin(), c.args.end(), std::back_inserter(args),
                     [](const std::string& arg) { return arg != "-n" && arg != "--dry-run"; });
        const RunResult run = Farlift(real.path(), args, inWork);
        EXPECT_EQ(dryRun.status, c.status);
        EXPECT_EQ(dryRun.output, c.output);
        EXPECT_EQ(run.status, dryRun.status);
        EXPECT_EQ(run.output, dryRun.output);
        EXPECT_EQ(run.errors, dryRun.errors);
        EXPECT_EQ(Snapshot(work), before);
        // Equal bytes are not enough: a dry run that made a temporary file and removed it again
        // would show here in the time of the folder.
        EXPECT_EQ(TimesIn(work), times);
    }
}

// On real code, with every option, a dry run's list, warnings and figures are the run's.
TEST(Cli, ADryRunTellsWhatTheRunTellsOnTheExamples)
{
    std::vector<std::string> sources;
    for (const auto& entry : fs::recursive_directory_iterator(FARLIFT_EXAMPLES))
        if (entry.path().extension() == ".c" || entry.path().extension() == ".cpp")
            sources.push_back(entry.path().lexically_relative(FARLIFT_EXAMPLES).string());
    // A folder's entries come in no fixed order. The sources are sorted so that warnings that
    // depend on which source came first are the same on every machine.
    std::sort(sources.begin(), sources.end());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--stats", "--explain"}, {"--fresh", "--merge", "--stats", "--explain"},
          {"--pointers", "--stats", "--explain"}}) {
        SCOPED_TRACE(options.size());
        TempDir dry, real;
        std::vector<std::string> args = options;
        args.insert(args.end(), sources.begin(), sources.end());
        for (const TempDir* dir : {&dry, &real}) {
            fs::copy(FARLIFT_EXAMPLES, dir->path(), fs::copy_options::recursive);
            // Converts the examples once in both folders, so that the runs compared below meet
            // existing headers and have numbers to continue.
            ASSERT_EQ(Farlift(dir->path(), sources).status, 0) << "a first run makes the headers";
        }
        const Files before = FilesIn(dry.path());
        // The dry run goes first and each run has its own folder; the option is then taken out
        // again, and the remaining arguments are the same for both.
        args.insert(args.begin(), "-n");
        const RunResult dryRun = Farlift(dry.path(), args);
        args.erase(args.begin());
        const RunResult run = Farlift(real.path(), args);
        EXPECT_EQ(dryRun.status, 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dryRun.output, run.output);
        EXPECT_EQ(dryRun.errors, run.errors);
        // The totals name the number of sources converted, so this also proves that none of them
        // was passed over.
        EXPECT_NE(dryRun.errors.find("\n" + std::to_string(sources.size()) + " sources: moved "), std::string::npos)
            << dryRun.errors;
        EXPECT_EQ(FilesIn(dry.path()), before);
    }
}

// Outputs that are links are written where the links lead, and left as they were on failure.
TEST(Cli, WritesThroughLinksAndLeavesThemAsTheyWereOnFailure)
{
    if (kWindowsExe)
        GTEST_SKIP() << "needs symbolic links and a file-size limit";
    TempDir dir;
    Lay(dir.path(), {{"foo.c", LongSourceText()}, {"shared/common.fsh", kHelloHeader}, {"shared/foo.c", "old"}});
    fs::create_symlink("shared/common.fsh", dir.path() / "FOO.fsh");
    fs::create_symlink("shared/foo.c", dir.path() / "FOO.fs");
    const Files before = Snapshot(dir.path());
    // Under a limit of 100 bytes the converted source, with its comment of 300 letters, cannot be
    // written whole. Neither the links nor the files behind them may differ afterwards, with
    // --fresh or without.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--fresh", "foo.c"}, {"foo.c"}}) {
        SCOPED_TRACE(args.size());
        RunOptions limited;
        limited.fileSizeLimit = 100;
        EXPECT_EQ(Farlift(dir.path(), args, limited).status, 4);
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    Files after = before;
    after["shared/common.fsh"] = kHelloHeader + "char far fooFarString1[]=\"Hello\\n\";\n";
    after["shared/foo.c"] = "/*" + std::string(300, 'x') + "*/\nprintf(fooFarString1 /* \"Hello\\n\" */ );\n";
    EXPECT_EQ(Snapshot(dir.path()), after) << "both links stay, and lead to the new outputs";

    fs::remove(dir.path() / "FOO.fs");
    fs::create_symlink("FOO.fs", dir.path() / "FOO.fs.target");
    fs::remove(dir.path() / "FOO.fsh");
    // Now the header is a link to the converted source, so both outputs are one file and writing
    // them would destroy one with the other. The run has to refuse with status 3 and leave the
    // link and the old text.
    fs::create_symlink("FOO.fs", dir.path() / "FOO.fsh");
    WriteFile(dir.path() / "FOO.fs", "old");
    const Files linked = Snapshot(dir.path());
    const RunResult run = Farlift(dir.path(), {"foo.c"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "Cannot use FOO.fs: it is FOO.fsh\n");
    EXPECT_EQ(Snapshot(dir.path()), linked);
}

TEST(Cli, AHardLinkInAnOutputsPlaceGetsAFileOfItsOwn)
{
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}, {"keep.fsh", kHelloHeader}});
    // FOO.fsh and keep.fsh are one file with two names. The run puts a new file in the header's
    // place and does not write into the old one, so keep.fsh keeps its bytes.
    fs::create_hard_link(dir.path() / "keep.fsh", dir.path() / "FOO.fsh");
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"), kHelloHeader + "char far fooFarString1[]=\"Hello\\n\";\n");
    EXPECT_EQ(ReadFile(dir.path() / "keep.fsh"), kHelloHeader);
}

TEST(Cli, NeverGivesANumberTwice)
{
    // 4294967294 is one below the last number, so just one more string can be numbered.
    const std::string last = "#pragma option -zEFOO_FARSEG\nchar far fooFarString4294967294[]=\"x\";\n";
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", last}});
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"), last + "char far fooFarString4294967295[]=\"Hello\\n\";\n");

    // "a" would take 4294967295 and "b" would need a number past it. The run has listed both by
    // then, but fails as a whole: not even the definition of "a" stays in the header.
    const std::string two = "f(\"a\", \"b\");\n";
    Lay(dir.path(), {{"foo.c", two}, {"FOO.fsh", last}, {"FOO.fs", "old"}});
    const Files before = Snapshot(dir.path());
    const RunResult run = Farlift(dir.path(), {"foo.c"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.output, "-- Strings found --\na\nb\nCannot number more far strings in FOO.fsh\n");
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(Cli, ClosedStandardStreamsTakeNoOutputsPlace)
{
    if (kWindowsExe)
        GTEST_SKIP() << "wine itself takes descriptors that are closed when it starts";
    TempDir dir;
    WriteFile(dir.path() / "foo.c", kHello);
    RunOptions closed;
    // With 0, 1 and 2 closed, the next files opened get those numbers. If an output became
    // descriptor 1, the list printed to standard output would land in the middle of it.
    closed.streamsClosed = true;
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, closed).status, 0);
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}));
}

// strace makes a signal arrive at a chosen system call, so that its timing is certain.
std::vector<std::string> SignalAt(const std::string& calls, const std::string& signal, int when = 1)
{
    // The words for RunOptions::wrapper. -f follows child processes, and the trace itself goes to
    // /dev/null, as it would otherwise mix with farlift's standard error. calls is a list
    // separated by commas, and when picks which of those calls brings the signal.
    return {"strace", "-f", "-o", "/dev/null", "-e",
            "inject=" + calls + ":signal=" + signal + ":when=" + std::to_string(when)};
}

// Skips the test where strace is missing or cannot help. Like NEEDS_ROOT it has to stand directly
// in a test's body, since the skip returns from there.
#define NEEDS_STRACE()                                                                   \
    if (kWindowsExe)                                                                     \
        GTEST_SKIP() << "strace cannot reach the wine server, which renames the files";  \
    if (std::system("command -v strace >/dev/null") != 0)                                \
    GTEST_SKIP() << "needs strace: run tools/install-test-tools"

TEST(Cli, TheCommitIsOneStepForAnInterrupt)
{
    NEEDS_STRACE();
    // All three forms of the call, so that the test does not depend on which one the program uses
    // for the header.
    const std::string renames = "rename,renameat,renameat2";
    struct Case {
        const char* rule;
        std::string calls;
        bool kept;
    };
    // The sync comes when the outputs are written but not yet in place, so an interrupt there can
    // still be undone. At a rename one output may already be in place, so the signal has to wait
    // until the other has followed.
    for (const Case& c : {Case{"an interrupt before the commit takes both back", "fdatasync,fsync", false},
                          Case{"an interrupt during the commit keeps both", renames, true}}) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}});
        Files expected = Snapshot(dir.path());
        RunOptions options;
        options.wrapper = SignalAt(c.calls, "SIGINT");
        // 130 in both cases: the run ends by the signal even when it kept its outputs.
        EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, options).status, 128 + SIGINT);
        if (c.kept) {
            // With both outputs kept, the header's new number 1 and the converted source that
            // names it belong together; the case would fail if only one of them had arrived.
            expected["FOO.fsh"] = kHelloHeader + "char far fooFarString1[]=\"Hello\\n\";\n";
            expected["FOO.fs"] = "printf(fooFarString1 /* \"Hello\\n\" */ );\n";
        }
        EXPECT_EQ(Snapshot(dir.path()), expected);
    }
}

TEST(Cli, ASecondInterruptWhileTakingBackDoesNothingMore)
{
    NEEDS_STRACE();
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}});
    const Files before = Snapshot(dir.path());
    RunOptions options;
    // SIGINT once both outputs are written, SIGHUP when the handler removes the first file.
    options.wrapper = SignalAt("fdatasync,fsync", "SIGINT");
    // A second injection beside the first. The run removes its files while taking back, so the
    // SIGHUP reaches it in the middle of its handler, which has to finish all the same.
    options.wrapper.insert(options.wrapper.end(), {"-e", "inject=unlink,unlinkat:signal=SIGHUP:when=1"});
    const RunResult run = Farlift(dir.path(), {"foo.c"}, options);
    EXPECT_EQ(run.status, 128 + SIGINT) << "ended by the first signal";
    EXPECT_EQ(run.output.find("Cannot"), std::string::npos) << run.output;
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(Cli, LeavesNothingWhenNoStreamCanBeMade)
{
    if (kWindowsExe)
        GTEST_SKIP() << "needs a limit on open files";
    TempDir dir;
    WriteFile(dir.path() / "foo.c", kHello);
    RunOptions options;
    options.openFilesLimit = 5; // the header opens, but no stream can be made on it
    const RunResult run = Farlift(dir.path(), {"foo.c"}, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "Cannot open or create FOO.fsh\n");
    EXPECT_EQ(Snapshot(dir.path()), (Files{{"foo.c", kHello}}));
}

std::uintmax_t SizeOf(const fs::path& path)
{
    // A file that does not exist yet counts as empty. The form with an error code does not throw,
    // which matters as this is polled while the run creates and renames its files.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// An interrupt in the middle of a run: the source is a FIFO that the test keeps open, so the
// run is sure to be reading, with both outputs already written to, when the signal comes.
struct InterruptCase {
    const char* rule;
    int signal;
    std::optional<std::string> header;
    std::vector<std::string> args;
};

// Expected are 128 plus the signal's number, so 130 for SIGINT, 143 for SIGTERM and 129 for
// SIGHUP.
const std::vector<InterruptCase> kInterruptCases = {
    {"SIGINT, over a header", SIGINT, kHelloHeader, {"foo.c"}},
    {"SIGTERM, over a header", SIGTERM, kHelloHeader, {"foo.c"}},
    {"SIGHUP, over a header", SIGHUP, kHelloHeader, {"foo.c"}},
    {"SIGINT, without a header", SIGINT, {}, {"foo.c"}},
    {"SIGTERM, with --fresh over a header", SIGTERM, kHelloHeader, {"--fresh", "foo.c"}},
};

// A source that the test writes while the run reads it: the writing end of a FIFO.
class Feeder {
public:
    // Opens the writing end once the run has opened the reading end; invalid if the run ends first.
    Feeder(const fs::path& fifo, pid_t run)
    {
        // A write to a FIFO whose reader has ended raises SIGPIPE, which would kill the whole test
        // program; ignored, the write fails with EPIPE and feed returns false. This holds for the
        // rest of the process, so Start resets it in the child that gets a broken pipe.
        std::signal(SIGPIPE, SIG_IGN);
        WaitFor([&] {
            // Opened without blocking for writing, a FIFO fails until somebody has it open for
            // reading. The first success thus tells that farlift has opened its source, and a run
            // that never does cannot hang the test.
            fd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            return fd_ >= 0 || waitpid(run, nullptr, WNOHANG) != 0;
        }, "farlift to open " + fifo.string());
    }
    // Closing the writing end is what the run sees as the end of its source, so the lifetime of
    // this object decides when a run may finish. Tests that want the run to go on to its commit
    // end the scope before they call Finish.
    ~Feeder()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    // Writes all of bytes, as fast as the run reads them.
    bool feed(const std::string& bytes)
    {
        // How many bytes the pipe has taken so far. A write that does not block may take only part
        // of what is offered, and the next round goes on from here.
        std::size_t done = 0;
        return WaitFor([&] {
            const ssize_t put = write(fd_, bytes.data() + done, bytes.size() - done);
            done += put > 0 ? static_cast<std::size_t>(put) : 0;
            // Ends the wait when all is written or at an error other than a full pipe, such as a
            // reader that is gone. The comparison after the wait then tells success from both
            // kinds of failure.
            return done == bytes.size() || (put < 0 && errno != EAGAIN);
        }, "farlift to read its source") && done == bytes.size();
    }

private:
    // Stays -1 when the run never opened the FIFO; the destructor and valid() go by that.
    int fd_ = -1;
};

// Runs args in dir on a FIFO named foo.c, feeds it many literals and, once both outputs are
// being written, sends signal.
RunResult Interrupt(const fs::path& dir, const std::vector<std::string>& args, int signal, std::size_t oldHeaderSize)
{
    // The Feeder lives until this function returns, which is after Finish. The run therefore never
    // meets the end of its source and cannot complete by itself: only the signal ends it.
    const Started run = Start(dir, args);
    Feeder source(dir / "foo.c", run.pid);
    EXPECT_TRUE(source.valid()) << "the run ended before it read the source";
    // The pipe holds 64 KiB at most, so the run has read and converted most of the chunk.
    if (source.valid() && source.feed(ManyLiterals("early", 20000)))
        WaitFor([&] {
            // The header's temporary file begins with a copy of the old header, so it has to be
            // larger than that before new definitions are known to be in it. Without this wait the
            // signal might come before there is anything to take back.
            return SizeOf(dir / "FOO.fs.farlift-new") > 0 && SizeOf(dir / "FOO.fsh.farlift-new") > oldHeaderSize;
        }, "both outputs to be written");
    kill(run.pid, signal);
    return Finish(run);
}

TEST(Cli, AnInterruptedRunChangesNothing)
{
    if (kWindowsExe)
        GTEST_SKIP() << "needs a FIFO; Windows.TakesBackWhatCtrlCInterrupted stands in";
    for (const InterruptCase& c : kInterruptCases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        ASSERT_EQ(mkfifo((dir.path() / "foo.c").c_str(), 0644), 0);
        WriteFile(dir.path() / "FOO.fs", "an older conversion\n");
        if (c.header)
            WriteFile(dir.path() / "FOO.fsh", *c.header);
        // The FIFO is in the snapshot as something else, so it has to be there afterwards as well.
        const Files before = Snapshot(dir.path());
        const RunResult result = Interrupt(dir.path(), c.args, c.signal, c.header.value_or("").size());
        EXPECT_EQ(result.status, 128 + c.signal);
        // Output that begins with "Cannot" would mean that the run had taken the interrupt for a
        // failed read or write.
        EXPECT_EQ(result.output.find("Cannot"), std::string::npos) << result.output;
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

TEST(Cli, TakingBackRemovesOnlyWhatTheRunWrote)
{
    if (kWindowsExe)
        GTEST_SKIP() << "needs a FIFO";
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path() / "foo.c").c_str(), 0644), 0);
    Lay(dir.path(), {{"mine.h", "the user's header"}, {"mine.c", "the user's file"}});
    const Started run = Start(dir.path(), {"foo.c"});
    {
        Feeder source(dir.path() / "foo.c", run.pid);
        ASSERT_TRUE(source.valid());
        source.feed(ManyLiterals("a", 100));
        WaitFor([&] { return fs::exists(dir.path() / "FOO.fs.farlift-new"); }, "the run to begin its outputs");
        // Meanwhile, files of the user's take the header's name and a temporary file's.
        fs::rename(dir.path() / "mine.h", dir.path() / "FOO.fsh");
        // The user's file replaces the run's temporary file under its name. When the run takes
        // back, it must not remove by name alone but see that the file there is no longer its own.
        fs::rename(dir.path() / "mine.c", dir.path() / "FOO.fs.farlift-new");
        kill(run.pid, SIGINT);
    }
    EXPECT_EQ(Finish(run).status, 128 + SIGINT);
    // foo.c is a FIFO and so not among the regular files. Both of the user's files are left with
    // their bytes, and nothing of the run's remains.
    EXPECT_EQ(FilesIn(dir.path()),
              (Files{{"FOO.fsh", "the user's header"}, {"FOO.fs.farlift-new", "the user's file"}}));
}

// Killed at any moment, a run leaves each output as it was or complete, and the next run
// goes on from whichever it finds.
TEST(Cli, AKilledRunLeavesEachOutputAsItWasOrComplete)
{
    const std::string source = ManyLiterals("k", 30000);
    const std::string oldHeader = kHelloHeader;
    TempDir reference;
    // This folder's run is not disturbed. It gives the only two complete outputs that a killed run
    // may have left, and the time that a whole run takes.
    Lay(reference.path(), {{"foo.c", source}, {"FOO.fsh", oldHeader}, {"FOO.fs", "old"}});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Farlift(reference.path(), {"foo.c"}).status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string newHeader = ReadFile(reference.path() / "FOO.fsh");
    const std::string newConverted = ReadFile(reference.path() / "FOO.fs");
    // All that may stand in the folder after a kill. A name outside this set would be one that
    // later runs do not know and would never tidy up.
    const std::set<std::string> leftovers = {"foo.c", "FOO.fsh", "FOO.fs", "FOO.fsh.farlift-new",
                                             "FOO.fs.farlift-new", "FOO.fsh.farlift-lock",
                                             "FOO.fsh.farlift-old"}; // on Windows, killed during the commit
    std::mt19937 rng(16);
    // Up to a fifth longer than the measured run, so that some kills come after the commit. The
    // generator has a fixed seed, but the moments still vary with the measured time.
    std::uniform_real_distribution<double> moment(0, seconds * 1.2);
    int completed = 0;
    for (int round = 0; round < (kWindowsExe ? 10 : 40); ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", source}, {"FOO.fsh", oldHeader}, {"FOO.fs", "old"}});
        const Started run = Start(dir.path(), {"foo.c"});
        usleep(static_cast<useconds_t>(moment(rng) * 1e6));
        kill(run.pid, SIGKILL);
        Finish(run);
        if (kWindowsExe) // the killed wine process lets go of its files a moment later
            usleep(200'000);
        const std::string header = ReadFile(dir.path() / "FOO.fsh");
        const std::string converted = ReadFile(dir.path() / "FOO.fs");
        // Each file is old or new as a whole, but the two need not agree: a kill between the
        // renames leaves the new header with the old converted source.
        EXPECT_TRUE(header == oldHeader || header == newHeader) << header.size() << " bytes";
        EXPECT_TRUE(converted == "old" || converted == newConverted) << converted.size() << " bytes";
        completed += header == newHeader;
        for (const auto& [name, bytes] : FilesIn(dir.path()))
            EXPECT_TRUE(leftovers.count(name)) << name;

        // The next run finds what it finds, and leaves nothing of the killed one behind.
        ASSERT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
        // The old header ends at number 0, so the next run begins at 1. The new one has 30000
        // more, numbers 1 to 30000, so the next run begins at 30001.
        const std::size_t next = header == oldHeader ? 1 : 30001;
        EXPECT_TRUE(ReadFile(dir.path() / "FOO.fsh").starts_with(header + "char far fooFarString" + std::to_string(next) + "[]="));
        EXPECT_EQ(FilesIn(dir.path()).size(), 3u);
    }
    // Printed only for whoever reads the log: a count near zero or near the number of rounds would
    // mean that the kills seldom hit the middle of a run.
    std::printf("%d of the killed runs had put their outputs in place\n", completed);
}

TEST(Cli, AnInterruptKeepsTheSourcesDoneAndStartsNoMore)
{
    if (kWindowsExe)
        GTEST_SKIP() << "needs a FIFO";
    TempDir dir;
    Lay(dir.path(), {{"a.c", kHello}, {"c.c", kHello}});
    ASSERT_EQ(mkfifo((dir.path() / "foo.c").c_str(), 0644), 0);
    Files expected = Snapshot(dir.path());
    // There is no FOO.fsh, so the old header's size is 0. When the signal comes, a.c has been
    // converted, foo.c is being read and c.c has not had its turn.
    EXPECT_EQ(Interrupt(dir.path(), {"a.c", "foo.c", "c.c"}, SIGTERM, 0).status, 128 + SIGTERM);
    expected["A.fsh"] = "#pragma option -zEA_FARSEG\nchar far aFarString0[]=\"Hello\\n\";\n";
    expected["A.fs"] = "#include \"A.fsh\"\nprintf(aFarString0 /* \"Hello\\n\" */ );\n";
    EXPECT_EQ(Snapshot(dir.path()), expected) << "a's outputs kept, foo's taken back, c not started";
}

TEST(Cli, CompletesTheRunWhenNobodyReadsTheList)
{
    TempDir dir;
    // The list of so many literals is larger than the buffers between the program and the pipe, so
    // writing it fails during the run and not only at its end.
    WriteFile(dir.path() / "foo.c", ManyLiterals("listed", 20000));
    RunOptions options;
    options.outputClosed = true;
    // A dry run, and a run that fails before it holds anything, tell their status too.
    EXPECT_EQ(Farlift(dir.path(), {"-n", "foo.c"}, options).status, 0);
    EXPECT_EQ(Farlift(dir.path(), {"nope.c"}, options).status, 1);
    // Still only foo.c: the dry run and the run on a missing source have written nothing.
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u);
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, options).status, 0);
    const std::string header = ReadFile(dir.path() / "FOO.fsh");
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 20001);
    EXPECT_TRUE(header.ends_with("char far fooFarString19999[]=\"listed literal 19999\";\n"));
}

// Runs on one stem at the same time, as make -j or an editor's build may start them: each
// takes its turn on the header, so the numbers are given once each and every line is whole.
TEST(Cli, RunsOnOneStemTakeTurnsOnTheHeader)
{
    constexpr int kRuns = 8;
    constexpr int kLiterals = 3000; // about 110 KiB of definitions a run
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        std::vector<Started> runs;
        // The extension is not part of the stem, so foo.0 to foo.7 all lead to FOO.fsh. The label
        // names the run, which makes all 24000 texts different.
        for (int r = 0; r < kRuns; ++r)
            WriteFile(dir.path() / ("foo." + std::to_string(r)), ManyLiterals("run " + std::to_string(r), kLiterals));
        for (int r = 0; r < kRuns; ++r)
            runs.push_back(Start(dir.path(), {"foo." + std::to_string(r)}));
        // All runs are started before the first is waited for, so that they compete for the
        // header.
        for (const Started& run : runs) {
            const RunResult result = Finish(run);
            EXPECT_EQ(result.status, 0) << result.output;
        }

        std::istringstream header(ReadFile(dir.path() / "FOO.fsh"));
        std::string line;
        std::getline(header, line);
        EXPECT_EQ(line, "#pragma option -zEFOO_FARSEG");
        // One mark for each number that may be given. 24000 definitions with no number repeated
        // and none of 24000 or more must use 0 to 23999 without a gap.
        std::vector<bool> numbered(kRuns * kLiterals, false);
        std::set<std::string> texts;
        while (std::getline(header, line)) {
            const std::string start = "char far fooFarString";
            const std::size_t open = line.find("[]=\"");
            // Two runs writing at once would show as a line cut short or grown together. It is an
            // ASSERT because the positions found here are used to cut the line apart below.
            ASSERT_TRUE(line.rfind(start, 0) == 0 && open != std::string::npos && line.ends_with("\";")) << line;
            const unsigned long number = std::stoul(line.substr(start.size(), open - start.size()));
            ASSERT_LT(number, numbered.size()) << line;
            EXPECT_FALSE(numbered[number]) << "given twice: " << line;
            numbered[number] = true;
            // The text begins after the four characters []=" and ends before the closing quote and
            // semicolon. For char far fooFarString5[]="x"; open is 22 and the line has 29
            // characters, so 29 - 22 - 6 = 1 character is taken from position 26.
            texts.insert(line.substr(open + 4, line.size() - open - 6));
        }
        EXPECT_EQ(std::count(numbered.begin(), numbered.end(), true), kRuns * kLiterals);
        EXPECT_EQ(texts.size(), static_cast<std::size_t>(kRuns * kLiterals)) << "every run's every literal";
    }
}

// ---- The run's own files, the commit, and what it brings to the disk ----

const std::string kHelloAppended = kHelloHeader + "char far fooFarString1[]=\"Hello\\n\";\n";

// Makes a system call fail with error, as strace can, at the calls that when names.
std::vector<std::string> FailAt(const std::string& calls, const std::string& error, const std::string& when = "1")
{
    // when follows strace's notation: "2" is the second call only, "2+" the second and every later
    // one. The call is not carried out and farlift sees the error as if the system had given it.
    return {"strace", "-f", "-o", "/dev/null", "-e", "inject=" + calls + ":error=" + error + ":when=" + when};
}

// Device and inode together name a file whatever it is called, so equal pairs mean the very same
// file and not a copy with equal bytes. Links are followed, and a missing file gives zeros.
std::pair<dev_t, ino_t> InodeOf(const fs::path& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return {status.st_dev, status.st_ino};
}

struct Owner {
    uid_t user;
    gid_t group;
    fs::perms mode;
    bool operator==(const Owner&) const = default;
};

// The mask keeps the permission bits with the set-id and sticky bits and drops the file's type.
// lstat makes the answer hold for the entry itself.
Owner OwnerOf(const fs::path& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return {status.st_uid, status.st_gid, fs::perms(status.st_mode & 07777)};
}

// The header is renamed into place first; when the converted source's rename then fails, the
// header's old file is put back (the very file where the system can keep it by a second name),
// or the new header removed when there was none.
TEST(Cli, AFailedSecondRenamePutsTheHeaderBack)
{
    NEEDS_STRACE();
    struct Case {
        const char* rule;
        bool headerBefore;
        std::vector<std::string> args;
        std::vector<std::string> faults; // strace options
        bool sameFile;                   // the header put back is its old file, not a copy
    };
    // Refusing renameat2 takes away the exchange of two names in one step, so the run has to keep
    // the old header in another way; noLinks takes the hard link away too, and only a copy is
    // left.
    const std::vector<std::string> noSwap = {"-e", "inject=renameat2:error=EINVAL"};
    const std::vector<std::string> noLinks = {"-e", "inject=link,linkat:error=EPERM"};
    auto with = [](std::vector<std::string> first, const std::vector<std::string>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    // Which rename is made to fail depends on the way taken. Where names are swapped, the header
    // uses renameat2 and the first plain rename is the converted source's; without the swap the
    // header takes the first plain rename and the converted source the second.
    const std::vector<Case> cases = {
        {"two names swapped in one step", true, {"foo.c"}, FailAt("rename", "EIO"), true},
        {"the same after --fresh", true, {"--fresh", "foo.c"}, FailAt("rename", "EIO"), true},
        {"kept by a hard link", true, {"foo.c"}, with(FailAt("rename", "EIO", "2"), noSwap), true},
        {"kept as a copy where there are no hard links", true, {"foo.c"},
         with(with(FailAt("rename", "EIO", "2"), noSwap), noLinks), false},
        {"no header before: the new one goes", false, {"foo.c"}, FailAt("rename,renameat,renameat2", "EIO", "2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fs", "old"}});
        if (c.headerBefore) {
            WriteFile(dir.path() / "FOO.fsh", kHelloHeader);
            // A mode that a new file would hardly get by default, so that a header restored as a
            // copy shows whether its mode was carried over.
            fs::permissions(dir.path() / "FOO.fsh", fs::perms(0640));
        }
        Backdate(dir.path());
        const auto header = InodeOf(dir.path() / "FOO.fsh");
        const auto times = TimesIn(dir.path());
        const Files before = Snapshot(dir.path());
        RunOptions options;
        options.wrapper = c.faults;
        const RunResult run = Farlift(dir.path(), c.args, options);
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.output, kHelloListed + "Cannot write FOO.fs\n");
        EXPECT_EQ(Snapshot(dir.path()), before);
        if (c.headerBefore) {
            // Only the modification time, the first of the pair, is compared: linking or renaming
            // a file changes its change time even when the old file comes back.
            EXPECT_EQ(TimesIn(dir.path()).at("FOO.fsh").first, times.at("FOO.fsh").first) << "make sees no newer header";
            EXPECT_EQ(OwnerOf(dir.path() / "FOO.fsh").mode, fs::perms(0640));
        }
        if (c.sameFile) {
            EXPECT_EQ(InodeOf(dir.path() / "FOO.fsh"), header);
        }
    }
}

// The same without strace, on both systems: the converted source becomes a folder while the
// run writes, so that its rename fails.
TEST(Cli, AConvertedSourceThatCannotBeReplacedLeavesTheHeaderAsItWas)
{
    // Three million literals keep the run busy long enough for the test to exchange FOO.fs under
    // it once the first megabyte is written.
    const std::string source = ManyLiterals("late", 3'000'000);
    for (const bool headerBefore : {true, false}) {
        SCOPED_TRACE(headerBefore ? "over a header" : "without a header");
        TempDir dir;
        Lay(dir.path(), {{"foo.c", source}, {"FOO.fs", "old"}});
        if (headerBefore)
            WriteFile(dir.path() / "FOO.fsh", kHelloHeader);
        const Started run = Start(dir.path(), {"foo.c"});
        WaitFor([&] { return SizeOf(dir.path() / "FOO.fs.farlift-new") >= 1'000'000; }, "the run to write 1 MB");
        fs::remove(dir.path() / "FOO.fs");
        // The run has already looked at this name and found an ordinary file, so it learns of the
        // folder only when its rename fails, with the new header in place by then.
        fs::create_directory(dir.path() / "FOO.fs");
        const RunResult result = Finish(run);
        EXPECT_EQ(result.status, 4);
        EXPECT_TRUE(result.output.ends_with("\nCannot write FOO.fs\n")) << result.output.substr(result.output.size() - 100);
        Files expected = {{"foo.c", source}, {"FOO.fs", "a folder"}};
        if (headerBefore)
            expected["FOO.fsh"] = kHelloHeader;
        // Asked repeatedly for up to 10 seconds, as under wine the files of an ended process may
        // be let go a little after it.
        WaitFor([&] { return Snapshot(dir.path()) == expected; }, "the files to be as before the run", 10);
    }
}

// The file is open to its owner only. A run that took the linked name for its own temporary file
// would write into the user's file or give it the header's mode, and the test looks at both its
// bytes and its permissions.
void HardLinkOutside(const fs::path& d, const char* name)
{
    Lay(d, {{"away/secret", "the user's secret"}});
    fs::permissions(d / "away/secret", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(d / "away/secret", d / name);
}

// Whatever stands at a name the run takes for itself stays as it is, unless it is an earlier
// run's leftover: the run fails, naming the file and why, with the status of its output.
const std::vector<FaultCase> kTakenNameCases = {
    {"a hard link to a file elsewhere at the header's temporary name", kHelloHeader,
     [](const fs::path& d) { HardLinkOutside(d, "FOO.fsh.farlift-new"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-new: it has other names (hard links)\n"},
    {"a hard link to a file elsewhere at the converted source's temporary name", kHelloHeader,
     [](const fs::path& d) { HardLinkOutside(d, "FOO.fs.farlift-new"); }, {"foo.c"}, {}, 3,
     "Cannot create FOO.fs.farlift-new: it has other names (hard links)\n"},
    {"a hard link to a file elsewhere at the lock's name", kHelloHeader,
     [](const fs::path& d) { HardLinkOutside(d, "FOO.fsh.farlift-lock"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-lock: it has other names (hard links)\n"},
    {"one file under the lock's name and a temporary name", kHelloHeader,
     [](const fs::path& d) {
         // The two names are one empty file, as an earlier run would leave them singly. The second
         // name is what gives it away: a leftover of a run's lock has only one.
         WriteFile(d / "FOO.fsh.farlift-new", "");
         fs::create_hard_link(d / "FOO.fsh.farlift-new", d / "FOO.fsh.farlift-lock");
     }, {"foo.c"}, {}, 2, "Cannot create FOO.fsh.farlift-lock: it has other names (hard links)\n"},
    {"a user's file with data at the lock's name", kHelloHeader,
     [](const fs::path& d) { WriteFile(d / "FOO.fsh.farlift-lock", "mine"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-lock: it is not empty, so no lock of farlift's\n"},
    {"a folder at the header's temporary name", {},
     [](const fs::path& d) { fs::create_directory(d / "FOO.fsh.farlift-new"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-new: it is a directory\n"},
    {"a folder at the converted source's temporary name", kHelloHeader,
     [](const fs::path& d) { fs::create_directory(d / "FOO.fs.farlift-new"); }, {"foo.c"}, {}, 3,
     "Cannot create FOO.fs.farlift-new: it is a directory\n"},
    {"a folder at the lock's name", kHelloHeader,
     [](const fs::path& d) { fs::create_directory(d / "FOO.fsh.farlift-lock"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-lock: it is a directory\n"},
    {"a folder at the name that keeps the old header", kHelloHeader,
     [](const fs::path& d) { fs::create_directory(d / "FOO.fsh.farlift-old"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-old: it is a directory\n"},
    {"a FIFO at the converted source's temporary name", kHelloHeader,
     [](const fs::path& d) { mkfifo((d / "FOO.fs.farlift-new").c_str(), 0644); }, {"foo.c"}, {}, 3,
     "Cannot create FOO.fs.farlift-new: it is not a regular file\n"},
    {"a link to nothing at the header's temporary name", kHelloHeader,
     [](const fs::path& d) { fs::create_symlink("nowhere", d / "FOO.fsh.farlift-new"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-new: it is a symbolic link\n"},
    {"a link at the lock's name", kHelloHeader,
     [](const fs::path& d) { fs::create_symlink("FOO.fs", d / "FOO.fsh.farlift-lock"); }, {"foo.c"}, {}, 2,
     "Cannot create FOO.fsh.farlift-lock: it is a symbolic link\n"},
};

TEST(Cli, LeavesWhatStandsAtItsOwnNamesAndSaysWhy)
{
    for (const FaultCase& c : kTakenNameCases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fs", "old"}});
        if (c.header)
            WriteFile(dir.path() / "FOO.fsh", *c.header);
        c.lay(dir.path());
        const Files expected = Snapshot(dir.path());
        // Rows with links or FIFOs cannot be laid out for the Windows build; those with folders,
        // hard links and plain files run there too.
        if (kWindowsExe && HoldsWhatWindowsLacks(expected))
            continue;
        const RunResult run = Farlift(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(Snapshot(dir.path()), expected);
        // Only the rows with HardLinkOutside have this file. Its bytes are in the snapshot
        // already; here its permissions are checked as well.
        if (fs::exists(dir.path() / "away/secret")) {
            EXPECT_EQ(fs::status(dir.path() / "away/secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

TEST(Cli, RemovesWhatAKilledRunLeft)
{
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"},
                     {"FOO.fsh.farlift-new", "half a hea"}, {"FOO.fs.farlift-new", "half a conv"},
                     {"FOO.fsh.farlift-lock", ""}, {"FOO.fs.farlift-old", "an older conversion"}});
    fs::create_hard_link(dir.path() / "FOO.fsh", dir.path() / "FOO.fsh.farlift-old"); // the header kept by a second name
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    // One run's worth of change: number 1 added to the header and a new converted source, with all
    // five leftovers gone.
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", kHello}, {"FOO.fsh", kHelloAppended},
                                          {"FOO.fs", "printf(fooFarString1 /* \"Hello\\n\" */ );\n"}}));

    // A header with another name, which a killed run kept under the run's names: its first
    // line tells it from a user's file with other names.
    WriteFile(dir.path() / "keep.fsh", kHelloHeader);
    // keep.fsh now has three names. Other names at these places are normally a reason to refuse,
    // as kTakenNameCases shows, so this run succeeds only because the content is a farlift header.
    for (const char* kept : {"FOO.fsh.farlift-new", "FOO.fsh.farlift-old"})
        fs::create_hard_link(dir.path() / "keep.fsh", dir.path() / kept);
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", kHello}, {"keep.fsh", kHelloHeader},
                                          {"FOO.fsh", kHelloAppended + "char far fooFarString2[]=\"Hello\\n\";\n"},
                                          {"FOO.fs", "printf(fooFarString2 /* \"Hello\\n\" */ );\n"}}));
}

// Names of the run's own past the file system's limit of 255 bytes are shortened, so that every
// stem whose header name fits works.
TEST(Cli, TakesEveryStemWhoseHeaderNameFits)
{
    // 251 and ".fsh" make 255, the longest name that fits. At 239 the header's temporary name has
    // 239 + 4 + 12 = 255 bytes and fits too, while the lock's, one byte longer, does not: the two
    // sides of the point where shortening begins.
    for (const std::size_t length : {239u, 251u}) {
        SCOPED_TRACE(length);
        const std::string stem(length, 'q'), upper(length, 'Q');
        TempDir dir;
        Lay(dir.path(), {{stem + ".c", kHello}});
        EXPECT_EQ(Farlift(dir.path(), {stem + ".c"}).status, 0);
        EXPECT_EQ(Farlift(dir.path(), {stem + ".c"}).status, 0) << "over the header the first run made";
        const std::string name = stem + "FarString";
        EXPECT_EQ(FilesIn(dir.path()),
                  (Files{{stem + ".c", kHello},
                         {upper + ".fsh", "#pragma option -zE" + upper + "_FARSEG\nchar far " + name +
                                              "0[]=\"Hello\\n\";\nchar far " + name + "1[]=\"Hello\\n\";\n"},
                         {upper + ".fs", "printf(" + name + "1 /* \"Hello\\n\" */ );\n"}}));
    }
    // One byte more and the header's name passes the folder's limit, which the message says.
    if (kWindowsExe)
        return; // Windows names the limit in other ways
    // 252 + 4 = 256 bytes for the header's name, one too many, while the source's own name with
    // 254 still fits. The run fails at the header, so with status 2.
    const std::string stem(252, 'q');
    TempDir dir;
    Lay(dir.path(), {{stem + ".c", kHello}});
    const RunResult run = Farlift(dir.path(), {stem + ".c"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "Cannot open or create " + std::string(252, 'Q') + ".fsh: the name is too long\n");
    EXPECT_EQ(FilesIn(dir.path()), (Files{{stem + ".c", kHello}}));
}

// An interrupt between creating a file and recording it waits for the record: nothing is left.
// File systems without locks make runs that do not take turns, not failed ones.
TEST(Cli, SignalsAtTheLocksLeaveNothing)
{
    NEEDS_STRACE();
    // Each round brings the signal at a later call on the lock, so that taking, checking and
    // giving back the stem are each interrupted once.
    for (const int when : {1, 2, 3}) {
        SCOPED_TRACE(when);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}});
        const Files before = Snapshot(dir.path());
        RunOptions options;
        options.wrapper = SignalAt("flock", "SIGINT", when);
        EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, options).status, 128 + SIGINT);
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
    TempDir dir;
    WriteFile(dir.path() / "foo.c", kHello);
    RunOptions options;
    // Every flock call fails as if the system had no locks to give. A single run then has nobody
    // to wait for and converts as usual.
    options.wrapper = FailAt("flock", "ENOLCK", "1+");
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, options).status, 0);
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}));
}

// Every signal that would end the run takes back what it wrote, and ends it by that signal.
TEST(Cli, EverySignalThatEndsTheRunTakesBackFirst)
{
    if (kWindowsExe)
        GTEST_SKIP() << "needs a FIFO and POSIX signals";
    // Set in the test process and inherited by the runs it starts. A core file in the folder would
    // make the snapshot differ though farlift did nothing wrong.
    const rlimit noCores{0, 0}; // SIGQUIT and SIGXCPU would leave one in the folder
    setrlimit(RLIMIT_CORE, &noCores);
    // 32 and 33 are real-time signals too, below the SIGRTMIN that glibc gives programs.
    for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, 32, 33, SIGRTMIN + 3}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        ASSERT_EQ(mkfifo((dir.path() / "foo.c").c_str(), 0644), 0);
        Lay(dir.path(), {{"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}});
        const Files before = Snapshot(dir.path());
        EXPECT_EQ(Interrupt(dir.path(), {"foo.c"}, signal, kHelloHeader.size()).status, 128 + signal);
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

// An output that leads to another source of the call would replace it before it is read, and
// one that leads to another source's output would be written by both runs.
TEST(Cli, RefusesAnOutputThatIsAnotherSourceOrOneOfItsOutputs)
{
    struct Case {
        const char* rule;
        void (*lay)(const fs::path& dir);
        std::string output;
    };
    const std::vector<Case> cases = {
        {"the converted source links to the other source",
         [](const fs::path& d) { fs::create_symlink("bar.c", d / "FOO.fs"); }, "Cannot use FOO.fs: it is the source bar.c\n"},
        {"the header links to the other source",
         [](const fs::path& d) { fs::create_symlink("bar.c", d / "FOO.fsh"); }, "Cannot use FOO.fsh: it is the source bar.c\n"},
        {"the converted source is a hard link of the other source",
         [](const fs::path& d) { fs::create_hard_link(d / "bar.c", d / "FOO.fs"); }, "Cannot use FOO.fs: it is the source bar.c\n"},
        {"a later source's header is a hard link of an earlier source",
         [](const fs::path& d) { fs::create_hard_link(d / "foo.c", d / "BAR.fsh"); }, "Cannot use BAR.fsh: it is the source foo.c\n"},
        {"the header links to the other source's header",
         [](const fs::path& d) {
             WriteFile(d / "BAR.fsh", kBarHeader);
             // Both names exist and lead to one file. The message names the output of the later
             // source, BAR.fsh, and says which earlier source already claims it.
             fs::create_symlink("BAR.fsh", d / "FOO.fsh");
         }, "Cannot use BAR.fsh: it is also FOO.fsh, an output of foo.c\n"},
        {"the converted source links to where the other's converted source would be",
         [](const fs::path& d) { fs::create_symlink("BAR.fs", d / "FOO.fs"); },
         "Cannot use BAR.fs: it is also FOO.fs, an output of foo.c\n"},
        {"the header is a hard link of the other's converted source",
         [](const fs::path& d) {
             WriteFile(d / "BAR.fs", kBarConverted);
             fs::create_hard_link(d / "BAR.fs", d / "FOO.fsh");
         }, "Cannot use BAR.fs: it is also FOO.fsh, an output of foo.c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", kHello}, {"bar.c", kBar}});
        c.lay(dir.path());
        const Files before = Snapshot(dir.path());
        if (kWindowsExe && HoldsWhatWindowsLacks(before))
            continue;
        // Checked for a plain call and for a dry one with --fresh and --merge: the clash comes
        // from the names alone, so options change nothing. Nothing is written even for the first
        // source, which by itself would have no conflict.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"foo.c", "bar.c"}, {"--fresh", "--merge", "-n", "foo.c", "bar.c"}}) {
            const RunResult run = Farlift(dir.path(), args);
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.output, c.output);
            EXPECT_EQ(Snapshot(dir.path()), before);
        }
    }
}

// Two signs that an output was left alone: a file put in its place has another inode, even if it
// got the old date, and a file written in place has another time.
struct Stamp {
    std::pair<dev_t, ino_t> inode;
    fs::file_time_type time;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const fs::path& path)
{
    return {InodeOf(path), fs::last_write_time(path)};
}

// An output whose bytes would not change is left as it stands, time stamp and all, so that
// make and Ninja compile nothing again for it.
TEST(Cli, LeavesOutputsWhoseBytesDidNotChangeAsTheyStand)
{
    TempDir dir;
    WriteFile(dir.path() / "foo.c", kHello);
    ASSERT_EQ(Farlift(dir.path(), {"--fresh", "--merge", "foo.c"}).status, 0);
    // Set a day back, so that any new writing gives a time that differs beyond the clock's
    // coarseness.
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* output : {"FOO.fsh", "FOO.fs"})
        fs::last_write_time(dir.path() / output, dayAgo);
    const Stamp header = StampOf(dir.path() / "FOO.fsh"), converted = StampOf(dir.path() / "FOO.fs");

    const RunResult again = Farlift(dir.path(), {"--fresh", "--merge", "foo.c"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, kHelloListed);
    EXPECT_EQ(StampOf(dir.path() / "FOO.fsh"), header);
    EXPECT_EQ(StampOf(dir.path() / "FOO.fs"), converted);
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}));

    // Code around the literals changed: the header stays, the converted source is new.
    WriteFile(dir.path() / "foo.c", kHello + "int x;\n");
    EXPECT_EQ(Farlift(dir.path(), {"--fresh", "--merge", "foo.c"}).status, 0);
    EXPECT_EQ(StampOf(dir.path() / "FOO.fsh"), header);
    EXPECT_NE(StampOf(dir.path() / "FOO.fs"), converted);
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fs"), kHelloConverted + "int x;\n");
}

// Only the header's numbering, which no later run could give again, is worth a sync: the
// converted source never is, and with --fresh nothing is.
TEST(Cli, SyncsOnlyWhatNoRunCanRebuild)
{
    NEEDS_STRACE();
    struct Case {
        const char* rule;
        Files before;
        std::vector<std::string> args;
        int syncs;
        int renames;
    };
    // The figures expected from strace: one sync for a header that is new or appended to, none
    // with --fresh, and two renames for two replaced outputs. Where the bytes are unchanged there
    // is not even a rename.
    const std::vector<Case> cases = {
        {"a new header", {{"foo.c", kHello}}, {"foo.c"}, 1, 2},
        {"a header appended to", {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}}, {"foo.c"}, 1, 2},
        {"--fresh", {{"foo.c", kHello}, {"FOO.fsh", kStale}}, {"--fresh", "foo.c"}, 0, 2},
        {"--fresh --merge over outputs of the same bytes",
         {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}, {"--fresh", "--merge", "foo.c"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The trace goes to a folder of its own, so that it does not stand among the files farlift
        // works on.
        TempDir dir, traces;
        Lay(dir.path(), c.before);
        const std::string trace = (traces.path() / "calls").string();
        RunOptions options;
        options.wrapper = {"strace", "-f", "-qq", "-o", trace, "-e",
                           "trace=fsync,fdatasync,sync_file_range,syncfs,rename,renameat,renameat2"};
        EXPECT_EQ(Farlift(dir.path(), c.args, options).status, 0);
        int syncs = 0, renames = 0;
        std::istringstream calls(ReadFile(trace));
        for (std::string line; std::getline(calls, line);) {
            // With -f every line begins with the process id, so the call starts at the first
            // character after the blanks that follow it: "1234  fdatasync(4) = 0" gives
            // "fdatasync(4) = 0".
            const std::string call = line.substr(line.find_first_not_of(' ', line.find(' ')));
            // Only the name in front of the parenthesis counts, so a path among the arguments that
            // contains "sync" adds nothing.
            syncs += call.find("sync") < call.find('(');
            renames += call.starts_with("rename");
        }
        EXPECT_EQ(syncs, c.syncs);
        EXPECT_EQ(renames, c.renames);
    }
}

// Other users and file systems: a shared folder, a group-mate's run, a FAT image.
TEST(Cli, ReplacedOutputsKeepTheirOwnerGroupAndMode)
{
    NEEDS_ROOT("give files to other users");
    TempDir dir;
    // The other users have to create and rename files in this folder, which root made.
    fs::permissions(dir.path(), fs::perms::all);
    Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}});
    for (const char* output : {"FOO.fsh", "FOO.fs"}) {
        ASSERT_EQ(chown((dir.path() / output).c_str(), kFirst, kGroup), 0);
        fs::permissions(dir.path() / output, kShared);
    }
    // Run by root, who may give files away: the replaced outputs must go back to the first user
    // and not end up as root's.
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    for (const char* output : {"FOO.fsh", "FOO.fs"})
        EXPECT_EQ(OwnerOf(dir.path() / output), (Owner{kFirst, kGroup, kShared})) << output << ", replaced by root";

    RunOptions groupMate;
    groupMate.wrapper = As(kGroupMate, kGroup);
    // An ordinary user cannot give a file to somebody else, so the new files belong to the
    // group-mate. Group and mode are kept, and through them the first user can still work on both,
    // as the next run shows.
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, groupMate).status, 0);
    for (const char* output : {"FOO.fsh", "FOO.fs"})
        EXPECT_EQ(OwnerOf(dir.path() / output), (Owner{kGroupMate, kGroup, kShared})) << output << ", by a group-mate";
    RunOptions first;
    first.wrapper = As(kFirst, kGroup);
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, first).status, 0) << "the first user can still use both";
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"), kHelloAppended + "char far fooFarString2[]=\"Hello\\n\";\n"
                                                                   "char far fooFarString3[]=\"Hello\\n\";\n");
}

TEST(Cli, GroupMatesTakeTurnsOnTheLock)
{
    NEEDS_ROOT("run farlift as other users");
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    Lay(dir.path(), {{"FOO.fsh", kHelloHeader}, {"foo.cpp", kHello}});
    ASSERT_EQ(chown((dir.path() / "FOO.fsh").c_str(), kFirst, kGroup), 0);
    fs::permissions(dir.path() / "FOO.fsh", kShared);
    // A FIFO as source holds the first run at its reading, with the lock taken, for as long as the
    // test wants.
    ASSERT_EQ(mkfifo((dir.path() / "foo.c").c_str(), 0644), 0);

    // The first user's run holds the lock while it reads the FIFO.
    RunOptions first;
    first.wrapper = As(kFirst, kGroup);
    const fs::path lock = dir.path() / "FOO.fsh.farlift-lock";
    const Started run = Start(dir.path(), {"foo.c"}, first);
    {
        Feeder source(dir.path() / "foo.c", run.pid);
        ASSERT_TRUE(source.valid());
        ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.path() / "FOO.fs.farlift-new"); }, "the run to hold its lock"));
        // The lock gets the header's group and mode because a group-mate's run has to open the
        // same file in order to wait for it.
        EXPECT_EQ(OwnerOf(lock), (Owner{kFirst, kGroup, kShared})) << "the header's group and mode";
        // Once this text is fed and the scope ends, the run meets the end of its source and
        // completes.
        source.feed(kBar);
    }
    EXPECT_EQ(Finish(run).status, 0);
    EXPECT_FALSE(fs::exists(lock));

    // A killed run's lock, which the group-mate may read but not write, is taken over.
    fs::permissions(dir.path() / "FOO.fs", kShared); // made by the first user's run as its umask says
    WriteFile(lock, "");
    ASSERT_EQ(chown(lock.c_str(), kFirst, kGroup), 0);
    // The group may only read this lock. Taking a lock needs an open descriptor but no right to
    // write, so the group-mate's run can still take its turn and then remove the file, which the
    // folder's permissions allow.
    fs::permissions(lock, fs::perms(0640));
    RunOptions groupMate;
    groupMate.wrapper = As(kGroupMate, kGroup);
    EXPECT_EQ(Farlift(dir.path(), {"foo.cpp"}, groupMate).status, 0);
    EXPECT_FALSE(fs::exists(lock));
}

// FAT media, on which DOS programmers carry sources to DOS machines, keep no modes, owners or
// hard links, and swap no names. This machine's kernel has no FAT driver and FUSE's fusefat
// reads back zeros for bytes just written, so strace stands in: it refuses those calls as FAT
// does.
TEST(Cli, ASystemThatRefusesModesOwnersAndLinksIsNoFailure)
{
    NEEDS_STRACE();
    std::printf("the stand-in ran: strace refuses fchmod, fchown, link and renameat2 as FAT does\n");
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fs", "old"}});
    RunOptions fat;
    // "1+" refuses all of these calls, at every place they are made. None of them is needed for
    // right bytes, so the run may not count their failure as its own.
    fat.wrapper = FailAt("fchmod,fchmodat,fchown,fchownat,link,linkat", "EPERM", "1+");
    fat.wrapper.insert(fat.wrapper.end(), {"-e", "inject=renameat2:error=EINVAL"});
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, fat).status, 0);
    // The first run made a new header and replaced only FOO.fs; this one has an old header to keep
    // as well, with neither a swap nor a hard link to do it.
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, fat).status, 0) << "replacing both outputs";
    EXPECT_EQ(FilesIn(dir.path()), (Files{{"foo.c", kHello}, {"FOO.fsh", kHelloAppended},
                                          {"FOO.fs", "printf(fooFarString1 /* \"Hello\\n\" */ );\n"}}));
}

// ---- File systems without locks, planted links, double faults ----

// Every far-string number that text names after prefix ("fooFarString" in FOO.fs, "char far
// fooFarString" in FOO.fsh).
std::multiset<unsigned long> NumbersAfter(const std::string& text, const std::string& prefix)
{
    // A multiset, so that a number named twice counts twice and the size tells how many
    // definitions or uses there are.
    std::multiset<unsigned long> numbers;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const std::size_t digits = at + prefix.size();
        if (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            numbers.insert(std::stoul(text.substr(digits, 12)));
    }
    return numbers;
}

// What is wrong with a header of the stem FOO, or "": its first line is the pragma line, every
// other line is one whole definition, and no number is given twice.
std::string HeaderFault(const std::string& header)
{
    // Returns the first fault as text, not just false, so that a failed comparison with "" prints
    // the line that is wrong.
    std::istringstream lines(header);
    std::string line;
    if (!std::getline(lines, line) || line != "#pragma option -zEFOO_FARSEG")
        return "first line: " + line;
    std::set<unsigned long> numbers;
    // A line passes only if it has the beginning, the bracket and the end of a definition and its
    // number is new. The order of the tests matters: the number is cut out and read only after the
    // bracket is known to be there.
    while (std::getline(lines, line)) {
        const std::string start = "char far fooFarString";
        const std::size_t open = line.find("[]=\"");
        if (line.rfind(start, 0) != 0 || open == std::string::npos || !line.ends_with("\";") ||
            !numbers.insert(std::stoul(line.substr(start.size(), open - start.size()))).second)
            return "line: " + line;
    }
    return header.empty() || header.back() == '\n' ? "" : "an open last line";
}

// The far strings that FOO.fs names and FOO.fsh does not define: what its compiler would refuse.
std::set<unsigned long> Undefined(const fs::path& dir)
{
    // Definitions are found by the longer prefix with "char far ", which the converted source's
    // uses do not have, so a use can never pass for a definition.
    const auto named = NumbersAfter(ReadFile(dir / "FOO.fs"), "fooFarString");
    const auto defined = NumbersAfter(ReadFile(dir / "FOO.fsh"), "char far fooFarString");
    std::set<unsigned long> undefined;
    for (const unsigned long number : named)
        if (!defined.count(number))
            undefined.insert(number);
    return undefined;
}

// strace with flock failing as on a file system without locks, and options of its own.
std::vector<std::string> WithoutLocks(const std::vector<std::string>& more = {})
{
    // Without a when part strace refuses every flock call. Each further injection becomes an -e
    // option of its own, so tests can add delays or kills to the missing locks.
    std::vector<std::string> wrapper = {"strace", "-f", "-o", "/dev/null", "-e", "inject=flock:error=ENOLCK"};
    for (const std::string& option : more)
        wrapper.insert(wrapper.end(), {"-e", option});
    return wrapper;
}

const std::string kNoLocksLeft = "Cannot create FOO.fsh.farlift-lock: another run holds it, or a killed run left it, "
                                 "and this file system has no locks to tell which: remove it if no farlift run is "
                                 "at work on FOO.fsh\n";

// Without locks, the lock file's creation is the turn: a run that finds one fails, naming it,
// and never takes the files of the run that holds it for leftovers.
TEST(Cli, WithoutLocksTheLockFileIsTheTurn)
{
    NEEDS_STRACE();
    TempDir dir;
    const std::string source = ManyLiterals("lit", 150);
    Lay(dir.path(), {{"foo.c", source}});
    // Two runs in front, so that the header already holds 300 definitions and the converted source
    // names 150 to 299 when the runs compete.
    ASSERT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    ASSERT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    // The first run holds the stem while it brings the header to the disk; the second comes then.
    RunOptions first, second;
    // The delay is in microseconds: the first run is held for 1.5 s at the moment it brings the
    // header to the disk, and keeps the stem all that time.
    first.wrapper = WithoutLocks({"inject=fdatasync:delay_enter=1500000"});
    // If the second run were wrongly let in, this delay would put its writing after the first
    // run's commit, where the damage to the header would show.
    second.wrapper = WithoutLocks({"inject=write:delay_enter=3000000:when=3"});
    const Started one = Start(dir.path(), {"foo.c"}, first);
    WaitFor([&] { return fs::exists(dir.path() / "FOO.fs.farlift-new"); }, "the first run to hold the stem");
    const Started two = Start(dir.path(), {"foo.c"}, second);
    const RunResult refused = Finish(two);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, kNoLocksLeft);
    EXPECT_EQ(Finish(one).status, 0);
    EXPECT_EQ(HeaderFault(ReadFile(dir.path() / "FOO.fsh")), "");
    // 150 definitions from each of the two runs in front and from the first of the competing pair;
    // the refused run has added none.
    EXPECT_EQ(NumbersAfter(ReadFile(dir.path() / "FOO.fsh"), "char far fooFarString").size(), 450u);
    EXPECT_EQ(Undefined(dir.path()), std::set<unsigned long>{});
    EXPECT_EQ(FilesIn(dir.path()).size(), 3u);

    // A killed run's lock stays the turn until it is removed, as the message says.
    WriteFile(dir.path() / "FOO.fsh.farlift-lock", "");
    const Files before = Snapshot(dir.path());
    RunOptions noLocks;
    noLocks.wrapper = WithoutLocks();
    const RunResult stuck = Farlift(dir.path(), {"foo.c"}, noLocks);
    EXPECT_EQ(stuck.status, 2);
    EXPECT_EQ(stuck.output, kNoLocksLeft);
    // The refused run leaves the empty lock where it is, since it cannot tell whether another run
    // is behind it.
    EXPECT_EQ(Snapshot(dir.path()), before);
    fs::remove(dir.path() / "FOO.fsh.farlift-lock");
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}, noLocks).status, 0);
    EXPECT_EQ(FilesIn(dir.path()).size(), 3u);
}

// Runs on one stem at the same time on a file system without locks, --fresh and plain runs
// mixed, some killed at a system call picked at random: every header stays whole, and every
// converted source names only what its header defines. FARLIFT_SOAK_ROUNDS=N runs N rounds.
TEST(Cli, RunsWithoutLocksKilledAtRandomLeaveEveryHeaderWhole)
{
    NEEDS_STRACE();
    const char* asked = std::getenv("FARLIFT_SOAK_ROUNDS");
    // An unset variable gives the 40 rounds of an ordinary test run; a number gives as many rounds
    // as asked for.
    const int rounds = asked ? std::atoi(asked) : 40;
    const std::vector<std::string> calls = {"openat", "read", "write", "fdatasync", "rename", "renameat2", "unlink", "close"};
    TempDir dir;
    for (int r = 0; r < 3; ++r)
        WriteFile(dir.path() / ("foo." + std::to_string(r)), ManyLiterals("run " + std::to_string(r), 300));
    // The seed is fixed, so each round picks the same options and the same calls to kill at,
    // though how the three runs interleave still differs each time.
    std::mt19937 rng(29);
    std::map<int, int> statuses;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<Started> runs;
        for (int r = 0; r < 3; ++r) {
            std::vector<std::string> args = {"foo." + std::to_string(r)};
            if (rng() % 2)
                args.insert(args.begin(), "--fresh");
            RunOptions options;
            options.wrapper = WithoutLocks();
            // About half of the runs are killed, at the first, second or third use of a call
            // picked from the list; the others only lack locks.
            if (rng() % 2)
                options.wrapper = WithoutLocks({"inject=" + calls[rng() % calls.size()] +
                                                ":signal=SIGKILL:when=" + std::to_string(1 + rng() % 3)});
            runs.push_back(Start(dir.path(), args, options));
        }
        for (const Started& run : runs) {
            const RunResult result = Finish(run);
            ++statuses[result.status];
            // Done, refused because another run or a leftover holds the stem, or killed: nothing
            // else may happen. Should a run fail otherwise, its message is shown from the word
            // "Cannot" on, or nothing if that word is missing.
            EXPECT_TRUE(result.status == 0 || result.status == 2 || result.status == 128 + SIGKILL)
                << result.status << ": " << result.output.substr(std::min(result.output.size(), result.output.find("Cannot")));
        }
        // In the early rounds all three runs may have been refused or killed before one put a
        // header in place.
        if (fs::exists(dir.path() / "FOO.fsh")) {
            EXPECT_EQ(HeaderFault(ReadFile(dir.path() / "FOO.fsh")), "");
        }
        EXPECT_EQ(Undefined(dir.path()), std::set<unsigned long>{});
        // Without locks such a file would be taken for a run at work, and every run of all later
        // rounds would be refused.
        fs::remove(dir.path() / "FOO.fsh.farlift-lock"); // a killed run's, with no run at work, as the message says
    }
    std::printf("%d rounds of three runs: %d done, %d refused the lock, %d killed\n", rounds, statuses[0], statuses[2],
                statuses[128 + SIGKILL]);
}

// Whatever takes a temporary file's name while the run writes is not the run's to rename.
TEST(Cli, RenamesNoFileButTheOneItWrote)
{
    if (kWindowsExe)
        GTEST_SKIP() << "needs a FIFO; a file held without sharing cannot be replaced there";
    for (const std::string temporary : {"FOO.fsh.farlift-new", "FOO.fs.farlift-new"}) {
        SCOPED_TRACE(temporary);
        TempDir dir;
        ASSERT_EQ(mkfifo((dir.path() / "foo.c").c_str(), 0644), 0);
        Lay(dir.path(), {{"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}, {"mine", "the user's file"}});
        const Started run = Start(dir.path(), {"foo.c"});
        {
            Feeder source(dir.path() / "foo.c", run.pid);
            ASSERT_TRUE(source.valid());
            source.feed(ManyLiterals("a", 100));
            WaitFor([&] { return fs::exists(dir.path() / "FOO.fs.farlift-new"); }, "the run to begin its outputs");
            // The name now belongs to a file of the user's, while the run goes on writing to its
            // own file, which has lost its name.
            fs::rename(dir.path() / "mine", dir.path() / temporary);
        }
        const RunResult result = Finish(run);
        EXPECT_EQ(result.status, 4);
        EXPECT_TRUE(result.output.ends_with(temporary == "FOO.fs.farlift-new" ? "\nCannot write FOO.fs\n"
                                                                              : "\nCannot write FOO.fsh\n"))
            << result.output.substr(result.output.size() - 40);
        // Nothing was put in place, not even the output whose temporary file was left alone, and
        // the user's file is where the test put it.
        EXPECT_EQ(FilesIn(dir.path()), (Files{{"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}, {temporary, "the user's file"}}));
    }
}

// Sets a sysctl for the test's time, and puts it back.
class Sysctl {
public:
    // Notes the old value before writing, so that the destructor can put it back however the test
    // ends, be it by a failed assertion or a skip.
    Sysctl(const fs::path& path, const std::string& value) : path_(path), old_(ReadFile(path))
    {
        // The stream is a temporary and so is closed at the end of this statement; the new value
        // has reached the system before it is read back on the next line.
        std::ofstream(path_) << value;
        // The system shows the value with a line end after it. A container may refuse the write or
        // ignore it, and then set() is false and the test is skipped.
        set_ = ReadFile(path_) == value + "\n";
    }
    ~Sysctl() { std::ofstream(path_) << old_; }
    bool set() const { return set_; }

private:
    fs::path path_;
    std::string old_;
    bool set_ = false;
};

// In a shared folder (sticky and writable by all) that fs.protected_symlinks guards, the system
// does not follow another user's link for root: `echo x > FOO.fs` is refused, and so is the run.
TEST(Cli, FollowsNoLinkThatTheSystemDoesNotFollow)
{
    NEEDS_ROOT("plant another user's link");
    const Sysctl guarded("/proc/sys/fs/protected_symlinks", "1");
    if (!guarded.set())
        GTEST_SKIP() << "cannot set fs.protected_symlinks";
    const std::string refused = ": the system does not let this run follow the symbolic link (permission denied)\n";
    struct Case {
        const char* output;
        int status;
        std::string message;
    };
    for (const Case& c : {Case{"FOO.fs", 3, "Cannot create FOO.fs" + refused},
                          Case{"FOO.fsh", 2, "Cannot open or create FOO.fsh" + refused}}) {
        SCOPED_TRACE(c.output);
        TempDir dir;
        Lay(dir.path(), {{"elsewhere/file", "the system's file"}, {"shared/foo.c", kHello}});
        // Open to all and sticky, like /tmp. The protection asked for above applies only in
        // folders of this kind.
        fs::permissions(dir.path() / "shared", fs::perms(01777));
        const fs::path link = dir.path() / "shared" / c.output;
        fs::create_symlink(dir.path() / "elsewhere/file", link);
        // The link's owner is neither root, who runs farlift here, nor the folder's owner, which
        // is the case in which the system refuses to follow it.
        ASSERT_EQ(lchown(link.c_str(), kFirst, kGroup), 0);
        const Files before = Snapshot(dir.path());
        // -n for the dry run, and --merge as an option that changes nothing here, for a run in
        // earnest. Both have to give the same status and message.
        for (const char* dry : {"-n", "--merge"}) {
            RunOptions inShared;
            inShared.within = "shared";
            const RunResult run = Farlift(dir.path(), {dry, "foo.c"}, inShared);
            EXPECT_EQ(run.status, c.status) << dry;
            EXPECT_EQ(run.output, c.message) << dry;
            EXPECT_EQ(Snapshot(dir.path()), before) << dry;
        }
    }
}

// A converted source of an earlier run, which names what kHelloAppended defines.
const std::string kOlder = "printf(fooFarString1 /* \"Hello\\n\" */ );\n";

// When the converted source cannot be renamed and the header's old file cannot be put back
// either, the header kept is one that holds every definition the converted source on disk may
// name, and no leftover that is the only copy of a header is removed.
TEST(Cli, AfterADoubleFaultTheHeaderStillDefinesWhatTheConvertedSourceNames)
{
    NEEDS_STRACE();
    struct Case {
        const char* rule;
        std::vector<std::string> args;
        // Counts plain renames only, as the header comes in by renameat2. In the plain run the
        // first one is the converted source's, so all fail; with --fresh the first puts the old
        // converted source aside and has to succeed, and all from the second on fail.
        std::string when; // of the renames that fail: the converted source's and the header's return
        std::string output;
        Files after;      // besides foo.c
    };
    const std::string fresh = "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"Hello\\n\";\n";
    // In the first case the new header holds all of the old one, so it can stay beside the old
    // converted source. After --fresh it does not define number 1, so the old converted source
    // stays out of its place, and FOO.fs is missing.
    const std::vector<Case> cases = {
        {"the new header holds the old one: it stays", {"foo.c"}, "1+",
         "Cannot write FOO.fs\nCannot put back the old FOO.fsh: FOO.fsh keeps all of its old definitions and this "
         "run's new ones\n",
         {{"FOO.fsh", kHelloAppended + "char far fooFarString2[]=\"Hello\\n\";\n"}, {"FOO.fs", kOlder}}},
        {"--fresh: the old converted source stays aside, beside the old header", {"--fresh", "foo.c"}, "2+",
         "Cannot write FOO.fs\nCannot put back FOO.fsh from FOO.fsh.farlift-new, nor FOO.fs from "
         "FOO.fs.farlift-old: rename both back, or run farlift again\n",
         {{"FOO.fsh", fresh}, {"FOO.fsh.farlift-new", kHelloAppended}, {"FOO.fs.farlift-old", kOlder}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", kHelloAppended}, {"FOO.fs", kOlder}});
        RunOptions options;
        options.wrapper = FailAt("rename", "EIO", c.when);
        const RunResult run = Farlift(dir.path(), c.args, options);
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.output, kHelloListed + c.output);
        Files after = c.after;
        after["foo.c"] = kHello;
        EXPECT_EQ(FilesIn(dir.path()), after);
        EXPECT_EQ(Undefined(dir.path()), std::set<unsigned long>{});

        // The next run goes on from the header kept, and leaves nothing else behind.
        EXPECT_EQ(Farlift(dir.path(), c.args).status, 0);
        EXPECT_EQ(Undefined(dir.path()), std::set<unsigned long>{});
        EXPECT_EQ(HeaderFault(ReadFile(dir.path() / "FOO.fsh")), "");
        EXPECT_EQ(FilesIn(dir.path()).size(), 3u);
    }
}

// A SIGKILL between the two renames leaves the new header with the old converted source: that
// header holds every definition of the old one, or, after --fresh, the old converted source is
// aside, so that none names what the header lacks; and the next run takes every leftover back,
// also the old header kept by its hard link elsewhere.
TEST(Cli, AKillBetweenTheRenamesLeavesNoNameUndefined)
{
    NEEDS_STRACE();
    const std::string source = "f(\"a\", \"b\");\n";
    struct Case {
        const char* rule;
        std::vector<std::string> args;
        int rename; // which rename call follows the header's: with --fresh, the old converted source goes aside first
        bool linked;
    };
    for (const Case& c : {Case{"a plain run", {"foo.c"}, 1, false}, Case{"--fresh", {"--fresh", "foo.c"}, 2, false},
                          Case{"a plain run, the header with another name", {"foo.c"}, 1, true},
                          Case{"--fresh, the header with another name", {"--fresh", "foo.c"}, 2, true}}) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", source}});
        // The first run numbers its two strings 0 and 1, the second 2 and 3, so the converted
        // source names strings that a header started anew, with 0 and 1 only, would not define.
        ASSERT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
        ASSERT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0); // FOO.fs names 2 and 3
        const std::string header = ReadFile(dir.path() / "FOO.fsh");
        if (c.linked)
            fs::create_hard_link(dir.path() / "FOO.fsh", dir.path() / "keep.fsh");
        RunOptions killed;
        // A SIGKILL cannot be caught, so nothing is taken back: what is found afterwards is just
        // what the order of the steps guarantees.
        killed.wrapper = SignalAt("rename", "SIGKILL", c.rename);
        EXPECT_EQ(Farlift(dir.path(), c.args, killed).status, 128 + SIGKILL);
        EXPECT_EQ(Undefined(dir.path()), std::set<unsigned long>{}) << ReadFile(dir.path() / "FOO.fs");
        EXPECT_EQ(HeaderFault(ReadFile(dir.path() / "FOO.fsh")), "");

        EXPECT_EQ(Farlift(dir.path(), c.args).status, 0);
        EXPECT_EQ(Undefined(dir.path()), std::set<unsigned long>{});
        Files left = FilesIn(dir.path());
        if (c.linked) {
            EXPECT_EQ(left["keep.fsh"], header) << "the other name keeps the old header";
        }
        // Taken out whether it is there or not, so that one count serves the cases with and
        // without the second name.
        left.erase("keep.fsh");
        EXPECT_EQ(left.size(), 3u) << "foo.c, FOO.fsh and FOO.fs";
    }
}

// A header the run may write but not read: --fresh replaces it without reading it, and leaves
// nothing behind that the next run could not take back.
TEST(Cli, AFreshRunOnAWriteOnlyHeaderLeavesNothingStuck)
{
    NEEDS_ROOT("run farlift as another user");
    TempDir dir;
    Lay(dir.path(), {{"work/foo.c", kHello}, {"work/FOO.fsh", kStale}});
    const fs::path work = dir.path() / "work";
    GiveAway(dir.path(), kFirst, kGroup);
    // Only writing is allowed, so a run by the owner cannot read the old header. Root could,
    // whatever the mode, which is why the test needs another user.
    fs::permissions(work / "FOO.fsh", fs::perms::owner_write);
    RunOptions user;
    user.wrapper = As(kFirst, kGroup);
    user.within = "work";
    // Twice, because the second run meets the outputs of the first: if that had left a copy of the
    // unreadable header under one of its own names, the second could not recognise it as a
    // leftover.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const RunResult result = Farlift(dir.path(), {"--fresh", "foo.c"}, user);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(FilesIn(work).size(), 3u);
        EXPECT_EQ(OwnerOf(work / "FOO.fsh").mode, fs::perms::owner_write);
    }
    fs::permissions(work / "FOO.fsh", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(work / "FOO.fsh"), kHelloHeader);
}

// Every call on the header's bytes is checked: a seek that fails while the header's numbers are
// read would give them again.
TEST(Cli, AHeaderThatCannotBeReadThroughFailsTheRun)
{
    NEEDS_STRACE();
    // The first and the second seek fail in turn, so that both are shown to be checked. A run that
    // went on would take the header for one without numbers and give 0 again.
    for (const char* when : {"1", "2"}) {
        SCOPED_TRACE(when);
        TempDir dir;
        Lay(dir.path(), {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}});
        const Files before = Snapshot(dir.path());
        RunOptions options;
        options.wrapper = FailAt("lseek", "EIO", when);
        const RunResult run = Farlift(dir.path(), {"foo.c"}, options);
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.output, kHelloListed + "Cannot read FOO.fsh\n");
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

// Counts the lines of a file without holding it.
std::size_t LineCount(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::size_t lines = 0;
    char block[1 << 16];
    // The last block is usually not full: read then reports failure but has still delivered bytes,
    // which gcount tells. The loop ends with the first read that gives none. An open last line is
    // not counted, as only line ends are.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        lines += std::count(block, block + in.gcount(), '\n');
    return lines;
}

TEST(Cli, ConvertsAHundredMegabyteSource)
{
    TempDir dir;
    const std::string moved = "    printf(\"line %d\\n\", i);\n";
    const std::string kept = "    x = y; /* (\"comment\") */\n    char *s = \"stays\";\n";
    // One repeat has 28 + 52 = 80 bytes, so there are 1,250,000 of them. Each has three lines, one
    // literal that moves and two that stay, one of them inside a comment.
    const std::size_t repeats = 100'000'000 / (moved.size() + kept.size());
    std::size_t expectedSize = std::string("#include \"BIG.fsh\"\n").size();
    {
        std::ofstream source(dir.path() / "big.c", std::ios::binary);
        for (std::size_t k = 0; k < repeats; ++k) {
            // Written piece by piece to the file and never held in memory, while the size of the
            // conversion is summed up alongside; the digits of the number are added apart, as
            // their count grows with k.
            source << moved << kept;
            expectedSize += std::string("    printf(bigFarString /* \"line %d\\n\" */ , i);\n").size() +
                            std::to_string(k).size() + kept.size();
        }
    }
    const RunResult run = Farlift(dir.path(), {"big.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.size(), std::string("-- Strings found --\n").size() + repeats * std::string("line %d\\n\n").size());
    EXPECT_EQ(fs::file_size(dir.path() / "BIG.fs"), expectedSize);
    EXPECT_EQ(LineCount(dir.path() / "BIG.fs"), 1 + 3 * repeats);
    EXPECT_EQ(LineCount(dir.path() / "BIG.fsh"), 1 + repeats);
    // Numbers start at 0, so the last is one less than the number of repeats. Only the end of the
    // header is read for this, by seeking back from its end.
    const std::string lastDefinition = "char far bigFarString" + std::to_string(repeats - 1) + "[]=\"line %d\\n\";\n";
    std::ifstream header(dir.path() / "BIG.fsh", std::ios::binary | std::ios::ate);
    header.seekg(-static_cast<std::streamoff>(lastDefinition.size()), std::ios::end);
    std::string tail(lastDefinition.size(), '\0');
    header.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_EQ(tail, lastDefinition);
}

TEST(Cli, MovesAOneMegabyteLiteralWhole)
{
    TempDir dir;
    // The text is full of comment marks. In the converted source it stands inside a comment, where
    // a closing mark taken over as it is would end that comment early.
    std::string text;
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += "chunk " + std::to_string(i) + " */ // ";
    WriteFile(dir.path() / "long.c", "puts(\"" + text + "\");\n");
    const RunResult run = Farlift(dir.path(), {"long.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "-- Strings found --\n" + text + "\n");
    EXPECT_EQ(ReadFile(dir.path() / "LONG.fsh"),
              "#pragma option -zELONG_FARSEG\nchar far longFarString0[]=\"" + text + "\";\n");
    const std::string converted = ReadFile(dir.path() / "LONG.fs");
    // The text keeps its length in the comment, so whatever is done to its closing marks replaces
    // characters and adds none.
    EXPECT_EQ(converted.size(), std::string("#include \"LONG.fsh\"\nputs(longFarString0 /* \"\" */ );\n").size() + text.size());
    EXPECT_EQ(converted.find("*/", converted.find("/*") + 2), converted.size() - 6) << "the comment ends only once";
}

} // namespace

namespace {

// ---- The Windows build only, under wine ----

#define WINDOWS_ONLY()                                                                   \
    if (!kWindowsExe)                                                                    \
    GTEST_SKIP() << "runs farlift.exe under wine: set FARLIFT_EXE"

// How Windows names a folder of this machine under wine, where Z: is the root.
std::string WindowsName(const fs::path& folder)
{
    // The folder /tmp/x becomes Z:\tmp\x.
    std::string name = "Z:" + folder.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

TEST(Windows, TakesBothSeparatorsAndADriveAsTheFolder)
{
    WINDOWS_ONLY();
    const std::string source = "f(\"a\");";
    const std::string header = "#pragma option -zEMENU_FARSEG\nchar far menuFarString0[]=\"a\";\n";
    const std::string converted = "#include \"MENU.fsh\"\nf(menuFarString0 /* \"a\" */ );";
    // Backslashes, slashes, both mixed, a full path with a drive, and a drive without a separator.
    // The last means the current folder of that drive, which is the test's own, so there the
    // source is laid out without sub.
    for (const std::string name : {"sub\\menu.c", "sub/menu.c", ".\\sub/menu.c", "{folder}\\sub\\menu.c", "Z:menu.c"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string folder = name == "Z:menu.c" ? "" : "sub/";
        Lay(dir.path(), {{folder + "menu.c", source}});
        std::string arg = name;
        // The word {folder}, eight characters, stands for the test's folder, whose name is known
        // only now.
        if (arg.starts_with("{folder}"))
            arg.replace(0, 8, WindowsName(dir.path()));
        EXPECT_EQ(Farlift(dir.path(), {arg}).status, 0);
        EXPECT_EQ(FilesIn(dir.path()),
                  (Files{{folder + "menu.c", source}, {folder + "MENU.fsh", header}, {folder + "MENU.fs", converted}}));
    }
}

TEST(Windows, ExpandsWildcardsInSourceNames)
{
    WINDOWS_ONLY();
    TempDir dir;
    Lay(dir.path(), {{"b.c", kBar}, {"sub/a.c", "f(\"a\");"}, {"sub/c.c", "f(\"c\");"}, {"sub/d.cpp", "f(\"d\");"}});
    const RunResult run = Farlift(dir.path(), {"sub\\?.c", "*.c", "*.xyz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "==> sub\\a.c <==\n-- Strings found --\na\n\n==> sub\\c.c <==\n-- Strings found --\nc\n\n"
                          "==> b.c <==\n" + kBarListed + "\n==> *.xyz <==\nInput file *.xyz not found\n");
    EXPECT_TRUE(fs::exists(dir.path() / "sub/A.fs") && fs::exists(dir.path() / "sub/C.fs") &&
                !fs::exists(dir.path() / "sub/D.fs") && fs::exists(dir.path() / "B.fs"));
}

TEST(Windows, RefusesASourceThatIsItsOwnOutputInOtherLetterCase)
{
    WINDOWS_ONLY();
    // The names differ from the outputs in letter case only and so are the same files on Windows.
    // As elsewhere, the status is 3 for a clash with the converted source and 2 for one with the
    // header.
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"foo.fs", 3, "Cannot use FOO.fs: it is the input file\n"},
        {"Foo.Fs", 3, "Cannot use FOO.fs: it is the input file\n"},
        {"foo.FSH", 2, "Cannot use FOO.fsh: it is the input file\n"},
    };
    for (const auto& [name, status, output] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        Lay(dir.path(), {{name, kHello}});
        const RunResult run = Farlift(dir.path(), {name});
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.output, output);
        EXPECT_EQ(FilesIn(dir.path()), (Files{{name, kHello}}));
    }
}

TEST(Windows, WritesTheSameBytesAsTheLinuxBuild)
{
    WINDOWS_ONLY();
    for (const auto& example : fs::recursive_directory_iterator(FARLIFT_EXAMPLES)) {
        const std::string extension = example.path().extension().string();
        if (extension != ".c" && extension != ".cpp")
            continue;
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--merge"}}) {
            const std::string name = example.path().filename().string();
            SCOPED_TRACE(name + (options.empty() ? "" : " --merge"));
            // The same example is converted by both builds, each in its own folder under the same
            // name, so that the stems and thus all names in the outputs agree.
            TempDir linux, windows;
            fs::copy_file(example.path(), linux.path() / name);
            fs::copy_file(example.path(), windows.path() / name);
            std::vector<std::string> args = options;
            args.push_back(name);
            RunOptions native;
            // Runs this system's build although FARLIFT_EXE is set; the other run in this loop
            // goes through wine.
            native.nativeBuild = true;
            EXPECT_EQ(Farlift(windows.path(), args).status, 0);
            EXPECT_EQ(Farlift(linux.path(), args, native).status, 0);
            EXPECT_EQ(FilesIn(windows.path()), FilesIn(linux.path()));
        }
    }
}

// Ctrl-C in the middle of a long run, as wine passes it on (SIGINT to the process): every file
// is as it was. wine closes the files of a process that ended this way a moment after the
// process is gone, so the test waits a little for that.
TEST(Windows, TakesBackWhatCtrlCInterrupted)
{
    WINDOWS_ONLY();
    // Long enough that the interrupt comes while the run is still writing. A FIFO, which holds the
    // run in the tests for this system, is not available to the Windows build.
    const std::string source = ManyLiterals("late", 3'000'000);
    for (const bool headerBefore : {true, false}) {
        SCOPED_TRACE(headerBefore ? "over a header" : "without a header");
        TempDir dir;
        WriteFile(dir.path() / "foo.c", source);
        if (headerBefore)
            WriteFile(dir.path() / "FOO.fsh", kHelloHeader);
        const Files expected = Snapshot(dir.path());
        const Started run = Start(dir.path(), {"foo.c"});
        WaitFor([&] { return SizeOf(dir.path() / "FOO.fs.farlift-new") >= 1'000'000; }, "the run to write 1 MB");
        kill(run.pid, SIGINT);
        // Windows ends a program stopped by Ctrl-C with the code 0xC000013A. An exit status here
        // has only 8 bits, so 0x3A, or 58, is what arrives.
        EXPECT_EQ(Finish(run).status, 0xC000013A & 0xFF) << "ended as by Ctrl-C";
        WaitFor([&] { return Snapshot(dir.path()) == expected; }, "wine to close the files of the ended run", 10);
    }
}

} // namespace
