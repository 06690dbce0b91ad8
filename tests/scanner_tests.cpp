// The scanner's rules, one source per row: what the converted source, the header's new
// definitions and the list on standard output must hold, written out by hand.

#include "support.h"

#include <vector>

namespace {

using namespace std::string_literals;

struct ScanCase {
    const char* rule;
    std::string source;
    std::string converted;
    std::string definitions;
    std::string listed;
};

const std::vector<ScanCase> kScanCases = {
    {"a call argument moves; its escapes stay as typed",
     R"(printf("Hello\n");)",
     R"(printf(fooFarString0 /* "Hello\n" */ );)",
     "char far fooFarString0[]=\"Hello\\n\";\n", "Hello\\n\n"},
    {"literals at statement level stay",
     "char *s = \"abc\";\nreturn \"x\";\n", "char *s = \"abc\";\nreturn \"x\";\n", "", ""},
    {"a stream-output statement moves its literals",
     R"(cout << "a" << x;)",
     R"(cout << fooFarString0 /* "a" */ << x;)",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"a shift operator counts as a stream operator until the next ';'",
     R"(i = j << 1, s = "a"; t = "b";)",
     R"(i = j << 1, s = fooFarString0 /* "a" */ ; t = "b";)",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"the ';' right after a stream literal ends the statement",
     "cout << \"a\";\nchar *s = \"b\";\n#include \"y.h\"\n",
     "cout << fooFarString0 /* \"a\" */ ;\nchar *s = \"b\";\n#include \"y.h\"\n",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"literals across whitespace and line ends are joined",
     "puts(\"a\" \n\t  \"b\"\r\n\"c\");\n",
     R"(puts(fooFarString0 /* "abc" */ );)" "\n",
     "char far fooFarString0[]=\"abc\";\n", "abc\n"},
    {"a comment between literals keeps them apart",
     R"(f("a" /* c */ "b");)",
     R"(f(fooFarString0 /* "a" */ /* c */ fooFarString1 /* "b" */ );)",
     "char far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n", "a\nb\n"},
    {"a form feed is not whitespace and ends the literal",
     "f(\"a\"\f\"b\")",
     "f(fooFarString0 /* \"a\" */ \ffooFarString1 /* \"b\" */ )",
     "char far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n", "a\nb\n"},
    {"preprocessor file names stay, macro arguments move",
     "#include \"x.h\"\n#define P(x) printf(\"%d\", x)\n",
     "#include \"x.h\"\n#define P(x) printf(fooFarString0 /* \"%d\" */ , x)\n",
     "char far fooFarString0[]=\"%d\";\n", "%d\n"},
    {"character constants hide quotes and parentheses",
     R"(f('"', ')'); g("a");)",
     R"(f('"', ')'); g(fooFarString0 /* "a" */ );)",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"an escaped apostrophe does not end a character constant",
     R"(f('\'', "a");)",
     R"(f('\'', fooFarString0 /* "a" */ );)",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"escaped quotes and backslashes stay as typed",
     R"(f("say \"hi\"", "C:\\");)",
     R"(f(fooFarString0 /* "say \"hi\"" */ , fooFarString1 /* "C:\\" */ );)",
     "char far fooFarString0[]=\"say \\\"hi\\\"\";\nchar far fooFarString1[]=\"C:\\\\\";\n",
     "say \\\"hi\\\"\nC:\\\\\n"},
    {"quotes and apostrophes inside comments do nothing",
     "/* \"no\" it's */ f(1); // \"no\" don't\nx\n",
     "/* \"no\" it's */ f(1); // \"no\" don't\nx\n", "", ""},
    {"block comments nest",
     R"(/* /* */ f("x") */ f("a");)",
     R"(/* /* */ f("x") */ f(fooFarString0 /* "a" */ );)",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"after a stray comment end a line comment is not recognised",
     "*/ // f(\"q\")\n",
     "*/ // f(fooFarString0 /* \"q\" */ )\n",
     "char far fooFarString0[]=\"q\";\n", "q\n"},
    {"an apostrophe in a directive hides what follows until the next one",
     "#error don't\nf(\"a\");\n'\nf(\"b\");\n",
     "#error don't\nf(\"a\");\n'\nf(fooFarString0 /* \"b\" */ );\n",
     "char far fooFarString0[]=\"b\";\n", "b\n"},
    {"two slashes in a character constant open a line comment",
     "c = '//'; f(\"a\");\ng(\"b\"); '\nh(\"c\");\n",
     "c = '//'; f(\"a\");\ng(\"b\"); '\nh(fooFarString0 /* \"c\" */ );\n",
     "char far fooFarString0[]=\"c\";\n", "c\n"},
    {"an empty literal moves with an empty text",
     R"(f("");)",
     R"(f(fooFarString0 /* "" */ );)",
     "char far fooFarString0[]=\"\";\n", "\n"},
    {"comment marks in the text are rewritten in the comment only",
     R"(f("http://x/*y*/");)",
     R"(f(fooFarString0 /* "http:CCxCbyCe" */ );)",
     "char far fooFarString0[]=\"http://x/*y*/\";\n", "http://x/*y*/\n"},
    {"CR LF line ends are copied, and a line comment ends at the LF",
     "f(\"a\");\r\n// c(\"d\")\r\nx(\"b\")",
     "f(fooFarString0 /* \"a\" */ );\r\n// c(\"d\")\r\nx(fooFarString1 /* \"b\" */ )",
     "char far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n", "a\nb\n"},
    {"bytes 0x1A, 0xFF and NUL are data, in code and in literals",
     "\x1a\xff\0f(\"a\0\xff\");"s,
     "\x1a\xff\0f(fooFarString0 /* \"a\0\xff\" */ );"s,
     "char far fooFarString0[]=\"a\0\xff\";\n"s,
     "a\0\xff\n"s},
    {"joining keeps a hex escape from swallowing the next piece",
     R"(f("\x41" "B", "\x" "4", "\x41" "" "B", "\x41" "g", "\\x4" "1");)",
     R"(f(fooFarString0 /* "\x41""B" */ , fooFarString1 /* "\x""4" */ , )"
     R"(fooFarString2 /* "\x41""B" */ , fooFarString3 /* "\x41g" */ , fooFarString4 /* "\\x41" */ );)",
     "char far fooFarString0[]=\"\\x41\"\"B\";\nchar far fooFarString1[]=\"\\x\"\"4\";\n"
     "char far fooFarString2[]=\"\\x41\"\"B\";\nchar far fooFarString3[]=\"\\x41g\";\n"
     "char far fooFarString4[]=\"\\\\x41\";\n",
     "\\x41\"\"B\n\\x\"\"4\n\\x41\"\"B\n\\x41g\n\\\\x41\n"},
    {"joining keeps a short octal escape from swallowing the next piece",
     R"(f("\1" "2", "\12" "3", "\123" "4", "\18" "1", "\\1" "2");)",
     R"(f(fooFarString0 /* "\1""2" */ , fooFarString1 /* "\12""3" */ , )"
     R"(fooFarString2 /* "\1234" */ , fooFarString3 /* "\181" */ , fooFarString4 /* "\\12" */ );)",
     "char far fooFarString0[]=\"\\1\"\"2\";\nchar far fooFarString1[]=\"\\12\"\"3\";\n"
     "char far fooFarString2[]=\"\\1234\";\nchar far fooFarString3[]=\"\\181\";\n"
     "char far fooFarString4[]=\"\\\\12\";\n",
     "\\1\"\"2\n\\12\"\"3\n\\1234\n\\181\n\\\\12\n"},
    {"a literal closed at end of input is still emitted",
     "f(\"a\" \n",
     R"(f(fooFarString0 /* "a" */ )",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"an unterminated literal is copied back as read",
     R"(f("ab)", R"(f("ab)", "", ""},
    {"closed pieces are emitted before an unterminated one",
     R"(f("\x41" "B)",
     R"(f(fooFarString0 /* "\x41" */ "B)",
     "char far fooFarString0[]=\"\\x41\";\n", "\\x41\n"},
    {"an empty closed piece before an unterminated one is emitted too",
     R"(f("" "b)",
     R"(f(fooFarString0 /* "" */ "b)",
     "char far fooFarString0[]=\"\";\n", "\n"},
};

