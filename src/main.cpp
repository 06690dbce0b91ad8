// The driver: takes the options and the source names, and converts each source by a run of its
// own: derives the names of the far-string header and the converted source beside it, opens
// the three files, writes the preambles of a new header, runs the scanner, and turns whatever
// failed into a message and an exit status; after a failure, what the run wrote is taken back.
// A dry run does all of that but write: it reads the header, converts into the null device and
// tells what a run would tell.

#include "declarations.h"
#include "farlift.h"
#include "macros.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: farlift [--fresh] [--merge] [--stats] [--explain] [--dry-run] [--pointers] [-I DIR]\n"
    "               [--nested-comments] [--line-directives] [--output-dir DIR] [--quiet]\n"
    "               [--] [SOURCE...]\n"
    "       farlift --help | -h | --version\n"
    "Moves the string literals of 16-bit DOS C or C++ sources that stand inside parentheses or\n"
    "in stream-output statements into far character arrays. Without SOURCE, asks for its name.\n"
    "\n"
    "For a source whose name up to its first '.' is foo, writes beside it:\n"
    "  FOO.fsh  the far-string header: created with its pragma line, appended to on later runs\n"
    "  FOO.fs   the converted source, written anew on every run\n"
    "and lists every moved literal on standard output.\n"
    "\n"
    "  --fresh        start the header anew: write what a first run on the source writes\n"
    "  --merge        equal texts share one far string: only the first is defined\n"
    "  --stats        tell on standard error how much near data each conversion moved\n"
    "  --explain      tell on standard error why each literal kept near stays there\n"
    "  --pointers     also move the literals used as pointers (compact, large, huge models)\n"
    "  -I DIR         look for the headers of #include \"...\" in DIR too (with --pointers)\n"
    "  --nested-comments\n"
    "                 a /* inside a block comment opens another (nested-comments switch on)\n"
    "  --line-directives\n"
    "                 #line lines in FOO.fs: compilers and debuggers name the source's lines\n"
    "  -o, --output-dir DIR\n"
    "                 write FOO.fs and FOO.fsh in DIR, which must exist, not beside the source\n"
    "  -q, --quiet    print no list of moved literals, only the messages of failures\n"
    "  -n, --dry-run  read the files and tell what a run would tell, but write nothing\n"
    "Warnings go to standard error as FILE:LINE: warning: TEXT.\n"
    "Options hold for every source, wherever they stand; after --, every argument is a source.\n"
    "Several sources are converted one after another, each under a line ==> SOURCE <==.\n"
    "\n"
    "Exit status: 0 done; 1 the source cannot be opened, or an unknown option; 2 the header\n"
    "cannot be used; 3 the converted source cannot be created, or two sources would write the\n"
    "same files; 4 a read or a write failed. With several sources: the first source's that failed.\n";

struct Options {
    bool fresh = false;
    bool merge = false;
    bool stats = false;
    bool explain = false;
    bool dryRun = false;
    bool pointers = false;
    bool nestedComments = false;
    bool lineDirectives = false;
    bool quiet = false;
    std::string outputFolder; // --output-dir: where the outputs go, instead of beside each source
    std::vector<std::string> includeFolders; // -I
    std::vector<std::string> sources;
};

// The name typed at the prompt: the bytes before the line feed, carriage returns left out.
std::string read_name()
{
    std::fputs("Filename: ", stdout);
    std::fflush(stdout);
    std::string name;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        if (c != '\r')
            name += static_cast<char>(c);
    return name;
}

// Closes an output stream; true when a write to it, its last flush or the close failed.
bool close_failed(std::FILE* stream)
{
    const bool failed = std::ferror(stream) != 0;
    return std::fclose(stream) != 0 || failed;
}

// A count with a space between groups of three digits, as 1 214.
std::string grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ' ');
    return digits;
}

std::string counted(std::uint64_t number, const char* one, const char* many)
{
    return grouped(number) + " " + (number == 1 ? one : many);
}

void print_stats(const std::string& label, const Stats& stats)
{
    std::fprintf(stderr, "%s: moved %s, %s of near data; %s, %s; %s kept near, %s; %s already far, %s\n",
                 label.c_str(), counted(stats.moved.literals, "literal", "literals").c_str(),
                 counted(stats.moved.bytes, "byte", "bytes").c_str(),
                 counted(stats.far.literals, "far string", "far strings").c_str(),
                 counted(stats.far.bytes, "byte", "bytes").c_str(), grouped(stats.kept.literals).c_str(),
                 counted(stats.kept.bytes, "byte", "bytes").c_str(), grouped(stats.already_far.literals).c_str(),
                 counted(stats.already_far.bytes, "byte", "bytes").c_str());
}

