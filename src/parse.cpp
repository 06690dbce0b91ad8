// The scanner: copies the source to the converted source and decides, for each string literal
// it meets, whether it moves to far data.
//
// It does not parse the language: four small trackers follow comments, parenthesis depth,
// stream-output statements and byte classes, and two flags follow character constants and
// backslash escapes. A literal that begins inside parentheses or in a statement with a doubled
// '<' or '>' is collected into BUFFER, joined with the literals that follow it across
// whitespace, and handed to the far-string table, which writes its name and a comment in its
// place. Every other byte is copied as it is.

#include "farlift.h"

#include <cstddef>
#include <cstring>

bool HDREXISTS = false;
std::string BUFFER;
bool BULKRUNS = true;

namespace {

// Source bytes come through a block of the scanner's own, so that asking for the next byte
// costs no library call; a read error ends the input like end of file does.
struct ByteSource {
    std::FILE* stream;
    std::size_t next = 0;
    std::size_t end = 0;
    unsigned char block[1 << 16] = {};
};

bool NEXTBYTE(ByteSource& source, unsigned char& byte)
{
    if (source.next == source.end) {
        source.end = std::fread(source.block, 1, sizeof source.block, source.stream);
        source.next = 0;
        if (source.end == 0)
            return false;
    }
    byte = source.block[source.next++];
    return true;
}

// Converted-source bytes gather in a block of the scanner's own and go to the stream a block at
// a time; the block is flushed before each emission, which writes to the stream itself.
struct ByteSink {
    std::FILE* stream;
    std::size_t used = 0;
    unsigned char block[1 << 16] = {};
};

void FLUSHSINK(ByteSink& sink)
{
    std::fwrite(sink.block, 1, sink.used, sink.stream);
    sink.used = 0;
}

void PUTBYTE(ByteSink& sink, unsigned char byte)
{
    if (sink.used == sizeof sink.block)
        FLUSHSINK(sink);
    sink.block[sink.used++] = byte;
}

void PUTBYTES(ByteSink& sink, const void* bytes, std::size_t count)
{
    if (count > sizeof sink.block - sink.used)
        FLUSHSINK(sink);
    if (count > sizeof sink.block) {
        std::fwrite(bytes, 1, count, sink.stream);
        return;
    }
    std::memcpy(sink.block + sink.used, bytes, count);
    sink.used += count;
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

// The bytes that can change the scanner's state where it stands; any other byte is only copied
// or collected, becomes prevChar and leaves escapeNext clear, so runs of them move in bulk.
struct ActiveBytes {
    bool active[256];
    constexpr explicit ActiveBytes(const char* bytes) : active()
    {
        for (; *bytes; ++bytes)
            active[static_cast<unsigned char>(*bytes)] = true;
    }
};
constexpr ActiveBytes kActiveInCode("/*()<>;\"'\\");
constexpr ActiveBytes kActiveInConstant("/*'\\"); // the trackers are off there
constexpr ActiveBytes kActiveInBlockComment("/*");
constexpr ActiveBytes kActiveInLineComment("\n");
constexpr ActiveBytes kActiveInLiteral("\"\\");

// How many of the unread bytes in the source's block, from the next one on, are not active.
std::size_t QUIETRUN(const ByteSource& source, const ActiveBytes& bytes)
{
    std::size_t at = source.next;
    while (at < source.end && !bytes.active[source.block[at]])
        ++at;
    return at - source.next;
}

// Hands the collected text to the far-string table, after the bytes that precede it.
void EMIT(ByteSink& sink, std::FILE* hdrstream)
{
    FLUSHSINK(sink);
    ADDSTRINGTOTABLE(BUFFER, hdrstream, sink.stream);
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
        std::printf("Bad parenLevel: %lld\t", parenLevel);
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

    ByteSource source{istream};
    ByteSink sink{ostream};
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

    BUFFER.clear();
    for (;;) {
        // Runs of bytes that change nothing move in bulk; every other byte takes the steps
        // below one by one. Above depth 10 each byte of code prints the diagnostic, and the
        // first byte of a joined piece may need a separator, so those go one by one too.
        const ActiveBytes* active = nullptr;
        if (BULKRUNS && !escapeNext && parenLevel <= 10) {
            if (inString == CODE)
                active = newStyleLevel > 0  ? &kActiveInLineComment
                         : oldStyleLevel > 0 ? &kActiveInBlockComment
                         : inSingleQuote     ? &kActiveInConstant
                                             : &kActiveInCode;
            else if (inString == IN_COPIED || (inString == IN_EXTRACTED && BUFFER.size() != pieceStart))
                active = &kActiveInLiteral;
        }
        if (active) {
            if (const std::size_t run = QUIETRUN(source, *active)) {
                const unsigned char* bytes = source.block + source.next;
                if (inString == IN_EXTRACTED)
                    BUFFER.append(reinterpret_cast<const char*>(bytes), run);
                else
                    PUTBYTES(sink, bytes, run);
                source.next += run;
                thisChar = bytes[run - 1];
            }
        }
        prevChar = thisChar;
        if (!NEXTBYTE(source, thisChar))
            break;
        switch (inString) {
        case CODE:
            SETCOMMENTLEVEL(thisChar, prevChar, oldStyleLevel, newStyleLevel);
            if (oldStyleLevel > 0 || newStyleLevel > 0) {
                PUTBYTE(sink, thisChar);
                continue; // comment bytes leave escapeNext as it was
            }
            if (!inSingleQuote) {
                SETPARENLEVEL(thisChar, parenLevel);
                SETIOSSTATE(prevChar, thisChar, iosState);
            }
            if (thisChar == '"' && !inSingleQuote && !escapeNext) {
                if (parenLevel > 0 || iosState) {
                    inString = IN_EXTRACTED;
                    BUFFER.clear();
                    closedLength = pieceStart = 0;
                    joinedPiece = false;
                } else {
                    inString = IN_COPIED;
                    PUTBYTE(sink, thisChar);
                }
            } else {
                PUTBYTE(sink, thisChar);
                if (thisChar == '\'' && !escapeNext)
                    inSingleQuote = !inSingleQuote;
            }
            break;
        case AFTER_LITERAL:
            SETPARENLEVEL(thisChar, parenLevel);
            if (thisChar == '"') {
                inString = IN_EXTRACTED;
                closedLength = pieceStart = BUFFER.size();
                joinedPiece = true;
            } else if (NOTWHITESPACE(thisChar)) {
                if (thisChar == ';')
                    iosState = false; // a literal that ends the statement ends it for the tracker too
                inString = CODE;
                EMIT(sink, hdrstream);
                PUTBYTE(sink, thisChar);
            }
            break;
        case IN_EXTRACTED:
            if (thisChar == '"' && !escapeNext) {
                inString = AFTER_LITERAL;
                break;
            }
            if (BUFFER.size() == pieceStart && ESCAPEEXTENDS(BUFFER, thisChar)) {
                BUFFER += "\"\"";
                pieceStart += 2;
            }
            BUFFER += static_cast<char>(thisChar);
            break;
        case IN_COPIED:
            PUTBYTE(sink, thisChar);
            if (thisChar == '"' && !escapeNext)
                inString = CODE;
            break;
        }
        escapeNext = thisChar == '\\' && !escapeNext;
    }

    // A literal still open at the end of input is not lost: the pieces that closed become a far
    // string, and a piece without its closing quote is copied back as it was read.
    if (inString == AFTER_LITERAL) {
        EMIT(sink, hdrstream);
    } else if (inString == IN_EXTRACTED) {
        const std::string openPiece = BUFFER.substr(pieceStart);
        if (joinedPiece) {
            BUFFER.resize(closedLength);
            EMIT(sink, hdrstream);
        }
        PUTBYTE(sink, '"');
        PUTBYTES(sink, openPiece.data(), openPiece.size());
    }
    FLUSHSINK(sink);
}
