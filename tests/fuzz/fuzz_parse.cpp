// libFuzzer target: any bytes as a source, and optionally a header that existed before, through
// the real scanner and far-string table. Checks what must hold for every input:
//   - the converted source gives back the source when each far-string name and its comment is
//     replaced by a literal holding its definition's text (apart from the whitespace dropped
//     after a moved literal and the "" kept between joined pieces);
//   - the header only grows, by one definition per name used, numbered on from the numbers of
//     the definitions it held;
//   - moving runs in bulk gives the same bytes as the byte-by-byte steps;
//   - with --merge, the outputs are those without it, less every definition whose text came
//     before, and with each name replaced by the name of the first definition of its text.
//
// Input layout: byte 0 holds flags (bit 0: a header follows, bit 1: the stem is x2 rather than
// foo, bit 2: check --merge too); with a header, byte 1 is its length and the header's bytes
// follow; the rest is the source.

#include "farlift.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outputs {
    std::string converted;
    std::string header;
};

// In-memory streams keep the target fast: the source is read from its bytes, the converted
// source grows in a memory stream, and the header lives in a buffer large enough for any
// header that an input of the fuzzed size can produce.
char gHeaderSpace[1 << 20];

Outputs Convert(const std::string& source, const std::string* oldHeader, bool bulk, bool merge = false)
{
    std::FILE* istream = source.empty() ? std::fopen("/dev/null", "rb")
                                        : fmemopen(const_cast<char*>(source.data()), source.size(), "rb");
    char* converted = nullptr;
    std::size_t convertedSize = 0;
    std::FILE* ostream = open_memstream(&converted, &convertedSize);
    std::FILE* hdrstream = fmemopen(gHeaderSpace, sizeof gHeaderSpace, "w+b");
    if (!istream || !ostream || !hdrstream)
        std::abort();
    if (oldHeader)
        std::fwrite(oldHeader->data(), 1, oldHeader->size(), hdrstream);
    HDREXISTS = oldHeader != nullptr;
    HDRLASTLINEOPEN = false;
    BULKRUNS = bulk;
    MERGE = merge;
    PARSE(istream, ostream, hdrstream);
    std::fclose(istream);
    std::fclose(ostream);
    Outputs outputs{std::string(converted, convertedSize), {}};
    std::free(converted);
    std::fflush(hdrstream);
    std::fseek(hdrstream, 0, SEEK_END);
    outputs.header.assign(gHeaderSpace, static_cast<std::size_t>(std::ftell(hdrstream)));
    std::fclose(hdrstream);
    return outputs;
}

void Check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string CommentSafe(std::string s)
{
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] == '/' && s[i] == '/')
            s[i - 1] = s[i] = 'C';
        if (s[i - 1] == '/' && s[i] == '*')
            s[i - 1] = 'C', s[i] = 'b';
        if (s[i - 1] == '*' && s[i] == '/')
            s[i - 1] = 'C', s[i] = 'e';
    }
    return s;
}

// The numbers of the far-string definitions a header holds, as farlift writes them.
std::uint64_t HighestDefinition(const std::string& header, const std::string& farStr, bool& any)
{
    std::uint64_t highest = 0;
    any = false;
    const std::string prefix = "char far " + farStr;
    for (std::size_t line = 0; line < header.size();) {
        std::size_t end = header.find('\n', line);
        end = end == std::string::npos ? header.size() : end + 1;
        if (header.compare(line, prefix.size(), prefix) == 0) {
            std::size_t at = line + prefix.size();
            std::uint64_t value = 0;
            bool digits = false, tooLarge = false;
            for (; at < end && IsDigit(header[at]); ++at) {
                digits = true;
                value = value * 10 + (header[at] - '0');
                tooLarge = tooLarge || value > UINT32_MAX - 1;
            }
            if (digits && !tooLarge && value >= highest) {
                highest = value;
                any = true;
            }
        }
        line = end;
    }
    return highest;
}

// Parses the definitions appended to the header; returns their texts, numbered from first on.
std::vector<std::string> AppendedTexts(const std::string& appended, const std::string& farStr,
                                       std::uint64_t& first)
{
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < appended.size()) {
        const std::string prefix = "char far " + farStr;
        Check(appended.compare(at, prefix.size(), prefix) == 0, "appended line is a definition");
        at += prefix.size();
        std::uint64_t number = 0;
        const std::size_t digitsAt = at;
        while (at < appended.size() && IsDigit(appended[at]))
            number = number * 10 + (appended[at++] - '0');
        Check(at > digitsAt && at - digitsAt <= 10, "definition has a number");
        Check(appended.size() - at >= 4 && appended.compare(at, 4, "[]=\"") == 0, "definition opens");
        at += 4;
        // The text ends at its first unescaped quote that is not one of a "" pair kept
        // between joined pieces.
        std::size_t close = at;
        for (bool escape = false; close < appended.size(); ++close) {
            if (appended[close] == '"' && !escape) {
                if (close + 1 < appended.size() && appended[close + 1] == '"') {
                    ++close;
                    continue;
                }
                break;
            }
            escape = appended[close] == '\\' && !escape;
        }
        Check(appended.compare(close, 3, "\";\n") == 0, "definition closes");
        if (texts.empty())
            first = number;
        Check(number == static_cast<std::uint32_t>(first + texts.size()), "definitions are numbered one after another");
        texts.push_back(appended.substr(at, close - at));
        at = close + 3;
    }
    return texts;
}