// Writing to an output that is the source would destroy it before it is read, and one output
// written over the other would destroy the first. Says why and gives the status when a run
// must not begin; 0 when it may.
int refusal(std::FILE* istream, const std::string& hdrFile, const std::string& oFile)
{
    for (const auto& [name, status, follow] : written_files(hdrFile, oFile))
        if (is_same_file(istream, name)) {
            std::printf("Cannot use %s: it is the input file\n", name.c_str());
            return status;
        }
    if (is_one_file(oFile, hdrFile)) {
        std::printf("Cannot use %s: it is %s\n", oFile.c_str(), hdrFile.c_str());
        return 3;
    }
    return 0;
}

// One source, converted exactly as a call with that source alone converts it; in a dry run,
// into the null device, with nothing held, written or taken back. Its figures go to stats
// when it succeeds.
int convert(const std::string& iFile, const Options& options, Stats& stats)
{
    std::FILE* istream = open_source(iFile);
    if (!istream) {
        std::printf("Input file %s not found\n", iFile.c_str());
        return 1;
    }
    const Names names = derive_names(iFile, options.outputFolder);
    const std::string& hdrFile = names.hdrFile;
    const std::string& oFile = names.oFile;

    if (const int refused = refusal(istream, hdrFile, oFile)) {
        std::fclose(istream);
        return refused;
    }

    auto run = std::make_unique<Run>(); // holds 64 KiB blocks
    run->merge = options.merge;
    run->measure = options.stats;
    run->report.source = iFile;
    run->report.header = names.prefix + ".fsh";
    run->report.explain = options.explain;
    run->nested_comments = options.nestedComments;
    run->line_directives = options.lineDirectives;
    if (options.quiet)
        run->listed.stream = nullptr;
    JoiningMacros macros(iFile); // those of the source and of the headers read for it
    run->macros = &macros;
    const bool dry = options.dryRun;
    const auto give_up = [&](int status) { // a dry run holds nothing, so has nothing to take back
        std::fclose(istream);
        take_back();
        return status;
    };
    std::unique_ptr<Declarations> declarations;
    if (options.pointers) { // also in a dry run: the unit only reads the headers
        declarations = std::make_unique<Declarations>(iFile, options.includeFolders, run->report,
                                                      HeaderScans{options.nestedComments, &macros});
        run->declarations = declarations.get();
    }
    std::string trouble; // what one of the run's own files says went wrong
    std::FILE* hdrstream =
        dry ? read_header(*run, hdrFile, options.fresh) : hold_header(*run, hdrFile, options.fresh, trouble);
    if (!hdrstream) {
        std::printf("%s\n", trouble.empty() ? ("Cannot open or create " + hdrFile).c_str() : trouble.c_str());
        return give_up(2);
    }
    std::FILE* ostream = dry ? open_null_device() : create_converted(oFile, trouble);
    if (!ostream) {
        std::printf("%s\n", trouble.empty() ? ("Cannot create " + oFile).c_str() : trouble.c_str());
        std::fclose(hdrstream);
        return give_up(3);
    }
    if (!run->HDREXISTS) { // written by the scanner, which knows the source's line ends
        run->pragma_line = names.pragmaLine;
        run->include_line = names.includeLine;
    }

    run->FAR_STR = names.farStr;
    if (!options.quiet)
        std::fputs("-- Strings found --\n", stdout);
    PARSE(*run, istream, ostream, hdrstream);
    if (declarations)
        declarations->finish_file();
    run->report.flush();

    const bool readFailed = std::ferror(istream) != 0;
    std::fclose(istream);
    // What a dry run writes is refused or discarded by design.
    const bool outputFailed = close_failed(ostream) && !dry;
    const bool headerFailed = close_failed(hdrstream) && !dry;
    if (readFailed)
        std::printf("Cannot read %s\n", iFile.c_str());
    if (run->header_unreadable)
        std::printf("Cannot read %s\n", hdrFile.c_str());
    if (outputFailed)
        std::printf("Cannot write %s\n", oFile.c_str());
    if (headerFailed)
        std::printf("Cannot write %s\n", hdrFile.c_str());
    if (run->out_of_numbers)
        std::printf("Cannot number more far strings in %s\n", hdrFile.c_str());
    if (readFailed || run->header_unreadable || outputFailed || headerFailed || run->out_of_numbers) {
        take_back();
        return 4;
    }
    if (!dry && !commit(trouble)) {
        std::printf("%s\n", trouble.c_str());
        return 4;
    }
    if (options.stats)
        print_stats(iFile.substr(0, file_name_start(iFile)) + names.prefix, run->stats);
    stats.add(run->stats);
    return 0;
}

