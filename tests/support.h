// Helpers shared by the tests: scratch folders, whole-file reads and writes, and running the
// scanner over in-memory text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "declarations.h"
#include "farlift.h"
#include "macros.h"

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "farlift-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::FILE* StreamHolding(const std::string& bytes)
{
    std::FILE* stream = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    return stream;
}

inline std::string StreamContents(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string bytes;
    int c;
    while ((c = std::getc(stream)) != EOF)
        bytes += static_cast<char>(c);
    return bytes;
}

// What one scan of a source foo.c writes, with the stem foo and, unless given, a new header;
// told is what its report tells, with --explain.
struct ScanResult {
    std::string converted;
    std::string header;
    std::string listed;
    std::string told;
    Stats stats;
};

struct ScanOptions {
    const std::string* oldHeader = nullptr;
    bool merge = false;
    bool bulkRuns = true;
    bool dry = false; // as a dry run: into the null device, with the header open for reading only
    bool nestedComments = false;
    bool lineDirectives = false;
    bool pointers = false; // --pointers: a declaration unit told what the scan reads
};

inline ScanResult Scan(const std::string& source, const ScanOptions& options = {})
{
    std::FILE* istream = StreamHolding(source);
    std::FILE* ostream = options.dry ? std::fopen("/dev/null", "wb") : std::tmpfile();
    std::FILE* hdrstream = StreamHolding(options.oldHeader ? *options.oldHeader : "");
    if (options.dry) {
        const std::string path = "/proc/self/fd/" + std::to_string(fileno(hdrstream));
        std::FILE* readOnly = std::fopen(path.c_str(), "rb");
        std::fclose(hdrstream);
        hdrstream = readOnly;
    }
    std::FILE* told = std::tmpfile();
    ::Run run;
    run.HDREXISTS = options.oldHeader != nullptr;
    run.FAR_STR = "fooFarString";
    run.merge = options.merge;
    run.bulk_runs = options.bulkRuns;
    run.nested_comments = options.nestedComments;
    run.line_directives = options.lineDirectives;
    run.measure = true;
    run.report.source = "foo.c";
    run.report.header = "FOO.fsh";
    run.report.explain = true;
    run.report.told.stream = told;
    JoiningMacros macros("foo.c"); // the unit knows the macros the scanner reads, as in a run
    Declarations unit("foo.c", {}, run.report, HeaderScans{options.nestedComments, &macros, nullptr});
    if (options.pointers) {
        run.macros = &macros;
        run.declarations = &unit;
    }
    testing::internal::CaptureStdout();
    PARSE(run, istream, ostream, hdrstream);
    if (options.pointers)
        unit.finish_file();
    run.report.flush();
    ScanResult result;
    result.listed = testing::internal::GetCapturedStdout();
    result.told = StreamContents(told);
    result.converted = StreamContents(ostream);
    result.header = StreamContents(hdrstream);
    result.stats = run.stats;
    std::fclose(istream);
    std::fclose(ostream);
    std::fclose(hdrstream);
    std::fclose(told);
    return result;
}
