// The scanner: copies the source to the converted source and decides, for each string literal
// it meets, whether it moves to far data.
//
// It does not parse the language: four small trackers follow comments, parenthesis depth,
// stream-output statements and byte classes, and two flags follow character constants and
// backslash escapes. A literal that begins inside parentheses or in a statement with a doubled
// '<' or '>' is collected into BUFFER, joined with the literals that follow it across
// whitespace, and handed to the far-string table, which writes its name and a comment in its
// place. Every other byte is copied as it is.
//
// A literal stays near, copied as it stands with all its pieces, where a far string's name in
// its place would not compile: when a name or a number touches it (a macro joined to it, a
// prefix such as L), when preprocessor lines split its pieces, inside the group of asm,
// __attribute__, _Pragma and their kin, and on a preprocessor line other than #define. Whether
// a literal moves is therefore known only at the first byte after it; until then its bytes are
// kept as they stand, beside its text.
//
// The scanner takes the source a block at a time. A byte it copies or collects is not moved on
// its own: it stays in a span of the block that goes out in one piece, when a moved literal
// begins or ends or the block is used up. The bytes that some rule may react to are marked 64
// at a time (marks.h); the runs between them are passed over at once, and so are the marked
// bytes whose steps have a plain effect (a tracker's byte, a line comment, a character
// constant). Every other byte takes the rules' steps one by one, as every byte does when the
// runs are turned off: that path is the reference the fast one is tested against.
//
// With --pointers, the bytes go one by one, and each is told to the declaration unit
// (declarations.cpp) with what it belongs to; at a literal outside parentheses and stream
// statements, the unit is asked whether the program uses it as a pointer, and then it moves.

#include "declarations.h"
#include "farlift.h"
#include "marks.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

namespace {

constexpr std::size_t kBlockSize = 1 << 16;
constexpr std::size_t kHistory = 64;  // bytes before the current one that a rule may look back on
constexpr std::size_t kLookahead = 2; // bytes after the current one, there unless the input ends

// The source, a block at a time. The block is preceded by the bytes that came before it, and a
// refill keeps the bytes not yet taken, so that a rule can look a little back and ahead without
// asking where the block ends. A read error ends the input as its end does.
struct Source {
    std::FILE* stream = nullptr;
    std::uint64_t offset = 0; // where block[0] stands in the input
    std::size_t next = 0;     // the next byte to take
    std::size_t end = 0;      // one past the last byte read
    bool ended = false;       // nothing more can be read
    // Aligned, and with room for a whole chunk of 64 after the last byte, whose marks are read.
    alignas(64) unsigned char storage[kHistory + kBlockSize + 64] = {};
    unsigned char* const block = storage + kHistory;

