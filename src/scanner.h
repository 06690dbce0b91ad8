// The scanner's composition: the source block, the byte trackers, the directive-line tracker
// and the pending literal, with the few flags of its own the rules name. Included by
// parse.cpp, which holds the loop, and by quiet_runs.h, which holds the quick path; nothing
// else sees it.
#pragma once

#include "directive_lines.h"
#include "farlift.h"
#include "literal_fate.h"
#include "source_block.h"
#include "trackers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

enum ScannerState : unsigned char {
    InCode,       // copying code, comments and character constants
    AfterLiteral, // an extracted literal has closed; whitespace is dropped, a quote joins
    InExtracted,  // collecting an extracted literal's text into BUFFER
    InCopied,     // copying a literal that stays in place
};

class Scanner {
public:
    Scanner(Run& run, std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream)
        : run(run), converted(ostream), header(hdrstream), hdrstream(hdrstream), trackers(run.listed)
    {
        source.stream = istream;
    }
    // kTold: --pointers, whose declaration unit is told every byte; the default mode's loop has
    // none of it. Out of line, so that each loop is compiled as it would be alone: the default
    // one inlined into PARSE beside the other costs 2 % more.
    template <bool kTold> [[gnu::noinline]] void scan();

private:
    void pass_quiet_runs();
    void flush_spans(std::size_t upTo);
    void note_significant(std::size_t at);
    bool in_parentheses_or_stream() const { return trackers.parenLevel > 0 || trackers.iosState; }
    template <bool kTold> LiteralFacts facts_at_quote() const;
    LiteralFacts facts_at_end(unsigned char terminator) const;
    void read_directive(std::size_t at);
    void end_line();
    void begin_literal(std::size_t at, bool afterReturn);
    void join_piece(std::size_t at);
    void hold_line(std::size_t at, const unsigned char* lineEnd);
    bool opens_comment(std::size_t at) const;
    void write_first_lines();
    void finish_literal(std::size_t at, unsigned char terminator, bool restoreCR);
    void begin_copied(std::size_t at, const Fate& fate);
    void end_copied(std::size_t at);
    void finish_input();
    bool names_header(std::size_t at) const;
    Place place_at(std::size_t at) const { return {source.offset + at}; }
    std::uint64_t line_of(Place& place);
    std::uint64_t line_of(Noted& noted);
    void keep_lines();
    void explain(Place& place, const Fate& fate);
    void warn_at_end();
    void tell_declarations(ScannerState stateBefore, bool constantBefore, bool directiveBefore, bool inComment);

    Run& run;
    Source source;
    Sink converted;
    Sink header;
    std::FILE* hdrstream;

    // The rules' state.
    unsigned char thisChar = 0;      // the byte just read
    unsigned char prevChar = 0;      // the byte before it
    ScannerState inString = InCode;  // what the bytes being read belong to
    bool inSingleQuote = false;      // inside a character constant
    bool escapeNext = false;         // the previous byte was an unescaped backslash
    unsigned char lastSignificant = 0; // the last byte but whitespace, comments and earlier directive lines
    ByteTrackers trackers;
    DirectiveLines lines;
    PendingLiteral literal;

    // --stats and --explain: literals copied as they stand.
    Fate copied;                     // why the copied literal stays, AlreadyFar among the reasons
    bool copiedCounts = false;       // it counts in the figures: it is not the text of a directive line but #define
    bool copiedTold = false;         // --explain tells it: it is not the file name of an #include
    bool joinsLastCopied = false;    // this piece joins the copied literal before it
    bool lastCopied = false;         // the literal before was copied, and is no file name
    std::string keptText;

    // What the report names: the lines of some places, and whether the source includes the header.
    LineCount lineCount;
    Place commentPlace;              // where the outermost block comment began
    Place literalPlace;              // where the literal being read began
    Place piecePlace;                // where its piece being read began
    bool includesHeader = false;     // a directive line includes the header
    std::uint64_t firstNumber = 0;   // MAXSTRING before the run moved anything

    // Spans of the block not yet handed on.
    std::size_t copyFrom = 0;    // to the converted source
    std::size_t collectFrom = 0; // InExtracted: to BUFFER
    std::size_t keptFrom = 0;    // InCopied with --stats: to keptText
};

} // namespace
