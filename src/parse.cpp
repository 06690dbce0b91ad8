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
// The scanner takes the source a block at a time. A byte it copies or collects is not moved on
// its own: it stays in a span of the block that goes out in one piece, when a moved literal
// begins or ends or the block is used up. Runs of bytes that no rule reacts to where the
// scanner stands are passed over at once; every other byte takes the rules' steps one by one.

#include "farlift.h"

#include <cstddef>

bool HDREXISTS = false;
std::string BUFFER;
bool BULKRUNS = true;

void FLUSHSINK(ByteSink& sink)
{
    std::fwrite(sink.block, 1, sink.used, sink.stream);
    sink.used = 0;
}

void PUTLARGE(ByteSink& sink, const void* bytes, std::size_t count)
{
    // The block is filled up before it goes, so that every write is a whole block.
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (count > sizeof sink.block - sink.used) {
        const std::size_t room = sizeof sink.block - sink.used;
        std::memcpy(sink.block + sink.used, next, room);
        sink.used += room;
        FLUSHSINK(sink);
        next += room;
        count -= room;
    }
    std::memcpy(sink.block + sink.used, next, count);
    sink.used += count;
}

namespace {

// The byte after the last one read into a block: it stops every run, so that finding the end of
// a run needs no test of the block's end.
constexpr unsigned char END_OF_BLOCK = 0;

// Source bytes come through a block of the scanner's own; a read error ends the input like end
// of file does.
struct ByteSource {
    std::FILE* stream;
    std::size_t next = 0;
    std::size_t end = 0;
    unsigned char block[(1 << 16) + 1];
};

bool REFILL(ByteSource& source)
{
    source.end = std::fread(source.block, 1, sizeof source.block - 1, source.stream);
    source.next = 0;
    source.block[source.end] = END_OF_BLOCK;
    return source.end != 0;
}

bool ISOCTALDIGIT(unsigned char c) { return c >= '0' && c <= '7'; }
bool ISHEXDIGIT(unsigned char c)
{
    return ISDIGIT(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A backslash starts an escape unless an odd run of backslashes stands right before it.
bool STARTSESCAPE(const std::string& text, std::size_t at)
{
    std::size_t before = at;
    while (before > 0 && text[before - 1] == '\\')
        --before;
    return text[at] == '\\' && (at - before) % 2 == 0;
}

// True when text ends in an escape that the byte next would lengthen if the two were written
// side by side: a hex escape before a hex digit, an octal escape of one or two digits before an
// octal digit. Joined literals need a "" between them there to keep their value.
bool ESCAPEEXTENDS(const std::string& text, unsigned char next)
{
    const std::size_t end = text.size();
    std::size_t digits = end;
    if (ISHEXDIGIT(next)) {
        while (digits > 0 && ISHEXDIGIT(text[digits - 1]))
            --digits;
        if (digits >= 2 && text[digits - 1] == 'x' && STARTSESCAPE(text, digits - 2))
            return true;
    }
    if (ISOCTALDIGIT(next)) {
        digits = end;
        while (digits > 0 && end - digits < 3 && ISOCTALDIGIT(text[digits - 1]))
            --digits;
        const std::size_t count = end - digits;
        if (count >= 1 && count <= 2 && digits >= 1 && STARTSESCAPE(text, digits - 1))
            return true;
    }
    return false;
}

// The bytes each rule reacts to. Every other byte leaves that rule's state as it is, whatever
// came before it; the tables of quiet bytes below are made from these marks.
constexpr bool COMMENTMARK(unsigned char c) { return c == '/' || c == '*'; }           // SETCOMMENTLEVEL's pairs
constexpr bool LINEEND(unsigned char c) { return c == '\n'; }                          // ends a line comment
constexpr bool PARENMARK(unsigned char c) { return c == '(' || c == ')'; }              // SETPARENLEVEL
constexpr bool STREAMMARK(unsigned char c) { return c == '<' || c == '>' || c == ';'; } // SETIOSSTATE
constexpr bool QUOTEMARK(unsigned char c) { return c == '"'; }                          // opens and closes a literal
constexpr bool APOSTROPHE(unsigned char c) { return c == '\''; }                       // opens and closes a constant
constexpr bool BACKSLASH(unsigned char c) { return c == '\\'; }                       // escapes the next byte

constexpr bool REACTSINCODE(unsigned char c)
{
    return COMMENTMARK(c) || PARENMARK(c) || STREAMMARK(c) || QUOTEMARK(c) || APOSTROPHE(c) || BACKSLASH(c);
}
constexpr bool REACTSINCONSTANT(unsigned char c) // the parenthesis and stream trackers are off there
{
    return COMMENTMARK(c) || APOSTROPHE(c) || BACKSLASH(c);
}
constexpr bool REACTSINBLOCKCOMMENT(unsigned char c) { return COMMENTMARK(c); }
constexpr bool REACTSINLINECOMMENT(unsigned char c) { return LINEEND(c); }
constexpr bool REACTSINLITERAL(unsigned char c) { return QUOTEMARK(c) || BACKSLASH(c); }

// What a byte asks of the scanner in one context: nothing (it is only copied or collected,
// becomes prevChar and leaves escapeNext clear), only the parenthesis and stream trackers, or
// every step of the rules.
enum Reaction : unsigned char { QUIET, TRACKERS_ONLY, FULL_STEP };

struct Reactions {
    Reaction to[256];
    constexpr Reactions(bool (*reacts)(unsigned char), bool (*trackersOnly)(unsigned char)) : to()
    {
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            to[c] = byte == END_OF_BLOCK || (reacts(byte) && !trackersOnly(byte)) ? FULL_STEP
                    : reacts(byte)                                                 ? TRACKERS_ONLY
                                                                                   : QUIET;
        }
    }
};
constexpr bool NONE(unsigned char) { return false; }
// In code, a parenthesis, '<', '>' or ';' moves the two trackers and nothing else: no other mark
// holds it.
constexpr bool PARENORSTREAMMARK(unsigned char c) { return PARENMARK(c) || STREAMMARK(c); }
constexpr Reactions kInCode(REACTSINCODE, PARENORSTREAMMARK);
constexpr Reactions kInConstant(REACTSINCONSTANT, NONE);
constexpr Reactions kInBlockComment(REACTSINBLOCKCOMMENT, NONE);
constexpr Reactions kInLineComment(REACTSINLINECOMMENT, NONE);
constexpr Reactions kInLiteral(REACTSINLITERAL, NONE);

// The first byte from at on that is not quiet in context. Four bytes a turn, as most runs are
// short; the run never passes END_OF_BLOCK, which is not quiet anywhere.
const unsigned char* SKIPQUIET(const unsigned char* at, const Reactions& context)
{
    for (;; at += 4) {
        if (context.to[at[0]] != QUIET)
            return at;
        if (context.to[at[1]] != QUIET)
            return at + 1;
        if (context.to[at[2]] != QUIET)
            return at + 2;
        if (context.to[at[3]] != QUIET)
            return at + 3;
    }
}

// Prints the depth diagnostic. Kept out of line, so that the tracker that calls it stays small
// enough to be inlined where every parenthesis passes.
[[gnu::noinline]] void REPORTDEPTH(long long parenLevel)
{
    char message[48];
    PUTBYTES(LISTED, message, std::snprintf(message, sizeof message, "Bad parenLevel: %lld\t", parenLevel));
}

enum ScannerState : unsigned char {
    CODE,          // copying code, comments and character constants
    AFTER_LITERAL, // an extracted literal has closed; whitespace is dropped, a quote joins
    IN_EXTRACTED,  // collecting an extracted literal's text into BUFFER
    IN_COPIED,     // copying a literal that stays in place
};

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

void SETPARENLEVEL(unsigned char thisChar, long long& parenLevel)
{
    if (thisChar == '(')
        ++parenLevel;
    else if (thisChar == ')')
        --parenLevel;
    if (parenLevel > 10)
        REPORTDEPTH(parenLevel);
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

void PARSE(std::FILE* istream, std::FILE* ostream, std::FILE* hdrstream)
{
    MAXSTRING = HDREXISTS ? GETHIGHFROMHEADER(hdrstream) : 0;
    MERGEDTEXTS.clear();

    static ByteSource source; // static: each of these holds a 64 KiB block
    static ByteSink converted, header;
    source.stream = istream;
    source.next = source.end = 0;
    converted.stream = ostream;
    header.stream = hdrstream;
    unsigned char thisChar = 0;       // the byte just read
    unsigned char prevChar = 0;       // the byte before it
    ScannerState inString = CODE;     // what the bytes being read belong to
    bool inSingleQuote = false;       // inside a character constant
    bool escapeNext = false;          // the previous byte was an unescaped backslash
    bool iosState = false;            // a doubled '<' or '>' since the last ';'
    long long parenLevel = 0;         // parenthesis depth, may go negative
    long long oldStyleLevel = 0;      // block-comment depth, may go negative
    long long newStyleLevel = 0;      // 1 inside a line comment
    std::size_t closedLength = 0;     // BUFFER bytes of the pieces closed before this one
    std::size_t pieceStart = 0;       // where this piece's own bytes begin in BUFFER
    bool joinedPiece = false;         // this piece follows an extracted literal
    bool pieceEmpty = false;          // no byte of this piece has been read yet
    std::size_t copyFrom = 0;         // CODE, IN_COPIED: the block's bytes from here on are copied
    std::size_t collectFrom = 0;      // IN_EXTRACTED: the block's bytes from here on are this piece's

    BUFFER.clear();
    for (;;) {
        // Pass over a run of bytes that ask for no step of their own here, or in code only for
        // the parenthesis and stream trackers. Above depth 10 each byte of code prints the
        // diagnostic, an escaped byte is never quiet, and the first byte of a joined piece may
        // need a separator: those take the steps below one by one.
        const Reactions* context = nullptr;
        if (BULKRUNS && !escapeNext && parenLevel <= 10) {
            if (inString == CODE)
                context = newStyleLevel > 0  ? &kInLineComment
                          : oldStyleLevel > 0 ? &kInBlockComment
                          : inSingleQuote     ? &kInConstant
                                              : &kInCode;
            else if (inString == IN_COPIED || (inString == IN_EXTRACTED && !pieceEmpty))
                context = &kInLiteral;
        }
        if (context) {
            const unsigned char* const first = source.block + source.next;
            const unsigned char* at = first;
            for (;;) {
                at = SKIPQUIET(at, *context);
                if (context->to[*at] != TRACKERS_ONLY)
                    break;
                SETPARENLEVEL(*at, parenLevel);
                SETIOSSTATE(at == first ? thisChar : at[-1], *at, iosState);
                ++at;
                if (parenLevel > 10)
                    break;
            }
            if (at != first) {
                thisChar = at[-1];
                source.next = static_cast<std::size_t>(at - source.block);
            }
        }

        prevChar = thisChar;
        if (source.next == source.end) {
            // The block is used up: what it holds for the outputs goes before the next is read.
            if (inString == CODE || inString == IN_COPIED)
                PUTBYTES(converted, source.block + copyFrom, source.end - copyFrom);
            else if (inString == IN_EXTRACTED)
                BUFFER.append(reinterpret_cast<const char*>(source.block) + collectFrom, source.end - collectFrom);
            copyFrom = collectFrom = 0;
            if (!REFILL(source))
                break;
        }
        const std::size_t at = source.next++;
        thisChar = source.block[at];
        switch (inString) {
        case CODE: // each byte is copied, but the quote that opens an extracted literal
            SETCOMMENTLEVEL(thisChar, prevChar, oldStyleLevel, newStyleLevel);
            if (oldStyleLevel > 0 || newStyleLevel > 0)
                continue; // comment bytes leave escapeNext as it was
            if (!inSingleQuote) {
                SETPARENLEVEL(thisChar, parenLevel);
                SETIOSSTATE(prevChar, thisChar, iosState);
            }
            if (thisChar == '"' && !inSingleQuote && !escapeNext) {
                if (parenLevel > 0 || iosState) {
                    inString = IN_EXTRACTED;
                    PUTBYTES(converted, source.block + copyFrom, at - copyFrom);
                    collectFrom = at + 1;
                    BUFFER.clear();
                    closedLength = pieceStart = 0;
                    joinedPiece = false;
                    pieceEmpty = true;
                } else {
                    inString = IN_COPIED;
                }
            } else if (thisChar == '\'' && !escapeNext) {
                inSingleQuote = !inSingleQuote;
            }
            break;
        case AFTER_LITERAL: // whitespace is dropped; a quote joins the next literal
            SETPARENLEVEL(thisChar, parenLevel);
            if (thisChar == '"') {
                inString = IN_EXTRACTED;
                collectFrom = at + 1;
                closedLength = pieceStart = BUFFER.size();
                joinedPiece = true;
                pieceEmpty = true;
            } else if (NOTWHITESPACE(thisChar)) {
                if (thisChar == ';')
                    iosState = false; // a literal that ends the statement ends it for the tracker too
                inString = CODE;
                ADDSTRINGTOTABLE(BUFFER, header, converted);
                copyFrom = at; // copied, with what follows it
            }
            break;
        case IN_EXTRACTED: // each byte is collected, but the closing quote
            if (thisChar == '"' && !escapeNext) {
                inString = AFTER_LITERAL;
                BUFFER.append(reinterpret_cast<const char*>(source.block) + collectFrom, at - collectFrom);
                break;
            }
            if (pieceEmpty && ESCAPEEXTENDS(BUFFER, thisChar)) {
                BUFFER += "\"\"";
                pieceStart += 2;
            }
            pieceEmpty = false;
            break;
        case IN_COPIED: // each byte is copied
            if (thisChar == '"' && !escapeNext)
                inString = CODE;
            break;
        }
        escapeNext = thisChar == '\\' && !escapeNext;
    }

    // A literal still open at the end of input is not lost: the pieces that closed become a far
    // string, and a piece without its closing quote is copied back as it was read.
    if (inString == AFTER_LITERAL) {
        ADDSTRINGTOTABLE(BUFFER, header, converted);
    } else if (inString == IN_EXTRACTED) {
        const std::string openPiece = BUFFER.substr(pieceStart);
        if (joinedPiece) {
            BUFFER.resize(closedLength);
            ADDSTRINGTOTABLE(BUFFER, header, converted);
        }
        PUTBYTE(converted, '"');
        PUTTEXT(converted, openPiece);
    }
    FLUSHSINK(converted);
    FLUSHSINK(header);
    FLUSHSINK(LISTED);
}