    // Moves the bytes not yet taken, with the history before them, to the front and reads on.
    // False when no byte is left.
    bool refill()
    {
        if (!ended) {
            const std::size_t left = end - next;
            std::memmove(storage, storage + next, kHistory + left);
            offset += next;
            const std::size_t room = kBlockSize - left;
            const std::size_t got = std::fread(block + left, 1, room, stream);
            ended = got < room;
            next = 0;
            end = left + got;
        }
        return next < end;
    }
};

constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// A backslash starts an escape unless an odd run of backslashes stands right before it.
bool starts_escape(const std::string& text, std::size_t at)
{
    std::size_t before = at;
    while (before > 0 && text[before - 1] == '\\')
        --before;
    return text[at] == '\\' && (at - before) % 2 == 0;
}

// True when text ends in an escape that the byte next would lengthen if the two were written
// side by side: a hex escape before a hex digit, an octal escape of one or two digits before an
// octal digit. Joined literals need a "" between them there to keep their value.
bool escape_extends(const std::string& text, unsigned char next)
{
    const std::size_t end = text.size();
    std::size_t digits = end;
    if (is_hex_digit(next)) {
        while (digits > 0 && is_hex_digit(text[digits - 1]))
            --digits;
        if (digits >= 2 && text[digits - 1] == 'x' && starts_escape(text, digits - 2))
            return true;
    }
    if (is_octal_digit(next)) {
        digits = end;
        while (digits > 0 && end - digits < 3 && is_octal_digit(text[digits - 1]))
            --digits;
        const std::size_t count = end - digits;
        if (count >= 1 && count <= 2 && digits >= 1 && starts_escape(text, digits - 1))
            return true;
    }
    return false;
}

// The words whose parenthesised group holds literals that are syntax rather than data, and the
// qualifiers that may stand between asm and its group.
bool is_asm_word(std::string_view w) { return w == "asm" || w == "__asm" || w == "__asm__"; }
bool is_syntax_word(std::string_view w)
{
    return w == "__attribute__" || w == "__attribute" || w == "__declspec" || w == "_Pragma" ||
           w == "static_assert" || w == "_Static_assert";
}
bool is_asm_qualifier(std::string_view w)
{
    return w == "volatile" || w == "__volatile__" || w == "__volatile" || w == "goto" || w == "inline" ||
           w == "__inline__";
}

// Their last letters, which rule out most groups at the first byte looked at.
constexpr bool ends_syntax_word(unsigned char c)
{
    return c == 'm' || c == '_' || c == 'e' || c == 'c' || c == 'a' || c == 't' || c == 'o';
}
struct BeforeGroup { // the bytes that may stand right before the '(' of such a group
    bool may[256];
    constexpr BeforeGroup() : may()
    {
        for (int c = 0; c < 256; ++c)
            may[c] = ends_syntax_word(static_cast<unsigned char>(c)) || is_blank(static_cast<unsigned char>(c));
    }
};
constexpr BeforeGroup kBeforeGroup;

// True when the '(' at paren follows one of those words on its line, with only blanks (and, for
// asm, qualifiers) between, all within the bytes a rule may look back on. Out of line, as the
// byte before the '(' rules out most groups before it is called.
[[gnu::noinline]] bool opens_syntax_group(const unsigned char* paren)
{
    const unsigned char* const limit = paren - kHistory;
    const unsigned char* p = paren;
    bool qualified = false;
    for (;;) {
        while (p > limit && is_blank(p[-1]))
            --p;
        if (!ends_syntax_word(p[-1]))
            return false;
        const unsigned char* const wordEnd = p;
        while (p > limit && is_identifier_byte(p[-1]))
            --p;
        if (p == wordEnd || p == limit) // no word, or one that may begin before what is seen
            return false;
        const std::string_view word(reinterpret_cast<const char*>(p), static_cast<std::size_t>(wordEnd - p));
        if (is_asm_word(word))
            return true;
        if (!is_asm_qualifier(word))
            return !qualified && is_syntax_word(word);
        qualified = true;
    }
}

// The bytes each rule reacts to. Every other byte leaves that rule's state as it is, whatever
// came before it; the tables of quiet bytes below are made from these marks.
constexpr bool comment_mark(unsigned char c) { return c == '/' || c == '*'; }           // SETCOMMENTLEVEL's pairs
constexpr bool paren_mark(unsigned char c) { return c == '(' || c == ')'; }             // SETPARENLEVEL, asm groups
constexpr bool stream_mark(unsigned char c) { return c == '<' || c == '>' || c == ';'; } // SETIOSSTATE
constexpr bool quote_mark(unsigned char c) { return c == '"'; }                         // opens and closes a literal
constexpr bool apostrophe(unsigned char c) { return c == '\''; }                       // opens and closes a constant
constexpr bool backslash(unsigned char c) { return c == '\\'; }                        // escapes the next byte
constexpr bool hash_mark(unsigned char c) { return c == '#'; }                         // may begin a directive line

constexpr bool reacts_in_code(unsigned char c)
{
    return comment_mark(c) || paren_mark(c) || stream_mark(c) || quote_mark(c) || apostrophe(c) || backslash(c) ||
           hash_mark(c);
}
// The marks the quiet runs are found by are these bytes; in every other context, fewer.
constexpr bool marks_are_the_bytes_of_code()
{
    for (int c = 0; c < 256; ++c)
        if (marked_in_code(static_cast<unsigned char>(c)) != reacts_in_code(static_cast<unsigned char>(c)))
            return false;
    return true;
}
static_assert(marks_are_the_bytes_of_code());

constexpr bool reacts_in_constant(unsigned char c) // the parenthesis and stream trackers are off there
{
    return comment_mark(c) || apostrophe(c) || backslash(c);
}
constexpr bool reacts_in_block_comment(unsigned char c) { return comment_mark(c); }
constexpr bool reacts_in_literal(unsigned char c) { return quote_mark(c) || backslash(c); }

// What a byte asks of the scanner in one context: nothing (it is only copied or collected,
// becomes prevChar and leaves escapeNext clear), only the parenthesis and stream trackers, or
// every step of the rules.
enum Reaction : unsigned char { Quiet, TrackersOnly, FullStep };

struct Reactions {
    Reaction to[256];
    constexpr Reactions(bool (*reacts)(unsigned char), bool (*trackersOnly)(unsigned char)) : to()
    {
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            to[c] = reacts(byte) && !trackersOnly(byte) ? FullStep : reacts(byte) ? TrackersOnly : Quiet;
        }
    }
};
constexpr bool none(unsigned char) { return false; }
// In code, a parenthesis, '<', '>' or ';' moves the trackers and nothing else: no other mark
// holds it.
constexpr bool paren_or_stream_mark(unsigned char c) { return paren_mark(c) || stream_mark(c); }
constexpr Reactions kInCode(reacts_in_code, paren_or_stream_mark);
constexpr Reactions kInConstant(reacts_in_constant, none);
constexpr Reactions kInBlockComment(reacts_in_block_comment, none);
constexpr Reactions kInLiteral(reacts_in_literal, none);

