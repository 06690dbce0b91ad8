// What the parts of farlift share: the program-wide variables, the scanner and its trackers,
// the far-string table, name derivation, and the few file operations that differ between
// POSIX and Windows. The tests call each part on its own through this header too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

// ---- Program-wide variables ----
extern bool HDREXISTS;          // the far-string header existed before this run
extern bool HDRLASTLINEOPEN;    // that header's last byte is not a line end
extern std::string FAR_STR;     // name stem: the stem's identifier form, lower case, + "FarString"
extern std::uint32_t MAXSTRING; // number of the next far string
extern std::string BUFFER;      // text of the literal being collected; header lines while numbering
extern bool BULKRUNS;           // runs of bytes that change nothing move at once (off: byte by byte)
extern bool MERGE;              // equal texts of one run share one far string
extern std::unordered_map<std::string, std::uint32_t> MERGEDTEXTS; // this run's texts, by number

inline bool ISDIGIT(unsigned char c) { return c >= '0' && c <= '9'; }

// ---- The scanner (parse.cpp) ----

// Copies istream to ostream, moving the literals inside parentheses and in stream-output
// statements into far strings appended to hdrstream.
void PARSE(std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream);

void SETCOMMENTLEVEL(unsigned char thisChar, unsigned char prevChar, long long& oldStyleLevel,
                     long long& newStyleLevel);
void SETPARENLEVEL(unsigned char thisChar, long long& parenLevel);
void SETIOSSTATE(unsigned char prevChar, unsigned char thisChar, bool& iosState);
int NOTWHITESPACE(unsigned char thisChar);

// ---- The far-string table (table.cpp) ----

// Lists s, defines it in the header (unless merged) and writes its name and comment.
void ADDSTRINGTOTABLE(std::string& s, std::FILE* hdrstream, std::FILE* ostream);
// The next free number in an existing header; leaves the stream at its end.
std::uint32_t GETHIGHFROMHEADER(std::FILE* hdrstream);

// ---- Name derivation (names.cpp) ----

// What the source name gives: the outputs beside the source, and the lines and identifiers
// they hold.
struct Names {
    std::string prefix;      // the stem: the file name up to its first '.', upper case
    std::string hdrFile;     // the far-string header, beside the source
    std::string oFile;       // the converted source, beside the source
    std::string pragmaLine;  // a new header's first line
    std::string includeLine; // the converted source's first line when the header is new
    std::string farStr;      // the far strings' name stem
};
Names DERIVENAMES(const std::string& iFile);

// ---- What differs between POSIX and Windows (platform_posix.cpp, platform_windows.cpp) ----

// Where the file-name part of a path begins, after its directory part.
std::size_t FILENAMESTART(const std::string& path);
// Opens the source for binary reading; null when it cannot be read, a directory included.
std::FILE* OPENSOURCE(const std::string& iFile);
// True when path names the file that stream reads, under whatever name or link.
bool ISSAMEFILE(std::FILE* stream, const std::string& path);
