// The fate of a literal: whether it moves to far data or stays near, and why it stays. While
// its fate is open, a literal's pieces are collected, and its bytes are kept as they stand
// beside its text, so that it can be written back whichever way it goes.
#pragma once

#include "farlift.h"
#include "neighbours.h"
#include "trackers.h" // NOTWHITESPACE

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What is known of a literal when its fate is decided: at its opening quote (where it stands)
// and again at the byte after its last piece (what touches it, what split it).
struct LiteralFacts {
    bool inParenthesesOrStream = false;
    // With --pointers, outside them: the declarations show it used as a pointer, or why it
    // stays; after return, a keyword rather than a name stands before it.
    bool usedAsPointer = false;
    KeptReason outsideReason = KeptReason::NotInside;
    bool afterReturn = false;
    bool subscriptOnly = false;   // it moves only if subscripted: a char value, not the pointer
    bool onDirectiveLine = false;
    bool givenBackBeside = false; // a macro gives it back alone, beside a name or literal
    std::size_t givenBy = 0;      // 1 + the place in the open calls of one that gives it back alone, right in its parentheses
    std::string_view syntaxWord;  // the word of the syntax group it is in, empty outside one
    std::string_view joiningMacro; // the macro whose argument it is and that joins it, with where it is defined
    std::string_view initialisingMacro; // likewise, the macro that makes it an initialiser
    // The macro that gives it back alone, with where it is defined, when where the call stands
    // keeps it near: outside parentheses, or beside a name or literal.
    std::string_view givingMacro;
    bool pastLookBack = false;    // a '#' or a '(' before it is too far from what precedes it to tell
    bool pastLookAhead = false;   // what follows it in some configuration lies past the bytes looked ahead on
    bool touchedBefore = false;
    bool touchedAfter = false;
    bool splitByDirectiveLines = false;
};

// Whether a literal moves, and when not, why (KeptReason, farlift.h).
struct Fate {
    std::optional<KeptReason> kept;
    std::string_view word; // InsideWord: the group's word; the Macro and GivenBack reasons: the macro and where it is defined
    bool moves() const { return !kept; }
};

// The one place a literal's fate is decided.
[[gnu::always_inline]] inline Fate literal_fate(const LiteralFacts& facts)
{
    if (!facts.inParenthesesOrStream && !facts.usedAsPointer)
        return {facts.outsideReason, facts.outsideReason == KeptReason::GivenBackOutside ? facts.givingMacro : ""};
    if (facts.onDirectiveLine)
        return {KeptReason::OnDirectiveLine, {}};
    if (!facts.syntaxWord.empty())
        return {KeptReason::InsideWord, facts.syntaxWord};
    if (!facts.joiningMacro.empty())
        return {KeptReason::MacroJoins, facts.joiningMacro};
    if (!facts.initialisingMacro.empty())
        return {KeptReason::MacroInitialises, facts.initialisingMacro};
    if (facts.givenBackBeside)
        return {KeptReason::GivenBackBeside, facts.givingMacro};
    if (facts.pastLookBack)
        return {KeptReason::PastLookBack, {}};
    if (facts.pastLookAhead)
        return {KeptReason::PastLookAhead, {}};
    if (facts.splitByDirectiveLines) // before a name, which may stand in another branch
        return {KeptReason::SplitByDirectives, {}};
    if (facts.touchedBefore || facts.touchedAfter)
        return {KeptReason::NameTouches, {}};
    return {};
}

namespace literal_detail {

constexpr bool is_far_word(std::string_view w)
{
    return w == "far" || w == "_far" || w == "__far" || w == "huge" || w == "_huge" || w == "__huge";
}

// A backslash starts an escape unless an odd run of backslashes stands right before it.
inline bool starts_escape(const std::string& text, std::size_t at)
{
    std::size_t before = at;
    while (before > 0 && text[before - 1] == '\\')
        --before;
    return text[at] == '\\' && (at - before) % 2 == 0;
}

} // namespace literal_detail