// Prints the depth diagnostic. Kept out of line, so that the tracker that calls it stays small
// enough to be inlined where every parenthesis passes.
[[gnu::noinline]] void report_depth(Sink& listed, long long parenLevel)
{
    char message[48];
    const int length = std::snprintf(message, sizeof message, "Bad parenLevel: %lld\t", parenLevel);
    listed.put(message, static_cast<std::size_t>(length));
}

enum ScannerState : unsigned char {
    InCode,       // copying code, comments and character constants
    AfterLiteral, // an extracted literal has closed; whitespace is dropped, a quote joins
    InExtracted,  // collecting an extracted literal's text into BUFFER
    InCopied,     // copying a literal that stays in place
};

class Scanner {
public:
    Scanner(Run& run, std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream)
        : run(run), converted(ostream), header(hdrstream), hdrstream(hdrstream)
    {
        source.stream = istream;
    }
    // kTold: --pointers, whose declaration unit is told every byte; the default mode's loop has
    // none of it.
    template <bool kTold> void scan();

private:
    void SETPARENLEVEL(unsigned char thisChar, long long& parenLevel)
    {
        if (thisChar == '(')
            ++parenLevel;
        else if (thisChar == ')')
            --parenLevel;
        if (parenLevel > 10)
            report_depth(run.listed, parenLevel);
    }

    enum MarkKind { CodeMarks, CodeAndLineEnds, LineEnds };
    void pass_quiet_runs();
    void mark_chunk(std::size_t chunk);

    // The marks of the chunk of 64 bytes from chunk on. Bytes past the end of the input are all
    // marked, so that every search stops there.
    std::uint64_t marks_of(std::size_t chunk, MarkKind kind)
    {
        if (chunk != markedChunk)
            mark_chunk(chunk);
        return kind == LineEnds ? marks.lineEnd : kind == CodeMarks ? marks.code : marks.code | marks.lineEnd;
    }

    // The marks of at's chunk from at on; chunk is set to that chunk.
    std::uint64_t marks_from(std::size_t at, MarkKind kind, std::size_t& chunk)
    {
        chunk = at & ~std::size_t{63};
        return marks_of(chunk, kind) & ~std::uint64_t{0} << (at & 63);
    }

    // The first byte from at on that the marks name.
    template <MarkKind kind> std::size_t next_mark(std::size_t at)
    {
        std::size_t chunk;
        std::uint64_t bits = marks_from(at, kind, chunk);
        while (bits == 0) {
            chunk += 64;
            bits = marks_of(chunk, kind);
        }
        return chunk + static_cast<std::size_t>(std::countr_zero(bits));
    }
    void flush_spans(std::size_t upTo);
    void note_significant(std::size_t at);
    bool splice_at(std::size_t at) const;
    bool spliced_line_end(const unsigned char* lf) const;
    const unsigned char* line_start_before(std::size_t at) const;
    void track_group(unsigned char c, const unsigned char* at);
    bool literals_stay() const { return holding || (onDirectiveLine && !defineLine) || inSyntaxGroup; }
    void begin_line();
    bool extend_directive(unsigned char c);
    void read_directive(std::size_t at);
    void end_line();
    [[gnu::always_inline]] inline void begin_literal(std::size_t at); // called from both loops
    void join_piece(std::size_t at);
    void hold_line(std::size_t at, const unsigned char* lineEnd);
    void take_raw(std::size_t at);
    void finish_literal(std::size_t at, unsigned char terminator, bool restoreCR);
    void begin_copied(std::size_t at);
    void end_copied(std::size_t at);
    void finish_input();
    void tell_declarations(ScannerState stateBefore, bool constantBefore, bool directiveBefore, bool inComment);
    bool used_as_pointer();

    Run& run;
    Source source;
    Sink converted;
    Sink header;
    std::FILE* hdrstream;

    // The rules' state.
    unsigned char thisChar = 0;   // the byte just read
    unsigned char prevChar = 0;   // the byte before it
    ScannerState inString = InCode; // what the bytes being read belong to
    bool inSingleQuote = false;   // inside a character constant
    bool escapeNext = false;      // the previous byte was an unescaped backslash
    bool iosState = false;        // a doubled '<' or '>' since the last ';'
    long long parenLevel = 0;     // parenthesis depth, may go negative
    long long oldStyleLevel = 0;  // block-comment depth, may go negative
    long long newStyleLevel = 0;  // 1 inside a line comment

    // The pieces of the literal being collected.
    std::size_t closedLength = 0; // BUFFER bytes of the pieces closed before this one
    bool joinedPiece = false;     // this piece follows an extracted literal
    bool pieceEmpty = false;      // no byte of this piece has been read yet

