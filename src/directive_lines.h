// The directive-line tracker: which line is a preprocessor line, which directive it holds, and
// the lines held while a literal's fate is open.
#pragma once

#include "farlift.h"
#include "source_block.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct DirectiveLines {
    bool onDirectiveLine = false;     // a line that begins with '#' in code, with its splices
    bool readingDirective = false;    // the directive's name is still being read
    bool defineLine = false;          // that name is define
    bool includeLine = false;         // that name is include
    bool holding = false;             // a directive line inside a pending literal: its bytes are held
    unsigned char directive[8] = {};  // the name, as far as it can matter
    std::size_t directiveLength = 0;
    unsigned char significantBeforeLine = 0; // what counted before the line, and counts again after it
    bool streamBeforeLine = false;    // the stream state before the line, which holds again after it
    bool pastLookBack = false;        // a '#' too far from its line's start to tell whether it begins a
                                      // directive line: the line's literals stay near, until it ends
    std::uint64_t hashOffset = 0;     // where in the input the line's '#' stands
    bool lineDirectiveDue = false;    // --line-directives: a moved literal dropped line ends; the next
                                      // line end is followed by a #line line

    // A line end ends the line: it ends a directive line and the line of such a '#', and it
    // is where a #line line goes.
    bool line_end_matters() const { return onDirectiveLine || pastLookBack || lineDirectiveDue; }

    // A literal here stays: on a directive line other than #define, or on a held one.
    bool keeps_literals() const { return holding || (onDirectiveLine && !defineLine); }

    // A '#' first on its line in code begins a directive line. A shift or a ';' on it belongs
    // to the directive (a macro's body, a condition), not to the statement around the line.
    void begin_line(std::uint64_t hash, unsigned char lastSignificant, bool iosState)
    {
        hashOffset = hash;
        streamBeforeLine = iosState;
        onDirectiveLine = true;
        readingDirective = true;
        defineLine = includeLine = false;
        directiveLength = 0;
        significantBeforeLine = lastSignificant;
    }

    // One byte of a directive's name, the identifier after '#' and any blanks; false when the
    // name has ended before it. Inlined by force in the quick path's loop over a name's bytes.
    [[gnu::always_inline]] bool extend_directive(unsigned char c)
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

    // The name has ended: what it is.
    Directive end_name()
    {
        readingDirective = false;
        const Directive kind = directiveLength <= sizeof directive
                                   ? directive_kind({reinterpret_cast<const char*>(directive), directiveLength})
                                   : Directive::Other;
        defineLine = kind == Directive::Define;
        includeLine = kind == Directive::Include;
        return kind;
    }

    // The line has ended; returns what counted before it.
    unsigned char end_line()
    {
        onDirectiveLine = readingDirective = defineLine = pastLookBack = false;
        return significantBeforeLine;
    }
};

// What the look-back before a '#' finds.
struct LineStart {
    const unsigned char* lineEnd = nullptr; // the line end that begins its line, when it is the first byte there
    bool pastLookBack = false;              // only blanks and splices as far as the rule looks: it cannot tell
};

// The line end that begins the line of the byte at at when only blanks, stray carriage
// returns and line splices stand between them (the start of the input when the line is the
// first). A spliced line end begins no line: the line goes on after it.
[[gnu::noinline]] inline LineStart line_start_before(const Source& source, std::size_t at)
{
    static const unsigned char kInputStart[] = "\n\n"; // stands for the line end before the first line
    constexpr std::size_t kLookBack = 60; // bytes before the '#' looked at
    const unsigned char* p = source.block + at;
    const unsigned char* const limit = p - (kLookBack + 1);
    for (;;) {
        while (p > limit && is_space_in_line(p[-1]))
            --p;
        if (p <= limit)
            return {nullptr, true};
        if (source.at_input_start(p))
            return {kInputStart + 1};
        if (p[-1] != '\n')
            return {};
        if (!spliced_line_end(p - 1))
            return {p - 1};
        p -= p[-2] == '\r' ? 3 : 2; // past the splice, to the line it goes on from
    }
}