// True when the literal whose quote stands at quote initialises a far array, and so is far
// already: the first byte before it but whitespace is an '=', and the words before that, back
// to the start of the declaration (a ';', '{', '}' or ',', the start of its line or of the
// input), include far, _far, __far, huge, _huge or __huge. Nothing else but blanks and
// brackets may stand there: a '*' makes a pointer, whose literal is near whatever the pointer
// is. All of it lies within 64 bytes before the quote.
inline bool initialises_far_array(const unsigned char* quote, const unsigned char* inputStart)
{
    constexpr std::ptrdiff_t kLookBack = 64;
    const unsigned char* const limit = quote - std::min(kLookBack, quote - inputStart);
    const unsigned char* p = quote;
    while (p > limit && !NOTWHITESPACE(p[-1]))
        --p;
    if (p == limit || p[-1] != '=')
        return false;
    --p;
    bool far = false;
    while (p > limit) {
        const unsigned char c = p[-1];
        if (c == ';' || c == '{' || c == '}' || c == ',' || c == '\n')
            return far;
        if (is_identifier_byte(c)) {
            const unsigned char* const wordEnd = p;
            while (p > limit && is_identifier_byte(p[-1]))
                --p;
            if (p == limit && p != inputStart) // the word may begin before the bytes looked at
                return false;
            far |= literal_detail::is_far_word({reinterpret_cast<const char*>(p), static_cast<std::size_t>(wordEnd - p)});
        } else if (is_space_in_line(c) || c == '[' || c == ']') {
            --p;
        } else {
            return false;
        }
    }
    return p == inputStart && far;
}

// True when the literal whose quote stands at quote is the first item of the brace list of a
// far array: only blanks, line ends and '{' stand between it and an '=' that
// initialises_far_array takes.
inline bool opens_far_list(const unsigned char* quote, const unsigned char* inputStart)
{
    const unsigned char* p = quote;
    bool brace = false;
    while (p > inputStart && (!NOTWHITESPACE(p[-1]) || p[-1] == '{')) {
        brace |= p[-1] == '{';
        --p;
    }
    return brace && initialises_far_array(p, inputStart);
}

// True when only what separates the items of a brace list stands from from to to: blanks, line
// ends, ',', braces and comments.
inline bool between_items(const unsigned char* from, const unsigned char* to)
{
    for (const unsigned char* p = from; p < to;) {
        if (!NOTWHITESPACE(*p) || *p == ',' || *p == '{' || *p == '}') {
            ++p;
        } else if (*p == '/' && p + 1 < to && p[1] == '*') {
            const unsigned char* close = p + 2;
            while (close + 1 < to && !(close[0] == '*' && close[1] == '/'))
                ++close;
            if (close + 1 >= to)
                return false;
            p = close + 2;
        } else if (*p == '/' && p + 1 < to && p[1] == '/') {
            while (p < to && *p != '\n')
                ++p;
        } else {
            return false;
        }
    }
    return true;
}