// The first pair of sources that would write the same outputs, if any: one stem in one folder;
// then the first output (or file of a run's own) that is, under some name, another source of
// the call, which an earlier run would replace before it is read.
bool report_clash(const std::vector<std::string>& sources, const std::vector<Names>& names)
{
    for (std::size_t later = 1; later < sources.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (names[earlier].prefix == names[later].prefix && is_same_folder(names[earlier].folder, names[later].folder)) {
                std::printf("Sources %s and %s would write the same %s\n", sources[earlier].c_str(),
                            sources[later].c_str(), names[earlier].oFile.c_str());
                return true;
            }
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> sourceIds;
    FileId id;
    for (std::size_t k = 0; k < sources.size(); ++k)
        if (file_id(sources[k], true, id))
            sourceIds.emplace(std::pair{id.volume, id.file}, k);
    for (std::size_t k = 0; k < sources.size(); ++k) {
        for (const auto& [name, status, follow] : written_files(names[k].hdrFile, names[k].oFile)) {
            if (!file_id(name, follow, id))
                continue;
            const auto source = sourceIds.find({id.volume, id.file});
            if (source != sourceIds.end() && source->second != k) {
                std::printf("Cannot use %s: it is the source %s\n", name.c_str(), sources[source->second].c_str());
                return true;
            }
        }
    }
    return false;
}

// Sources whose stems have one identifier form (in two folders, or spelt two ways) give the
// same far-string names, which one program cannot link: each is told of the first.
void warn_same_names(const std::vector<std::string>& sources, const std::vector<Names>& names)
{
    for (std::size_t later = 1; later < sources.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (names[earlier].farStr == names[later].farStr) {
                Report report;
                report.source = sources[later];
                report.warn("gives the same far-string names as " + sources[earlier] + " (" + names[later].farStr +
                            "...): the two cannot be linked into one program");
                report.flush();
                break;
            }
}

} // namespace

int MAIN(int argc, char** argv)
{
    // The list of found strings is gathered in blocks of its own; a stream buffer would only
    // cut each block in two.
    open_standard_streams();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Options options;
    bool onlySources = false;
    for (int arg = 1; arg < argc; ++arg) {
        const std::string word = argv[arg];
        if (onlySources || word == "-" || word.empty() || word[0] != '-')
            for (std::string& source : expand_pattern(word))
                options.sources.push_back(std::move(source));
        else if (word == "--")
            onlySources = true;
        else if (word == "--fresh")
            options.fresh = true;
        else if (word == "--merge")
            options.merge = true;
        else if (word == "--stats")
            options.stats = true;
        else if (word == "--explain")
            options.explain = true;
        else if (word == "--dry-run" || word == "-n")
            options.dryRun = true;
        else if (word == "--pointers")
            options.pointers = true;
        else if (word == "--nested-comments")
            options.nestedComments = true;
        else if (word == "--line-directives")
            options.lineDirectives = true;
        else if (word == "--quiet" || word == "-q")
            options.quiet = true;
        else if (word == "--output-dir" || word == "-o" || (word.rfind("-o", 0) == 0 && word.rfind("--", 0) != 0)) {
            if (word.size() == 2 || word == "--output-dir") {
                if (arg + 1 == argc) {
                    std::fprintf(stderr, "farlift: option '%s' needs a folder\nTry 'farlift --help' for more information.\n",
                                 word.c_str());
                    return 1;
                }
                options.outputFolder = argv[++arg];
            } else {
                options.outputFolder = word.substr(2);
            }
        }
        else if (word.rfind("-I", 0) == 0) {
            if (word.size() == 2 && arg + 1 == argc) {
                std::fputs("farlift: option '-I' needs a folder\nTry 'farlift --help' for more information.\n", stderr);
                return 1;
            }
            options.includeFolders.push_back(word.size() > 2 ? word.substr(2) : argv[++arg]);
        }
        else if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (word == "--version") {
            std::puts("farlift " FARLIFT_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "farlift: unknown option '%s'\nTry 'farlift --help' for more information.\n",
                         word.c_str());
            return 1;
        }
    }
    if (!options.outputFolder.empty() && !is_folder(options.outputFolder)) {
        std::fprintf(stderr, "farlift: %s: no such folder (--output-dir)\n", options.outputFolder.c_str());
        return 1;
    }
    if (options.sources.empty())
        options.sources.push_back(read_name());
    const bool several = options.sources.size() > 1;
    if (several) {
        std::vector<Names> names;
        for (const std::string& source : options.sources)
            names.push_back(derive_names(source, options.outputFolder));
        if (report_clash(options.sources, names))
            return 3;
        warn_same_names(options.sources, names);
    }

    int status = 0;
    std::uint64_t succeeded = 0;
    Stats total;
    for (const std::string& source : options.sources) {
        if (several && !options.quiet)
            std::printf("%s==> %s <==\n", &source == &options.sources.front() ? "" : "\n", source.c_str());
        const int sourceStatus = convert(source, options, total);
        succeeded += sourceStatus == 0;
        if (status == 0)
            status = sourceStatus;
    }
    if (options.stats && succeeded > 1)
        print_stats(grouped(succeeded) + " sources", total);
    return status;
}

int main(int argc, char** argv)
{
    return MAIN(argc, argv);
}
