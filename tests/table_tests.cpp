// The far-string table: what one emission writes to each stream, and the next free number
// read back from a header; and the output blocks its pieces are gathered in.

#include "support.h"

#include <vector>

namespace {

using namespace std::string_literals;

// What one emission leaves behind. The header field is the whole stream, old text included, and
// textAfter is the caller's string as the call left it.
struct Emission {
    std::string listed;
    std::string header;
    std::string converted;
    std::string textAfter;
};

// The run comes in by reference, so the numbering and any merging carry on from one call to the
// next. The text is taken by value because the call rewrites it in place.
Emission Emit(::Run& run, std::string text, const std::string& oldHeader = "")
{
    std::FILE* hdrstream = StreamHolding(oldHeader);
    // StreamHolding rewinds, so without this seek the new definition would overwrite the old
    // header text.
    std::fseek(hdrstream, 0, SEEK_END);
    std::FILE* ostream = std::tmpfile();
    Sink header(hdrstream), converted(ostream);
    // The listing goes to standard output, so the capture must start before the call and end only
    // after run.listed is flushed. The two local sinks are likewise flushed before their streams
    // are read back.
    testing::internal::CaptureStdout();
    ADDSTRINGTOTABLE(run, text, header, converted);
    header.flush();
    converted.flush();
    run.listed.flush();
    Emission result;
    result.listed = testing::internal::GetCapturedStdout();
    result.header = StreamContents(hdrstream);
    result.converted = StreamContents(ostream);
    result.textAfter = text;
    std::fclose(hdrstream);
    std::fclose(ostream);
    return result;
}

// Each test gets a new fixture and with it a new run, so numbers start at 0 unless the test sets
// MAXSTRING.
class FarStringTable : public testing::Test {
protected:
    void SetUp() override { run.FAR_STR = "fooFarString"; }
    Emission Emit(std::string text, const std::string& oldHeader = "")
    {
        // The member hides the free function of the same name, so the call needs the leading
        // colons.
        return ::Emit(run, std::move(text), oldHeader);
    }
    ::Run run;
};

TEST_F(FarStringTable, EmitsTheDefinitionTheNameAndTheListLine)
{
    // The raw literal holds a backslash and an n, the spelling found in source, not a line end.
    const Emission e = Emit(R"(Hello\n)");
    EXPECT_EQ(e.listed, "Hello\\n\n");
    EXPECT_EQ(e.header, "char far fooFarString0[]=\"Hello\\n\";\n");
    EXPECT_EQ(e.converted, "fooFarString0 /* \"Hello\\n\" */ ");
    EXPECT_EQ(run.MAXSTRING, 1u);

    const Emission again = Emit(R"(Hello\n)");
    EXPECT_EQ(again.header, "char far fooFarString1[]=\"Hello\\n\";\n") << "equal texts are not merged";
}

TEST_F(FarStringTable, RewritesCommentMarksFromLeftToRightInTheCommentOnly)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"///", "CC/"},   {"/*/", "Cb/"},   {"*//", "Ce/"},     {"**/", "*Ce"},
        {"/**/", "CbCe"}, {"a*/b", "aCeb"}, {"http://h", "http:CCh"},
        {"/", "/"},       {"*", "*"},       {"", ""},
    };
    for (const auto& [text, safe] : cases) {
        SCOPED_TRACE(text);
        const Emission e = Emit(text);
        // The emission has already moved MAXSTRING on, so the name just used is one lower. The
        // cases share one run and take 0 to 9.
        EXPECT_EQ(e.converted, "fooFarString" + std::to_string(run.MAXSTRING - 1) + " /* \"" + safe + "\" */ ");
        EXPECT_EQ(e.header, "char far fooFarString" + std::to_string(run.MAXSTRING - 1) + "[]=\"" + text + "\";\n");
        EXPECT_EQ(e.listed, text + "\n");
        // The rewriting happens in the passed string itself, yet the header and the listing must
        // still show the original text.
        EXPECT_EQ(e.textAfter, safe);
    }
}

