// The far-string table: numbers each moved literal, appends its definition to the header,
// writes its name and a comment that repeats its text into the converted source, and reads the
// next free number back from a header that existed before the run.

#include "farlift.h"

#include <cstddef>

std::string FAR_STR;
std::uint32_t MAXSTRING = 0;
bool HDRLASTLINEOPEN = false;
bool MERGE = false;
std::unordered_map<std::string, std::uint32_t> MERGEDTEXTS;
ByteSink LISTED{stdout, 0, {}};

namespace {

// A far string's name: the name stem and the number in decimal, formatted by hand, as every
// literal needs one.
const std::string& FARSTRINGNAME(std::uint32_t number)
{
    static std::string stringName;
    char digits[10];
    std::size_t count = sizeof digits;
    do {
        digits[--count] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    stringName.assign(FAR_STR).append(digits + count, digits + sizeof digits);
    return stringName;
}

// Rewrites the pairs "//", "/*" and "*/" from left to right, so that the text cannot end or
// open a comment; a rewritten byte never begins a new pair.
void COMMENTSAFE(std::string& s)
{
    if (!std::memchr(s.data(), '/', s.size()) && !std::memchr(s.data(), '*', s.size()))
        return; // most texts hold neither
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] == '/' && s[i] == '/') {
            s[i - 1] = 'C';
            s[i] = 'C';
        }
        if (s[i - 1] == '/' && s[i] == '*') {
            s[i - 1] = 'C';
            s[i] = 'b';
        }
        if (s[i - 1] == '*' && s[i] == '/') {
            s[i - 1] = 'C';
            s[i] = 'e';
        }
    }
}

// The number a header line carries: the digits right after the first place where the name stem
// is followed by a digit, else the line's first run of digits. False when the line has no
// digit, or a number so large that no number could follow it.
bool LINENUMBER(const std::string& line, std::uint32_t& number)
{
    std::size_t start = std::string::npos;
    for (std::size_t at = line.find(FAR_STR); at != std::string::npos;
         at = line.find(FAR_STR, at + 1)) {
        const std::size_t after = at + FAR_STR.size();
        if (after < line.size() && ISDIGIT(line[after])) {
            start = after;
            break;
        }
    }
    if (start == std::string::npos)
        start = line.find_first_of("0123456789");
    if (start == std::string::npos)
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < line.size() && ISDIGIT(line[i]); ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > UINT32_MAX - 1)
            return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

void ADDSTRINGTOTABLE(std::string& s, ByteSink& hdrstream, ByteSink& ostream)
{
    PUTTEXT(LISTED, s);
    PUTBYTE(LISTED, '\n');

    // Merging: a text this run has defined already takes that far string's name.
    std::uint32_t number = MAXSTRING;
    bool defined = false;
    if (MERGE) {
        const auto [entry, added] = MERGEDTEXTS.try_emplace(s, MAXSTRING);
        number = entry->second;
        defined = !added;
    }
    const std::string& stringName = FARSTRINGNAME(number);
    if (!defined) {
        ++MAXSTRING;
        if (HDRLASTLINEOPEN) {
            PUTBYTE(hdrstream, '\n');
            HDRLASTLINEOPEN = false;
        }
        PUTTEXT(hdrstream, "char far ");
        PUTTEXT(hdrstream, stringName);
        PUTTEXT(hdrstream, "[]=\"");
        PUTTEXT(hdrstream, s);
        PUTTEXT(hdrstream, "\";\n");
    }
    COMMENTSAFE(s);
    PUTTEXT(ostream, stringName);
    PUTTEXT(ostream, " /* \"");
    PUTTEXT(ostream, s);
    PUTTEXT(ostream, "\" */ ");
}

std::uint32_t GETHIGHFROMHEADER(std::FILE* hdrstream)
{
    std::uint32_t highNum = 0;
    const auto COUNTLINE = [&highNum] {
        std::uint32_t thisNum;
        if (LINENUMBER(BUFFER, thisNum) && thisNum >= highNum)
            highNum = thisNum + 1;
    };
    static char block[1 << 16];
    std::fseek(hdrstream, 0, SEEK_SET);
    BUFFER.clear();
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, hdrstream)) > 0;) {
        for (const char* at = block; at < block + got;) {
            const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', block + got - at));
            const char* pieceEnd = lineEnd ? lineEnd + 1 : block + got;
            BUFFER.append(at, pieceEnd);
            at = pieceEnd;
            if (lineEnd) {
                COUNTLINE();
                BUFFER.clear();
            }
        }
    }
    HDRLASTLINEOPEN = !BUFFER.empty(); // a last line without its line end, read all the same
    if (HDRLASTLINEOPEN)
        COUNTLINE();
    std::fseek(hdrstream, 0, SEEK_END);
    return highNum;
}
