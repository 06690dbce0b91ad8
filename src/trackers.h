// The byte trackers of the scanner: comment depth, parenthesis depth, the stream-output
// statement, byte classes, and the groups of asm, __attribute__ and their kin, whose
// literals are syntax. Each follows its own bytes only and knows nothing of literals.
#pragma once

#include "farlift.h"
#include "source_block.h" // Place

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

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

inline void SETIOSSTATE(unsigned char prevChar, unsigned char thisChar, bool& iosState)
{
    if (prevChar == thisChar && (thisChar == '<' || thisChar == '>'))
        iosState = true;
    if (thisChar == ';')
        iosState = false;
}

inline int NOTWHITESPACE(unsigned char thisChar)
{
    return !(thisChar == '\t' || thisChar == '\n' || thisChar == '\r' || thisChar == ' ');
}

// The rest is the scanner's own, local to parse.cpp, where this header is included with it.
namespace {
namespace trackers_detail {

constexpr std::size_t kGroupLookBack = 64; // a group's word begins at most this many bytes before its '('

constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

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

// The word that makes the '(' at paren open a syntax group, empty when none does: one of those
// words on its line, with only blanks (and, for asm, qualifiers) between, all within the bytes
// a rule may look back on. Out of line, as the byte before the '(' rules out most groups
// before it is called.
[[gnu::noinline]] std::string_view syntax_group_word(const unsigned char* paren)
{
    const unsigned char* const limit = paren - kGroupLookBack;
    const unsigned char* p = paren;
    bool qualified = false;
    for (;;) {
        while (p > limit && is_blank(p[-1]))
            --p;
        if (!ends_syntax_word(p[-1]))
            return {};
        const unsigned char* const wordEnd = p;
        while (p > limit && is_identifier_byte(p[-1]))
            --p;
        if (p == wordEnd || (p == limit && is_identifier_byte(p[-1]))) // no word, or one that begins too far back
            return {};
        const std::string_view word(reinterpret_cast<const char*>(p), static_cast<std::size_t>(wordEnd - p));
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
};

// The depth a conditional group opened at, the '(' that opened the outermost parentheses
// then, and whether the group has had an #else.
struct ConditionalGroup {
    long long openedAt = 0;
    Noted outermost;
    bool hasElse = false;
};

// The trackers' state for one scan. SETCOMMENTLEVEL and SETIOSSTATE keep their own
// parameters; the parenthesis tracker prints its diagnostic to the run's list, and notes the
// places of the source that the warnings about parentheses name.
struct ByteTrackers {
    explicit ByteTrackers(Sink& listed) : listed(listed) {}

    Sink& listed;
    bool iosState = false;        // a doubled '<' or '>' since the last ';'
    long long parenLevel = 0;     // parenthesis depth, may go negative
    long long oldStyleLevel = 0;  // block-comment depth
    long long newStyleLevel = 0;  // 1 inside a line comment
    bool inSyntaxGroup = false;   // inside the group of asm, __attribute__, _Pragma, ...
    long long syntaxLevel = 0;    // the depth that group opened at
    char syntaxWord[16] = {};     // the word before it
    std::size_t syntaxWordLength = 0;
    std::vector<ConditionalGroup> groups; // the conditional groups open, innermost last
    Noted outermost;              // the '(' that opened the outermost parentheses, when some are open
    Noted strayClose;             // the first ')' that closed none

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

    // SETPARENLEVEL for the byte at at, noting the places the warnings name.
    void track_paren(unsigned char c, const unsigned char* at)
    {
        SETPARENLEVEL(c, parenLevel);
        if (parenLevel == 1 && c == '(')
            outermost.at = at;
        else if (parenLevel < 0 && c == ')' && !strayClose.at && !strayClose.place.set())
            strayClose.at = at;
    }

    // The group after asm, __attribute__ and their kin holds syntax: its literals stay. Called
    // after SETPARENLEVEL for the same byte.
    void track_group(unsigned char c, const unsigned char* at)
    {
        if (c == '(' && !inSyntaxGroup && trackers_detail::kBeforeGroup.may[at[-1]]) {
            const std::string_view word = trackers_detail::syntax_group_word(at);
            if (word.empty())
                return;
            inSyntaxGroup = true;
            syntaxLevel = parenLevel;
            syntaxWordLength = word.copy(syntaxWord, sizeof syntaxWord);
        } else if (c == ')' && inSyntaxGroup && parenLevel < syntaxLevel) {
            inSyntaxGroup = false;
        }
    }

    // The parenthesis depth follows the preprocessor's groups: each branch of a group starts at
    // the depth the group opened at, so that parentheses opened alike in two branches count
    // once. A group that has an #else ends at the depth of its last branch; one without is
    // there or not, so it ends where it began. Unmatched #else and #endif change nothing.
    void open_group() { groups.push_back({parenLevel, outermost, false}); }
    void next_branch(bool isElse)
    {
        if (groups.empty())
            return;
        parenLevel = groups.back().openedAt;
        outermost = groups.back().outermost;
        groups.back().hasElse |= isElse;
    }
    void close_group()
    {
        if (groups.empty())
            return;
        if (!groups.back().hasElse) {
            parenLevel = groups.back().openedAt;
            outermost = groups.back().outermost;
        }
        groups.pop_back();
    }

    // The steps of a byte of code outside character constants and comments.
    void track_code(unsigned char prevChar, unsigned char thisChar, const unsigned char* at)
    {
        track_paren(thisChar, at);
        track_group(thisChar, at);
        SETIOSSTATE(prevChar, thisChar, iosState);
    }
};

} // namespace
