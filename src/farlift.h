// What the parts of farlift share: the program-wide variables, the scanner and its trackers,
// the far-string table, name derivation, and the few file operations that differ between
// POSIX and Windows. The tests call each part on its own through this header too.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

// Bytes for one output stream, gathered in a block of their own and handed to the stream a
// block at a time, so that the many short pieces of a conversion cost no library call each.
struct ByteSink {
    std::FILE* stream;
    std::size_t used = 0;
    unsigned char block[1 << 16];
};
void FLUSHSINK(ByteSink& sink);
void PUTLARGE(ByteSink& sink, const void* bytes, std::size_t count); // more than the block holds

inline void PUTBYTE(ByteSink& sink, unsigned char byte)
{
    if (sink.used == sizeof sink.block)
        FLUSHSINK(sink);
    sink.block[sink.used++] = byte;
}

inline void PUTBYTES(ByteSink& sink, const void* bytes, std::size_t count)
{
    if (count > sizeof sink.block - sink.used) {
        PUTLARGE(sink, bytes, count);
        return;
    }
    std::memcpy(sink.block + sink.used, bytes, count);
    sink.used += count;
}

inline void PUTTEXT(ByteSink& sink, const std::string& text)
{
    PUTBYTES(sink, text.data(), text.size());
}

template <std::size_t size> void PUTTEXT(ByteSink& sink, const char (&text)[size])
{
    PUTBYTES(sink, text, size - 1);
}

// ---- Program-wide variables ----
extern bool HDREXISTS;          // the far-string header existed before this run
extern bool HDRLASTLINEOPEN;    // that header's last byte is not a line end
extern std::string FAR_STR;     // name stem: the stem's identifier form, lower case, + "FarString"
extern std::uint32_t MAXSTRING; // number of the next far string
extern std::string BUFFER;      // text of the literal being collected; header lines while numbering
extern bool BULKRUNS;           // runs of bytes that change nothing move at once (off: byte by byte)
extern bool MERGE;              // equal texts of one run share one far string
extern std::unordered_map<std::string, std::uint32_t> MERGEDTEXTS; // this run's texts, by number
extern ByteSink LISTED;         // standard output: the found strings and the depth diagnostic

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
void ADDSTRINGTOTABLE(std::string& s, ByteSink& hdrstream, ByteSink& ostream);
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

// ---- The outputs' life cycle (outputs.cpp) ----

// An output file as the run holds it, and what taking it back after a failure means.
struct Output {
    enum Undo : int { KEEP, REMOVE, CUT_BACK };
    std::string name;
    std::string cannotRestore;              // its message, made while formatting is still safe
    std::intptr_t file = -1;                // descriptor or handle of its own, apart from the stream
    volatile std::sig_atomic_t undo = KEEP; // read by the interrupt handler
    std::uint64_t length = 0;               // what CUT_BACK cuts the file back to
};

// Opens the header for reading and appending, creating it when missing, and holds it against
// other runs until this one ends; sets HDREXISTS. Null when it cannot be used.
std::FILE* HOLDHEADER(const std::string& hdrFile);
// Creates or empties the converted source; null when it cannot be created.
std::FILE* CREATECONVERTED(const std::string& oFile);
// Empties the header, so that the run writes it as a first run would (--fresh); false when
// that fails.
bool STARTANEW();
// After a failure: removes what the run created or started anew and cuts the header back to
// what it held, with a message for each file that cannot be restored.
void TAKEBACK();
// After success: the outputs stay as written.
void KEEPOUTPUTS();

// ---- What differs between POSIX and Windows (platform_posix.cpp, platform_windows.cpp) ----

// Where the file-name part of a path begins, after its directory part.
std::size_t FILENAMESTART(const std::string& path);
// Opens the source for binary reading; null when it cannot be read, a directory included.
std::FILE* OPENSOURCE(const std::string& iFile);
// True when path names the file that stream reads, under whatever name or link.
bool ISSAMEFILE(std::FILE* stream, const std::string& path);

// Opens output.name for reading and appending, creating it when missing, waits until no other
// run holds it and holds it; notes it in output (REMOVE when created, else CUT_BACK to its
// length) before an interrupt can strike. Null when it cannot be opened or is no regular file.
std::FILE* HOLDFILE(Output& output, bool& created);
// Creates or empties output.name for writing and notes it in output as REMOVE.
std::FILE* CREATEFILE(Output& output);
// These two are safe in an interrupt handler. Cutting back to the length a file has already
// changes nothing.
bool CUTFILE(const Output& output, std::uint64_t length);
bool REMOVEFILE(const Output& output);
void CLOSEFILE(Output& output);
// While held, an interrupt waits, so that it never finds a record half changed.
void HOLDINTERRUPTS(bool hold);
// On an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break, a closed console), runs
// takeBack and then ends the process by that interrupt.
void ONINTERRUPT(void (*takeBack)());
// Writes text to standard output directly; safe in an interrupt handler.
void SAYDIRECTLY(const std::string& text);