// Matches one moved literal of the source against its text; returns false when the source does
// not hold a literal with that text at at. On success, at is past the literal and the
// whitespace dropped after it.
bool MatchLiteral(const std::string& source, std::size_t& at, const std::string& text)
{
    if (at >= source.size() || source[at] != '"')
        return false;
    std::size_t textAt = 0;
    std::size_t pos = at + 1;
    for (;;) {
        bool escape = false;
        for (;;) { // one piece, up to its closing quote
            if (pos >= source.size())
                return false;
            const char c = source[pos++];
            if (c == '"' && !escape)
                break;
            if (textAt >= text.size() || text[textAt++] != c)
                return false;
            escape = c == '\\' && !escape;
        }
        std::size_t next = pos;
        while (next < source.size() && IsWhitespace(source[next]))
            ++next;
        if (next < source.size() && source[next] == '"') {
            // Another piece joins unless it is the unterminated one at the end of input.
            bool closes = false, escape2 = false;
            for (std::size_t look = next + 1; look < source.size(); ++look) {
                if (source[look] == '"' && !escape2) {
                    closes = true;
                    break;
                }
                escape2 = source[look] == '\\' && !escape2;
            }
            if (closes) {
                if (text.compare(textAt, 2, "\"\"") == 0 && next + 1 < source.size() && source[next + 1] != '"')
                    textAt += 2;
                pos = next + 1;
                continue;
            }
            if (textAt != text.size())
                return false;
            at = next; // the unterminated piece is copied back unchanged
            return true;
        }
        if (textAt != text.size())
            return false;
        at = next;
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout)) // the list of found strings
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    std::size_t at = 1;
    std::string oldHeader;
    const bool hasHeader = flags & 1;
    if (hasHeader && at < size) {
        const std::size_t length = std::min<std::size_t>(data[at++], size - 2);
        oldHeader.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    const std::string source(reinterpret_cast<const char*>(data + at), size - std::min(at, size));
    FAR_STR = flags & 2 ? "x2FarString" : "fooFarString";

    const std::string* header = hasHeader ? &oldHeader : nullptr;
    const Outputs bulk = Convert(source, header, true);
    const Outputs bytewise = Convert(source, header, false);
    Check(bulk.converted == bytewise.converted && bulk.header == bytewise.header,
          "bulk runs give the same bytes as the byte-by-byte steps");

    // The header only grows: a line end for an open last line, then the new definitions.
    Check(bulk.header.compare(0, oldHeader.size(), oldHeader) == 0, "the old header is kept");
    std::string appended = bulk.header.substr(oldHeader.size());
    if (!oldHeader.empty() && oldHeader.back() != '\n' && !appended.empty()) {
        Check(appended[0] == '\n', "an open last line is ended first");
        appended.erase(0, 1);
    }
    std::uint64_t first = 0;
    const std::vector<std::string> texts = AppendedTexts(appended, FAR_STR, first);
    bool anyOld = false;
    const std::uint64_t highestOld = HighestDefinition(oldHeader, FAR_STR, anyOld);
    Check(texts.empty() || !anyOld || first > highestOld, "numbers continue those of the header");

    // Replacing each name and comment by its literal gives back the source. With --merge, each
    // name is replaced by that of the first definition of its text instead.
    std::string merged;
    std::vector<std::string> distinct;
    std::size_t out = 0, in = 0;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string comment = " /* \"" + CommentSafe(texts[k]) + "\" */ ";
        const std::string replacement = FAR_STR + std::to_string(static_cast<std::uint32_t>(first + k)) + comment;
        // The source may hold the same characters as a replacement; there they are copied,
        // so the source has no literal at that place.
        std::size_t found = out, literal = 0;
        for (;; ++found) {
            found = bulk.converted.find(replacement, found);
            Check(found != std::string::npos, "each definition's name stands in the converted source");
            literal = in + (found - out);
            if (MatchLiteral(source, literal, texts[k]))
                break;
        }
        const std::size_t copied = found - out;
        Check(source.compare(in, copied, bulk.converted, out, copied) == 0, "bytes before a literal are copied");
        const std::size_t index = std::find(distinct.begin(), distinct.end(), texts[k]) - distinct.begin();
        if (index == distinct.size())
            distinct.push_back(texts[k]);
        merged += bulk.converted.substr(out, copied) + FAR_STR +
                  std::to_string(static_cast<std::uint32_t>(first + index)) + comment;
        in = literal;
        out = found + replacement.size();
    }
    Check(source.compare(in, std::string::npos, bulk.converted, out, std::string::npos) == 0,
          "bytes after the last literal are copied");
    if (!(flags & 4))
        return 0;

    const Outputs bulkMerged = Convert(source, header, true, true);
    const Outputs bytewiseMerged = Convert(source, header, false, true);
    Check(bulkMerged.converted == bytewiseMerged.converted && bulkMerged.header == bytewiseMerged.header,
          "with --merge, bulk runs give the same bytes as the byte-by-byte steps");
    merged += bulk.converted.substr(out);
    Check(bulkMerged.converted == merged, "with --merge, names are those of the first equal text");
    std::string mergedHeader = bulk.header.substr(0, bulk.header.size() - appended.size());
    for (std::size_t k = 0; k < distinct.size(); ++k)
        mergedHeader += "char far " + FAR_STR + std::to_string(static_cast<std::uint32_t>(first + k)) + "[]=\"" +
                        distinct[k] + "\";\n";
    Check(bulkMerged.header == mergedHeader, "with --merge, each text is defined once");
    return 0;
}
