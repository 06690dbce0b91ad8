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
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: farlift [--fresh] [--merge] [--stats] [--explain] [--dry-run] [--pointers] [-I DIR]\n"
    "               [--nested-comments] [--line-directives] [--output-dir DIR] [--quiet]\n"
    "               [--depfile FILE]\n"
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
    "  --depfile FILE write a dependency file for make, Ninja or CMake: FILE and the outputs\n"
    "                 depend on the source and the headers read (one source only)\n"
    "  -n, --dry-run  read the files and tell what a run would tell, but write nothing\n"
    "Warnings go to standard error as FILE:LINE:COLUMN: warning: TEXT.\n"
    "Options hold for every source, wherever they stand; after --, every argument is a source.\n"
    "Several sources are converted one after another, each under a line ==> SOURCE <==.\n"
    "\n"
    "Exit status: 0 done; 1 the source cannot be opened, or an unknown option; 2 the header\n"
    "cannot be used; 3 the converted source cannot be created, or two sources would write the\n"
    "same files; 4 a read or a write failed. With several sources: the first source's that failed.\n";

const char* const kVersion =
    "farlift " FARLIFT_VERSION "\n"
    "Copyright (C) 2026 the farlift authors\n"
    "License MIT: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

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
    std::string depfile;      // --depfile: the dependency file of the one source's conversion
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

std::string counted(std::uint64_t number, const char* one, const char* many)
{
    return std::to_string(number) + " " + (number == 1 ? one : many);
}

void print_stats(const std::string& label, const Stats& stats)
{
    std::fprintf(stderr, "%s: moved %s, %s of near data; %s, %s; %s kept near, %s; %s already far, %s\n",
                 label.c_str(), counted(stats.moved.literals, "literal", "literals").c_str(),
                 counted(stats.moved.bytes, "byte", "bytes").c_str(),
                 counted(stats.far.literals, "far string", "far strings").c_str(),
                 counted(stats.far.bytes, "byte", "bytes").c_str(), std::to_string(stats.kept.literals).c_str(),
                 counted(stats.kept.bytes, "byte", "bytes").c_str(), std::to_string(stats.already_far.literals).c_str(),
                 counted(stats.already_far.bytes, "byte", "bytes").c_str());
}

// Where the bytes written to name go: the file it names through its links or, while there is
// none, that name in its folder. Two names with one place are one file once written.
std::string place_of(const std::string& name)
{
    FileId id;
    if (file_id(name, true, id))
        return "file " + std::to_string(id.volume) + ":" + std::to_string(id.file);
    const std::string target = replace_target(name);
    const std::size_t nameStart = file_name_start(target);
    if (!file_id(nameStart == 0 ? "." : target.substr(0, nameStart), true, id))
        return "path " + target;
    return "in " + std::to_string(id.volume) + ":" + std::to_string(id.file) + " " + target.substr(nameStart);
}

// Writing to an output that is the source would destroy it before it is read, and one output
// written over the other would destroy the first; so would the dependency file written over
// either. Says why and gives the status when a run must not begin; 0 when it may.
int refusal(std::FILE* istream, const std::string& hdrFile, const std::string& oFile, const std::string& depfile)
{
    const std::vector<WrittenFile> written = written_files(hdrFile, oFile);
    for (const auto& [name, status, follow] : written)
        if (is_same_file(istream, name)) {
            std::printf("Cannot use %s: it is the input file\n", name.c_str());
            return status;
        }
    if (place_of(oFile) == place_of(hdrFile)) {
        std::printf("Cannot use %s: it is %s\n", oFile.c_str(), hdrFile.c_str());
        return 3;
    }
    if (depfile.empty())
        return 0;
    for (const std::string& name : {depfile, temporary_for(replace_target(depfile))}) {
        if (is_same_file(istream, name)) {
            std::printf("Cannot use %s: it is the input file\n", name.c_str());
            return 3;
        }
        const std::string place = place_of(name);
        for (const WrittenFile& other : written)
            if (place == place_of(other.name)) {
                std::printf("Cannot use %s for the dependency file: the run writes %s\n", depfile.c_str(), other.name.c_str());
                return 3;
            }
    }
    return 0;
}

