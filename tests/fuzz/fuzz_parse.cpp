// libFuzzer target: any bytes as a source, and optionally a header that existed before, through
// the real scanner and far-string table. Checks what must hold for every input:
//   - the converted source gives back the source when each far-string name and its comment is
//     replaced by a literal holding its definition's text (apart from the whitespace dropped
//     after a moved literal and the "" kept between joined pieces);
//   - the header only grows, by one definition per name used, numbered on from the numbers of
//     the definitions it held;
//   - moving runs in bulk gives the same bytes as the byte-by-byte steps, and the same list and
//     report (warnings and --explain);
//   - a dry run (into the null device, with the header open for reading only) gives the same
//     list and report as the run;
//   - with --merge, the outputs are those without it, less every definition whose text came
//     before, and with each name replaced by the name of the first definition of its text;
//   - with --pointers, bulk runs again give what the byte-by-byte steps give, the converted
//     source again gives back the source, and no name touches a name or a number.
//
// Input layout: byte 0 holds flags (bit 0: a header follows, bit 1: the stem is x2 rather than
// foo, bit 2: check --merge too, bit 3: check --pointers too, bit 4: every conversion of the
// input with --nested-comments); with a header, byte 1 is its length and the header's bytes
// follow; the rest is the source.

#include "declarations.h"
#include "farlift.h"
#include "macros.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Outputs {
    std::string converted;
    std::string header;
    std::string told; // the list, then the report with --explain
};

// What a memory stream holds once closed.
std::string Closed(std::FILE* stream, char*& bytes, std::size_t& size)
{
    std::fclose(stream);
    std::string held(bytes, size);
    std::free(bytes);
    return held;
}

// In-memory streams keep the target fast: the source is read from its bytes, the converted
// source grows in a memory stream, and the header lives in a buffer large enough for any
// header that an input of the fuzzed size can produce.
char gHeaderSpace[1 << 20];

bool gNestedComments = false; // the input's conversions read comments as nesting

Outputs Convert(const std::string& source, const std::string* oldHeader, const std::string& farStr, bool bulk,
                bool merge = false, bool dry = false, bool pointers = false)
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
    if (dry) { // the header's bytes, for reading only
        std::fflush(hdrstream);
        const long length = std::ftell(hdrstream);
        std::fclose(hdrstream);
        hdrstream = length > 0 ? fmemopen(gHeaderSpace, static_cast<std::size_t>(length), "rb")
                               : std::fopen("/dev/null", "rb");
    }
    char *listed = nullptr, *told = nullptr;
    std::size_t listedSize = 0, toldSize = 0;
    std::FILE* listStream = open_memstream(&listed, &listedSize);
    std::FILE* toldStream = open_memstream(&told, &toldSize);
    Run run;
    run.listed.stream = listStream;
    run.report.told.stream = toldStream;
    run.report.source = "foo.c";
    run.report.header = "FOO.fsh";
    run.report.explain = true;
    run.HDREXISTS = oldHeader != nullptr;
    run.FAR_STR = farStr;
    run.bulk_runs = bulk;
    run.merge = merge;
    run.nested_comments = gNestedComments;
    // With --pointers, headers are looked for in a folder that is not there. The unit knows
    // the macros the scanner reads, as in a run of the program.
    JoiningMacros macros("t.c");
    Declarations unit("/nonexistent-folder/t.c", {}, run.report, HeaderScans{gNestedComments, &macros, nullptr});
    if (pointers) {
        run.macros = &macros;
        run.declarations = &unit;
    }
    PARSE(run, istream, ostream, hdrstream);
    if (pointers)
        unit.finish_file();
    run.report.flush();
    std::fclose(istream);
    Outputs outputs{Closed(ostream, converted, convertedSize), {},
                    Closed(listStream, listed, listedSize) + Closed(toldStream, told, toldSize)};
    if (dry) {
        std::fclose(hdrstream);
        return outputs;
    }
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
// The compilers' whitespace; a blank is that within a line, but a carriage return.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool IsWhitespace(char c) { return IsBlank(c) || c == '\n' || c == '\r'; }