    // What decides whether that literal moves.
    bool pending = false;             // a literal is being collected, its fate still open
    bool keepLiteral = false;         // a name or number stands right before it
    bool afterReturn = false;         // --pointers: the literal about to begin follows return
    bool spansLines = false;          // its pieces are split by preprocessor lines
    std::string raw;                  // its bytes as they stand, from its first quote on
    std::size_t pieceQuoteAt = 0;     // where in raw the current piece's quote stands
    std::size_t directivesAt = std::string::npos; // where in raw the first preprocessor line after it begins
    std::string_view lineEndBefore;   // the line end before that line
    long long heldDepth = 0;          // conditional groups opened since the literal, less those closed
    unsigned char lastSignificant = 0; // the last byte but whitespace, comments' insides and earlier directive lines
    bool inSyntaxGroup = false;       // inside the group of asm, __attribute__, _Pragma, ...
    long long syntaxLevel = 0;        // the depth that group opened at

    // Preprocessor lines.
    bool onDirectiveLine = false;     // a line that begins with '#' in code, with its splices
    bool readingDirective = false;    // the directive's name is still being read
    bool defineLine = false;          // that name is define
    bool holding = false;             // a directive line inside a pending literal: its bytes are held
    unsigned char directive[8] = {};  // the name, as far as it can matter
    std::size_t directiveLength = 0;
    unsigned char significantBeforeLine = 0;

    // --stats: literals copied as they stand.
    bool countThisCopied = false;     // this copied literal is data, not a directive's file name
    bool joinsLastCopied = false;     // it is a piece joined to the copied literal before it
    bool lastCopiedCounted = false;
    std::string keptText;

    // The marks of the chunk of 64 bytes that the quiet runs last looked at.
    const Marker marker = best_marker();
    std::size_t markedChunk = std::string::npos;
    Marks marks{};

    // Spans of the block not yet handed on.
    std::size_t copyFrom = 0;    // to the converted source
    std::size_t collectFrom = 0; // InExtracted: to BUFFER
    std::size_t rawFrom = 0;     // while pending: to raw
    std::size_t keptFrom = 0;    // InCopied with --stats: to keptText
};

template <bool kTold> void Scanner::scan()
{
    run.MAXSTRING = run.HDREXISTS ? GETHIGHFROMHEADER(run, hdrstream) : 0;
    run.merged_texts.clear();
    run.BUFFER.clear();
    for (;;) {
        if constexpr (!kTold) // the unit is told every byte
            pass_quiet_runs();

        prevChar = thisChar;
        if (source.end - source.next <= kLookahead && !source.ended) {
            // What the block holds for the outputs goes before it moves.
            flush_spans(source.next);
            source.refill();
            copyFrom = collectFrom = rawFrom = keptFrom = source.next;
            markedChunk = std::string::npos;
        }
        if (source.next == source.end)
            break;
        const std::size_t at = source.next++;
        thisChar = source.block[at];
        [[maybe_unused]] const ScannerState stateBefore = inString; // for the declaration unit
        [[maybe_unused]] const bool constantBefore = inSingleQuote, directiveBefore = onDirectiveLine;
        switch (inString) {
        case InCode: // each byte is copied, but the quote that opens an extracted literal
            SETCOMMENTLEVEL(thisChar, prevChar, oldStyleLevel, newStyleLevel);
            if (oldStyleLevel > 0 || newStyleLevel > 0) {
                if constexpr (kTold)
                    tell_declarations(stateBefore, constantBefore, directiveBefore, true);
                continue; // comment bytes leave escapeNext as it was
            }
            if (readingDirective)
                read_directive(at);
            if (!inSingleQuote) {
                SETPARENLEVEL(thisChar, parenLevel);
                track_group(thisChar, source.block + at);
                SETIOSSTATE(prevChar, thisChar, iosState);
            }
            if (thisChar == '"' && !inSingleQuote && !escapeNext) {
                // With --pointers, a literal outside parentheses moves too where the
                // declarations show that the program uses it as a pointer.
                if ((parenLevel > 0 || iosState || (kTold && used_as_pointer())) && !literals_stay()) {
                    begin_literal(at);
                    if constexpr (kTold) // return is a keyword, not a macro joined to the literal
                        keepLiteral &= !std::exchange(afterReturn, false);
                } else {
                    begin_copied(at);
                }
            } else if (thisChar == '\'' && !escapeNext) {
                inSingleQuote = !inSingleQuote;
            } else if (thisChar == '#' && !inSingleQuote && line_start_before(at)) {
                begin_line();
            } else if (thisChar == '\n' && onDirectiveLine && !inSingleQuote && !spliced_line_end(source.block + at)) {
                end_line();
            }
            note_significant(at);
            break;
        case AfterLiteral: // whitespace is dropped; a quote joins the next literal
            SETPARENLEVEL(thisChar, parenLevel);
            if (thisChar == '"') {
                join_piece(at);
            } else if (thisChar == '\\' && splice_at(at)) {
                // a line splice between pieces is whitespace
            } else if (const unsigned char* lineEnd = thisChar == '#' ? line_start_before(at) : nullptr) {
                hold_line(at, lineEnd);
            } else if (NOTWHITESPACE(thisChar)) {
                if (thisChar == ';')
                    iosState = false; // a literal that ends the statement ends it for the tracker too
                finish_literal(at, thisChar, false);
                inString = InCode;
                lastSignificant = thisChar;
            } else if (thisChar == '\n' && onDirectiveLine && !spliced_line_end(source.block + at)) {
                // A literal on a #define line ends with the line, whose end stays as it was.
                finish_literal(at, thisChar, source.block[at - 1] == '\r');
                inString = InCode;
                end_line();
            }
            break;
        case InExtracted: // each byte is collected, but the closing quote
            if (thisChar == '"' && !escapeNext) {
                inString = AfterLiteral;
                run.BUFFER.append(reinterpret_cast<const char*>(source.block) + collectFrom, at - collectFrom);
                lastSignificant = thisChar;
                break;
            }
            if (pieceEmpty && escape_extends(run.BUFFER, thisChar))
                run.BUFFER += "\"\"";
            pieceEmpty = false;
            break;
        case InCopied: // each byte is copied
            if (thisChar == '"' && !escapeNext)
                end_copied(at);
            break;
        }
        escapeNext = thisChar == '\\' && !escapeNext;
        if constexpr (kTold)
            tell_declarations(stateBefore, constantBefore, directiveBefore, false);
    }
    flush_spans(source.end);
    finish_input();
    converted.flush();
    header.flush();
    run.listed.flush();
}