TEST_F(FarStringTable, KeepsNulBytesAndPrintsLargeNumbersUnsigned)
{
    // 40000 is above 32767, so a signed 16-bit print would give -25536.
    run.MAXSTRING = 40000;
    // The s suffix keeps all three bytes; a plain literal would end at the NUL.
    const Emission e = Emit("a\0b"s);
    EXPECT_EQ(e.listed, "a\0b\n"s);
    EXPECT_EQ(e.header, "char far fooFarString40000[]=\"a\0b\";\n"s);
    EXPECT_EQ(e.converted, "fooFarString40000 /* \"a\0b\" */ "s);
}

TEST_F(FarStringTable, StartsANewLineAfterAHeaderWhoseLastLineIsOpen)
{
    run.header_last_line_open = true;
    Emit("a", "x");
    EXPECT_FALSE(run.header_last_line_open);
    // The first emission cleared the flag, so this one adds no line end, although its own header
    // stream again ends in an open x.
    EXPECT_EQ(Emit("b", "x").header, "xchar far fooFarString1[]=\"b\";\n") << "only the first definition";
    run.header_last_line_open = true;
    EXPECT_EQ(Emit("c", "x").header, "x\nchar far fooFarString2[]=\"c\";\n");
}

TEST_F(FarStringTable, MergesEqualTextsIntoTheFirstOnesName)
{
    run.merge = true;
    run.MAXSTRING = 7;
    const Emission first = Emit("a/*");
    const Emission other = Emit("b");
    // The first call turned its copy into aCb, so a match here shows that texts are compared as
    // they were before the rewriting.
    const Emission again = Emit("a/*");
    EXPECT_EQ(first.header, "char far fooFarString7[]=\"a/*\";\n");
    EXPECT_EQ(other.header, "char far fooFarString8[]=\"b\";\n");
    EXPECT_EQ(again.header, "") << "a merged text is not defined again";
    EXPECT_EQ(again.converted, first.converted);
    EXPECT_EQ(again.converted, "fooFarString7 /* \"aCb\" */ ");
    EXPECT_EQ(again.listed, "a/*\n") << "every literal is listed";
    // Starting from 7, two distinct texts take 7 and 8, which leaves 9.
    EXPECT_EQ(run.MAXSTRING, 9u) << "a merged text takes no number";
}

// The next number is 64 bits wide because the one after 4294967295 does not fit in 32.
struct HeaderCase {
    const char* rule;
    std::string farStr;
    std::string header;
    std::uint64_t next;
    bool lastLineOpen;
};

// Must stay above the case table, which copies it during initialization. It holds no digit, so it
// adds nothing to the numbering.
const std::string kPragma = "#pragma option -zEFOO_FARSEG\n";

const std::vector<HeaderCase> kHeaderCases = {
    {"an empty header", "fooFarString", "", 0, false},
    {"only the pragma line", "fooFarString", kPragma, 0, false},
    {"one more than the highest number",
     "fooFarString", kPragma + "char far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n", 2, false},
    {"numbers in any order, gaps not filled, a repeated maximum",
     "fooFarString", "char far fooFarString5[]=\"\";\nchar far fooFarString2[]=\"\";\nchar far fooFarString5[]=\"\";\n",
     6, false},
    {"a minus sign is not part of the number, leading zeros are harmless",
     "fooFarString", "x -7\n// 007\n", 8, false},
    {"CR LF line ends", "fooFarString", "#pragma\r\nchar far fooFarString3[]=\"a\";\r\n", 4, false},
    {"a hand-added line counts by its first digit run", "fooFarString", "// 12 strings\n", 13, false},
    {"a last line without a line end is read", "fooFarString", kPragma + "char far fooFarString9[]=\"a\";", 10, true},
    {"a pragma line counts by the digits in its segment name",
     "x2FarString", "#pragma option -zEX2_FARSEG\n", 3, false},
    {"a definition counts by its name, not by the digits of the stem",
     "x2FarString", "#pragma option -zEX2_FARSEG\nchar far x2FarString7[]=\"a\";\n", 8, false},
    {"the first occurrence of the name followed by a digit counts",
     "x2FarString", "char far x2FarString1[]=\"x2FarString9\";\n", 2, false},
    {"the name stem followed by a non-digit does not count",
     "fooFarString", "fooFarStringX 5\n", 6, false},
    {"a digit far into a long line counts when the line has no name",
     "fooFarString", std::string(600, 'a') + "99\n", 100, false},
    {"the largest number that can be followed",
     "fooFarString", "char far fooFarString4294967294[]=\"\";\n", 4294967295u, false},
    {"after the largest number comes one that no far string can have",
     "fooFarString", "char far fooFarString4294967295[]=\"\";\n", 4294967296u, false},
    {"numbers larger than any far string's count for nothing",
     "fooFarString", "char far fooFarString99999999999[]=\"\";\n// 4294967296\n", 0, false},
};

