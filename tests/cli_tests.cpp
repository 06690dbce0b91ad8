// farlift run as a user runs it, each case in a fresh folder: the files laid out beforehand,
// the argument or the prompt answer, and the exact output, status and files afterwards.

#include "support.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <vector>

namespace {

struct RunResult {
    int status;
    std::string output;
};

struct RunOptions {
    std::optional<std::string> answer; // standard input; none means /dev/null
    std::optional<rlim_t> fileSizeLimit;
};

// Runs farlift in folder with the given arguments, as a separate process.
RunResult Farlift(const fs::path& folder, const std::vector<std::string>& args, const RunOptions& options = {})
{
    const fs::path input = folder / ".stdin";
    const fs::path output = folder / ".stdout";
    WriteFile(input, options.answer.value_or(""));
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        const int in = open(options.answer ? input.c_str() : "/dev/null", O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        if (options.fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(FARLIFT_BINARY)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(FARLIFT_BINARY, argv.data());
        _exit(121);
    }
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    RunResult run{WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1, ReadFile(output)};
    fs::remove(input);
    fs::remove(output);
    return run;
}

using Files = std::map<std::string, std::string>;

// Every regular file below folder, by relative path.
Files FilesIn(const fs::path& folder)
{
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

void Lay(const fs::path& folder, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / name).parent_path());
        WriteFile(folder / name, bytes);
    }
}

const std::string kHello = "printf(\"Hello\\n\");\n";
const std::string kHelloHeader = "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"Hello\\n\";\n";
const std::string kHelloConverted = "#include \"FOO.fsh\"\nprintf(fooFarString0 /* \"Hello\\n\" */ );\n";
const std::string kHelloListed = "-- Strings found --\nHello\\n\n";

struct CliCase {
    const char* rule;
    Files before;
    std::vector<std::string> args;
    std::optional<std::string> answer;
    int status;
    std::string output;
    Files after; // every regular file afterwards
};

const std::vector<CliCase> kCliCases = {
    {"a first run creates the header and the converted source",
     {{"foo.c", kHello}}, {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"a later run appends to the header and continues its numbering",
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", "old"}}, {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", kHelloHeader + "char far fooFarString1[]=\"Hello\\n\";\n"},
      {"FOO.fs", "printf(fooFarString1 /* \"Hello\\n\" */ );\n"}}},
    {"an empty existing header gets no pragma line and the source no include line",
     {{"foo.c", kHello}, {"FOO.fsh", ""}}, {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", "char far fooFarString0[]=\"Hello\\n\";\n"},
      {"FOO.fs", "printf(fooFarString0 /* \"Hello\\n\" */ );\n"}}},
    {"a header whose last line is open gets a line end before the first new definition",
     {{"foo.c", kHello}, {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString4[]=\"x\";"}},
     {"foo.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString4[]=\"x\";\nchar far fooFarString5[]=\"Hello\\n\";\n"},
      {"FOO.fs", "printf(fooFarString5 /* \"Hello\\n\" */ );\n"}}},
    {"a stem with digits: the pragma line counts by its digits, a definition by its name",
     {{"x2.c", kHello}, {"X2.fsh", "#pragma option -zEX2_FARSEG\nchar far x2FarString0[]=\"a\";\n"}},
     {"x2.c"}, {}, 0, kHelloListed,
     {{"x2.c", kHello},
      {"X2.fsh", "#pragma option -zEX2_FARSEG\nchar far x2FarString0[]=\"a\";\nchar far x2FarString3[]=\"Hello\\n\";\n"},
      {"X2.fs", "printf(x2FarString3 /* \"Hello\\n\" */ );\n"}}},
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
    {"further arguments are ignored",
     {{"foo.c", kHello}}, {"foo.c", "bar.c"}, {}, 0, kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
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
      {"1STPROG.fs", "f(_1stprogFarString5 /* \"a\" */ );"}}},
    {"--merge defines each text of the run once",
     {{"foo.c", "f(\"a\", \"b\", \"a\");"}}, {"--merge", "foo.c", "--fresh"}, {}, 0,
     "-- Strings found --\na\nb\na\n",
     {{"foo.c", "f(\"a\", \"b\", \"a\");"},
      {"FOO.fsh", "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n"},
      {"FOO.fs", "#include \"FOO.fsh\"\nf(fooFarString0 /* \"a\" */ , fooFarString1 /* \"b\" */ , fooFarString0 /* \"a\" */ );"}}},
    {"with options and no source name, the prompt asks for it",
     {{"foo.c", kHello}}, {"--merge"}, "foo.c\n", 0, "Filename: " + kHelloListed,
     {{"foo.c", kHello}, {"FOO.fsh", kHelloHeader}, {"FOO.fs", kHelloConverted}}},
    {"--help after an option names the source",
     {}, {"--merge", "--help"}, {}, 1, "Input file --help not found\n", {}},
    {"a missing source touches nothing",
     {}, {"nope.c"}, {}, 1, "Input file nope.c not found\n", {}},
    {"a source that is named like its converted source is not emptied",
     {{"FOO.fs", kHello}}, {"FOO.fs"}, {}, 3, "Cannot use FOO.fs: it is the input file\n",
     {{"FOO.fs", kHello}}},
    {"a source that is named like its header is not appended to",
     {{"FOO.fsh", kHello}}, {"FOO.fsh"}, {}, 2, "Cannot use FOO.fsh: it is the input file\n",
     {{"FOO.fsh", kHello}}},
};

