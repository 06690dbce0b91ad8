// The byte trackers of the scanner: comment depth, parenthesis depth, the stream-output
// statement, byte classes, and the groups of asm, __attribute__ and their kin, whose
// literals are syntax. Each follows its own bytes only and knows nothing of literals.
#pragma once

#include "farlift.h"
#include "neighbours.h" // merge_significant
#include "source_block.h" // Place
#include "syntax_words.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The scanner does not hand it a line feed that a backslash splices: that is no line end.
inline void SETCOMMENTLEVEL(unsigned char thisChar, unsigned char prevChar, long long& oldStyleLevel,
                            long long& newStyleLevel)
{
    if (prevChar == '/' && thisChar == '/' && oldStyleLevel == 0)
        newStyleLevel = 1;
    if (thisChar == '\n' && newStyleLevel == 1)
        newStyleLevel = 0;
    if (prevChar == '/' && thisChar == '*' && newStyleLevel == 0)
        ++oldStyleLevel;
    if (prevChar == '*' && thisChar == '/' && newStyleLevel == 0 && oldStyleLevel > 0)
        --oldStyleLevel; // outside a comment, */ is code: the depth never goes below zero
}

// ends_stream_statement (marks.h) says where what a shift or a stream operator began ends.
inline void SETIOSSTATE(unsigned char prevChar, unsigned char thisChar, bool& iosState)
{
    if (prevChar == thisChar && (thisChar == '<' || thisChar == '>'))
        iosState = true;
    if (ends_stream_statement(thisChar))
        iosState = false;
}

// The compilers' whitespace, form feed and vertical tab included, so that "a" FF "b" is one
// literal to farlift as to the compiler.
inline int NOTWHITESPACE(unsigned char thisChar)
{
    return !is_space(thisChar);
}

