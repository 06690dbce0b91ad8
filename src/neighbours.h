// What may stand right beside a literal in some configuration of the conditional groups around
// it. The compiler joins two literals that only whitespace, comments and skipped lines part, so
// a piece before or after a literal across directive lines is a piece of it in the
// configurations that compile both; one in another branch of a group the literal is in never is.
//
// Before a literal: the last byte that counts is remembered for each group as it was when the
// group opened, each branch starts from it again, and the group's end merges what its branches
// (and, without #else, no branch) leave. After a literal: Followers walks the directive lines
// and the code after it until every configuration that compiles the literal has shown what
// follows it.
#pragma once

#include "farlift.h"
#include "source_block.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// A last byte that stands for both a name and a literal, each of which may stand there in
// some configuration. Whitespace never counts as the last byte, so a blank cannot be meant.
constexpr unsigned char kNameOrLiteral = '\n';

inline bool may_be_literal(unsigned char significant) { return significant == '"' || significant == kNameOrLiteral; }
inline bool may_be_name(unsigned char significant)
{
    return is_identifier_byte(significant) || significant == kNameOrLiteral;
}

// The last byte that counts where either of two configurations may stand: what matters of it,
// a name, a literal, both, an '=' (after which a literal may initialise an array) or neither.
inline unsigned char merge_significant(unsigned char a, unsigned char b)
{
    const bool name = may_be_name(a) || may_be_name(b), literal = may_be_literal(a) || may_be_literal(b);
    if (name && literal)
        return kNameOrLiteral;
    if (name)
        return may_be_name(a) ? a : b;
    return literal ? '"' : b == '=' ? b : a;
}

// What follows a literal in the configurations that compile it. A path is a configuration's
// view of the bytes after the literal; it is open while that configuration has compiled
// nothing since the literal, and its first token is what follows the literal there.
struct Followers {
    // A conditional group met after the literal: one opened after it, or one around it whose
    // branch with the literal has ended (a later branch never holds what follows the literal).
    struct Group {
        bool around = false;      // the group holds the literal
        bool openAtStart = false; // opened after it: each of its branches starts with this
        bool reopens = false;     // a branch ended open (around: the literal's branch did)
        bool hasElse = false;
    };
    static constexpr std::size_t kDeepest = 64; // groups past this many: what follows cannot be told

    bool open = true;         // some configuration has compiled nothing since the literal
    bool literal = false;     // a literal follows it somewhere
    bool name = false;        // a name or a number does
    bool untold = false;      // the groups went too deep to follow
    std::size_t nameAt = std::string::npos; // where in the block the first name or number that follows it begins
    std::vector<Group> groups;

    void reset()
    {
        open = true;
        literal = name = untold = false;
        nameAt = std::string::npos;
        groups.clear();
    }

    // Nothing but whitespace, comments and lines that choose no branch since the literal: the
    // next token is what follows it, in every configuration.
    bool plain() const { return open && groups.empty(); }

    // The first byte of a token of code, at at in the block.
    void token(unsigned char first, std::size_t at)
    {
        if (!open)
            return;
        literal |= first == '"';
        if (is_identifier_byte(first) && !name) {
            name = true;
            nameAt = at;
        }
        open = false;
    }

    void directive(Directive kind)
    {
        switch (kind) {
        case Directive::If:
            if (groups.size() == kDeepest)
                untold = true;
            else
                groups.push_back({false, open, false, false});
            return;
        case Directive::Elif:
        case Directive::Else:
            if (groups.empty() || groups.back().around) { // the literal's branch ends, if it had not
                if (groups.empty())
                    groups.push_back({true, false, open, false});
                open = false;
                return;
            }
            groups.back().reopens |= open;
            groups.back().hasElse |= kind == Directive::Else;
            open = groups.back().openAtStart;
            return;
        case Directive::Endif:
            if (groups.empty())
                return; // a group around the literal ends in the literal's branch
            if (!groups.back().around) {
                groups.back().reopens |= open || (!groups.back().hasElse && groups.back().openAtStart);
            }
            open = groups.back().reopens;
            groups.pop_back();
            return;
        default:
            return;
        }
    }

    // Every configuration has shown what follows the literal: no path is open, and none can
    // open again.
    bool settled() const
    {
        if (open)
            return false;
        for (const Group& group : groups)
            if (group.reopens || (!group.around && group.openAtStart && !group.hasElse))
                return false;
        return true;
    }
};

namespace neighbours_detail {

inline bool splice_at(const unsigned char* p, const unsigned char* end)
{
    return p[0] == '\\' && ((p + 1 < end && p[1] == '\n') || (p + 2 < end && p[1] == '\r' && p[2] == '\n'));
}
inline std::size_t splice_length(const unsigned char* p) { return p[1] == '\n' ? 2 : 3; }

// Reads on from a byte of the block as the compiler does, within the bytes a rule may look
// ahead on.
struct Ahead {
    const unsigned char* p;
    const unsigned char* end;
    bool toInputEnd; // the bytes looked at end with the input
    bool nestedComments;

    Ahead(const Source& source, std::size_t at, bool nested)
        : p(source.block + at), toInputEnd(source.ended && source.end - at <= kWalkAhead), nestedComments(nested)
    {
        end = source.block + (toInputEnd ? source.end : std::min(source.end, at + kWalkAhead));
    }

    bool at_splice() const { return splice_at(p, end); }
    bool at_comment() const { return p[0] == '/' && p + 1 < end && (p[1] == '/' || p[1] == '*'); }

