// The quick path over quiet bytes: the runs of bytes that ask for no step of their own where
// the scanner stands are passed over at once, found by the marks of the source, and so are the
// marked bytes whose steps have a plain effect. The byte-by-byte steps of parse.cpp stay the
// reference; the bulk test and the fuzzer compare the two. Included by parse.cpp alone.
#pragma once

#include "scanner.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace {

// The bytes each rule reacts to. Every other byte leaves that rule's state as it is, whatever
// came before it; the tables of quiet bytes below are made from these marks.
constexpr bool comment_mark(unsigned char c) { return c == '/' || c == '*'; }           // SETCOMMENTLEVEL's pairs
constexpr bool paren_mark(unsigned char c) { return c == '(' || c == ')'; }             // SETPARENLEVEL, asm groups
constexpr bool stream_mark(unsigned char c) { return c == '<' || c == '>' || ends_stream_statement(c); } // SETIOSSTATE
constexpr bool quote_mark(unsigned char c) { return c == '"'; }                         // opens and closes a literal
constexpr bool apostrophe(unsigned char c) { return c == '\''; }                       // opens and closes a constant
constexpr bool backslash(unsigned char c) { return c == '\\'; }                        // escapes the next byte
constexpr bool hash_mark(unsigned char c) { return c == '#'; }                         // may begin a directive line

constexpr bool reacts_in_code(unsigned char c)
{
    return comment_mark(c) || paren_mark(c) || stream_mark(c) || quote_mark(c) || apostrophe(c) || backslash(c) ||
           hash_mark(c);
}
// In code, the marks the quiet runs are found by are these bytes, but for a '<' or '>' that
// does not follow its like, which leaves the stream tracker as it is; the bytes that end a stream
// statement are marked apart, as they move that tracker only in one. In every other context,
// fewer bytes react.
constexpr bool marks_are_the_bytes_of_code()
{
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c), other = static_cast<unsigned char>(c ^ 1);
        const bool angle = c == '<' || c == '>';
        if ((marked_in_code(byte, byte) || ends_stream_statement(byte)) != reacts_in_code(byte) ||
            (marked_in_code(byte, other) || ends_stream_statement(byte)) != (reacts_in_code(byte) && !angle))
            return false;
    }
    return true;
}
static_assert(marks_are_the_bytes_of_code());

constexpr bool reacts_in_constant(unsigned char c) // the parenthesis and stream trackers are off there
{
    return comment_mark(c) || apostrophe(c) || backslash(c);
}
constexpr bool reacts_in_block_comment(unsigned char c) { return comment_mark(c); }
constexpr bool reacts_in_literal(unsigned char c) { return quote_mark(c) || backslash(c); }

// The bytes that ask nothing of the scanner in one context: each is only copied or collected,
// becomes prevChar and leaves escapeNext clear.
struct QuietBytes {
    bool quiet[256];
    constexpr explicit QuietBytes(bool (*reacts)(unsigned char)) : quiet()
    {
        for (int c = 0; c < 256; ++c)
            quiet[c] = !reacts(static_cast<unsigned char>(c));
    }
};
constexpr QuietBytes kInConstant(reacts_in_constant);
constexpr QuietBytes kInBlockComment(reacts_in_block_comment);
constexpr QuietBytes kInLiteral(reacts_in_literal);