// The rest is the scanner's own, local to parse.cpp, where this header is included with it.
namespace {
namespace trackers_detail {

constexpr std::size_t kGroupLookBack = 64; // a group's word begins at most this many bytes before its '('
// or, on a line before it, this many: within the bytes kept before a block, with room to read
// the byte before the last looked at.
constexpr std::size_t kLinesLookBack = kHistory - 8;

// True when tail, the end of a word that begins before the bytes looked back on, may be the end
// of one of those words.
bool may_end_listed_word(std::string_view tail)
{
    using Words = std::span<const std::string_view>;
    for (const Words words : {Words(kAsmWords), Words(kSyntaxWords), Words(kAsmQualifiers)})
        for (const std::string_view w : words)
            if (w.size() > tail.size() && w.ends_with(tail))
                return true;
    return false;
}

// Their last letters, which rule out most groups at the first byte looked at.
constexpr bool ends_syntax_word(unsigned char c)
{
    return c == 'm' || c == '_' || c == 'e' || c == 'c' || c == 'a' || c == 't' || c == 'o';
}
// A line end or a block comment's end right before p: the word may stand before it.
inline bool may_hide_word(const unsigned char* p) { return p[-1] == '\n' || p[-1] == '\r' || (p[-1] == '/' && p[-2] == '*'); }

// Where the byte before the '(' at paren past blanks is a line end or a comment's end.
inline bool after_line_or_comment(const unsigned char* paren)
{
    if (!is_blank(paren[-1]) && !may_hide_word(paren)) // most often a name or a '(' stands right before it
        return false;
    const unsigned char* const limit = paren - kGroupLookBack;
    const unsigned char* p = paren;
    while (p > limit && is_blank(p[-1]))
        --p;
    return p > limit && may_hide_word(p);
}

// Whether the '(' at paren may open such a group: the byte before it past blanks may end one
// of the words, or it is a line end or a comment's end after a word (the last byte that counted,
// lastSignificant, ends one), or blanks reach past the bytes looked back on. Most groups are
// ruled out here, before a word is read.
inline bool may_open_group(const unsigned char* paren, unsigned char lastSignificant)
{
    const unsigned char* const limit = paren - kGroupLookBack;
    const unsigned char* p = paren;
    while (p > limit && is_blank(p[-1]))
        --p;
    if (p == limit)
        return true;
    return may_hide_word(p) ? is_identifier_byte(lastSignificant) : ends_syntax_word(p[-1]);
}

// What looking back can tell of a line from its first byte to its end: whether it is a
// directive line (its first byte but blanks is '#'), and whether it may hold a line comment
// ("//" stands in it, which may as well be in a literal or a block comment).
inline bool is_directive_line(const unsigned char* start, const unsigned char* end)
{
    while (start < end && is_blank(*start))
        ++start;
    return start < end && *start == '#';
}
inline bool may_hold_line_comment(const unsigned char* start, const unsigned char* end)
{
    return std::search_n(start, end, 2, '/') != end;
}

// Where the word before a '(' may stand when a line end comes first: p, right after the line
// end, moves to the start of the line before where that is a directive line, which is not
// code, else to its last byte but blanks (a splice is passed as a blank). False where looking
// back cannot tell: the line ends in a word past limit, or in a word that a line comment on it
// may hold.
inline bool to_line_before(const unsigned char*& p, const unsigned char* limit)
{
    const unsigned char* end = p - 1; // the LF
    if (end > limit && end[-1] == '\r')
        --end;
    const bool spliced = end > limit && end[-1] == '\\';
    if (spliced)
        --end;
    const unsigned char* start = end;
    while (start > limit && start[-1] != '\n')
        --start;
    if (start > limit && !spliced && is_directive_line(start, end)) {
        p = start;
        return true;
    }
    while (end > limit && is_blank(end[-1]))
        --end;
    if (end == limit)
        return false;
    p = end;
    if (spliced || !is_identifier_byte(end[-1]))
        return true; // no word ends a line of code there, unless in a comment that ends it
    return start > limit && !may_hold_line_comment(start, end);
}

// The word that makes the '(' at paren open a syntax group, empty when none does: one of those
// words on its line, with only blanks (and, for asm, qualifiers) between, all within the bytes
// a rule may look back on, on its line or on lines of code before (past directive lines). None when those
// bytes cannot tell: blanks reach the limit, a word that begins past it may be one of them, or
// a block comment, a directive line or a line that may end in a line comment stands between.
// Out of line, as may_open_group rules out most groups before it is called.
[[gnu::noinline]] std::optional<std::string_view> syntax_group_word(const unsigned char* paren)
{
    const unsigned char* limit = paren - kGroupLookBack;
    const unsigned char* p = paren;
    bool qualified = false;
    for (;;) {
        while (p > limit && is_blank(p[-1]))
            --p;
        if (p > limit && p[-1] == '\n') {
            limit = paren - kLinesLookBack;
            if (!to_line_before(p, limit))
                return std::nullopt;
            continue; // the word may end the line before
        }
        if (p == limit || may_hide_word(p))
            return std::nullopt;
        if (!ends_syntax_word(p[-1]))
            return std::string_view();
        const unsigned char* const wordEnd = p;
        while (p > limit && is_identifier_byte(p[-1]))
            --p;
        if (p == wordEnd)
            return std::string_view();
        const std::string_view word(reinterpret_cast<const char*>(p), static_cast<std::size_t>(wordEnd - p));
        if (p == limit && is_identifier_byte(p[-1])) // a word that begins too far back
            return may_end_listed_word(word) ? std::nullopt : std::optional(std::string_view());
        if (is_asm_word(word))
            return word;
        if (!is_asm_qualifier(word))
            return !qualified && is_syntax_word(word) ? word : std::string_view();
        qualified = true;
    }
}

// Prints the depth diagnostic. Kept out of line, so that the tracker that calls it stays small
// enough to be inlined where every parenthesis passes.
[[gnu::noinline]] void report_depth(Sink& listed, long long parenLevel)
{
    char message[48];
    const int length = std::snprintf(message, sizeof message, "Bad parenLevel: %lld\t", parenLevel);
    listed.put(message, static_cast<std::size_t>(length));
}

} // namespace trackers_detail

// A place the trackers note as its byte passes: the byte's address, which costs them nothing
// more, until the scanner makes it a place in the input before the block moves on.
struct Noted {
    const unsigned char* at = nullptr; // noted since the block last moved on
    Place place;                       // noted before
    bool set() const { return at || place.set(); }
};

// The depth a conditional group opened at, the '(' that opened the outermost parentheses
// then, whether the group has had an #else, and the depths its branches ended at so far; the
// same for the last byte that counted before it and at the ends of its branches.
struct ConditionalGroup {
    long long openedAt = 0;
    Noted outermost;
    bool hasElse = false;
    bool branchEnded = false; // a branch has ended
    long long lowestEnd = 0;  // the smallest depth one ended at, with its outermost '('
    Noted lowestOutermost;
    long long highestEnd = 0; // the largest
    unsigned char significantBefore = 0;
    unsigned char significantEnds = 0; // what the branches ended so far leave, merged
};

// The first group whose branches ended at different depths.
struct UnevenGroup {
    Noted endif;
    long long lowest = 0;
    long long highest = 0;
};

// The trackers' state for one scan. SETCOMMENTLEVEL and SETIOSSTATE keep their own
// parameters; the parenthesis tracker prints its diagnostic to the run's list, and notes the
// places of the source that the warnings about parentheses name.
struct ByteTrackers {
    explicit ByteTrackers(Sink& listed) : listed(listed) {}

    Sink& listed;
    bool iosState = false;        // a doubled '<' or '>' since the last ';', '{' or ','
    long long parenLevel = 0;     // parenthesis depth, may go negative
    long long oldStyleLevel = 0;  // block-comment depth
    long long newStyleLevel = 0;  // 1 inside a line comment
    bool inSyntaxGroup = false;   // inside the group of asm, __attribute__, _Pragma, ..., or one that may be
    long long syntaxLevel = 0;    // the depth that group opened at
    char syntaxWord[16] = {};     // the word before it, none when the look-back could not tell
    std::size_t syntaxWordLength = 0;
    std::vector<ConditionalGroup> groups; // the conditional groups open, innermost last
    Noted outermost;              // the '(' that opened the outermost parentheses, when some are open
    Noted strayClose;             // the first ')' that closed none
    UnevenGroup uneven;           // the first group whose branches ended apart