TEST(Scanner, ConvertsEachRowAsTheRulesSay)
{
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(c.rule);
        const ScanResult result = Scan(c.source);
        EXPECT_EQ(result.converted, c.converted);
        EXPECT_EQ(result.header, c.definitions);
        EXPECT_EQ(result.listed, c.listed);
    }
}

struct DepthCase {
    const char* rule;
    std::string source;
    std::string listed;
};

const std::string kEleven = "Bad parenLevel: 11\t";
const std::string kTwelve = "Bad parenLevel: 12\t";

const std::vector<DepthCase> kDepthCases = {
    {"ten levels are fine", "((((((((((x))))))))))", ""},
    {"eleven levels around a name: the 11th '(' and the name",
     "(((((((((((x)))))))))))", kEleven + kEleven},
    {"twelve levels around a name", "((((((((((((x))))))))))))",
     kEleven + kTwelve + kTwelve + kEleven},
    {"a literal's opening quote and the whitespace after it count, its text does not",
     "((((((((((f(\"a b\" )))))))))))", kEleven + kEleven + kEleven + "a b\n"},
    {"a character constant's contents and closing apostrophe do not count",
     "(((((((((((';')))))))))))", kEleven + kEleven},
    {"a comment's first and last bytes count, its inside does not",
     "(((((((((((/* x */)))))))))))", kEleven + kEleven + kEleven},
    {"negative depths never print", ")))))))))))))x", ""},
};

