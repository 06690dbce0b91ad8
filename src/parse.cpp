// The scanner: copies the source to the converted source and decides, for each string literal
// it meets, whether it moves to far data.
//
// It does not parse the language: the byte trackers (trackers.h) follow comments, parenthesis
// depth, stream-output statements, byte classes and syntax groups; the directive-line tracker
// (directive_lines.h) follows preprocessor lines; two flags follow character constants and
// backslash escapes. A literal that begins inside parentheses or in a statement with a doubled
// '<' or '>' is collected into BUFFER, joined with the literals that follow it across
// whitespace and comments, and handed to the far-string table, which writes its name and a comment in its
// place. Every other byte is copied as it is.
//
// With --pointers, every byte is told to the declaration unit (declarations.h) with what it
// belongs to: those of a step one by one, those the quick path passes in runs of one kind; at
// a literal outside parentheses and stream statements, the unit is asked how the program uses
// it: as a pointer, it moves as one inside them would, else it stays for the reason the unit
// gives.
//
// Whether a literal moves is known only at the first byte after it (literal_fate.h); until
// then its bytes are kept as they stand, beside its text.
//
// The scanner takes the source a block at a time (source_block.h). A byte it copies or
// collects is not moved on its own: it stays in a span of the block that goes out in one
// piece, when a moved literal begins or ends or the block is used up. The quick path
// (quiet_runs.h) passes over the bytes that need no step of their own; every other byte takes
// the rules' steps one by one in the loop below, as every byte does when the quick path is
// turned off: that loop is the reference the quick path is tested against.

#include "declarations.h"
#include "farlift.h"
#include "quiet_runs.h"
#include "scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace {

template <bool kTold> void Scanner::scan()
{
    run.MAXSTRING = run.HDREXISTS ? GETHIGHFROMHEADER(run, hdrstream) : 0;
    firstNumber = run.MAXSTRING;
    run.merged_texts.clear();
    run.BUFFER.clear();
    watch_calls();
    for (;;) {
        pass_quiet_runs<kTold>();

        prevChar = thisChar;
        if (source.end - source.next <= kLookahead && !source.ended) {
            // What the block holds for the outputs goes before it moves.
            flush_spans(source.next);
            keep_lines();
            source.refill();
            copyFrom = collectFrom = literal.rawFrom = keptFrom = source.next;
            if (macroLineFrom != std::string::npos)
                macroLineFrom = source.next;
            if (source.offset == 0) // the first block
                write_first_lines();
        }
        if (source.next == source.end)
            break;
        const std::size_t at = source.next++;
        thisChar = source.block[at];
        [[maybe_unused]] const ScannerState stateBefore = inString; // for the declaration unit
        [[maybe_unused]] const bool constantBefore = inSingleQuote, directiveBefore = lines.onDirectiveLine;
        switch (inString) {
        case InCode: { // each byte is copied, but the quote that opens an extracted literal
            const bool wasInComment = trackers.in_comment();
            // SETCOMMENTLEVEL reacts to these bytes alone. The compiler splices lines first: a
            // line comment goes on past a spliced line end.
            if (thisChar == '/' || thisChar == '*' || (thisChar == '\n' && !spliced_line_end(source.block + at))) {
                const long long oldBefore = trackers.oldStyleLevel, newBefore = trackers.newStyleLevel;
                // A byte of a comment mark begins no other: "/*/" opens a comment, "*//" closes one.
                SETCOMMENTLEVEL(thisChar, source.offset + at - 1 == markEndAt ? 0 : prevChar, trackers.oldStyleLevel,
                                trackers.newStyleLevel);
                if (trackers.oldStyleLevel != oldBefore || trackers.newStyleLevel != newBefore)
                    end_comment_mark(at, oldBefore);
            }
            if (trackers.in_comment()) {
                if (!wasInComment && trackers.oldStyleLevel == 1)
                    commentPlace = place_at(at - 1);
                if constexpr (kTold)
                    tell_declarations(stateBefore, constantBefore, directiveBefore, true);
                continue; // comment bytes leave escapeNext as it was
            }
            if (literal.inComment) { // the comment after a piece ends with this byte
                trackers.track_paren(thisChar, source.block + at);
                literal.end_comment(source.block, at);
                inString = AfterLiteral;
                break;
            }
            if (lines.readingDirective)
                read_directive(at);
            // A character constant ends with its line, as compilers read one: an apostrophe in
            // text (#error don't, it's in a group #if 0 leaves out) opens none past it.
            if (thisChar == '\n' && inSingleQuote && !spliced_line_end(source.block + at))
                inSingleQuote = false;
            if (!inSingleQuote) {
                trackers.track_code(prevChar, thisChar, source.block + at, lastSignificant);
                if (watchCalls && (thisChar == '(' || thisChar == ',' || thisChar == ')'))
                    track_call(at);
            }
            if (thisChar == '"' && !inSingleQuote && !escapeNext) {
                quote_in_code<kTold>(at);
            } else if (thisChar == '\'' && !escapeNext) {
                inSingleQuote = !inSingleQuote;
            } else if (thisChar == '#' && !inSingleQuote) {
                if (const LineStart start = line_start_before(source, at); start.lineEnd)
                    lines.begin_line(source.offset + at, lastSignificant, trackers.iosState);
                else
                    lines.pastLookBack |= start.pastLookBack;
            } else if (thisChar == '\n' && lines.line_end_matters() && !inSingleQuote &&
                       !spliced_line_end(source.block + at)) {
                end_line(at);
            }
            if (!wasInComment) // the byte that closes a comment counts for nothing either
                note_significant(at);
            break;
        }
        case AfterLiteral: // whitespace is dropped; a quote joins the next literal
            trackers.track_paren(thisChar, source.block + at);
            if (thisChar == '"' && literal.followers.open) {
                join_piece(at);
            } else if (source.splice_at(at)) {
                // a line splice between pieces is whitespace
            } else if (const LineStart start = thisChar == '#' ? line_start_before(source, at) : LineStart{};
                       start.lineEnd) {
                hold_line(at, start.lineEnd);
            } else if (opens_comment(at)) {
                literal.begin_comment(at);
                inString = InCode;
            } else if (NOTWHITESPACE(thisChar)) {
                if (start.pastLookBack) // a '#' that may begin a directive line: the line end before it stays
                    literal.pastLookBack = lines.pastLookBack = true;
                end_at_terminator(at);
                if (thisChar == '"') // in another branch than the literal before: a literal of its own
                    quote_in_code<kTold>(at);
                else
                    lastSignificant = thisChar;
            } else if (thisChar == '\n' && lines.onDirectiveLine && !spliced_line_end(source.block + at)) {
                // A literal on a #define line ends with the line, whose end stays as it was.
                finish_literal(at, thisChar, source.block[at - 1] == '\r');
                inString = InCode;
                end_line(at);
            }
            break;
        case InExtracted: // each byte is collected, but the closing quote
            if (thisChar == '"' && !escapeNext) {
                end_piece(at);
                break;
            }
            if (literal.pieceEmpty && escape_extends(run.BUFFER, thisChar))
                run.BUFFER += "\"\"";
            literal.pieceEmpty = false;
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
    for (std::size_t open = trackers.groups.size(); open > 0; --open) // they end with the source, for the macros too
        macros.close_group();
    callGroups.clear();
    warn_at_end();
    converted.flush();
    header.flush();
    run.listed.flush();
}

void Scanner::flush_spans(std::size_t upTo)
{
    const char* const block = reinterpret_cast<const char*>(source.block);
    if (literal.pending)
        literal.take_raw(source.block, upTo);
    else if (inString == InCode || inString == InCopied)
        converted.put(block + copyFrom, upTo - copyFrom);
    if (inString == InExtracted)
        run.BUFFER.append(block + collectFrom, upTo - collectFrom);
    if (inString == InCopied && (run.measure || run.report.explain))
        keptText.append(block + keptFrom, upTo - keptFrom);
    if (macroLineFrom != std::string::npos) {
        if (macroLine.size() <= kLongestMacroLine) // past it, the line counts as cut
            macroLine.append(block + macroLineFrom, std::min(upTo - macroLineFrom, kLongestMacroLine + 1));
        macroLineFrom = upTo;
    }
    copyFrom = collectFrom = keptFrom = upTo;
}

// Whitespace does not count, nor a backslash that splices two lines, nor a comment: neither
// the '/' that opens one nor the byte that closes it.
void Scanner::note_significant(std::size_t at)
{
    if (NOTWHITESPACE(thisChar) && !source.splice_at(at) &&
        !(thisChar == '/' && at + 1 < source.end && (source.block[at + 1] == '/' || source.block[at + 1] == '*')))
        lastSignificant = thisChar == '"' ? '\\' : thisChar; // a quote that opens no literal (escaped, in a
                                                             // constant) ends none either; an opening one
                                                             // is noted again at its close
}

// After a literal, a comment is looked through: a piece may follow it. On a #define line a
// line comment ends the line, and with it the literal.
bool Scanner::opens_comment(std::size_t at) const
{
    if (thisChar != '/' || at + 1 >= source.end)
        return false;
    const unsigned char next = source.block[at + 1];
    return next == '*' || (next == '/' && !lines.onDirectiveLine);
}

// The first lines of a new header and of its converted source, which end as the source's
// first line does. Definitions appended to a header that exists end as its last line does
// (read with its numbers). With --line-directives, the converted source's first line of the
// source's own is its line 1.
void Scanner::write_first_lines()
{
    const void* const lf = std::memchr(source.block, '\n', source.end);
    if (lf && lf != source.block && static_cast<const unsigned char*>(lf)[-1] == '\r')
        sourceLineEnd = "\r\n";
    if (!run.HDREXISTS) {
        run.line_end = sourceLineEnd;
        if (!run.pragma_line.empty())
            header.put_all(run.pragma_line, run.line_end);
        if (!run.include_line.empty())
            converted.put_all(run.include_line, run.line_end);
    }
    if (run.line_directives)
        write_line_directive(1);
}

// #line N "SOURCE": the next line of the converted source is the source's line N, the name as
// a C string literal.
void Scanner::write_line_directive(std::uint64_t line)
{
    std::string name;
    for (const char c : run.report.source) {
        if (c == '\\' || c == '"')
            name += '\\';
        name += c;
    }
    converted.put_all("#line ", std::to_string(line), " \"", name, "\"", sourceLineEnd);
}

// A quote in code opens a literal: it moves, or is copied as it stands, as where it stands tells.
template <bool kTold> [[gnu::always_inline]] inline void Scanner::quote_in_code(std::size_t at)
{
    const LiteralFacts facts = facts_at_quote<kTold>();
    if (const Fate fate = literal_fate(facts); fate.moves())
        begin_literal(at, facts);
    else
        begin_copied(at, fate);
}

// Where a literal stands, as its opening quote tells; with --pointers, outside parentheses and
// stream statements, how the declarations show it used.
template <bool kTold> LiteralFacts Scanner::facts_at_quote() const
{
    LiteralFacts facts;
    facts.inParenthesesOrStream = in_parentheses_or_stream();
    if (!calls.empty() && calls.back().held > 0)
        given_back(facts);
    if constexpr (kTold) {
        if (!facts.inParenthesesOrStream) { // given back outside them too: the unit sees the expansion
            const LiteralUse use = run.declarations->use_of_literal();
            facts.usedAsPointer = moves(use);
            facts.outsideReason = kept_reason(use);
            facts.subscriptOnly = (use == LiteralUse::NotAPointer || use == LiteralUse::TypeNotKnown) &&
                                  run.declarations->element_compiles();
            facts.usedAsPointer |= facts.subscriptOnly;
            facts.afterReturn = use == LiteralUse::ReturnValue;
        }
    }
    facts.onDirectiveLine = lines.keeps_literals();
    bool unsureCall = false; // an open call may be of a macro that joins it
    if (!calls.empty()) {
        facts.joiningMacro = joining_macro();
        facts.initialisingMacro = macro_of_argument(&CallUses::initialises);
        unsureCall = calls.back().unsureAround;
        if (const std::size_t at = calls.back().syntaxAt; at != std::string::npos) // a macro puts it into asm's group or its kin's
            facts.syntaxWord = calls[at].uses.syntax.of(calls[at].argument);
    }
    if (trackers.inSyntaxGroup)
        facts.syntaxWord = trackers.syntax_word();
    facts.pastLookBack |= lines.pastLookBack || (trackers.inSyntaxGroup && facts.syntaxWord.empty()) || unsureCall;
    return facts;
}

namespace {

// Whether what a call gives back begins with that argument: the one given back alone, or the
// first variadic one.
bool begins_expansion(const CallJoins& givesBack, std::size_t argument)
{
    return givesBack.alone(argument) || argument == givesBack.variadicFrom;
}

// Whether the ')' or ',' c that ends that argument ends what the call gives back: a ',' goes
// on to another variadic argument.
bool ends_expansion(const CallJoins& givesBack, std::size_t argument, unsigned char c)
{
    return c == ')' ? !givesBack.of(argument).empty() : c == ',' && givesBack.alone(argument);
}

} // namespace

// A literal in an argument that a macro gives back alone (#define _T(s) s) stands where the
// call stands once it is expanded: outside parentheses where only such calls hold it, and
// beside what stands before the call where it begins the expansion.
void Scanner::given_back(LiteralFacts& facts) const
{
    const OpenCall& call = calls.back();
    const OpenCall& giving = calls[call.givingAt];
    facts.givingMacro = giving.giving();
    // Only such calls' parentheses hold it: it stands where the outermost call stands, in a
    // stream statement unless right after '=' (or where that cannot be told).
    const unsigned char before = trackers.iosState ? byte_before_call(0) : 0;
    if (trackers.parenLevel <= call.held && !(trackers.iosState && before != '=' && before != 0)) {
        facts.inParenthesesOrStream = false;
        facts.outsideReason = KeptReason::GivenBackOutside;
    }
    const CallJoins& givesBack = call.uses.givesBack;
    if (call.depth != trackers.parenLevel || call.giving().empty())
        return; // not right in the parentheses of the innermost call: others stand around it
    facts.givenBy = calls.size();
    facts.givingMacro = call.giving();
    if (begins_expansion(givesBack, call.argument) && (lastSignificant == '(' || lastSignificant == ','))
        facts.givenBackBeside = touched_before_call(calls.size() - 1);
}

// Whether a name or literal may stand right before the expansion of the open call at that
// place, which begins with what it gives back: before its name, or, where that begins the
// argument that an enclosing call gives back, before that call's name. Unsure counts as
// touched.
bool Scanner::touched_before_call(std::size_t call) const
{
    for (;;) {
        const unsigned char* const p = code_before_call(call);
        if (!p)
            return true;
        if (source.offset_of(p) == 0)
            return false; // nothing stands before it in the input
        const unsigned char before = p[-1];
        if (is_identifier_byte(before)) { // but return, after which no name stands
            const unsigned char* word = p;
            while (word > source.kept_from() && is_identifier_byte(word[-1]))
                --word;
            return std::string_view(reinterpret_cast<const char*>(word), static_cast<std::size_t>(p - word)) != "return";
        }
        if (before == '"' || (before == ')' && source.offset_of(p - 1) == literalCallEnd))
            return true;
        if ((before != '(' && before != ',') || !right_in_outer(call))
            return false;
        const OpenCall& outer = calls[--call];
        if (!begins_expansion(outer.uses.givesBack, outer.argument))
            return false;
    }
}

// Where the code before the name of the open call at that place ends, as code_before tells:
// the input's first byte where nothing stands before it, null where looking back cannot tell.
const unsigned char* Scanner::code_before_call(std::size_t call) const
{
    const std::uint64_t nameAt = calls[call].nameAt;
    const std::uint64_t first = source.offset_of(source.kept_from());
    if (nameAt == Place::kNowhere || nameAt < first)
        return nullptr;
    const unsigned char* const p = code_before(source.kept_from() + (nameAt - first), true);
    return p == source.kept_from() && first != 0 ? nullptr : p;
}

// The last byte that counts before the name of the open call at that place; 0 where none
// does, or where that cannot be told.
unsigned char Scanner::byte_before_call(std::size_t call) const
{
    const unsigned char* const p = code_before_call(call);
    return p && source.offset_of(p) != 0 ? p[-1] : 0;
}

// The literal given back alone by the innermost open call ends at the byte at, thisChar: where
// that ends the expansion, the first token after the call follows it, and past the calls that
// give that call back at the end of theirs, the first token after them.
void Scanner::learn_what_follows_call(std::size_t at)
{
    if (literal.givenBy != calls.size())
        return;
    std::size_t call = literal.givenBy - 1;
    const OpenCall& inner = calls[call];
    const bool closes = thisChar == ')' && inner.depth == trackers.parenLevel + 1;
    if (!(closes || (thisChar == ',' && inner.depth == trackers.parenLevel))) {
        // Past directive lines, another configuration may end the argument right after it.
        literal.pastLookAhead |= literal.directivesAt != std::string::npos;
        return;
    }
    if (!ends_expansion(inner.uses.givesBack, inner.argument, thisChar))
        return;
    const bool directive = lines.onDirectiveLine;
    std::size_t from = closes ? at + 1 : past_call(source, at + 1, directive, run.nested_comments);
    for (;;) {
        const std::size_t token = from == std::string::npos ? from : next_token(source, from, directive, run.nested_comments);
        if (token == std::string::npos) {
            literal.pastLookAhead = true;
            return;
        }
        if (token == source.end)
            return;
        const unsigned char c = source.block[token];
        if (c == '"' || is_identifier_byte(c) || (c == '#' && lines.defineLine)) { // #p: a literal
            literal.givenBackBeside = true;
            return;
        }
        if ((c != ')' && c != ',') || !right_in_outer(call) ||
            !ends_expansion(calls[call - 1].uses.givesBack, calls[call - 1].argument, c))
            return;
        --call;
        from = c == ')' ? token + 1 : past_call(source, token + 1, directive, run.nested_comments);
    }
}

// What is known of a pending literal at the byte after it, the terminator, which learn_followers
// has looked at. Where it stands was known at its quote, and let it begin.
LiteralFacts Scanner::facts_at_end(unsigned char terminator) const
{
    LiteralFacts facts;
    facts.inParenthesesOrStream = true;
    facts.touchedBefore = literal.touchedBefore;
    // On a #define line, a '#' after it stringises a parameter, which the compiler joins to it.
    facts.touchedAfter = literal.followers.name || (terminator == '#' && lines.defineLine);
    facts.splitByDirectiveLines = literal.spansLines || literal.splitBefore || literal.followers.literal;
    facts.pastLookBack = literal.pastLookBack;
    facts.pastLookAhead = literal.pastLookAhead;
    facts.givenBackBeside = literal.givenBackBeside;
    if (literal.givenBackBeside)
        facts.givingMacro = calls[literal.givenBy - 1].giving();
    // Subscripted, with no directive line between it and the '[', it is a char value.
    if (literal.unlessSubscripted && (terminator != '[' || literal.directivesAt != std::string::npos)) {
        facts.inParenthesesOrStream = false;
        facts.outsideReason = *literal.unlessSubscripted;
    }
    return facts;
}

std::size_t line_ends_in(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The literal ends at the byte at, which follows it in the configurations still open. Past a
// line that chose a branch, the others show what follows it by walking on.
void Scanner::learn_followers(std::size_t at)
{
    Followers& followers = literal.followers;
    if (followers.plain())
        followers.token(thisChar, at);
    else
        literal.pastLookAhead = !walk_ahead(source, at, followers, run.nested_comments);
}

// The pending literal ends at the byte at, thisChar, the first after it but whitespace, which
// is not a quote, a comment's or a directive line's beginning or a splice.
void Scanner::end_at_terminator(std::size_t at)
{
    if (ends_stream_statement(thisChar))
        trackers.iosState = false; // a literal that ends the statement ends it for the tracker too
    learn_followers(at);
    if (literal.givenBy != 0)
        learn_what_follows_call(at);
    finish_literal(at, thisChar, false);
    inString = InCode;
    if (watchCalls)
        track_call(at);
}

// A '(' after the name of a macro that joins arguments opens a call of it; a ',' begins its next
// argument, a ')' closes it. A '(' at a depth where one was open ends that one, which a
// branch of a conditional group may have left open. thisChar is the byte at at, which the quick
// path may take past where it began.
void Scanner::track_call(std::size_t at)
{
    const long long depth = trackers.parenLevel;
    if (thisChar == ',' && !calls.empty() && calls.back().depth == depth) {
        ++calls.back().argument;
        note_around_call();
    } else if (thisChar == ')') {
        while (!calls.empty() && calls.back().depth > depth) {
            if (calls.back().depth == depth + 1 && (!calls.back().uses.endsInLiteral.empty() || calls.back().unsure))
                literalCallEnd = source.offset + at; // the call this ')' closes may end in a literal
            calls.pop_back();
        }
    } else if (thisChar == '(' && may_be_name(lastSignificant) && may_open_call(at) && !opens_parameters(at)) {
        CallUses uses;
        const NameBefore before = name_before(at);
        if (!before.unsure && (before.name.empty() || !macros.call(before.name, uses)))
            return; // a number is no macro's name either
        while (!calls.empty() && calls.back().depth >= depth)
            calls.pop_back();
        const std::uint64_t nameAt =
            before.unsure ? Place::kNowhere : source.offset_of(reinterpret_cast<const unsigned char*>(before.name.data()));
        calls.push_back({depth, 0, std::move(uses), before.unsure, nameAt});
        note_around_call();
    }
    watch_calls();
}

// What the innermost open call and those around it do to a literal in it, from what those
// around it do and its argument being read.
void Scanner::note_around_call()
{
    OpenCall& call = calls.back();
    const OpenCall* const outer = calls.size() > 1 ? &calls[calls.size() - 2] : nullptr;
    const std::size_t at = calls.size() - 1;
    const bool gives = !call.giving().empty();
    call.held = (outer ? outer->held : 0) + gives;
    call.givingAt = gives ? at : outer ? outer->givingAt : std::string::npos;
    call.syntaxAt = !call.uses.syntax.of(call.argument).empty() ? at : outer ? outer->syntaxAt : std::string::npos;
    call.unsureAround = call.unsure || (outer && outer->unsureAround);
}

// Whether a byte of code may open, go on with or close a call of a macro that joins arguments.
void Scanner::watch_calls()
{
    watchCalls = macros.any_joins() || !calls.empty();
    quickPath = run.bulk_runs && calls.empty(); // in such a call, each ',' takes its step
}

// Whether the '(' at at opens the parameters of the macro a #define line defines: only blanks
// and the macro's name stand between the directive's name and it.
bool Scanner::opens_parameters(std::size_t at) const
{
    if (!lines.defineLine || macroLineFrom == std::string::npos || !macroLine.empty() || at < macroLineFrom)
        return false;
    std::size_t p = macroLineFrom;
    while (p < at && is_blank(source.block[p]))
        ++p;
    const std::size_t name = p;
    while (p < at && is_identifier_byte(source.block[p]))
        ++p;
    return p == at && p > name;
}

// The name or number right before the block's byte at, past whitespace, splices, block
// comments and directive lines, as the compiler reads the code. Unsure where the bytes the
// block keeps end first, where a line passed over has a line comment, whose text looking
// back cannot tell from code, or where a "*/" passed over is not one of the last comments
// the scan saw close.
Scanner::NameBefore Scanner::name_before(std::size_t at) const
{
    const unsigned char* const first = source.kept_from();
    const bool fileStart = source.offset_of(first) == 0;
    const unsigned char* p = code_before(source.block + at);
    if (!p)
        return {{}, true};
    const unsigned char* const end = p;
    while (p > first && is_identifier_byte(p[-1]))
        --p;
    if (p == first && p != end && !fileStart)
        return {{}, true}; // it may begin before the bytes kept
    return {{reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)}, false};
}

// Whether the code before the block's byte at ends with the ')' of a call whose expansion may
// end in a literal (#define STR(x) #x, then STR(VERSION) " beta"), which a literal here joins.
bool Scanner::after_literal_call(std::size_t at) const
{
    const unsigned char* const p = code_before(source.block + at, true);
    if (!p) // it may be: one closed within the bytes kept
        return literalCallEnd >= source.offset_of(source.kept_from());
    return p > source.kept_from() && source.offset_of(p - 1) == literalCallEnd;
}

// Whether the directive line from start to end is #elif, #else, #endif or their kin: the code
// before it may be another branch's.
bool ends_branch(const unsigned char* start, const unsigned char* end)
{
    while (start < end && (is_blank(*start) || *start == '#'))
        ++start;
    const unsigned char* name = start;
    while (start < end && is_identifier_byte(*start))
        ++start;
    const Directive kind = directive_kind({reinterpret_cast<const char*>(name), static_cast<std::size_t>(start - name)});
    return kind == Directive::Elif || kind == Directive::Else || kind == Directive::Endif;
}

// Where the code before the byte at from (of the block or the bytes kept before it) ends, past
// whitespace, splices, block comments and directive lines: the last byte that counts is the
// one before it. Null where looking back cannot tell, as name_before says, and, with inBranch,
// past a line that ends a branch: the code before it may be another configuration's.
const unsigned char* Scanner::code_before(const unsigned char* from, bool inBranch) const
{
    const unsigned char* const block = source.block;
    const unsigned char* const first = source.kept_from();
    const bool fileStart = source.offset_of(first) == 0;
    const unsigned char* p = from;
    for (;;) {
        if (p > first && p[-1] == '\n' && !spliced_line_end(p - 1)) {
            --p; // the line before: passed over whole when it is a directive line
            const unsigned char* start = p;
            while (start > first && start[-1] != '\n')
                --start;
            if (start == first && !fileStart)
                return nullptr;
            if (trackers_detail::is_directive_line(start, p)) {
                if (inBranch && ends_branch(start, p))
                    return nullptr;
                p = start;
            } else if (trackers_detail::may_hold_line_comment(start, p)) {
                return nullptr;
            }
        } else if (p > first && !NOTWHITESPACE(p[-1])) {
            --p;
        } else if (p > first && p[-1] == '\\' && (*p == '\n' || *p == '\r')) {
            --p; // a line splice
        } else if (p - first >= 4 && p[-1] == '/' && p[-2] == '*') {
            // A block comment: back to where the scan saw it begin, as a "/*" inside it is text.
            const std::uint64_t slash = source.offset_of(p - 1);
            const auto closed = std::find_if(std::begin(closedComments), std::end(closedComments),
                                             [&](const ClosedComment& comment) { return comment.slash == slash; });
            if (closed == std::end(closedComments) || closed->from < source.offset_of(first))
                return nullptr;
            p = block + static_cast<std::ptrdiff_t>(closed->from - source.offset);
        } else {
            break;
        }
    }
    return p;
}

// The macro that joins the argument a literal here stands in, with where it is defined: of the
// open calls, the innermost that joins its argument, else one that joins the literal itself.
std::string_view Scanner::joining_macro() const
{
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (const std::string_view by = call->uses.joins.of(call->argument); !by.empty())
            return by;
    return macro_of_argument(&CallUses::joinsItself);
}

// The macro that does this to a literal that is the argument itself, with where it is
// defined: the innermost open call, when the literal stands right in its parentheses.
std::string_view Scanner::macro_of_argument(CallJoins CallUses::*kind) const
{
    if (calls.empty() || calls.back().depth != trackers.parenLevel)
        return {};
    return (calls.back().uses.*kind).of(calls.back().argument);
}

// A comment mark ends at the byte at, which SETCOMMENTLEVEL has taken, the block-comment depth
// being oldBefore before it. Unless comments nest, a "/*" inside a block comment is text, as
// compilers read it, and its '*' may still close the comment.
void Scanner::end_comment_mark(std::size_t at, long long oldBefore)
{
    if (oldBefore > 0 && trackers.oldStyleLevel > oldBefore) { // a "/*" inside a block comment
        if (!run.nested_comments) {
            trackers.oldStyleLevel = oldBefore;
            if (!innerOpening.set())
                innerOpening = place_at(at - 1);
            return;
        }
        if (innerComments.size() == static_cast<std::size_t>(oldBefore - 1) && innerComments.size() < kInnerComments)
            innerComments.push_back(place_at(at - 1));
    } else if (trackers.oldStyleLevel < oldBefore && oldBefore > 1 &&
               innerComments.size() == static_cast<std::size_t>(oldBefore - 1)) {
        innerComments.pop_back(); // the innermost one open closes
    }
    markEndAt = source.offset + at;
    if (oldBefore > 0 && trackers.oldStyleLevel == 0)
        comment_closed(markEndAt);
}

// Conditional directives move the parenthesis depth, and the last byte that counts, between the
// branches of their group. On a line held after a literal, they also tell which configurations
// may still put something right after the literal.
void Scanner::read_directive(std::size_t at)
{
    if (lines.extend_directive(thisChar))
        return;
    const Directive kind = lines.end_name();
    if (kind == Directive::Define || kind == Directive::Undef) {
        macroLine.clear();
        macroLineFrom = at;
        macroUndef = kind == Directive::Undef;
        macroPlace = place_at(at);
    }
    if (kind == Directive::Include && run.HDREXISTS && !includesHeader)
        includesHeader = names_header(at);
    // The macros and the open calls follow the groups this scan opened, as the trackers do.
    if (kind == Directive::If) {
        trackers.open_group(lines.significantBeforeLine);
        macros.open_group();
        callGroups.push_back({calls, {}, false, false});
    } else if ((kind == Directive::Elif || kind == Directive::Else) && !trackers.groups.empty()) {
        trackers.next_branch(kind == Directive::Else, lines.significantBeforeLine);
        macros.next_branch();
        end_calls_branch();
        calls = callGroups.back().atOpen; // each branch starts with the calls open before the group
        watch_calls();
    } else if (kind == Directive::Endif && !trackers.groups.empty()) {
        const bool hasElse = trackers.groups.back().hasElse;
        trackers.close_group(source.block + (lines.hashOffset - source.offset), lines.significantBeforeLine);
        macros.close_group();
        close_calls_group(hasElse);
    }
    if (lines.holding)
        literal.followers.directive(kind);
}

// A branch of the innermost conditional group ends: whether the calls it leaves open are those
// the branches before it left.
void Scanner::end_calls_branch()
{
    CallsInGroup& group = callGroups.back();
    if (!group.branchEnded)
        group.atFirstEnd = calls;
    else
        group.differ |= !same_calls(group.atFirstEnd, calls);
    group.branchEnded = true;
}

// The innermost conditional group ends: the calls open at the depth the trackers leave go on;
// where the configurations leave different calls open, the innermost parentheses count as an
// unsure call, whose macro may join any argument.
void Scanner::close_calls_group(bool hasElse)
{
    end_calls_branch();
    CallsInGroup& group = callGroups.back();
    if (!hasElse) // a configuration leaves the group out
        group.differ |= !same_calls(group.atFirstEnd, group.atOpen);
    const bool differ = group.differ;
    callGroups.pop_back();
    while (!calls.empty() && calls.back().depth > trackers.parenLevel)
        calls.pop_back();
    if (differ && trackers.parenLevel > 0) {
        if (calls.empty() || calls.back().depth < trackers.parenLevel) {
            calls.push_back({trackers.parenLevel, 0, {}, true});
            note_around_call();
        } else {
            calls.back().unsure = calls.back().unsureAround = true;
        }
    }
    watch_calls();
}

// Whether the #include whose name ends at at names the header, in any letter case, between
// quotes or angle brackets. A line that the block ends in before its file name is taken to:
// no warning rather than a false one.
bool Scanner::names_header(std::size_t at) const
{
    const std::string& name = run.report.header;
    std::size_t p = at;
    while (p < source.end && is_blank(source.block[p]))
        ++p;
    if (source.end - p < name.size() + 2)
        return !source.ended;
    const unsigned char open = source.block[p];
    const unsigned char close = source.block[p + name.size() + 1];
    if (!((open == '"' && close == '"') || (open == '<' && close == '>')))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (ascii_lower(source.block[p + 1 + i]) != ascii_lower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The directive line ends at the line end at at.
void Scanner::end_line(std::size_t at)
{
    if (lines.lineDirectiveDue && !literal.pending) { // the line that lost line ends is complete
        converted.put(source.block + copyFrom, at + 1 - copyFrom);
        copyFrom = at + 1;
        Place next = place_at(at);
        write_line_directive(line_of(next) + 1);
        lines.lineDirectiveDue = false;
    }
    if (!lines.onDirectiveLine) { // the line of a '#' too far back to tell: literals may move again
        lines.pastLookBack = false;
        return;
    }
    if (macroLineFrom != std::string::npos) { // a #define or #undef line: what the macro joins
        const std::string_view rest(reinterpret_cast<const char*>(source.block) + macroLineFrom, at - macroLineFrom);
        const bool cut = macroLine.size() + rest.size() > kLongestMacroLine;
        if (!macroLine.empty() && !cut)
            macroLine += rest;
        const std::string_view text = macroLine.empty() ? rest : macroLine; // mostly in the block still
        if (macroUndef) {
            macros.undefine(text);
            lastDefineLine.clear();
        } else if (text != lastDefineLine || macros.changes() != lastDefineChanges) {
            // the same line again, with no other change of the macros between, defines nothing new
            if (auto definition = JoiningMacros::read_definition(text, cut)) {
                macros.add(std::move(*definition), run.report.source, line_of(macroPlace));
                lastDefineLine.assign(text);
                lastDefineChanges = macros.changes();
            }
        }
        macroLineFrom = std::string::npos;
        watch_calls();
    }
    lastSignificant = lines.end_line();
    trackers.iosState = lines.streamBeforeLine;
    if (lines.holding) { // back to the whitespace after the literal that waits
        lines.holding = false;
        inString = AfterLiteral;
    }
}

// After return, a keyword and no name stands before the literal.
void Scanner::begin_literal(std::size_t at, const LiteralFacts& facts)
{
    converted.put(source.block + copyFrom, at - copyFrom);
    inString = InExtracted;
    literalPlace = piecePlace = place_at(at);
    literal.begin(at, lastSignificant, facts.afterReturn,
                  facts.subscriptOnly ? std::optional(facts.outsideReason) : std::nullopt);
    literal.touchedBefore |= literalCallEnd != Place::kNowhere && lastSignificant == ')' && after_literal_call(at);
    literal.givenBy = facts.givenBy;
    if (run.report.explain) // told now: by the literal's end, the block may have moved on past it
        touchingBefore = literal.touchedBefore ? name_touching_before(at) : std::string();
    run.BUFFER.clear();
    collectFrom = at + 1;
}

// The quote at at closes a piece of an extracted literal: its text is collected.
void Scanner::end_piece(std::size_t at)
{
    inString = AfterLiteral;
    run.BUFFER.append(reinterpret_cast<const char*>(source.block) + collectFrom, at - collectFrom);
    lastSignificant = '"';
}

void Scanner::join_piece(std::size_t at)
{
    inString = InExtracted;
    collectFrom = at + 1;
    piecePlace = place_at(at);
    literal.join(at, run.BUFFER.size());
}

// A directive line after a literal whose fate is open: its bytes are held, as a piece may still
// follow it.
void Scanner::hold_line(std::size_t at, const unsigned char* lineEnd)
{
    if (literal.directivesAt == std::string::npos)
        heldLinePlace = place_at(at);
    literal.hold_line(at, lineEnd);
    lines.holding = true;
    inString = InCode;
    lines.begin_line(source.offset + at, lastSignificant, trackers.iosState);
}

// The literal ends before the byte at at, the terminator: it moves, or stays as it stands.
void Scanner::finish_literal(std::size_t at, unsigned char terminator, bool restoreCR)
{
    literal.pending = false;
    lastCopied = false;
    copyFrom = at;
    if (Fate fate = literal_fate(facts_at_end(terminator)); !fate.moves()) {
        literal.take_raw(source.block, at);
        converted.put(literal.raw);
        if (run.measure)
            run.stats.kept.add(1, compiled_size(run.BUFFER) + 1);
        if (run.report.explain) {
            std::string touching;
            if (*fate.kept == KeptReason::NameTouches) {
                touching = touching_name();
                fate.word = touching;
            }
            explain(literalPlace, fate, run.BUFFER);
        }
        return;
    }
    // With --line-directives: whether line ends between the pieces and after them are dropped.
    bool dropsLines = false;
    if (run.line_directives) {
        literal.take_raw(source.block, at);
        const std::size_t kept = line_ends_in(run.BUFFER) + line_ends_in(literal.joinedComments) +
                                 (literal.tail_at() == std::string::npos ? 0 : line_ends_in(literal.raw.substr(literal.tail_at())));
        const bool lineEndBefore = literal.directivesAt != std::string::npos && literal.tail_at() == literal.directivesAt;
        dropsLines = line_ends_in(literal.raw) > kept + lineEndBefore;
    }
    ADDSTRINGTOTABLE(run, run.BUFFER, header, converted);
    if (!literal.joinedComments.empty())
        converted.put(literal.joinedComments);
    // What follows the last piece: its comments and directive lines as they stand, and a line
    // end before a directive line that comes first. A #line line goes at the first line start
    // after the lines dropped: before that directive line, or after the line that goes on.
    if (const std::size_t tail = literal.tail_at(); tail != std::string::npos) {
        literal.take_raw(source.block, at);
        if (tail == literal.directivesAt) {
            converted.put(literal.lineEndBefore);
            if (dropsLines)
                write_line_directive(line_of(heldLinePlace));
            dropsLines = false;
        }
        converted.put(std::string_view(literal.raw).substr(tail));
    } else if (restoreCR) {
        converted.put('\r');
    }
    lines.lineDirectiveDue |= dropsLines;
}

// A literal that stays as it stands, as its quote told: with --stats or --explain, what it is.
// Its pieces after the first go with it.
void Scanner::begin_copied(std::size_t at, const Fate& fate)
{
    inString = InCopied;
    piecePlace = place_at(at);
    if (!run.measure && !run.report.explain)
        return;
    const bool fileName = lines.onDirectiveLine && lines.includeLine;
    joinsLastCopied = !fileName && lastCopied && lastSignificant == '"';
    if (!joinsLastCopied) {
        copied = fate;
        copiedWord.assign(fate.word);
        if (fate.kept == KeptReason::NameTouches && fate.word.empty()) // the declarations' reason
            copiedWord = name_touching_before(at);
        copied.word = copiedWord;
        const unsigned char* const inputStart = source.kept_from();
        const unsigned char* const quote = source.block + at;
        // A far array's initialiser, or an item of its brace list: the first, or one after the last.
        const bool nextItem = farItemEnd != Place::kNowhere && farItemEnd >= source.offset_of(inputStart) &&
                              between_items(inputStart + (farItemEnd - source.offset_of(inputStart)), quote);
        farItem = !in_parentheses_or_stream() && (nextItem || opens_far_list(quote, inputStart));
        if (farItem || (!in_parentheses_or_stream() && initialises_far_array(quote, inputStart)))
            copied.kept = KeptReason::AlreadyFar;
        copiedCounts = !lines.onDirectiveLine || lines.defineLine;
        copiedTold = !fileName;
        copiedPlace = piecePlace;
    }
    keptText.clear();
    keptFrom = at + 1;
}

void Scanner::end_copied(std::size_t at)
{
    inString = InCode;
    lastSignificant = '"';
    if (!run.measure && !run.report.explain)
        return;
    keptText.append(reinterpret_cast<const char*>(source.block) + keptFrom, at - keptFrom);
    farItemEnd = farItem ? source.offset + at + 1 : Place::kNowhere;
    lastCopied = copiedTold;
    if (!joinsLastCopied && copiedTold) // a joined piece was told with the first
        explain(copiedPlace, copied, keptText);
    if (!run.measure || !copiedCounts)
        return;
    Tally& tally = *copied.kept == KeptReason::AlreadyFar ? run.stats.already_far : run.stats.kept;
    tally.add(joinsLastCopied ? 0 : 1, compiled_size(keptText) + (joinsLastCopied ? 0 : 1));
}

// A literal still open at the end of input is not lost: the pieces that closed become a far
// string or stay, and a piece without its closing quote is copied back as it was read, with
// the comments before it. Only the closed pieces count.
void Scanner::finish_input()
{
    if (!literal.pending)
        return;
    const bool pieceOpen = inString == InExtracted;
    if (pieceOpen && !literal.joinedPiece) { // no piece closed
        literal.pending = false;
        converted.put(literal.raw);
        return;
    }
    if (pieceOpen)
        run.BUFFER.resize(literal.closedLength);
    if (!pieceOpen || !literal_fate(facts_at_end(0)).moves()) {
        finish_literal(source.end, 0, false);
        return;
    }
    literal.pending = false;
    ADDSTRINGTOTABLE(run, run.BUFFER, header, converted);
    converted.put(std::string_view(literal.joinedComments).substr(0, literal.joinedBeforePiece));
    converted.put(std::string_view(literal.raw).substr(std::min(literal.pieceQuoteAt, literal.commentsBeforePiece)));
}

Where Scanner::where_of(Place& place)
{
    lineCount.resolve(source, place);
    return {place.line, place.column};
}

Where Scanner::where_of(Noted& noted)
{
    if (noted.at) {
        noted.place = {source.offset_of(noted.at)};
        noted.at = nullptr;
    }
    return where_of(noted.place);
}

std::uint64_t Scanner::line_of(Place& place)
{
    return where_of(place).line;
}

// Before the block moves on, the places a report may still name get their lines, and the
// count goes on to the bytes the next block keeps.
void Scanner::keep_lines()
{
    for (Place* place : {&commentPlace, &innerOpening, &literalPlace, &piecePlace, &copiedPlace, &macroPlace, &heldLinePlace})
        where_of(*place);
    for (Place& place : innerComments)
        where_of(place);
    for (Noted* noted : {&trackers.outermost, &trackers.strayClose, &trackers.uneven.endif})
        where_of(*noted);
    for (ConditionalGroup& group : trackers.groups) {
        where_of(group.outermost);
        where_of(group.lowestOutermost);
    }
    lineCount.move_on(source, source.offset + source.next);
}

void Scanner::explain(Place& place, const Fate& fate, std::string_view text)
{
    if (run.report.explain)
        run.report.kept_near(where_of(place), *fate.kept, fate.word, text);
}

// What touches the pending literal: the name or number before its first piece, told as the
// literal began, or the first after it. "'NAME' on line L", or empty.
std::string Scanner::touching_name()
{
    if (literal.touchedBefore)
        return touchingBefore;
    if (literal.followers.nameAt == std::string::npos)
        return {};
    std::size_t to = literal.followers.nameAt;
    while (to < source.end && is_identifier_byte(source.block[to]))
        ++to;
    return name_told(literal.followers.nameAt, to);
}

// The name or number before the block's byte at, as name_told tells it; empty where the block
// no longer shows it.
std::string Scanner::name_touching_before(std::size_t at)
{
    const NameBefore before = name_before(at);
    if (before.unsure || before.name.empty())
        return {};
    const auto from = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(before.name.data()) - source.block);
    return name_told(from, from + before.name.size());
}

// The block's bytes from to to, a name or number: "'NAME' on line L".
std::string Scanner::name_told(std::size_t from, std::size_t to)
{
    Place place = place_at(from);
    return "'" + std::string(reinterpret_cast<const char*>(source.block) + from, to - from) + "' on line " +
           std::to_string(line_of(place));
}

// What the end of input shows was left open, and a header that the converted source does not
// include. The open parentheses are told on the last line.
void Scanner::warn_at_end()
{
    Report& report = run.report;
    if (trackers.strayClose.set())
        report.warn(where_of(trackers.strayClose), "a ')' here closes no '('");
    if (const UnevenGroup& uneven = trackers.uneven; uneven.endif.set())
        report.warn(where_of(trackers.uneven.endif),
                    "the branches of this group end at different parenthesis depths (" + std::to_string(uneven.lowest) +
                        " and " + std::to_string(uneven.highest) + "): what follows is read at depth " +
                        std::to_string(uneven.lowest) + ", which moves fewer literals");
    if (trackers.parenLevel > 0) {
        Place last = place_at(source.end - 1);
        report.warn(where_of(last), std::to_string(trackers.parenLevel) + " '(' still open at the end, the first from line " +
                                       std::to_string(where_of(trackers.outermost).line));
    }
    if (trackers.oldStyleLevel > 0) {
        std::string text = "comment begun here is still open at the end";
        if (run.nested_comments)
            text += ", the innermost from line " +
                    std::to_string(line_of(innerComments.empty() ? commentPlace : innerComments.back()));
        report.warn(where_of(commentPlace), text);
    }
    if (innerOpening.set())
        report.warn(where_of(innerOpening), "'/*' within a comment: read as text, as compilers do unless nested "
                                           "comments are on (--nested-comments)");
    if (inString == InExtracted || inString == InCopied)
        report.warn(where_of(piecePlace), "literal begun here is still open at the end");
    if (run.HDREXISTS && run.MAXSTRING != firstNumber && !includesHeader) {
        const std::string& name = report.header;
        report.warn({1, 1}, name + " exists and this source does not include it: " + name.substr(0, name.size() - 1) +
                           " names far strings it does not declare (use --fresh to start the header anew)");
    }
}

// --pointers: the declaration unit is told what the byte just read belongs to, from the state
// before and after its step, so that a literal's and a constant's quotes belong to them.
void Scanner::tell_declarations(ScannerState stateBefore, bool constantBefore, bool directiveBefore, bool inComment)
{
    using Kind = Declarations::Kind;
    const auto inLiteral = [](ScannerState state) { return state == InExtracted || state == InCopied; };
    const Kind kind = inComment                                        ? Kind::Comment
                      : inLiteral(stateBefore) || inLiteral(inString) ? Kind::Literal
                      : constantBefore || inSingleQuote               ? Kind::Constant
                                                                      : Kind::Code;
    using Line = Declarations::Line;
    const Line line = directiveBefore && !lines.onDirectiveLine ? Line::EndOfDirective
                      : directiveBefore || lines.onDirectiveLine ? Line::Directive
                                                                 : Line::Code;
    if (line == Line::Directive && !directiveBefore) {
        Place hash = place_at(source.next - 1);
        run.declarations->directive_at(where_of(hash));
    }
    run.declarations->take(thisChar, kind, line);
    if (line == Line::EndOfDirective) // an #include line: the header read may define macros that join
        watch_calls();
}

} // namespace

void PARSE(Run& run, std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream)
{
    auto scanner = std::make_unique<Scanner>(run, istream, ostream, hdrstream); // holds 64 KiB blocks
    if (run.declarations)
        scanner->scan<true>();
    else
        scanner->scan<false>();
}