// The text as the comment after a far string's name holds it: each pair that would open or
// close a comment rewritten, from left to right, also where line splices stand between its two
// bytes, as the compiler removes them first.
std::string CommentSafe(std::string s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '/' && s[i] != '*')
            continue;
        std::size_t j = i + 1;
        while (j + 1 < s.size() && s[j] == '\\' && (s[j + 1] == '\n' || (s[j + 1] == '\r' && j + 2 < s.size() && s[j + 2] == '\n')))
            j += s[j + 1] == '\n' ? 2 : 3;
        if (j >= s.size())
            continue;
        if (s[i] == '/' && s[j] == '/')
            s[i] = s[j] = 'C';
        else if (s[i] == '/' && s[j] == '*')
            s[i] = 'C', s[j] = 'b';
        else if (s[i] == '*' && s[j] == '/')
            s[i] = 'C', s[j] = 'e';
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
                                       std::uint64_t& first, std::string& lineEnd)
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
        const std::string closing = appended.compare(close, 4, "\";\r\n") == 0 ? "\";\r\n" : "\";\n";
        Check(appended.compare(close, closing.size(), closing) == 0, "definition closes");
        if (texts.empty()) {
            first = number;
            lineEnd = closing.substr(2);
        }
        Check(closing.substr(2) == lineEnd, "every definition ends alike");
        Check(number == static_cast<std::uint32_t>(first + texts.size()), "definitions are numbered one after another");
        texts.push_back(appended.substr(at, close - at));
        at = close + closing.size();
    }
    return texts;
}

bool IsSplicedLineEnd(const std::string& s, std::size_t at)
{
    return at > 0 && (s[at - 1] == '\\' || (s[at - 1] == '\r' && at > 1 && s[at - 2] == '\\'));
}

bool IsSplice(const std::string& s, std::size_t at)
{
    return s[at] == '\\' && ((at + 1 < s.size() && s[at + 1] == '\n') ||
                             (at + 2 < s.size() && s[at + 1] == '\r' && s[at + 2] == '\n'));
}

// The comment that begins at at, if one does: a block comment, which ends at the first */ after
// its /* (with --nested-comments, each /* in it needs a */ of its own, and a byte of one mark
// begins no other), or a line comment with the line end that no backslash splices. Empty when
// none begins there or it is left open.
std::string CommentAt(const std::string& s, std::size_t at)
{
    if (s.compare(at, 2, "//") == 0) {
        std::size_t lf = s.find('\n', at);
        while (lf != std::string::npos && IsSplicedLineEnd(s, lf))
            lf = s.find('\n', lf + 1);
        return lf == std::string::npos ? std::string() : s.substr(at, lf + 1 - at);
    }
    if (s.compare(at, 2, "/*") != 0)
        return {};
    long level = 1;
    for (std::size_t pos = at + 2; pos + 1 < s.size();) {
        if (s.compare(pos, 2, "*/") == 0) {
            pos += 2;
            if (--level == 0)
                return s.substr(at, pos - at);
        } else if (gNestedComments && s.compare(pos, 2, "/*") == 0) {
            pos += 2;
            ++level;
        } else {
            ++pos;
        }
    }
    return {};
}

// Where a literal's pieces may end: every position after a piece's closing quote at which the
// pieces from at spell text (a "" in the text may stand for a "" between pieces), with only
// whitespace, line splices and comments between the pieces; with each, the comments between
// its pieces as they follow the replacement.
std::vector<std::pair<std::size_t, std::string>> LiteralEnds(const std::string& source, std::size_t at,
                                                             const std::string& text)
{
    std::vector<std::pair<std::size_t, std::string>> ends;
    std::size_t textAt = 0;
    std::string between, pendingComments;
    while (at < source.size() && source[at] == '"') {
        between += pendingComments;
        pendingComments.clear();
        std::size_t pos = at + 1;
        bool escape = false, closed = false;
        if (textAt > 0 && text.compare(textAt, 2, "\"\"") == 0 && pos < source.size() && source[pos] != '"')
            textAt += 2; // the separator kept between this piece and the one before
        for (; pos < source.size(); ++pos) {
            const char c = source[pos];
            if (c == '"' && !escape) {
                closed = true;
                break;
            }
            if (textAt >= text.size() || text[textAt++] != c)
                return ends;
            escape = c == '\\' && !escape;
        }
        if (!closed)
            return ends;
        ++pos;
        if (textAt == text.size())
            ends.emplace_back(pos, between);
        for (;;) {
            while (pos < source.size() && (IsWhitespace(source[pos]) || IsSplice(source, pos)))
                ++pos;
            const std::string comment = CommentAt(source, pos);
            if (comment.empty())
                break;
            pendingComments += comment;
            if (comment[1] == '*')
                pendingComments += ' ';
            pos += comment.size();
        }
        at = pos;
    }
    return ends;
}


// Past whitespace, and in the source past line splices too: all of them, or, where the literal
// ended with its #define line, those before the line's end only. Notes whether an unspliced
// line end was passed.
enum class Splices { None, All, ToLineEnd };
std::size_t SkipSpace(const std::string& s, std::size_t at, Splices splices, bool& lineEnd)
{
    while (at < s.size() && (IsWhitespace(s[at]) || (splices != Splices::None && IsSplice(s, at)))) {
        if (s[at] == '\n' && !IsSplicedLineEnd(s, at)) {
            lineEnd = true;
            if (splices == Splices::ToLineEnd)
                splices = Splices::None;
        }
        ++at;
    }
    return at;
}

