// The driver: takes the options and the source names, and converts each source by a run of its
// own: derives the names of the far-string header and the converted source beside it, opens
// the three files, writes the preambles of a new header, runs the scanner, and turns whatever
// failed into a message and an exit status; after a failure, what the run wrote is taken back.

#include "declarations.h"
#include "farlift.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: farlift [--fresh] [--merge] [--stats] [--] [SOURCE...]\n"
    "       farlift --help | -h | --version\n"
    "Moves the string literals of 16-bit DOS C or C++ sources that stand inside parentheses or\n"
    "in stream-output statements into far character arrays. Without SOURCE, asks for its name.\n"
    "\n"
    "For a source whose name up to its first '.' is foo, writes beside it:\n"
    "  FOO.fsh  the far-string header: created with its pragma line, appended to on later runs\n"
    "  FOO.fs   the converted source, written anew on every run\n"
    "and lists every moved literal on standard output.\n"
    "\n"
    "  --fresh  start the header anew: write what a first run on the source writes\n"
    "  --merge  equal texts share one far string: only the first is defined\n"
    "  --stats  tell on standard error how much near data each conversion moved\n"
    "  --pointers  also move the literals used as pointers (compact, large, huge models)\n"
    "  -I DIR   look for the headers of #include \"...\" in DIR too (with --pointers)\n"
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
    bool pointers = false;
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
    std::fprintf(stderr, "%s: moved %s, %s of near data; %s, %s; %s kept near, %s\n", label.c_str(),
                 counted(stats.moved.literals, "literal", "literals").c_str(),
                 counted(stats.moved.bytes, "byte", "bytes").c_str(),
                 counted(stats.far.literals, "far string", "far strings").c_str(),
                 counted(stats.far.bytes, "byte", "bytes").c_str(), grouped(stats.kept.literals).c_str(),
                 counted(stats.kept.bytes, "byte", "bytes").c_str());
}

// Writing to an output that is the source would destroy it before it is read, and one output
// written over the other would destroy the first. Says why and gives the status when a run
// must not begin; 0 when it may.
int refusal(std::FILE* istream, const std::string& hdrFile, const std::string& oFile)
{
    const std::pair<std::string, int> names[] = {
        {hdrFile, 2}, {temporary_for(replace_target(hdrFile)), 2}, {lock_for(hdrFile), 2},
        {oFile, 3}, {temporary_for(replace_target(oFile)), 3}};
    for (const auto& [name, status] : names)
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

// One source, converted exactly as a call with that source alone converts it. Its figures go
// to stats when it succeeds.
int convert(const std::string& iFile, const Options& options, Stats& stats)
{
    std::FILE* istream = open_source(iFile);
    if (!istream) {
        std::printf("Input file %s not found\n", iFile.c_str());
        return 1;
    }
    const Names names = derive_names(iFile);
    const std::string& hdrFile = names.hdrFile;
    const std::string& oFile = names.oFile;

    if (const int refused = refusal(istream, hdrFile, oFile)) {
        std::fclose(istream);
        return refused;
    }

    auto run = std::make_unique<Run>(); // holds 64 KiB blocks
    run->merge = options.merge;
    run->measure = options.stats;
    std::unique_ptr<Declarations> declarations;
    if (options.pointers) { // the unit is told every byte: no runs passed over at once
        declarations = std::make_unique<Declarations>(iFile, options.includeFolders);
        run->declarations = declarations.get();
        run->bulk_runs = false;
    }
    std::FILE* hdrstream = hold_header(*run, hdrFile, options.fresh);
    if (!hdrstream) {
        std::printf("Cannot open or create %s\n", hdrFile.c_str());
        std::fclose(istream);
        take_back();
        return 2;
    }
    std::FILE* ostream = create_converted(oFile);
    if (!ostream) {
        std::printf("Cannot create %s\n", oFile.c_str());
        std::fclose(istream);
        std::fclose(hdrstream);
        take_back();
        return 3;
    }
    if (!run->HDREXISTS) {
        std::fputs(names.pragmaLine.c_str(), hdrstream);
        std::fputs(names.includeLine.c_str(), ostream);
    }

    run->FAR_STR = names.farStr;
    std::fputs("-- Strings found --\n", stdout);
    PARSE(*run, istream, ostream, hdrstream);
    if (declarations)
        declarations->finish_file();

    const bool readFailed = std::ferror(istream) != 0;
    std::fclose(istream);
    const bool outputFailed = close_failed(ostream);
    const bool headerFailed = close_failed(hdrstream);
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
    if (const std::string* failed = commit()) {
        std::printf("Cannot write %s\n", failed->c_str());
        return 4;
    }
    if (options.stats)
        print_stats(names.folder + names.prefix, run->stats);
    stats.add(run->stats);
    return 0;
}

// The first pair of sources that would write the same outputs, if any: one stem in one folder.
bool report_clash(const std::vector<std::string>& sources)
{
    std::vector<Names> names;
    for (const std::string& source : sources)
        names.push_back(derive_names(source));
    for (std::size_t later = 1; later < sources.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (names[earlier].prefix == names[later].prefix && is_same_folder(names[earlier].folder, names[later].folder)) {
                std::printf("Sources %s and %s would write the same %s\n", sources[earlier].c_str(),
                            sources[later].c_str(), names[earlier].oFile.c_str());
                return true;
            }
    return false;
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
        else if (word == "--pointers")
            options.pointers = true;
        else if (word.rfind("-I", 0) == 0) {
            if (word.size() == 2 && arg + 1 == argc) {
                std::fputs("farlift: option '-I' needs a folder\n", stderr);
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
            std::printf("Unknown option %s\n", word.c_str());
            return 1;
        }
    }
    if (options.sources.empty())
        options.sources.push_back(read_name());
    const bool several = options.sources.size() > 1;
    if (several && report_clash(options.sources))
        return 3;

    int status = 0;
    Stats total;
    for (const std::string& source : options.sources) {
        if (several)
            std::printf("%s==> %s <==\n", &source == &options.sources.front() ? "" : "\n", source.c_str());
        const int sourceStatus = convert(source, options, total);
        if (status == 0)
            status = sourceStatus;
    }
    if (several && options.stats)
        print_stats(grouped(options.sources.size()) + " sources", total);
    return status;
}

int main(int argc, char** argv)
{
    return MAIN(argc, argv);
}
