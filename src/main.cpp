// The driver: takes the options and the source name, derives the names of the far-string
// header and the converted source beside it, opens the three files, writes the preambles of a
// new header, runs the scanner, and turns whatever failed into a message and an exit status;
// after a failure, what the run wrote is taken back.

#include "farlift.h"

#include <cstdio>
#include <string>

namespace {

const char* const kUsage =
    "Usage: farlift [--fresh] [--merge] [SOURCE]\n"
    "       farlift --help | -h | --version\n"
    "Moves the string literals of a 16-bit DOS C or C++ source that stand inside parentheses or\n"
    "in stream-output statements into far character arrays. Without SOURCE, asks for its name.\n"
    "\n"
    "For a source whose name up to its first '.' is foo, writes beside it:\n"
    "  FOO.fsh  the far-string header: created with its pragma line, appended to on later runs\n"
    "  FOO.fs   the converted source, written anew on every run\n"
    "and lists every moved literal on standard output.\n"
    "\n"
    "  --fresh  start the header anew: write what a first run on the source writes\n"
    "  --merge  equal texts share one far string: only the first is defined\n"
    "Options come before SOURCE; --help, -h and --version only as the first argument.\n"
    "\n"
    "Exit status: 0 done; 1 the source cannot be opened; 2 the header cannot be used;\n"
    "3 the converted source cannot be created; 4 a read or a write failed.\n";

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

} // namespace

int MAIN(int argc, char** argv)
{
    // The list of found strings is gathered in blocks of its own; a stream buffer would only
    // cut each block in two.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string firstArg = argc > 1 ? argv[1] : "";
    if (firstArg == "--help" || firstArg == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (firstArg == "--version") {
        std::puts("farlift " FARLIFT_VERSION);
        return 0;
    }
    auto run = std::make_unique<Run>(); // holds 64 KiB blocks
    bool fresh = false;
    int arg = 1;
    for (; arg < argc; ++arg) {
        const std::string word = argv[arg];
        if (word == "--fresh")
            fresh = true;
        else if (word == "--merge")
            run->merge = true;
        else
            break;
    }
    const std::string iFile = arg < argc ? argv[arg] : read_name();

    std::FILE* istream = open_source(iFile);
    if (!istream) {
        std::printf("Input file %s not found\n", iFile.c_str());
        return 1;
    }
    const Names names = derive_names(iFile);
    const std::string& hdrFile = names.hdrFile;
    const std::string& oFile = names.oFile;

    // Writing to an output that is the source would destroy it before it is read.
    if (is_same_file(istream, hdrFile)) {
        std::printf("Cannot use %s: it is the input file\n", hdrFile.c_str());
        return 2;
    }
    if (is_same_file(istream, oFile)) {
        std::printf("Cannot use %s: it is the input file\n", oFile.c_str());
        return 3;
    }

    std::FILE* hdrstream = hold_header(*run, hdrFile);
    if (!hdrstream) {
        std::printf("Cannot open or create %s\n", hdrFile.c_str());
        take_back(); // a header created just before its stream could not be made goes again
        return 2;
    }
    std::FILE* ostream = create_converted(oFile);
    if (!ostream) {
        std::printf("Cannot create %s\n", oFile.c_str());
        std::fclose(hdrstream);
        take_back();
        return 3;
    }
    bool startFailed = false;
    if (fresh) { // emptied only now, so that a run that cannot create FOO.fs leaves it as it was
        startFailed = !start_anew();
        run->HDREXISTS = false;
    }
    if (!run->HDREXISTS) {
        std::fputs(names.pragmaLine.c_str(), hdrstream);
        std::fputs(names.includeLine.c_str(), ostream);
    }

    run->FAR_STR = names.farStr;
    std::fputs("-- Strings found --\n", stdout);
    PARSE(*run, istream, ostream, hdrstream);

    const bool readFailed = std::ferror(istream) != 0;
    std::fclose(istream);
    const bool outputFailed = close_failed(ostream);
    const bool headerFailed = close_failed(hdrstream) || startFailed;
    if (readFailed)
        std::printf("Cannot read %s\n", iFile.c_str());
    if (outputFailed)
        std::printf("Cannot write %s\n", oFile.c_str());
    if (headerFailed)
        std::printf("Cannot write %s\n", hdrFile.c_str());
    if (readFailed || outputFailed || headerFailed) {
        take_back();
        return 4;
    }
    keep_outputs();
    return 0;
}

int main(int argc, char** argv)
{
    return MAIN(argc, argv);
}