// Passes over the bytes that ask for no step of their own where the scanner stands, and takes
// at once the steps of the commonest ones, whose effect is plain: in code, the trackers'
// bytes, a directive's name, a comment, and the quote that opens a literal; in a comment, the
// line end or the */ that closes it; in a literal, a backslash and the byte it escapes, and
// the closing quote; after a literal, whitespace and the byte that ends it (the quotes and
// that byte without kTold, as the declaration unit is asked about a literal in the byte loop).
// It finds the next byte to look at in the marks of the bytes, 64 at a time. Above depth 10
// each byte of code prints the diagnostic, an escaped byte is never quiet, and the first byte
// of a joined piece may need a separator: those, and every byte whose steps are not plain,
// take the steps one by one. With kTold, the declaration unit is told the bytes passed, in
// runs of one kind.
template <bool kTold> [[gnu::always_inline]] inline void Scanner::pass_quiet_runs()
{
    if (!quickPath)
        return;
    using Kind = Declarations::Kind;
    // The bytes passed from told on are of kind told_as; a run ends where the kind changes.
    std::size_t told = source.next;
    Kind toldAs = inString == InCopied || inString == InExtracted ? Kind::Literal
                  : inString == InCode && trackers.in_comment()  ? Kind::Comment
                  : inString == InCode && inSingleQuote          ? Kind::Constant
                                                                 : Kind::Code;
    const auto tell_to = [&](std::size_t to, Kind next) __attribute__((always_inline)) {
        if constexpr (kTold) {
            using Line = Declarations::Line;
            run.declarations->take_run(source.block + told, to - told, toldAs,
                                       lines.onDirectiveLine ? Line::Directive : Line::Code);
            told = to;
            toldAs = next;
        }
    };
    const bool callsMatter = macros.any_joins(); // a '(' may open such a call: see may_open_call
    const unsigned char* const block = source.block;
    // The path ends where the byte loop moves the block on, so that blocks begin where they
    // begin byte by byte and each step taken here sees the block the byte loop sees: the
    // look-backs that the bytes kept before a block bound, and the look-aheads, tell the same.
    const std::size_t end = source.ended ? source.end : source.end - std::min(source.end, kLookahead);
    std::size_t at = source.next;
    std::size_t codeFrom = at; // the code bytes passed since the last significant byte noted
    bool inCode = false;
    // The last byte but whitespace of the code passed is the last that counts, a quote as
    // note_significant counts one that opens no literal (one in a character constant that its
    // line end closed); a comment counts for nothing. The code before a comment is looked at
    // only when no byte after it has counted by the time the path ends.
    const auto note_code = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = to; p > from; --p)
            if (NOTWHITESPACE(block[p - 1])) {
                lastSignificant = block[p - 1] == '"' ? '\\' : block[p - 1];
                return true;
            }
        return false;
    };
    std::size_t commentEnd = std::string::npos; // where the code after the last comment passed begins
    std::size_t beforeFrom = 0, beforeTo = 0;   // the code before comments not yet looked at
    const auto pass_comment = [&](std::size_t commentAt, std::size_t after) __attribute__((always_inline)) {
        if (codeFrom != commentEnd) { // a byte has counted since the last comment
            beforeFrom = codeFrom;
            beforeTo = commentAt;
        } else if (note_code(codeFrom, commentAt)) {
            beforeFrom = beforeTo;
        }
        at = codeFrom = commentEnd = after;
    };
    // The first byte from from on that is not quiet in context.
    const auto next_reacting = [&](std::size_t from, const QuietBytes& context) {
        std::size_t mark = source.next_mark<Source::kCodeMarks>(from);
        while (mark < end && context.quiet[block[mark]])
            mark = source.next_mark<Source::kCodeMarks>(mark + 1);
        return mark;
    };
    // The last byte that counts before to, the code before the comments passed looked at now.
    const auto note_all_code = [&](std::size_t to) {
        if (!(inCode && note_code(codeFrom, to)) && codeFrom == commentEnd)
            note_code(beforeFrom, beforeTo);
        beforeFrom = beforeTo;
    };
    while (!escapeNext && trackers.parenLevel <= 10 && at < end) {
        const bool inComment = trackers.newStyleLevel > 0 || trackers.oldStyleLevel > 0;
        if (inString == InCode && lines.readingDirective && !inComment) {
            inCode = true; // blanks and letters do nothing but make the name
            while (at < end && lines.extend_directive(block[at]))
                ++at;
            break;
        }
        if (inString == InCode && !inComment && !inSingleQuote) {
            inCode = true;
            // The bytes that end a stream statement count in one, the line ends where a line's end does more;
            // no step below changes the latter.
            const bool lineEndsMatter = lines.line_end_matters();
            Source::MarkSet kind{Source::kAll, trackers.iosState ? Source::kAll : 0, lineEndsMatter ? Source::kAll : 0};
            std::size_t chunk;
            std::uint64_t unseen = source.marks_from(at, kind, chunk);
            std::size_t mark;
            bool quoted = false; // the mark is a quote that opens a literal
            for (;;) {
                while (unseen == 0) {
                    chunk += 64;
                    unseen = source.marks_of(chunk, kind);
                }
                mark = chunk + static_cast<std::size_t>(std::countr_zero(unseen));
                if (mark >= end)
                    break;
                const unsigned char c = block[mark];
                // A parenthesis, '<', '>', ';', '{' or ',' moves the trackers and nothing else: no other mark holds it.
                // A '(' after a line end or a comment asks what counted before it, which the byte
                // loop has noted.
                if (paren_mark(c) && !(c == '(' && ((callsMatter && may_open_call(mark)) ||
                                                    trackers_detail::after_line_or_comment(block + mark)))) {
                    trackers.track_paren(c, block + mark);
                    trackers.track_group(c, block + mark, lastSignificant);
                    lastSignificant = c;
                    at = codeFrom = mark + 1;
                    if (trackers.parenLevel > 10) // each byte prints the diagnostic
                        break;
                    unseen &= unseen - 1;
                    continue;
                }
                if (stream_mark(c)) {
                    SETIOSSTATE(block[mark - 1], c, trackers.iosState);
                    lastSignificant = c;
                    at = codeFrom = mark + 1;
                    kind.statementEnds = trackers.iosState ? Source::kAll : 0;
                    unseen = source.marks_from(at, kind, chunk);
                    continue;
                }
                // A quote that opens a literal.
                if (c == '"' && !kTold) {
                    quoted = true;
                    break;
                }
                const unsigned char before = block[mark - 1];
                const unsigned char next = block[mark + 1]; // NUL past the end
                std::size_t past = mark + 1; // where the bytes taken at once end
                if (c == '/' && next == '/' && before != '/' && before != '*' && !lineEndsMatter) {
                    // A line comment: only its second slash's step does anything, and the line
                    // end that ends its line closes it again (a directive line's end does more).
                    const std::size_t lineEnd = source.next_line_end(mark + 2);
                    tell_to(mark + 1, Kind::Comment);
                    if (lineEnd >= end) {
                        trackers.newStyleLevel = 1;
                        pass_comment(mark, end);
                        inCode = false;
                        break;
                    }
                    tell_to(lineEnd, Kind::Code); // the line end that closes it is code
                    pass_comment(mark, lineEnd + 1);
                    unseen = lineEnd - chunk < 64 ? unseen & ~((std::uint64_t{2} << (lineEnd - chunk)) - 1)
                                                  : source.marks_from(at, kind, chunk);
                    continue;
                } else if (c == '/' && next == '*' && before != '/' && before != '*') {
                    // A block comment, taken whole where the first comment mark in it is a plain
                    // */ that closes it; else it opens below, and the comment's path goes on.
                    const std::size_t close = next_reacting(mark + 2, kInBlockComment);
                    if (close + 1 >= end || block[close] != '*' || block[close + 1] != '/' || block[close - 1] == '/' ||
                        literal.inComment)
                        break;
                    tell_to(mark + 1, Kind::Comment);
                    tell_to(close + 1, Kind::Code); // as the bytes around it
                    commentPlace = place_at(mark);
                    markEndAt = source.offset + close + 1; // its '/' opens nothing
                    comment_closed(markEndAt);
                    pass_comment(mark, close + 2);
                    unseen = source.marks_from(at, kind, chunk);
                    continue;
                } else if ((c == '/' && before != '/' && before != '*' && next != '/' && next != '*') ||
                           (c == '*' && before != '/')) {
                    // a slash or a star that makes no comment mark with its neighbours
                } else if (c == '\'' && mark + 2 < end && next != '\\' && next != '\'' && next != '\n' &&
                           block[mark + 2] == '\'') {
                    past = mark + 3; // a character constant 'x': the apostrophes toggle the flag twice
                    tell_to(mark, Kind::Constant);
                    tell_to(past, Kind::Code);
                } else if (c == '\'' && mark + 3 < end && next == '\\' && block[mark + 3] == '\'') {
                    past = mark + 4; // and '\x', whose backslash escapes whatever x is
                    tell_to(mark, Kind::Constant);
                    tell_to(past, Kind::Code);
                } else {
                    break;
                }
                lastSignificant = block[past - 1];
                at = codeFrom = past;
                unseen = source.marks_from(past, kind, chunk); // a constant may reach into the next chunk
            }
            if (quoted) {
                // A literal opens: of the byte loop's steps, only the quote's own do anything
                // here (not with --pointers, whose declaration unit is asked in the byte loop).
                note_all_code(mark);
                quote_in_code<kTold>(mark);
                lastSignificant = '\\'; // as note_significant notes an opening quote
                at = codeFrom = mark + 1;
                continue; // to its bytes
            }
            if (trackers.newStyleLevel > 0)
                break;
            // The same for a block comment's opening.
            if (mark + 1 < end && block[mark] == '/' && block[mark + 1] == '*' && block[mark - 1] != '/' &&
                block[mark - 1] != '*' && trackers.oldStyleLevel == 0 && trackers.parenLevel <= 10) {
                trackers.oldStyleLevel = 1;
                tell_to(mark + 1, Kind::Comment);
                commentPlace = place_at(mark);
                markEndAt = source.offset + mark + 1; // its '*' closes nothing
                pass_comment(mark, mark + 2);
                inCode = false;
                continue;
            }
            if (mark > at && trackers.parenLevel <= 10)
                at = std::min(mark, end);
            break;
        }
        if (inString == InCode && trackers.newStyleLevel > 0) {
            inCode = false;
            const std::size_t mark = source.next_line_end(at);
            if (mark < end && !inSingleQuote && !lines.line_end_matters() && !literal.inComment) {
                trackers.newStyleLevel = 0; // the line end's steps: it ends the comment and is code again
                tell_to(mark, Kind::Code);
                at = codeFrom = commentEnd = mark + 1;
                continue;
            }
            at = std::min(mark, end);
            break;
        }
        if (inString == AfterLiteral && !lines.onDirectiveLine) { // a line end on a #define line ends the literal
            while (at < end && !NOTWHITESPACE(block[at]))
                ++at;
            // The byte after it that ends it, but one the byte loop takes other steps for.
            if (kTold || at == end)
                break;
            const unsigned char c = block[at];
            if (c == '"' || c == '\\' || c == '#' || c == '/')
                break;
            thisChar = c;
            trackers.track_paren(c, block + at);
            end_at_terminator(at);
            lastSignificant = c;
            at = codeFrom = at + 1;
            if (!quickPath) // a call of a macro that joins opened: its bytes take their steps one by one
                break;
            continue;
        }
        // In a block comment, a character constant or a literal, the marks of code less what is
        // quiet there.
        const QuietBytes* const context =
            inString == InCode ? (trackers.oldStyleLevel > 0 ? &kInBlockComment : inSingleQuote ? &kInConstant : nullptr)
            : inString == InCopied || (inString == InExtracted && !literal.pieceEmpty) ? &kInLiteral
                                                                                 : nullptr;
        if (!context)
            break;
        inCode = context == &kInConstant;
        std::size_t mark = next_reacting(at, *context);
        if (context == &kInConstant) // the line end that ends it takes the byte loop's step
            mark = std::min(mark, source.next_line_end(at));
        if (mark + 1 < end && context == &kInBlockComment && block[mark] == '*' && block[mark + 1] == '/' &&
            block[mark - 1] != '/' && trackers.oldStyleLevel == 1 && !literal.inComment) {
            trackers.oldStyleLevel = 0; // a plain */ closes the comment
            tell_to(mark + 1, inSingleQuote ? Kind::Constant : Kind::Code); // as the bytes around it
            markEndAt = source.offset + mark + 1; // its '/' opens nothing
            comment_closed(markEndAt);
            at = codeFrom = commentEnd = mark + 2;
            continue;
        }
        if (mark + 1 < end && context == &kInLiteral && block[mark] == '\\') {
            at = mark + 2; // the escaped byte is text, whatever it is
            continue;
        }
        if (mark < end && context == &kInLiteral && block[mark] == '"' && !kTold) { // the closing quote's steps
            if (inString == InCopied)
                end_copied(mark);
            else
                end_piece(mark);
            at = codeFrom = mark + 1;
            continue;
        }
        at = std::min(mark, end);
        break;
    }
    if (at == source.next)
        return;
    tell_to(at, toldAs);
    thisChar = block[at - 1];
    source.next = at;
    note_all_code(at);
}

} // namespace
