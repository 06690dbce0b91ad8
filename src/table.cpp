// The far-string table: numbers each moved literal, appends its definition to the header,
// writes its name and a comment that repeats its text into the converted source, and reads the
// next free number back from a header that existed before the run.

#include "farlift.h"

#include <cstddef>

namespace {

// The decimal digits of a far string's number, formatted by hand, as every literal needs them:
// two at a time, which halves the divisions that wait for each other.
struct Digits {
    char text[20];
    std::size_t start = sizeof text;
    explicit Digits(std::uint64_t number)
    {
        for (; number >= 100; number /= 100)
            put_pair(number % 100);
        if (number >= 10)
            put_pair(number);
        else
            text[--start] = static_cast<char>('0' + number);
    }
    void put_pair(std::uint64_t pair)
    {
        text[--start] = static_cast<char>('0' + pair % 10);
        text[--start] = static_cast<char>('0' + pair / 10);
    }
    std::string_view view() const { return {text + start, sizeof text - start}; }
};

// Rewrites the pairs "//", "/*" and "*/" from left to right, so that the text cannot end or
// open a comment; a rewritten byte never begins a new pair. A pair may be split by line
// splices, which the compiler removes before it reads comments.
void comment_safe(std::string& s)
{
    // Most texts hold neither; memchr looks at many bytes at once, so its two looks cost less
    // than one pass a byte at a time.
    if (!std::memchr(s.data(), '/', s.size()) && !std::memchr(s.data(), '*', s.size()))
        return;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '/' && s[i] != '*')
            continue;
        std::size_t next = i + 1; // the byte after it once splices are removed
        while (s.compare(next, 2, "\\\n") == 0 || s.compare(next, 3, "\\\r\n") == 0)
            next += s[next + 1] == '\n' ? 2 : 3;
        if (next >= s.size() || (s[next] != '/' && (s[next] != '*' || s[i] != '/')))
            continue;
        const char second = s[i] == '*' ? 'e' : s[next] == '*' ? 'b' : 'C';
        s[i] = 'C';
        s[next] = second;
    }
}

// The number a header line carries: the digits right after the first place where the name stem
// is followed by a digit, else the line's first run of digits. False when the line has no
// digit, or a number larger than any far string can have, which no name of farlift's can
// clash with.
bool line_number(const std::string& line, const std::string& stem, std::uint64_t& number)
{
    std::size_t start = std::string::npos;
    for (std::size_t at = line.find(stem); at != std::string::npos; at = line.find(stem, at + 1)) {
        const std::size_t after = at + stem.size();
        if (after < line.size() && is_digit(line[after])) {
            start = after;
            break;
        }
    }
    if (start == std::string::npos)
        start = line.find_first_of("0123456789");
    if (start == std::string::npos)
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < line.size() && is_digit(line[i]); ++i) {
        value = value * 10 + static_cast<unsigned>(line[i] - '0');
        if (value > kLastNumber)
            return false;
    }
    number = value;
    return true;
}

} // namespace

std::string without_splices(std::string_view text)
{
    std::string joined;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 2) == "\\\n")
            i += 2;
        else if (text.substr(i, 3) == "\\\r\n")
            i += 3;
        else
            joined += text[i++];
    }
    return joined;
}

std::uint64_t compiled_size(std::string_view text)
{
    // The compiler removes line splices before it reads escapes; a line end is in few texts.
    std::string joined;
    if (text.find('\n') != std::string_view::npos) {
        joined = without_splices(text);
        text = joined;
    }
    // Where the digits from at on end, after at most most of them.
    const auto past_digits = [&](std::size_t at, std::size_t most, bool (*digit)(unsigned char)) {
        const std::size_t last = text.size() - at < most ? text.size() : at + most;
        while (at < last && digit(static_cast<unsigned char>(text[at])))
            ++at;
        return at;
    };
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < text.size(); ++size) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '"') { // the "" between joined pieces
            i += 2;
            --size;
        } else if (text[i] != '\\' || i + 1 == text.size()) {
            ++i;
        } else if (next == 'x') {
            i = past_digits(i + 2, text.size(), is_hex_digit);
        } else if (next == 'u' || next == 'U') {
            i = past_digits(i + 2, next == 'u' ? 4 : 8, is_hex_digit);
        } else if (is_octal_digit(static_cast<unsigned char>(next))) {
            i = past_digits(i + 1, 3, is_octal_digit);
        } else {
            i += 2;
        }
    }
    return size;
}

void ADDSTRINGTOTABLE(Run& run, std::string& s, Sink& hdrstream, Sink& ostream)
{
    run.listed.put_all(s, "\n");

    // Merging: a text this run has defined already takes that far string's name.
    std::uint64_t number = run.MAXSTRING;
    bool defined = false;
    if (run.merge) {
        const auto [entry, added] = run.merged_texts.try_emplace(s, run.MAXSTRING);
        number = entry->second;
        defined = !added;
    }
    if (number > kLastNumber) {
        run.out_of_numbers = true; // the run fails, and what it wrote is taken back
        return;
    }
    // The far string's name: the name stem and the number.
    const Digits digits(number);
    if (!defined) {
        ++run.MAXSTRING;
        if (run.header_last_line_open) {
            hdrstream.put(run.line_end);
            run.header_last_line_open = false;
        }
        hdrstream.put_all("char far ", run.FAR_STR, digits.view(), "[]=\"", s, "\";", run.line_end);
    }
    if (run.measure) {
        const std::uint64_t size = compiled_size(s) + 1;
        run.stats.moved.add(1, size);
        if (!defined)
            run.stats.far.add(1, size);
    }
    comment_safe(s);
    ostream.put_all(run.FAR_STR, digits.view(), " /* \"", s, "\" */ ");
}

std::uint64_t GETHIGHFROMHEADER(Run& run, std::FILE* hdrstream)
{
    std::uint64_t highNum = 0;
    const auto count_line = [&] {
        std::uint64_t thisNum;
        if (line_number(run.BUFFER, run.FAR_STR, thisNum) && thisNum >= highNum)
            highNum = thisNum + 1;
    };
    static char block[1 << 16];
    // A header read from elsewhere than its start, or not to its end, would give numbers twice.
    if (std::fseek(hdrstream, 0, SEEK_SET) != 0)
        run.header_unreadable = true;
    run.BUFFER.clear();
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, hdrstream)) > 0;) {
        for (const char* at = block; at < block + got;) {
            const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(block + got - at)));
            const char* pieceEnd = lineEnd ? lineEnd + 1 : block + got;
            run.BUFFER.append(at, pieceEnd);
            at = pieceEnd;
            if (lineEnd) {
                // Definitions appended end as the header's last line does.
                const std::size_t size = run.BUFFER.size();
                run.line_end = size >= 2 && run.BUFFER[size - 2] == '\r' ? "\r\n" : "\n";
                count_line();
                run.BUFFER.clear();
            }
        }
    }
    run.header_last_line_open = !run.BUFFER.empty(); // a last line without its line end, read all the same
    if (run.header_last_line_open)
        count_line();
    if (std::ferror(hdrstream) || std::fseek(hdrstream, 0, SEEK_END) != 0)
        run.header_unreadable = true;
    std::clearerr(hdrstream); // what the stream tells from here on is about writing
    return highNum;
}