// Why a source cannot be opened, where the name itself shows it: a folder, or a pattern that the
// shell matched to no name (DOS-era trees often name their files in capitals).
void tell_why_not_found(const std::string& iFile)
{
    if (is_folder(iFile)) {
        std::fprintf(stderr, "farlift: %s: is a directory\n", iFile.c_str());
        return;
    }
    const std::size_t nameStart = file_name_start(iFile);
    if (iFile.find_first_of("*?[", nameStart) == std::string::npos)
        return;
    std::string capitals = iFile;
    for (std::size_t at = nameStart; at < capitals.size(); ++at)
        if (capitals[at] >= 'a' && capitals[at] <= 'z')
            capitals[at] = static_cast<char>(capitals[at] - 'a' + 'A');
    std::fprintf(stderr, "farlift: %s: no such file (the shell matched no name%s%s)\n", iFile.c_str(),
                 capitals == iFile ? "" : "; DOS-era trees often name files in capitals: ",
                 capitals == iFile ? "" : capitals.c_str());
}

// One source, converted exactly as a call with that source alone converts it; in a dry run,
// into the null device, with nothing held, written or taken back. Its figures go to stats
// when it succeeds; the headers it cannot find or read are told unless headersTold has them.
int convert(const std::string& iFile, const Options& options, Stats& stats, std::set<std::string>& headersTold)
{
    std::FILE* istream = open_source(iFile);
    if (!istream) {
        std::printf("Input file %s not found\n", iFile.c_str());
        tell_why_not_found(iFile);
        return 1;
    }
    const Names names = derive_names(iFile, options.outputFolder);
    const std::string& hdrFile = names.hdrFile;
    const std::string& oFile = names.oFile;

    if (const int refused = refusal(istream, hdrFile, oFile, options.depfile)) {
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
                                                      HeaderScans{options.nestedComments, &macros, &headersTold});
        run->declarations = declarations.get();
    }
    std::string trouble; // what one of the run's own files says went wrong
    std::FILE* hdrstream =
        dry ? read_header(*run, names, options.fresh, trouble) : hold_header(*run, names, options.fresh, trouble);
    if (!hdrstream) {
        std::printf("%s\n", trouble.empty() ? ("Cannot open or create " + hdrFile).c_str() : trouble.c_str());
        return give_up(2);
    }
    std::FILE* ostream = dry ? dry_converted(names, trouble) : create_converted(names, trouble);
    if (!ostream) {
        std::printf("%s\n", trouble.empty() ? ("Cannot create " + oFile).c_str() : trouble.c_str());
        std::fclose(hdrstream);
        return give_up(3);
    }
    // The dependency file names itself first, so that a build may take it for the conversion.
    const std::vector<std::string> targets{options.depfile, oFile, hdrFile};
    const std::string sourceRule = dependency_rule(targets, {iFile});
    const std::string firstLine = sourceRule.substr(0, sourceRule.find('\n'));
    std::FILE* depstream = nullptr;
    if (!options.depfile.empty() && !dry)
        depstream = create_depfile(options.depfile, firstLine, trouble);
    if (!options.depfile.empty() && !(dry ? dry_depfile(options.depfile, firstLine, trouble) : depstream != nullptr)) {
        std::printf("%s\n", trouble.empty() ? ("Cannot create " + options.depfile).c_str() : trouble.c_str());
        std::fclose(ostream);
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
    const bool headerFailed = (close_failed(hdrstream) || run->header_uncopied) && !dry;
    bool depfileFailed = false;
    if (depstream) { // the source and every header read, as they were opened
        std::vector<std::string> prerequisites{iFile};
        // but the run's own outputs, which a source that includes its header reads: a build
        // would find them made from themselves
        std::set<std::string> made;
        for (const std::string& target : targets)
            made.insert(place_of(target));
        if (declarations)
            for (const std::string& headerRead : declarations->headers_read())
                if (!made.contains(place_of(headerRead)))
                    prerequisites.push_back(headerRead);
        const std::string rule = dependency_rule(targets, prerequisites);
        std::fwrite(rule.data(), 1, rule.size(), depstream);
        depfileFailed = close_failed(depstream);
    }
    if (readFailed)
        std::printf("Cannot read %s\n", iFile.c_str());
    if (run->header_unreadable)
        std::printf("Cannot read %s\n", hdrFile.c_str());
    if (outputFailed)
        std::printf("Cannot write %s\n", oFile.c_str());
    if (headerFailed)
        std::printf("Cannot write %s\n", hdrFile.c_str());
    if (depfileFailed)
        std::printf("Cannot write %s\n", options.depfile.c_str());
    if (run->out_of_numbers)
        std::printf("Cannot number more far strings in %s\n", hdrFile.c_str());
    if (readFailed || run->header_unreadable || outputFailed || headerFailed || depfileFailed || run->out_of_numbers) {
        take_back();
        return 4;
    }
    if (!dry && !commit(trouble)) {
        std::printf("%s\n", trouble.c_str());
        return 4;
    }
    // A source without a literal has no line of its own; the totals count it.
    if (options.stats && (run->stats.moved.literals || run->stats.kept.literals || run->stats.already_far.literals))
        print_stats(iFile.substr(0, file_name_start(iFile)) + names.prefix, run->stats);
    stats.add(run->stats);
    return 0;
}