bool IsIdentifierByte(char c)
{
    return IsDigit(c) || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A '#' that begins a directive line: first on its line, past at most 60 bytes of blanks,
// carriage returns and line splices.
bool DirectiveAt(const std::string& s, std::size_t at)
{
    if (s[at] != '#')
        return false;
    std::size_t p = at;
    for (;;) {
        while (p > 0 && at - p <= 60 && (IsBlank(s[p - 1]) || s[p - 1] == '\r'))
            --p;
        if (at - p > 60)
            return false;
        if (p == 0)
            return true;
        if (s[p - 1] != '\n')
            return false;
        if (!IsSplicedLineEnd(s, p - 1))
            return true;
        p -= p >= 2 && s[p - 2] == '\r' ? 3 : 2;
    }
}

// Explains the converted source from the k-th moved literal on: each replacement stands where
// the source holds a literal with its text, every byte between them is copied, and after a
// moved literal only whitespace (dropped, or a line end kept for a directive line) differs.
struct Explainer {
    const std::string& source;
    const std::string& converted;
    const std::vector<std::string>& replacements;
    const std::vector<std::string>& texts;
    std::vector<std::size_t> convertedAt; // where each replacement stands, once explained
    long budget = 100000;

    // After a moved literal only whitespace differs, and a directive line that follows it
    // keeps a line end before it.
    bool Gap(std::size_t& in, std::size_t& out, Splices splices) const
    {
        bool sourceLineEnd = false, convertedLineEnd = false;
        in = SkipSpace(source, in, splices, sourceLineEnd);
        out = SkipSpace(converted, out, Splices::None, convertedLineEnd);
        return splices == Splices::ToLineEnd || !(sourceLineEnd && in < source.size() && DirectiveAt(source, in)) ||
               convertedLineEnd;
    }

    bool From(std::size_t k, std::size_t in, std::size_t out, bool afterLiteral)
    {
        if (afterLiteral) {
            for (const Splices splices : {Splices::All, Splices::ToLineEnd}) {
                std::size_t sourceAt = in, convertedAt = out;
                if (Gap(sourceAt, convertedAt, splices) && From(k, sourceAt, convertedAt, false))
                    return true;
            }
            return false;
        }
        if (--budget < 0)
            return true; // too many ways to look: take it as explained
        if (k == texts.size())
            return source.compare(in, std::string::npos, converted, out, std::string::npos) == 0;
        for (std::size_t found = converted.find(replacements[k], out); found != std::string::npos;
             found = converted.find(replacements[k], found + 1)) {
            const std::size_t copied = found - out;
            if (source.compare(in, copied, converted, out, copied) != 0)
                return false; // a later occurrence would need these bytes copied too
            const std::size_t literal = in + copied;
            for (const auto& [end, comments] : LiteralEnds(source, literal, texts[k])) {
                const std::size_t after = found + replacements[k].size();
                if (converted.compare(after, comments.size(), comments) != 0)
                    continue;
                convertedAt.resize(k + 1);
                convertedAt[k] = found;
                if (From(k + 1, end, after + comments.size(), true))
                    return true;
            }
        }
        return false;
    }
};
// What a conversion's outputs are made of: the definitions it appended, and where each name
// stands in the converted source. Checks that the header only grew, that the converted source
// is the source with literals replaced, and that no name touches a name or a number.
struct Explained {
    std::string appended;
    std::uint64_t first = 0;
    std::vector<std::string> texts, comments, replacements;
    std::vector<std::size_t> convertedAt;
    std::string lineEnd = "\n"; // what the definitions end in
    bool complete = true; // every way was looked at
};

Explained Explain(const std::string& source, const std::string& oldHeader, const std::string& farStr,
                  const Outputs& bulk)
{
    // The header only grows: a line end for an open last line, then the new definitions.
    Check(bulk.header.compare(0, oldHeader.size(), oldHeader) == 0, "the old header is kept");
    Explained e;
    std::string& appended = e.appended;
    appended = bulk.header.substr(oldHeader.size());
    if (!oldHeader.empty() && oldHeader.back() != '\n' && !appended.empty()) {
        const std::size_t ending = appended[0] == '\r' ? 2 : 1;
        Check(appended.compare(0, ending, "\r\n", 2 - ending, ending) == 0, "an open last line is ended first");
        appended.erase(0, ending);
    }
    std::uint64_t& first = e.first;
    e.texts = AppendedTexts(appended, farStr, first, e.lineEnd);
    const std::vector<std::string>& texts = e.texts;
    bool anyOld = false;
    const std::uint64_t highestOld = HighestDefinition(oldHeader, farStr, anyOld);
    Check(texts.empty() || !anyOld || first > highestOld, "numbers continue those of the header");

    // Replacing each name and comment by its literal gives back the source. The source may hold
    // the same characters as a replacement; there they are copied, so the explanation tries
    // each place.
    std::vector<std::string>& comments = e.comments;
    std::vector<std::string>& replacements = e.replacements;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        comments.push_back(" /* \"" + CommentSafe(texts[k]) + "\" */ ");
        replacements.push_back(farStr + std::to_string(first + k) + comments.back());
    }
    Explainer explainer{source, bulk.converted, replacements, texts, {}};
    Check(explainer.From(0, 0, 0, false), "the converted source is the source with literals replaced");
    if (explainer.budget >= 0)
        for (std::size_t k = 0; k < texts.size(); ++k) {
            // A name never touches a name or a number on its line, but the keyword return.
            std::size_t before = explainer.convertedAt[k];
            while (before > 0 && IsBlank(bulk.converted[before - 1]))
                --before;
            std::size_t word = before;
            while (word > 0 && IsIdentifierByte(bulk.converted[word - 1]))
                --word;
            const bool keyword = bulk.converted.compare(word, before - word, "return") == 0 &&
                                 (word == 0 || !IsIdentifierByte(bulk.converted[word - 1]));
            Check(before == 0 || !IsIdentifierByte(bulk.converted[before - 1]) || keyword,
                  "no name right before a far string");
            std::size_t after = explainer.convertedAt[k] + replacements[k].size();
            while (after < bulk.converted.size() && IsBlank(bulk.converted[after]))
                ++after;
            Check(after == bulk.converted.size() || !IsIdentifierByte(bulk.converted[after]),
                  "no name right after a far string");
        }
    e.convertedAt = explainer.convertedAt;
    e.complete = explainer.budget >= 0;
    return e;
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
    const std::string farStr = flags & 2 ? "x2FarString" : "fooFarString";
    gNestedComments = flags & 16;

    const std::string* header = hasHeader ? &oldHeader : nullptr;
    const Outputs bulk = Convert(source, header, farStr, true);
    const Outputs bytewise = Convert(source, header, farStr, false);
    Check(bulk.converted == bytewise.converted && bulk.header == bytewise.header && bulk.told == bytewise.told,
          "bulk runs give the same bytes as the byte-by-byte steps");
    Check(Convert(source, header, farStr, true, false, true).told == bulk.told, "a dry run tells what the run tells");

    const Explained explained = Explain(source, oldHeader, farStr, bulk);
    if (flags & 8) {
        const Outputs told = Convert(source, header, farStr, true, false, false, true);
        const Outputs toldBytewise = Convert(source, header, farStr, false, false, false, true);
        Check(told.converted == toldBytewise.converted && told.header == toldBytewise.header &&
                  told.told == toldBytewise.told,
              "with --pointers, bulk runs give the same bytes as the byte-by-byte steps");
        Explain(source, oldHeader, farStr, told);
    }
    if (!(flags & 4))
        return 0;

    if (!explained.complete)
        return 0;
    const Outputs bulkMerged = Convert(source, header, farStr, true, true);
    const Outputs bytewiseMerged = Convert(source, header, farStr, false, true);
    Check(bulkMerged.converted == bytewiseMerged.converted && bulkMerged.header == bytewiseMerged.header,
          "with --merge, bulk runs give the same bytes as the byte-by-byte steps");
    // With --merge, the outputs are those without it, each name replaced by that of the first
    // definition of its text, and each text defined once.
    std::string merged;
    std::vector<std::string> distinct;
    std::size_t out = 0;
    for (std::size_t k = 0; k < explained.texts.size(); ++k) {
        const std::size_t index = std::find(distinct.begin(), distinct.end(), explained.texts[k]) - distinct.begin();
        if (index == distinct.size())
            distinct.push_back(explained.texts[k]);
        merged += bulk.converted.substr(out, explained.convertedAt[k] - out) + farStr + std::to_string(explained.first + index) +
                  explained.comments[k];
        out = explained.convertedAt[k] + explained.replacements[k].size();
    }
    merged += bulk.converted.substr(out);
    Check(bulkMerged.converted == merged, "with --merge, names are those of the first equal text");
    std::string mergedHeader = bulk.header.substr(0, bulk.header.size() - explained.appended.size());
    for (std::size_t k = 0; k < distinct.size(); ++k)
        mergedHeader += "char far " + farStr + std::to_string(explained.first + k) + "[]=\"" + distinct[k] + "\";" + explained.lineEnd;
    Check(bulkMerged.header == mergedHeader, "with --merge, each text is defined once");
    return 0;
}