    bool in_comment() const { return oldStyleLevel > 0 || newStyleLevel > 0; }
    std::string_view syntax_word() const { return {syntaxWord, syntaxWordLength}; }

    void SETPARENLEVEL(unsigned char thisChar, long long& parenLevel)
    {
        if (thisChar == '(')
            ++parenLevel;
        else if (thisChar == ')')
            --parenLevel;
        if (parenLevel > 10)
            trackers_detail::report_depth(listed, parenLevel);
    }

    // SETPARENLEVEL for the byte at at, noting the places the warnings name. Inlined wherever a
    // parenthesis passes: left to the compiler, it may not be (5 % more on the dense kind).
    [[gnu::always_inline]] void track_paren(unsigned char c, const unsigned char* at)
    {
        SETPARENLEVEL(c, parenLevel);
        if (parenLevel == 1 && c == '(')
            outermost.at = at;
        else if (parenLevel < 0 && c == ')' && !strayClose.set())
            strayClose.at = at;
    }

    // The group after asm, __attribute__ and their kin holds syntax: its literals stay. Called
    // after SETPARENLEVEL for the same byte, with the last byte that counted before it.
    void track_group(unsigned char c, const unsigned char* at, unsigned char lastSignificant)
    {
        if (c == '(' && !inSyntaxGroup && trackers_detail::may_open_group(at, lastSignificant)) {
            const std::optional<std::string_view> word = trackers_detail::syntax_group_word(at);
            if (word && word->empty())
                return;
            inSyntaxGroup = true; // when the look-back cannot tell, the group may be one: its word stays empty
            syntaxLevel = parenLevel;
            syntaxWordLength = word ? word->copy(syntaxWord, sizeof syntaxWord) : 0;
        } else if (c == ')' && inSyntaxGroup && parenLevel < syntaxLevel) {
            inSyntaxGroup = false;
        }
    }

    // The parenthesis depth follows the preprocessor's groups: each branch of a group starts at
    // the depth the group opened at, so that parentheses opened alike in two branches count
    // once. A group that has an #else ends at the depth its branches end at; where they end
    // apart, at the smallest, as a lower depth only keeps literals near. One without #else is
    // there or not, so it ends where it began. Unmatched #else and #endif change nothing.
    // The last byte that counts before a directive line (significant) goes the same way, but
    // merged where branches end apart: a literal after the group may follow any of them.
    void open_group(unsigned char significant)
    {
        ConditionalGroup group;
        group.openedAt = parenLevel;
        group.outermost = outermost;
        group.significantBefore = significant;
        groups.push_back(group);
    }
    void next_branch(bool isElse, unsigned char& significant)
    {
        if (groups.empty())
            return;
        ConditionalGroup& group = groups.back();
        end_branch(group, significant);
        parenLevel = group.openedAt;
        outermost = group.outermost;
        significant = group.significantBefore;
        group.hasElse |= isElse;
    }
    // endif is the '#' of the #endif line, which the warning names.
    void close_group(const unsigned char* endif, unsigned char& significant)
    {
        if (groups.empty())
            return;
        ConditionalGroup& group = groups.back();
        end_branch(group, significant);
        significant = group.hasElse ? group.significantEnds : merge_significant(group.significantEnds, group.significantBefore);
        if (!group.hasElse) {
            parenLevel = group.openedAt;
            outermost = group.outermost;
        } else {
            if (group.lowestEnd != group.highestEnd && !uneven.endif.set())
                uneven = {{endif, {}}, group.lowestEnd, group.highestEnd};
            parenLevel = group.lowestEnd;
            outermost = group.lowestOutermost;
        }
        groups.pop_back();
    }
    void end_branch(ConditionalGroup& group, unsigned char significant) const
    {
        if (!group.branchEnded || parenLevel <= group.lowestEnd) { // of equal ones, the later
            group.lowestEnd = parenLevel;
            group.lowestOutermost = outermost;
        }
        group.highestEnd = group.branchEnded ? std::max(group.highestEnd, parenLevel) : parenLevel;
        group.significantEnds = group.branchEnded ? merge_significant(group.significantEnds, significant) : significant;
        group.branchEnded = true;
    }

    // The steps of a byte of code outside character constants and comments.
    void track_code(unsigned char prevChar, unsigned char thisChar, const unsigned char* at, unsigned char lastSignificant)
    {
        track_paren(thisChar, at);
        track_group(thisChar, at, lastSignificant);
        SETIOSSTATE(prevChar, thisChar, iosState);
    }
};

} // namespace