// Passes over the bytes that ask for no step of their own where the scanner stands, and takes
// at once the steps of the commonest ones, whose effect is plain: in code, the trackers'
// bytes, a directive's name, and the two bytes that open a comment; in a comment, the line end
// or the */ that closes it; in a literal, a backslash and the byte it escapes; after a
// literal, whitespace. It finds the next byte to look at in the marks of the bytes, 64 at a
// time. Above depth 10 each byte of code prints the diagnostic, an escaped byte is never
// quiet, and the first byte of a joined piece may need a separator: those, and every byte
// whose steps are not plain, take the steps one by one.
void Scanner::pass_quiet_runs()
{
    if (!run.bulk_runs)
        return;
    const unsigned char* const block = source.block;
    const std::size_t end = source.end;
    std::size_t at = source.next;
    std::size_t codeFrom = at; // the code bytes passed since the last significant byte noted
    bool inCode = false;
    while (!escapeNext && parenLevel <= 10 && at < end) {
        const bool inComment = newStyleLevel > 0 || oldStyleLevel > 0;
        if (inString == InCode && readingDirective && !inComment) {
            inCode = true; // blanks and letters do nothing but make the name
            while (at < end && extend_directive(block[at]))
                ++at;
            break;
        }
        if (inString == InCode && !inComment && !inSingleQuote) {
            inCode = true;
            const MarkKind kind = onDirectiveLine ? CodeAndLineEnds : CodeMarks;
            std::size_t chunk;
            std::uint64_t pending = marks_from(at, kind, chunk);
            std::size_t mark;
            for (;;) {
                while (pending == 0) {
                    chunk += 64;
                    pending = marks_of(chunk, kind);
                }
                mark = chunk + static_cast<std::size_t>(std::countr_zero(pending));
                if (mark >= end || parenLevel > 10)
                    break;
                const unsigned char c = block[mark];
                if (kInCode.to[c] == TrackersOnly) {
                    SETPARENLEVEL(c, parenLevel);
                    track_group(c, block + mark);
                    SETIOSSTATE(block[mark - 1], c, iosState);
                    lastSignificant = c;
                    at = codeFrom = mark + 1;
                    pending &= pending - 1;
                    continue;
                }
                const unsigned char before = block[mark - 1];
                const unsigned char next = mark + 1 < end ? block[mark + 1] : 0;
                std::size_t past = mark + 1; // where the bytes taken at once end
                if (c == '/' && next == '/' && before != '/' && before != '*' && oldStyleLevel == 0 && !onDirectiveLine) {
                    // A line comment: only its second slash's step does anything, and its line
                    // end closes it again (a directive line's end does more).
                    const std::size_t lineEnd = next_mark<LineEnds>(mark + 2);
                    lastSignificant = '/';
                    if (lineEnd >= end) {
                        newStyleLevel = 1;
                        at = end;
                        inCode = false;
                        break;
                    }
                    at = codeFrom = lineEnd + 1;
                    pending = marks_from(at, kind, chunk);
                    continue;
                } else if ((c == '/' && before != '/' && before != '*' && next != '/' && next != '*') ||
                           (c == '*' && before != '/')) {
                    // a slash or a star that makes no comment mark with its neighbours
                } else if (c == '\'' && mark + 2 < end && next != '\\' && next != '\'' && block[mark + 2] == '\'') {
                    past = mark + 3; // a character constant 'x': the apostrophes toggle the flag twice
                } else if (c == '\'' && mark + 3 < end && next == '\\' && block[mark + 3] == '\'') {
                    past = mark + 4; // and '\x', whose backslash escapes whatever x is
                } else {
                    break;
                }
                lastSignificant = block[past - 1];
                at = codeFrom = past;
                pending = marks_from(past, kind, chunk); // a constant may reach into the next chunk
            }
            if (newStyleLevel > 0)
                break;
            // The same for a block comment's opening.
            if (mark + 1 < end && block[mark] == '/' && block[mark + 1] == '*' && block[mark - 1] != '/' &&
                block[mark - 1] != '*' && oldStyleLevel == 0 && parenLevel <= 10) {
                oldStyleLevel = 1;
                lastSignificant = '/';
                at = mark + 2;
                inCode = false;
                continue;
            }
            if (mark > at && parenLevel <= 10)
                at = std::min(mark, end);
            break;
        }
        if (inString == InCode && newStyleLevel > 0) {
            inCode = false;
            const std::size_t mark = next_mark<LineEnds>(at);
            if (mark < end && !inSingleQuote && !onDirectiveLine) {
                newStyleLevel = 0; // the line end's steps: it ends the comment and is code again
                at = codeFrom = mark + 1;
                continue;
            }
            at = std::min(mark, end);
            break;
        }
        if (inString == AfterLiteral && !onDirectiveLine) { // a line end on a #define line ends the literal
            while (at < end && !NOTWHITESPACE(block[at]))
                ++at;
            break;
        }
        // In a block comment, a character constant or a literal, the marks of code less what is
        // quiet there.
        const Reactions* const context =
            inString == InCode ? (oldStyleLevel > 0 ? &kInBlockComment : inSingleQuote ? &kInConstant : nullptr)
            : inString == InCopied || (inString == InExtracted && !pieceEmpty) ? &kInLiteral
                                                                                 : nullptr;
        if (!context)
            break;
        inCode = context == &kInConstant;
        std::size_t mark = next_mark<CodeMarks>(at);
        while (mark < end && context->to[block[mark]] == Quiet)
            mark = next_mark<CodeMarks>(mark + 1);
        if (mark + 1 < end && context == &kInBlockComment && block[mark] == '*' && block[mark + 1] == '/' &&
            block[mark - 1] != '/' && oldStyleLevel == 1) {
            oldStyleLevel = 0; // a plain */: the slash closes the comment and is code, as it counts
            lastSignificant = '/';
            at = codeFrom = mark + 2;
            continue;
        }
        if (mark + 1 < end && context == &kInLiteral && block[mark] == '\\') {
            at = mark + 2; // the escaped byte is text, whatever it is
            continue;
        }
        at = std::min(mark, end);
        break;
    }
    if (at == source.next)
        return;
    thisChar = block[at - 1];
    source.next = at;
    if (inCode) // the last byte but whitespace is the last that counts
        for (std::size_t p = at; p > codeFrom; --p)
            if (NOTWHITESPACE(block[p - 1])) {
                lastSignificant = block[p - 1];
                break;
            }
}