// The first pair of sources that would write the same outputs, if any: one stem in one folder;
// then the first output (or file of a run's own) that is, under some name, another source of
// the call, which an earlier run would replace before it is read; then the first output that
// is, through links, an output of another source, which both runs would write.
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
    std::map<std::string, std::pair<std::size_t, const std::string*>> outputs; // by place: source, name
    for (std::size_t k = 0; k < sources.size(); ++k)
        for (const std::string* name : {&names[k].hdrFile, &names[k].oFile}) {
            const auto [other, added] = outputs.try_emplace(place_of(*name), k, name);
            if (!added && other->second.first != k) {
                std::printf("Cannot use %s: it is also %s, an output of %s\n", name->c_str(),
                            other->second.second->c_str(), sources[other->second.first].c_str());
                return true;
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

// The options as GNU getopt_long takes them: a long option may be shortened to any prefix that
// names it alone (an exact name wins), and takes its value after '=' or as the next argument;
// short options may stand together (-nq), and one that takes a value takes the rest of its word
// or the next argument. Options hold wherever they stand; after "--" every argument is a source.
struct OptionSpec {
    std::string_view name; // the long name, without "--"; empty for a short option alone
    char letter;           // the short option, or 0
    bool takesValue;
    void (*take)(Options& options, const std::string& value);
};
enum class Act { Convert, Help, Version, Refuse };

const OptionSpec kOptions[] = {
    {"fresh", 0, false, [](Options& o, const std::string&) { o.fresh = true; }},
    {"merge", 0, false, [](Options& o, const std::string&) { o.merge = true; }},
    {"stats", 0, false, [](Options& o, const std::string&) { o.stats = true; }},
    {"explain", 0, false, [](Options& o, const std::string&) { o.explain = true; }},
    {"dry-run", 'n', false, [](Options& o, const std::string&) { o.dryRun = true; }},
    {"pointers", 0, false, [](Options& o, const std::string&) { o.pointers = true; }},
    {"", 'I', true, [](Options& o, const std::string& folder) { o.includeFolders.push_back(folder); }},
    {"nested-comments", 0, false, [](Options& o, const std::string&) { o.nestedComments = true; }},
    {"line-directives", 0, false, [](Options& o, const std::string&) { o.lineDirectives = true; }},
    {"output-dir", 'o', true, [](Options& o, const std::string& folder) { o.outputFolder = folder; }},
    {"quiet", 'q', false, [](Options& o, const std::string&) { o.quiet = true; }},
    {"depfile", 0, true, [](Options& o, const std::string& file) { o.depfile = file; }},
    {"help", 'h', false, nullptr},
    {"version", 0, false, nullptr},
};

// Says what is wrong with the command line, the GNU way; the call then ends with status 1.
Act refuse(const std::string& what)
{
    std::fprintf(stderr, "farlift: %s\nTry 'farlift --help' for more information.\n", what.c_str());
    return Act::Refuse;
}

// What an option asks for: taken into options, or help, the version, or a refusal.
Act take_option(const OptionSpec& entry, Options& options, const std::string& value)
{
    if (!entry.take)
        return entry.name == "help" ? Act::Help : Act::Version;
    if (entry.takesValue && value.empty()) // an empty name would be taken for none given (say an empty make variable)
        return refuse(entry.name.empty() ? "option requires a non-empty argument -- '" + std::string(1, entry.letter) + "'"
                                         : "option '--" + std::string(entry.name) + "' requires a non-empty argument");
    entry.take(options, value);
    return Act::Convert;
}

// The long option in word (which begins with "--"), and its value from word or the next argument.
Act take_long(const std::string& word, int& arg, int argc, char** argv, Options& options)
{
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::vector<const OptionSpec*> matches;
    for (const OptionSpec& entry : kOptions) {
        if (entry.name.empty() || !entry.name.starts_with(name))
            continue;
        if (entry.name == name) {
            matches = {&entry};
            break;
        }
        matches.push_back(&entry);
    }
    if (matches.empty())
        return refuse("unknown option '" + word + "'");
    if (matches.size() > 1) {
        std::string possibilities;
        for (const OptionSpec* entry : matches)
            possibilities += " '--" + std::string(entry->name) + "'";
        return refuse("option '--" + name + "' is ambiguous; possibilities:" + possibilities);
    }
    const OptionSpec& entry = *matches.front();
    const std::string full = "--" + std::string(entry.name);
    if (!entry.takesValue)
        return equals == std::string::npos ? take_option(entry, options, {})
                                           : refuse("option '" + full + "' doesn't allow an argument");
    if (equals != std::string::npos)
        return take_option(entry, options, word.substr(equals + 1));
    if (arg + 1 == argc)
        return refuse("option '" + full + "' requires an argument");
    return take_option(entry, options, argv[++arg]);
}

// The short options in word (which begins with '-'), and a value from its rest or the next argument.
Act take_short(const std::string& word, int& arg, int argc, char** argv, Options& options)
{
    for (std::size_t at = 1; at < word.size(); ++at) {
        const OptionSpec* found = nullptr;
        for (const OptionSpec& entry : kOptions)
            if (entry.letter != 0 && entry.letter == word[at])
                found = &entry;
        if (!found)
            return refuse("unknown option '-" + word.substr(at, 1) + "'");
        Act act = Act::Convert;
        if (!found->takesValue)
            act = take_option(*found, options, {});
        else if (at + 1 < word.size())
            return take_option(*found, options, word.substr(at + 1));
        else if (arg + 1 == argc)
            return refuse("option requires an argument -- '" + word.substr(at, 1) + "'");
        else
            return take_option(*found, options, argv[++arg]);
        if (act != Act::Convert)
            return act;
    }
    return Act::Convert;
}

// Reads the command line into options; the sources in the order given.
Act read_arguments(int argc, char** argv, Options& options)
{
    bool onlySources = false;
    for (int arg = 1; arg < argc; ++arg) {
        const std::string word = argv[arg];
        Act act = Act::Convert;
        if (onlySources || word == "-" || word.empty() || word[0] != '-')
            for (std::string& source : expand_pattern(word))
                options.sources.push_back(std::move(source));
        else if (word == "--")
            onlySources = true;
        else if (word.starts_with("--"))
            act = take_long(word, arg, argc, argv, options);
        else
            act = take_short(word, arg, argc, argv, options);
        if (act != Act::Convert)
            return act;
    }
    return Act::Convert;
}

} // namespace

int MAIN(int argc, char** argv)
{
    // The list of found strings is gathered in blocks of its own; a stream buffer would only
    // cut each block in two.
    open_standard_streams();
    fail_writes_rather_than_end();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Options options;
    switch (read_arguments(argc, argv, options)) {
    case Act::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case Act::Version:
        std::fputs(kVersion, stdout);
        return 0;
    case Act::Refuse:
        return 1;
    case Act::Convert:
        break;
    }
    if (!options.includeFolders.empty() && !options.pointers)
        std::fputs("farlift: -I has effect only with --pointers\n", stderr);
    if (!options.outputFolder.empty() && !is_folder(options.outputFolder)) {
        std::fprintf(stderr, "farlift: %s: no such folder (--output-dir)\n", options.outputFolder.c_str());
        return 1;
    }
    if (options.sources.empty())
        options.sources.push_back(read_name());
    if (!options.depfile.empty() && options.sources.size() > 1) {
        refuse("--depfile takes one source: each conversion has a dependency file of its own");
        return 1;
    }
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
    std::set<std::string> headersTold; // the headers not found or not read, told once for the call
    for (const std::string& source : options.sources) {
        if (several && !options.quiet)
            std::printf("%s==> %s <==\n", &source == &options.sources.front() ? "" : "\n", source.c_str());
        const int sourceStatus = convert(source, options, total, headersTold);
        succeeded += sourceStatus == 0;
        if (status == 0)
            status = sourceStatus;
    }
    if (options.stats && succeeded > 1)
        print_stats(std::to_string(succeeded) + " sources", total);
    return status;
}

int main(int argc, char** argv)
{
    return MAIN(argc, argv);
}
