// The scanner's composition: the source block, the byte trackers, the directive-line tracker
// and the pending literal, with the few flags of its own the rules name. Included by
// parse.cpp, which holds the loop, and by quiet_runs.h, which holds the quick path; nothing
// else sees it.
#pragma once

#include "declarations.h"
#include "directive_lines.h"
#include "farlift.h"
#include "literal_fate.h"
#include "macros.h"
#include "source_block.h"
#include "trackers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
        : run(run), converted(ostream), header(hdrstream), hdrstream(hdrstream), trackers(run.listed),
          ownMacros(run.report.source), macros(run.macros ? *run.macros : ownMacros)
    {
        // The source is read in blocks of its own: a buffer of the stream's would split each
        // read in two calls of the system.
        std::setvbuf(istream, nullptr, _IONBF, 0);
        source.stream = istream;
    }
    // kTold: --pointers, whose declaration unit is told every byte; the default mode's loop has
    // none of it. Out of line, so that each loop is compiled as it would be alone: the default
    // one inlined into PARSE beside the other costs 2 % more.
    template <bool kTold> [[gnu::noinline]] void scan();

private:
    template <bool kTold> void pass_quiet_runs();
    void flush_spans(std::size_t upTo);
    void note_significant(std::size_t at);
    // Right after '=', a literal may initialise an array: no stream operator stands before it.
    bool in_parentheses_or_stream() const
    {
        return trackers.parenLevel > 0 || (trackers.iosState && lastSignificant != '=');
    }
    template <bool kTold> void quote_in_code(std::size_t at);
    template <bool kTold> LiteralFacts facts_at_quote() const;
    LiteralFacts facts_at_end(unsigned char terminator) const;
    void learn_followers(std::size_t at);
    void end_at_terminator(std::size_t at);
    void end_comment_mark(std::size_t at, long long oldBefore);
    void read_directive(std::size_t at);
    void end_line(std::size_t at);
    void track_call(std::size_t at);
    void watch_calls();
    // Whether the '(' at at may open a call of a macro that joins arguments: past blanks, the
    // byte before it may end such a name, or is a comment's or a line's end, or lies past the
    // look-back, where name_before tells. Most calls are ruled out here, before a name is read.
    bool may_open_call(std::size_t at) const
    {
        const std::uint64_t back = std::min<std::uint64_t>(source.offset + at, trackers_detail::kGroupLookBack);
        const unsigned char* p = source.block + at;
        const unsigned char* const limit = p - back;
        while (p > limit && is_blank(p[-1]))
            --p;
        if (p == limit)
            return back < source.offset + at;
        return p[-1] == '\n' || p[-1] == '\r' || p[-1] == '/' || macros.may_end_name(p[-1]);
    }
    bool opens_parameters(std::size_t at) const;
    struct NameBefore {
        std::string_view name; // empty where no name or number stands there
        bool unsure = false;   // what stands there cannot be told
    };
    NameBefore name_before(std::size_t at) const;
    const unsigned char* code_before(const unsigned char* from, bool inBranch = false) const;
    bool after_literal_call(std::size_t at) const;
    std::string_view joining_macro() const;
    std::string_view macro_of_argument(CallJoins CallUses::*kind) const;
    // Rare: out of line, so that the commoner steps around their calls stay as short.
    [[gnu::noinline]] void given_back(LiteralFacts& facts) const;
    bool touched_before_call(std::size_t call) const;
    const unsigned char* code_before_call(std::size_t call) const;
    unsigned char byte_before_call(std::size_t call) const;
    [[gnu::noinline]] void learn_what_follows_call(std::size_t at);
    void begin_literal(std::size_t at, const LiteralFacts& facts);
    void end_piece(std::size_t at);
    void join_piece(std::size_t at);
    void hold_line(std::size_t at, const unsigned char* lineEnd);
    bool opens_comment(std::size_t at) const;
    void write_first_lines();
    void write_line_directive(std::uint64_t line);
    void finish_literal(std::size_t at, unsigned char terminator, bool restoreCR);
    void begin_copied(std::size_t at, const Fate& fate);
    void end_copied(std::size_t at);
    void finish_input();
    bool names_header(std::size_t at) const;
    Place place_at(std::size_t at) const { return {source.offset + at}; }
    Where where_of(Place& place);
    Where where_of(Noted& noted);
    std::uint64_t line_of(Place& place);
    std::string touching_name();
    std::string name_touching_before(std::size_t at);
    std::string name_told(std::size_t from, std::size_t to);
    void keep_lines();
    void explain(Place& place, const Fate& fate, std::string_view text);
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
                                       // (kNameOrLiteral: a name in some configuration, a literal in another)
    std::uint64_t markEndAt = Place::kNowhere; // where in the input the last comment mark ended
    ByteTrackers trackers;
    DirectiveLines lines;
    PendingLiteral literal;

    // Calls of macros that join arguments to literals, from the #define lines read so far.
    JoiningMacros ownMacros;
    JoiningMacros& macros;
    struct OpenCall {
        long long depth;        // the parenthesis depth inside it
        std::size_t argument;   // the argument being read
        CallUses uses;
        bool unsure = false;    // the name before its '(' could not be told: it may join any argument
        std::uint64_t nameAt = Place::kNowhere; // where in the input its name begins
        // What the open calls from the outermost to this one do to a literal in this one, kept
        // as they open and their arguments change, so that a literal costs no walk over them.
        long long held = 0;           // how many give back alone the argument being read in them
        std::size_t givingAt = std::string::npos; // the innermost of those
        std::size_t syntaxAt = std::string::npos; // the innermost that makes that argument syntax
        bool unsureAround = false;    // one of them is unsure
        // The macro that gives back alone the argument being read, with where it is defined.
        std::string_view giving() const { return uses.givesBack.of(argument); }
    };
    // Whether the open call at that place stands right in the parentheses of the one around it.
    bool right_in_outer(std::size_t call) const { return call > 0 && calls[call - 1].depth == calls[call].depth - 1; }
    void note_around_call();
    std::vector<OpenCall> calls; // innermost last
    struct CallsInGroup {        // for each conditional group open, the innermost last
        std::vector<OpenCall> atOpen;     // the calls open as it opened
        std::vector<OpenCall> atFirstEnd; // those its first branch left open
        bool branchEnded = false;
        bool differ = false;              // a later branch left others
    };
    std::vector<CallsInGroup> callGroups;
    void end_calls_branch();
    void close_calls_group(bool hasElse);
    // The same calls open at the same places, as far as what they do to a literal goes.
    static bool same_calls(const std::vector<OpenCall>& a, const std::vector<OpenCall>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OpenCall& x, const OpenCall& y) {
            return x.depth == y.depth && x.argument == y.argument && x.unsure == y.unsure && x.uses == y.uses;
        });
    }
    std::uint64_t literalCallEnd = Place::kNowhere; // where the last call that may end in a literal closed
    bool watchCalls = false;     // such a call may open or is open: '(', ',' and ')' take steps for it
    bool quickPath = true;       // the quick path may pass bytes: runs go in bulk, and no such call is open
    static constexpr std::size_t kLongestMacroLine = 1 << 16;
    std::string macroLine;       // the #define or #undef line being read, from after its name
    std::size_t macroLineFrom = std::string::npos; // where in the block its bytes not in macroLine begin
    bool macroUndef = false;
    Place macroPlace;            // where it stands
    std::string lastDefineLine;  // the last #define line of a macro that may join, since the last #undef
    std::uint64_t lastDefineChanges = 0; // how many changes the macros had seen after it

    std::string_view sourceLineEnd = "\n"; // what the lines farlift adds to the converted source end in

    // --stats and --explain: literals copied as they stand.
    Fate copied;                     // why the copied literal stays, AlreadyFar among the reasons
    std::string copiedWord;          // the word its reason names
    bool copiedCounts = false;       // it counts in the figures: it is not the text of a directive line but #define
    bool copiedTold = false;         // --explain tells it: it is not the file name of an #include
    bool joinsLastCopied = false;    // this piece joins the copied literal before it
    bool farItem = false;            // it is an item of a far array's brace list
    std::uint64_t farItemEnd = Place::kNowhere; // where in the input the last such item ended
    bool lastCopied = false;         // the literal before was copied, and is no file name
    std::string keptText;
    std::string touchingBefore;      // --explain: the name or number told before the literal being read

    // What the report names: the lines of some places, and whether the source includes the header.
    LineCount lineCount;
    Place commentPlace;              // where the outermost block comment began
    // The last block comments closed: where each began and where the '/' of its "*/" stands,
    // so that looking back over one reaches where it began, which a "/*" inside it hides.
    struct ClosedComment {
        std::uint64_t from = Place::kNowhere;
        std::uint64_t slash = Place::kNowhere;
    };
    static constexpr std::size_t kClosedComments = 4;
    ClosedComment closedComments[kClosedComments];
    std::size_t closedCount = 0;
    void comment_closed(std::uint64_t slash) { closedComments[closedCount++ % kClosedComments] = {commentPlace.offset, slash}; }
    Place innerOpening;              // the first "/*" inside a block comment, read as text
    static constexpr std::size_t kInnerComments = 256;
    std::vector<Place> innerComments; // --nested-comments: the comments open inside the outermost, innermost last
    Place literalPlace;              // where the literal being read began
    Place piecePlace;                // where its piece being read began
    Place copiedPlace;               // where the copied literal being read began
    Place heldLinePlace;             // where the first directive line held after it began
    bool includesHeader = false;     // a directive line includes the header
    std::uint64_t firstNumber = 0;   // MAXSTRING before the run moved anything

    // Spans of the block not yet handed on.
    std::size_t copyFrom = 0;    // to the converted source
    std::size_t collectFrom = 0; // InExtracted: to BUFFER
    std::size_t keptFrom = 0;    // InCopied with --stats: to keptText
};

} // namespace