TEST(Cli, RunsEachRowAsTheRulesSay)
{
    for (const CliCase& c : kCliCases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        Lay(dir.path(), c.before);
        const RunResult run = Farlift(dir.path(), c.args, {c.answer, {}});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(FilesIn(dir.path()), c.after);
    }
}

TEST(Cli, HelpAndVersionAnswerAndTouchNothing)
{
    TempDir dir;
    const RunResult help = Farlift(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: farlift [--merge] [SOURCE]\n", 0), 0u) << help.output;
    for (const char* topic : {"FOO.fsh", "FOO.fs ", "--merge ", "Exit status: 0", "4 a read or a write failed"})
        EXPECT_NE(help.output.find(topic), std::string::npos) << topic;
    EXPECT_EQ(Farlift(dir.path(), {"-h"}).output, help.output);
    const RunResult version = Farlift(dir.path(), {"--version", "foo.c"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "farlift " FARLIFT_VERSION "\n");
    EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(Cli, OnlyTheExactWordsAsFirstArgumentAreOptions)
{
    for (const char* name : {"--helpx", "-help", "--HELP", "-v", "--", "--Merge", "--merge=yes"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const RunResult run = Farlift(dir.path(), {name});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, std::string("Input file ") + name + " not found\n");
    }
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}});
    const RunResult run = Farlift(dir.path(), {"foo.c", "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, kHelloListed);
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fs"), kHelloConverted);
}

TEST(Cli, RepeatedRunsOnOneStemGrowOneHeader)
{
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}, {"sub/foo.cpp", "cout << \"x\";\n"}});
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    fs::copy_file(dir.path() / "sub/foo.cpp", dir.path() / "foo.cpp");
    EXPECT_EQ(Farlift(dir.path(), {"foo.cpp"}).status, 0);
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 0);
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"),
              kHelloHeader + "char far fooFarString1[]=\"x\";\nchar far fooFarString2[]=\"Hello\\n\";\n");
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fs"), "printf(fooFarString2 /* \"Hello\\n\" */ );\n");
}

// Files that cannot be used: each gives its message and status, and the source stays as it was.
struct FaultCase {
    const char* rule;
    void (*lay)(const fs::path& dir);
    std::optional<rlim_t> fileSizeLimit;
    int status;
    std::string output;
};