void Scanner::mark_chunk(std::size_t chunk)
{
    marks = marker(source.block + chunk);
    if (source.end < chunk + 64) {
        const std::uint64_t past = source.end <= chunk ? ~std::uint64_t{0} : ~std::uint64_t{0} << (source.end - chunk);
        marks.code |= past;
        marks.lineEnd |= past;
    }
    markedChunk = chunk;
}

void Scanner::flush_spans(std::size_t upTo)
{
    const char* const block = reinterpret_cast<const char*>(source.block);
    if (pending)
        raw.append(block + rawFrom, upTo - rawFrom);
    else if (inString == InCode || inString == InCopied)
        converted.put(block + copyFrom, upTo - copyFrom);
    if (inString == InExtracted)
        run.BUFFER.append(block + collectFrom, upTo - collectFrom);
    if (inString == InCopied && run.measure)
        keptText.append(block + keptFrom, upTo - keptFrom);
    copyFrom = collectFrom = rawFrom = keptFrom = upTo;
}

// Whitespace does not count, nor a backslash that splices two lines.
void Scanner::note_significant(std::size_t at)
{
    if (NOTWHITESPACE(thisChar) && !splice_at(at))
        lastSignificant = thisChar;
}

// A backslash right before a line end, LF or CR LF.
bool Scanner::splice_at(std::size_t at) const
{
    const unsigned char* const b = source.block;
    return b[at] == '\\' && ((at + 1 < source.end && b[at + 1] == '\n') ||
                             (at + 2 < source.end && b[at + 1] == '\r' && b[at + 2] == '\n'));
}

bool Scanner::spliced_line_end(const unsigned char* lf) const
{
    return lf[-1] == '\\' || (lf[-1] == '\r' && lf[-2] == '\\');
}

