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

namespace {

void WRITETEXT(const std::string& text, std::FILE* stream)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Rewrites the pairs "//", "/*" and "*/" from left to right, so that the text cannot end or
// open a comment; a rewritten byte never begins a new pair.
void COMMENTSAFE(std::string& s)
{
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

void ADDSTRINGTOTABLE(std::string& s, std::FILE* hdrstream, std::FILE* ostream)
{
    // Reused: once texts stop growing, an emission allocates nothing.
    static std::string buf;
    static std::string stringName;
    buf.assign(s).push_back('\n');
    WRITETEXT(buf, stdout);

    // Merging: a text this run has defined already takes that far string's name.
    std::uint32_t number = MAXSTRING;
    bool defined = false;
    if (MERGE) {
        const auto [entry, added] = MERGEDTEXTS.try_emplace(s, MAXSTRING);
        number = entry->second;
        defined = !added;
    }
    stringName.assign(FAR_STR).append(std::to_string(number));
    if (!defined) {
        ++MAXSTRING;
        if (HDRLASTLINEOPEN) {
            std::putc('\n', hdrstream);
            HDRLASTLINEOPEN = false;
        }
        buf.assign("char far ").append(stringName).append("[]=\"").append(s).append("\";\n");
        WRITETEXT(buf, hdrstream);
    }
    COMMENTSAFE(s);
    buf.assign(stringName).append(" /* \"").append(s).append("\" */ ");
    WRITETEXT(buf, ostream);
}

std::uint32_t GETHIGHFROMHEADER(std::FILE* hdrstream)
{
    std::uint32_t highNum = 0;
    int lastByte = '\n';
    std::fseek(hdrstream, 0, SEEK_SET);
    for (;;) {
        BUFFER.clear();
        int c;
        while ((c = std::getc(hdrstream)) != EOF) {
            BUFFER += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        if (BUFFER.empty())
            break;
        lastByte = static_cast<unsigned char>(BUFFER.back());
        std::uint32_t thisNum;
        if (LINENUMBER(BUFFER, thisNum) && thisNum >= highNum)
            highNum = thisNum + 1;
    }
    HDRLASTLINEOPEN = lastByte != '\n';
    std::fseek(hdrstream, 0, SEEK_END);
    return highNum;
}