const std::vector<FaultCase> kFaultCases = {
    {"the source is a directory",
     [](const fs::path& d) { fs::create_directory(d / "dir.c"); }, {}, 1, "Input file dir.c not found\n"},
    {"the header is a directory",
     [](const fs::path& d) { fs::create_directory(d / "FOO.fsh"); }, {}, 2, "Cannot open or create FOO.fsh\n"},
    {"the header is a device that never ends",
     [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "FOO.fsh"); }, {}, 2,
     "Cannot open or create FOO.fsh\n"},
    {"the header is a FIFO",
     [](const fs::path& d) { mkfifo((d / "FOO.fsh").c_str(), 0644); }, {}, 2, "Cannot open or create FOO.fsh\n"},
    {"the converted source is a directory",
     [](const fs::path& d) { fs::create_directory(d / "FOO.fs"); }, {}, 3, "Cannot create FOO.fs\n"},
    {"the converted source is a link to the source",
     [](const fs::path& d) { fs::create_symlink("foo.c", d / "FOO.fs"); }, {}, 3,
     "Cannot use FOO.fs: it is the input file\n"},
    {"the header is a hard link to the source",
     [](const fs::path& d) { fs::create_hard_link(d / "foo.c", d / "FOO.fsh"); }, {}, 2,
     "Cannot use FOO.fsh: it is the input file\n"},
    {"the converted source cannot be written",
     [](const fs::path& d) { fs::create_symlink("/dev/full", d / "FOO.fs"); }, {}, 4,
     kHelloListed + "Cannot write FOO.fs\n"},
    {"the header grows past the file-size limit",
     [](const fs::path& d) { WriteFile(d / "FOO.fsh", std::string(100, '#') + "\n"); }, 110, 4,
     kHelloListed + "Cannot write FOO.fsh\n"},
};

TEST(Cli, ReportsEachFileThatCannotBeUsed)
{
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        WriteFile(dir.path() / "foo.c", kHello);
        c.lay(dir.path());
        const std::string source = fs::is_directory(dir.path() / "dir.c") ? "dir.c" : "foo.c";
        const RunResult run = Farlift(dir.path(), {source}, {{}, c.fileSizeLimit});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(ReadFile(dir.path() / "foo.c"), kHello);
    }
}

TEST(Cli, KeepsTheHeaderItCreatedWhenTheConvertedSourceCannotBeCreated)
{
    TempDir dir;
    Lay(dir.path(), {{"foo.c", kHello}});
    fs::create_directory(dir.path() / "FOO.fs");
    EXPECT_EQ(Farlift(dir.path(), {"foo.c"}).status, 3);
    EXPECT_EQ(ReadFile(dir.path() / "FOO.fsh"), "#pragma option -zEFOO_FARSEG\n");
}

// Counts the lines of a file without holding it.
std::size_t LineCount(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::size_t lines = 0;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        lines += std::count(block, block + in.gcount(), '\n');
    return lines;
}

TEST(Cli, ConvertsAHundredMegabyteSource)
{
    TempDir dir;
    const std::string moved = "    printf(\"line %d\\n\", i);\n";
    const std::string kept = "    x = y; /* (\"comment\") */\n    char *s = \"stays\";\n";
    const std::size_t repeats = 100'000'000 / (moved.size() + kept.size());
    std::size_t expectedSize = std::string("#include \"BIG.fsh\"\n").size();
    {
        std::ofstream source(dir.path() / "big.c", std::ios::binary);
        for (std::size_t k = 0; k < repeats; ++k) {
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
    EXPECT_EQ(converted.size(), std::string("#include \"LONG.fsh\"\nputs(longFarString0 /* \"\" */ );\n").size() + text.size());
    EXPECT_EQ(converted.find("*/", converted.find("/*") + 2), converted.size() - 6) << "the comment ends only once";
}

} // namespace