// The line end that begins the line of the byte at at when only spaces, tabs, stray carriage
// returns and line splices stand between them (the start of the input when the line is the
// first); null when the byte is not the first of its line. A spliced line end begins no line:
// the line goes on after it.
const unsigned char* Scanner::line_start_before(std::size_t at) const
{
    static const unsigned char kInputStart[] = "\n\n"; // stands for the line end before the first line
    const unsigned char* p = source.block + at;
    const unsigned char* const limit = p - (kHistory - 3);
    for (;;) {
        while (p > limit && (is_blank(p[-1]) || p[-1] == '\r'))
            --p;
        if (source.offset + static_cast<std::uint64_t>(p - source.block) == 0)
            return kInputStart + 1;
        if (p <= limit || p[-1] != '\n')
            return nullptr;
        if (!spliced_line_end(p - 1))
            return p - 1;
        p -= p[-2] == '\r' ? 3 : 2; // past the splice, to the line it goes on from
    }
}

// The group after asm, __attribute__ and their kin holds syntax: its literals stay.
inline void Scanner::track_group(unsigned char c, const unsigned char* at)
{
    if (c == '(' && !inSyntaxGroup && kBeforeGroup.may[at[-1]] && opens_syntax_group(at)) {
        inSyntaxGroup = true;
        syntaxLevel = parenLevel;
    } else if (c == ')' && inSyntaxGroup && parenLevel < syntaxLevel) {
        inSyntaxGroup = false;
    }
}

// A '#' first on its line in code begins a directive line; what came before it is what counts
// again after it.
void Scanner::begin_line()
{
    onDirectiveLine = true;
    readingDirective = true;
    defineLine = false;
    directiveLength = 0;
    significantBeforeLine = lastSignificant;
}

// One byte of a directive's name, the identifier after '#' and any blanks; false when the
// name has ended before it.
bool Scanner::extend_directive(unsigned char c)
{
    if (is_blank(c) && directiveLength == 0)
        return true;
    if (!is_identifier_byte(c))
        return false;
    if (directiveLength <= sizeof directive) // one past: too long for any name that matters
        ++directiveLength;
    if (directiveLength <= sizeof directive)
        directive[directiveLength - 1] = c;
    return true;
}

// On a line held after a literal, conditional directives tell whether a piece after them can
// ever stand beside the literal: not when the line begins another branch of a group the
// literal is in.
void Scanner::read_directive(std::size_t at)
{
    if (extend_directive(thisChar))
        return;
    readingDirective = false;
    const std::string_view name = directiveLength <= sizeof directive
                                      ? std::string_view(reinterpret_cast<const char*>(directive), directiveLength)
                                      : std::string_view();
    defineLine = name == "define";
    if (!holding)
        return;
    if (name == "if" || name == "ifdef" || name == "ifndef") {
        ++heldDepth;
    } else if (name == "endif") {
        --heldDepth;
    } else if ((name == "else" || name == "elif" || name == "elifdef" || name == "elifndef") && heldDepth <= 0) {
        finish_literal(at, '#', false);
        holding = false;
    }
}

void Scanner::end_line()
{
    onDirectiveLine = readingDirective = defineLine = false;
    lastSignificant = significantBeforeLine;
    if (holding) { // back to the whitespace after the literal that waits
        holding = false;
        inString = AfterLiteral;
    }
}

void Scanner::begin_literal(std::size_t at)
{
    converted.put(source.block + copyFrom, at - copyFrom);
    inString = InExtracted;
    pending = true;
    keepLiteral = is_identifier_byte(lastSignificant);
    spansLines = false;
    raw.clear();
    rawFrom = at;
    pieceQuoteAt = 0;
    directivesAt = std::string::npos;
    heldDepth = 0;
    run.BUFFER.clear();
    collectFrom = at + 1;
    closedLength = 0;
    joinedPiece = false;
    pieceEmpty = false; // only a joined piece can need a separator before it
}

void Scanner::join_piece(std::size_t at)
{
    inString = InExtracted;
    collectFrom = at + 1;
    closedLength = run.BUFFER.size();
    pieceQuoteAt = raw.size() + (at - rawFrom);
    joinedPiece = true;
    pieceEmpty = true;
    if (directivesAt != std::string::npos)
        spansLines = true;
}

// A directive line after a literal whose fate is open: its bytes are held, as a piece may still
// follow it.
void Scanner::hold_line(std::size_t at, const unsigned char* lineEnd)
{
    if (directivesAt == std::string::npos) {
        directivesAt = raw.size() + (at - rawFrom);
        lineEndBefore = lineEnd[-1] == '\r' ? "\r\n" : "\n";
    }
    holding = true;
    inString = InCode;
    begin_line();
}