TEST(Scanner, ReportsParenthesisDepthAboveTenForEachByteItSees)
{
    for (const DepthCase& c : kDepthCases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Scan(c.source).listed, c.listed);
    }
}

TEST(Scanner, ContinuesTheNumbersOfAnExistingHeader)
{
    const std::string oldHeader = "#pragma option -zEFOO_FARSEG\nchar far fooFarString7[]=\"x\";\n";
    const ScanResult result = Scan(R"(f("a", "a");)", &oldHeader);
    EXPECT_EQ(result.converted, R"(f(fooFarString8 /* "a" */ , fooFarString9 /* "a" */ );)");
    EXPECT_EQ(result.header, oldHeader + "char far fooFarString8[]=\"a\";\nchar far fooFarString9[]=\"a\";\n");
}

TEST(Scanner, MergesTheTextsOfOneRunAsTheDefinitionsSpellThem)
{
    const std::string oldHeader = "char far fooFarString0[]=\"x\";\n";
    const ScanResult result =
        Scan(R"(f("a" "b", "ab", "x", "\x41" "B", "\x41""B", "AB", "x");)", &oldHeader, true);
    EXPECT_EQ(result.converted,
              R"(f(fooFarString1 /* "ab" */ , fooFarString1 /* "ab" */ , fooFarString2 /* "x" */ , )"
              R"(fooFarString3 /* "\x41""B" */ , fooFarString3 /* "\x41""B" */ , fooFarString4 /* "AB" */ , )"
              R"(fooFarString2 /* "x" */ );)");
    EXPECT_EQ(result.header, oldHeader +
                                 "char far fooFarString1[]=\"ab\";\nchar far fooFarString2[]=\"x\";\n"
                                 "char far fooFarString3[]=\"\\x41\"\"B\";\nchar far fooFarString4[]=\"AB\";\n")
        << "a text the header held before is defined again, once";
    EXPECT_EQ(result.listed, "ab\nab\nx\n\\x41\"\"B\n\\x41\"\"B\nAB\nx\n");
    EXPECT_EQ(Scan(R"(f("ab");)", nullptr, true).header, "char far fooFarString0[]=\"ab\";\n")
        << "texts of an earlier scan are forgotten";
}

TEST(Trackers, FollowTheirBytes)
{
    long long oldStyle = 0, newStyle = 0;
    SETCOMMENTLEVEL('/', '/', oldStyle, newStyle);
    EXPECT_EQ(newStyle, 1);
    SETCOMMENTLEVEL('*', '/', oldStyle, newStyle);
    EXPECT_EQ(oldStyle, 0) << "block marks inside a line comment are ignored";
    SETCOMMENTLEVEL('\n', 'x', oldStyle, newStyle);
    EXPECT_EQ(newStyle, 0);
    SETCOMMENTLEVEL('*', '/', oldStyle, newStyle);
    SETCOMMENTLEVEL('*', '/', oldStyle, newStyle);
    EXPECT_EQ(oldStyle, 2);
    SETCOMMENTLEVEL('/', '/', oldStyle, newStyle);
    EXPECT_EQ(newStyle, 0) << "no line comment inside a block comment";
    SETCOMMENTLEVEL('/', '*', oldStyle, newStyle);
    EXPECT_EQ(oldStyle, 1);

    bool iosState = false;
    SETIOSSTATE('<', '-', iosState);
    EXPECT_FALSE(iosState);
    SETIOSSTATE('>', '>', iosState);
    EXPECT_TRUE(iosState);
    SETIOSSTATE('x', ';', iosState);
    EXPECT_FALSE(iosState);

    for (unsigned char c : {'\t', '\n', '\r', ' '})
        EXPECT_EQ(NOTWHITESPACE(c), 0) << int(c);
    for (unsigned char c : {'\f', '\v', '\0', 'a', '\xff'})
        EXPECT_EQ(NOTWHITESPACE(c), 1) << int(c);
}

} // namespace