// True when text ends in an escape that the byte next would lengthen if the two were written
// side by side: a hex escape before a hex digit, an octal escape of one or two digits before an
// octal digit. Joined literals need a "" between them there to keep their value. The escape
// is read as the compiler reads it, with the text's line splices removed.
inline bool escape_extends(const std::string& written, unsigned char next)
{
    const bool spliced = written.find('\n') != std::string::npos;
    const std::string joined = spliced ? without_splices(written) : std::string();
    const std::string& text = spliced ? joined : written;
    using literal_detail::starts_escape;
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

// A literal whose fate is still open: its pieces' text goes to BUFFER, its bytes to raw.
struct PendingLiteral {
    bool pending = false;          // a literal is being collected, its fate still open
    bool touchedBefore = false;    // a name or number stands right before it, in some configuration
    bool splitBefore = false;      // and a literal, across directive lines or in another configuration
    bool spansLines = false;       // its pieces are split by preprocessor lines
    bool pastLookBack = false;     // a '#' after it may begin a directive line, or may not
    bool pastLookAhead = false;    // what follows it could not be told within the bytes looked ahead on
    bool givenBackBeside = false;  // a macro gives it back alone, and a name or literal follows the call
    std::size_t givenBy = 0;       // 1 + the place in the open calls of one that gives it back alone, or 0
    std::optional<KeptReason> unlessSubscripted; // it moves only if a '[' follows it; if not, why it stays
    Followers followers;           // what follows it, in each configuration, past conditional lines
    std::string raw;               // its bytes as they stand, from its first quote on
    std::size_t rawFrom = 0;       // the block's bytes from here on are not in raw yet
    std::size_t pieceQuoteAt = 0;  // where in raw the current piece's quote stands
    std::size_t directivesAt = std::string::npos; // where in raw the first preprocessor line after it begins
    std::string_view lineEndBefore; // the line end before that line

    // Comments after its pieces: the compiler joins pieces across them.
    bool inComment = false;        // a comment after a piece is being read
    std::size_t commentAt = 0;     // where in raw that comment begins
    std::size_t commentsAt = std::string::npos; // where in raw the first comment after the last piece begins
    std::string joinedComments;    // the comments between pieces, as they follow the replacement
    std::string lastComments;      // those after the last piece, the same way, should a piece follow
    std::size_t commentsBeforePiece = std::string::npos; // where in raw the comments before this piece begin
    std::size_t joinedBeforePiece = 0; // the size of joinedComments before them

    // The pieces.
    std::size_t closedLength = 0;  // BUFFER bytes of the pieces closed before this one
    bool joinedPiece = false;      // this piece follows an extracted literal
    bool pieceEmpty = false;       // no byte of this piece has been read yet

    // A literal begins with the quote at at, after the last byte that counts; after a keyword
    // (return) no name stands before it.
    void begin(std::size_t at, unsigned char significant, bool afterKeyword, std::optional<KeptReason> unlessIndexed)
    {
        pending = true;
        unlessSubscripted = unlessIndexed;
        touchedBefore = may_be_name(significant) && !afterKeyword;
        splitBefore = may_be_literal(significant);
        spansLines = false;
        pastLookBack = pastLookAhead = givenBackBeside = false;
        givenBy = 0;
        followers.reset();
        raw.clear();
        rawFrom = at;
        pieceQuoteAt = 0;
        directivesAt = std::string::npos;
        inComment = false;
        commentsAt = std::string::npos;
        joinedComments.clear();
        lastComments.clear();
        closedLength = 0;
        joinedPiece = false;
        pieceEmpty = false; // only a joined piece can need a separator before it
    }

    // Where the block's byte at stands in raw.
    std::size_t raw_position(std::size_t at) const { return raw.size() + (at - rawFrom); }

    // A piece joins with the quote at at, after pieces whose text takes collected bytes.
    void join(std::size_t at, std::size_t collected)
    {
        closedLength = collected;
        pieceQuoteAt = raw_position(at);
        joinedPiece = true;
        pieceEmpty = true;
        if (directivesAt != std::string::npos)
            spansLines = true;
        commentsBeforePiece = commentsAt;
        joinedBeforePiece = joinedComments.size();
        joinedComments += lastComments;
        lastComments.clear();
        commentsAt = std::string::npos;
    }

    // A comment after a piece begins at at.
    void begin_comment(std::size_t at)
    {
        inComment = true;
        commentAt = raw_position(at);
        if (commentsAt == std::string::npos)
            commentsAt = commentAt;
    }

    // The comment ends with the byte at at. Should a piece follow, it is written after the
    // replacement as it stands, followed by one space; a line comment by the line end that
    // closed it instead.
    void end_comment(const unsigned char* block, std::size_t at)
    {
        inComment = false;
        take_raw(block, at + 1);
        const std::string_view comment = std::string_view(raw).substr(commentAt);
        lastComments += comment;
        if (comment[1] == '*')
            lastComments += ' ';
    }

    // Where in raw the bytes after the last piece that are written as they stand begin, when
    // the literal moves: its comments, or its directive lines (npos when neither follows).
    std::size_t tail_at() const { return std::min(commentsAt, directivesAt); }

    // A directive line after the literal begins at at; lineEnd is the line end before it.
    void hold_line(std::size_t at, const unsigned char* lineEnd)
    {
        if (directivesAt == std::string::npos) {
            directivesAt = raw_position(at);
            lineEndBefore = lineEnd[-1] == '\r' ? "\r\n" : "\n";
        }
    }

    // The block's bytes up to at go to raw.
    void take_raw(const unsigned char* block, std::size_t at)
    {
        raw.append(reinterpret_cast<const char*>(block) + rawFrom, at - rawFrom);
        rawFrom = at;
    }
};