TEST(HeaderNumbering, FindsTheNextFreeNumber)
{
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.rule);
        ::Run run;
        run.FAR_STR = c.farStr;
        std::FILE* hdrstream = StreamHolding(c.header);
        EXPECT_EQ(GETHIGHFROMHEADER(run, hdrstream), c.next);
        EXPECT_EQ(run.header_last_line_open, c.lastLineOpen);
        // Definitions written from this position follow the old text instead of overwriting it.
        EXPECT_EQ(std::ftell(hdrstream), static_cast<long>(c.header.size())) << "left at the end";
        std::fclose(hdrstream);
    }
}

// The bytes a literal takes as compiled, as --stats counts them.
TEST(CompiledSize, CountsEachEscapeAsOneByteAndASpliceAsNone)
{
    // Sizes leave out the quotes and the terminating NUL. In the sixth case the a, the escaped
    // backslash and the b make 3, and the splice adds nothing.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {R"(caf\u00e9)", 4},             // \u and its four digits
        {R"(\U0001F600!)", 2},           // \U and its eight digits
        {R"(\u00e9f)", 2},               // no more than four
        {"ab\\\ncd", 4},                 // a splice with LF
        {"ab\\\r\ncd", 4},               // and with CR LF
        {"a\\\\\\\nb", 3},               // an escaped backslash, then a splice
        {"a\\\\\nb", 2},                 // splices go first: a backslash, a splice, and \b
        {"\\x41\\\n42", 1},              // a hex escape's digits go on past a splice
        {"a\\\rb", 3},                   // a carriage return alone is an escape
        {R"(a""b)", 2},                  // the "" between joined pieces
    };
    for (const auto& [text, size] : cases)
        EXPECT_EQ(compiled_size(text), size) << text;
}

// The pieces put one after another come out whole and in order, of every length the copy
// tells apart and across the end of the block.
TEST(Sink, PutsPiecesOfEveryLengthAsTheyAre)
{
    std::FILE* stream = std::tmpfile();
    std::string expected;
    {
        Sink sink(stream);
        std::string text;
        // The text grows before it is put, so it runs from 1 to 41 bytes, and its tail from 1 to
        // 21. The cycling letters make a misplaced piece show.
        for (std::size_t length = 0; length <= 40; ++length) {
            text.push_back(static_cast<char>('a' + length % 26));
            sink.put_all(text, "|", std::string_view(text).substr(length / 2));
            expected += text + "|" + text.substr(length / 2);
        }
        // Leaves three bytes free in the block, so 012 fits and 3456789 must go past its end. The
        // loop has put 1363 bytes, so kSize must be at least 1366 or the unsigned subtraction
        // wraps around.
        const std::string filler(Sink::kSize - expected.size() - 3, '.');
        sink.put_all(filler, "0123456789");
        expected += filler + "0123456789";
        // The stream is read directly below, so bytes still held in the block would be missing
        // from the comparison.
        sink.flush();
    }
    EXPECT_EQ(StreamContents(stream), expected);
    std::fclose(stream);
}

} // namespace