    // Past the comment that begins at p; false when the bytes end inside it. A line comment
    // ends before its line end.
    bool skip_comment()
    {
        if (p[1] == '/') {
            for (p += 2; p < end; ++p)
                if (splice_at(p, end))
                    p += splice_length(p) - 1;
                else if (*p == '\n')
                    return true;
            return false;
        }
        long long depth = 1;
        for (p += 2; p + 1 < end; ++p) {
            if (p[0] == '*' && p[1] == '/') {
                ++p;
                if (--depth == 0) {
                    ++p;
                    return true;
                }
            } else if (nestedComments && p[0] == '/' && p[1] == '*') {
                ++p;
                ++depth;
            }
        }
        return false;
    }

    // Past the literal or character constant that begins at p; it ends at its closing quote,
    // or unclosed at a line end.
    void skip_quoted()
    {
        const unsigned char quote = *p;
        for (++p; p < end && *p != quote && *p != '\n'; ++p)
            if (*p == '\\' && p + 1 < end)
                ++p;
        if (p < end && *p == quote)
            ++p;
    }
};

} // namespace neighbours_detail

// Walks the code from the block's byte at on, as the compiler reads it, feeding followers its
// tokens and conditional directives until it is settled. False when the bytes it may look
// ahead on end first: what follows cannot be told. The end of the input follows nothing.
inline bool walk_ahead(const Source& source, std::size_t at, Followers& followers, bool nestedComments)
{
    neighbours_detail::Ahead ahead(source, at, nestedComments);
    const unsigned char*& p = ahead.p;
    const unsigned char* const end = ahead.end;
    bool lineStart = false; // only whitespace since the last line end
    while (p < end) {
        const unsigned char c = *p;
        if (c == '\n') {
            lineStart = true;
            ++p;
        } else if (is_space_in_line(c)) {
            ++p;
        } else if (ahead.at_splice()) {
            p += neighbours_detail::splice_length(p);
        } else if (ahead.at_comment()) {
            if (!ahead.skip_comment())
                return ahead.toInputEnd;
        } else if (c == '#' && lineStart) {
            // A directive line: its name, then the rest of the line as the compiler reads it.
            for (++p; p < end && is_blank(*p); ++p) {
            }
            const unsigned char* const name = p;
            while (p < end && is_identifier_byte(*p))
                ++p;
            const Directive kind =
                directive_kind({reinterpret_cast<const char*>(name), static_cast<std::size_t>(p - name)});
            while (p < end && *p != '\n') {
                if (ahead.at_splice())
                    p += neighbours_detail::splice_length(p);
                else if (ahead.at_comment()) {
                    if (!ahead.skip_comment())
                        return ahead.toInputEnd;
                } else if (*p == '"' || *p == '\'') {
                    ahead.skip_quoted();
                } else {
                    ++p;
                }
            }
            if (p == end && !ahead.toInputEnd)
                return false; // the line may go on past the bytes looked at
            followers.directive(kind);
            if (followers.untold)
                return false;
            if (followers.settled())
                return true;
        } else {
            lineStart = false;
            followers.token(c, static_cast<std::size_t>(p - source.block));
            if (followers.settled())
                return true;
            if (c == '"' || c == '\'')
                ahead.skip_quoted();
            else if (is_identifier_byte(c))
                while (p < end && is_identifier_byte(*p))
                    ++p;
            else
                ++p;
        }
    }
    return ahead.toInputEnd;
}

// Where the next token after the block's byte at begins, past whitespace, splices and
// comments: source.end where nothing follows (the input ends, or on a directive line, the
// line does), npos where a directive line or the end of the bytes looked ahead on comes
// first, and what follows cannot be told. With past_call, the look-ahead of a literal that a
// macro gives back alone.
inline std::size_t next_token(const Source& source, std::size_t at, bool onDirectiveLine, bool nestedComments)
{
    neighbours_detail::Ahead ahead(source, at, nestedComments);
    bool lineStart = false; // only blanks and splices since the last line end
    for (const unsigned char*& p = ahead.p; p < ahead.end;) {
        if (*p == '\n' && onDirectiveLine)
            return source.end;
        if (*p == '\n') {
            lineStart = true;
            ++p;
        } else if (is_space_in_line(*p)) {
            ++p;
        } else if (ahead.at_splice()) {
            p += neighbours_detail::splice_length(p);
        } else if (ahead.at_comment()) {
            lineStart = false;
            if (!ahead.skip_comment())
                return ahead.toInputEnd ? source.end : std::string::npos;
        } else if (*p == '#' && lineStart) {
            return std::string::npos; // a directive line may choose what follows
        } else {
            return static_cast<std::size_t>(p - source.block);
        }
    }
    return ahead.toInputEnd ? source.end : std::string::npos;
}

// Where the bytes after the ')' that closes a call begin, from the block's byte at inside its
// arguments, not inside brackets of theirs; npos where that cannot be told: a directive line,
// or on one its end, or the end of the bytes looked ahead on or of the input comes first.
inline std::size_t past_call(const Source& source, std::size_t at, bool onDirectiveLine, bool nestedComments)
{
    neighbours_detail::Ahead ahead(source, at, nestedComments);
    long long depth = 0;
    bool lineStart = false;
    for (const unsigned char*& p = ahead.p; p < ahead.end;) {
        const unsigned char c = *p;
        if (c == '\n' && onDirectiveLine)
            return std::string::npos;
        if (c == '#' && lineStart)
            return std::string::npos;
        lineStart = c == '\n' || (lineStart && is_blank(c));
        if (ahead.at_splice()) {
            p += neighbours_detail::splice_length(p);
        } else if (ahead.at_comment()) {
            if (!ahead.skip_comment())
                return std::string::npos;
        } else if (c == '"' || c == '\'') {
            ahead.skip_quoted();
        } else {
            ++p;
            if (c == '(')
                ++depth;
            else if (c == ')' && depth-- == 0)
                return static_cast<std::size_t>(p - source.block);
        }
    }
    return std::string::npos;
}