void Scanner::take_raw(std::size_t at)
{
    raw.append(reinterpret_cast<const char*>(source.block) + rawFrom, at - rawFrom);
    rawFrom = at;
}

// The literal ends before the byte at at: it moves, or stays as it stands when a name or a
// number touches it or directive lines split it.
void Scanner::finish_literal(std::size_t at, unsigned char terminator, bool restoreCR)
{
    pending = false;
    lastCopiedCounted = false;
    copyFrom = at;
    if (keepLiteral || spansLines || is_identifier_byte(terminator)) {
        take_raw(at);
        converted.put(raw);
        if (run.measure)
            run.stats.kept.add(1, compiled_size(run.BUFFER) + 1);
        return;
    }
    ADDSTRINGTOTABLE(run, run.BUFFER, header, converted);
    if (directivesAt != std::string::npos) {
        take_raw(at);
        converted.put(lineEndBefore);
        converted.put(std::string_view(raw).substr(directivesAt));
    } else if (restoreCR) {
        converted.put('\r');
    }
}

void Scanner::begin_copied(std::size_t at)
{
    inString = InCopied;
    if (!run.measure)
        return;
    countThisCopied = !onDirectiveLine || defineLine;
    joinsLastCopied = countThisCopied && lastCopiedCounted && lastSignificant == '"';
    keptText.clear();
    keptFrom = at + 1;
}

void Scanner::end_copied(std::size_t at)
{
    inString = InCode;
    lastSignificant = '"';
    if (!run.measure)
        return;
    keptText.append(reinterpret_cast<const char*>(source.block) + keptFrom, at - keptFrom);
    if (countThisCopied)
        run.stats.kept.add(joinsLastCopied ? 0 : 1, compiled_size(keptText) + (joinsLastCopied ? 0 : 1));
    lastCopiedCounted = countThisCopied;
}

// --pointers: the declaration unit is told what the byte just read belongs to, from the state
// before and after its step, so that a literal's and a constant's quotes belong to them.
void Scanner::tell_declarations(ScannerState stateBefore, bool constantBefore, bool directiveBefore, bool inComment)
{
    using Kind = Declarations::Kind;
    const auto inLiteral = [](ScannerState state) { return state == InExtracted || state == InCopied; };
    const Kind kind = inComment                                            ? Kind::Comment
                      : inLiteral(stateBefore) || inLiteral(inString)     ? Kind::Literal
                      : constantBefore || inSingleQuote                   ? Kind::Constant
                                                                          : Kind::Code;
    using Line = Declarations::Line;
    const Line line = directiveBefore && !onDirectiveLine ? Line::EndOfDirective
                      : directiveBefore || onDirectiveLine ? Line::Directive
                                                           : Line::Code;
    run.declarations->take(thisChar, kind, line);
}

// The declaration unit's answer at a literal's opening quote outside parentheses and stream
// statements.
bool Scanner::used_as_pointer()
{
    const LiteralUse use = run.declarations->use_of_literal();
    afterReturn = use == LiteralUse::ReturnValue;
    return moves(use);
}

// A literal still open at the end of input is not lost: the pieces that closed become a far
// string, and a piece without its closing quote is copied back as it was read.
void Scanner::finish_input()
{
    if (!pending)
        return;
    if (inString != InExtracted || keepLiteral || spansLines) {
        finish_literal(source.end, 0, false);
        return;
    }
    pending = false;
    if (joinedPiece) {
        run.BUFFER.resize(closedLength);
        ADDSTRINGTOTABLE(run, run.BUFFER, header, converted);
    }
    converted.put(std::string_view(raw).substr(pieceQuoteAt));
}

} // namespace

void SETCOMMENTLEVEL(unsigned char thisChar, unsigned char prevChar, long long& oldStyleLevel,
                     long long& newStyleLevel)
{
    if (prevChar == '/' && thisChar == '/' && oldStyleLevel == 0)
        newStyleLevel = 1;
    if (thisChar == '\n' && newStyleLevel == 1)
        newStyleLevel = 0;
    if (prevChar == '/' && thisChar == '*' && newStyleLevel == 0)
        ++oldStyleLevel;
    if (prevChar == '*' && thisChar == '/' && newStyleLevel == 0)
        --oldStyleLevel;
}

void SETIOSSTATE(unsigned char prevChar, unsigned char thisChar, bool& iosState)
{
    if (prevChar == thisChar && (thisChar == '<' || thisChar == '>'))
        iosState = true;
    if (thisChar == ';')
        iosState = false;
}

int NOTWHITESPACE(unsigned char thisChar)
{
    return !(thisChar == '\t' || thisChar == '\n' || thisChar == '\r' || thisChar == ' ');
}

void PARSE(Run& run, std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream)
{
    auto scanner = std::make_unique<Scanner>(run, istream, ostream, hdrstream); // holds 64 KiB blocks
    if (run.declarations)
        scanner->scan<true>();
    else
        scanner->scan<false>();
}
