// What the driver and the scanner share: the program-wide variables, the scanner's entry, and the
// scanner's trackers and far-string table, which the tests also call on their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

extern bool HDREXISTS;          // the far-string header existed before this run
extern bool HDRLASTLINEOPEN;    // that header's last byte is not a line end
extern std::string FAR_STR;     // name stem: lower-case file stem followed by "FarString"
extern std::uint32_t MAXSTRING; // number of the next far string
extern std::string BUFFER;      // text of the literal being collected; header lines while numbering
extern bool BULKRUNS;           // runs of bytes that change nothing move at once (off: byte by byte)

// Copies istream to ostream, moving the literals inside parentheses and in stream-output
// statements into far strings appended to hdrstream.
void PARSE(std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream);

void SETCOMMENTLEVEL(unsigned char thisChar, unsigned char prevChar, long long& oldStyleLevel,
                     long long& newStyleLevel);
void SETPARENLEVEL(unsigned char thisChar, long long& parenLevel);
void SETIOSSTATE(unsigned char prevChar, unsigned char thisChar, bool& iosState);
int NOTWHITESPACE(unsigned char thisChar);

void ADDSTRINGTOTABLE(std::string& s, std::FILE* hdrstream, std::FILE* ostream);
std::uint32_t GETHIGHFROMHEADER(std::FILE* hdrstream);
