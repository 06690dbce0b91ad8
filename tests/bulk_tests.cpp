// Moving runs of bytes in bulk must give exactly what the byte-by-byte steps give, with
// --pointers too, and a dry run must tell what the run tells.

#include "source_block.h"
#include "support.h"

#include <random>

namespace {

// Random sources built from the bytes the scanner reacts to, mixed with ordinary text.
std::string RandomSource(std::mt19937& rng, std::size_t length)
{
    static const std::string pieces[] = {
        "/", "*", "\n", "(", ")", "<", ">", ";", "\"", "'", "\\", " ", "\t", "\r\n", "0", "7", "x", "f",
        std::string(1, '\0'), "\xff", "ordinary text ", "<<", "/*", "*/", "//", "\\x4", "((((((", "))))",
        "\n#", "\n#define X ", "\n#ifdef A\n", "\n#else\n", "\n#endif\n", "\n  #pragma ", "\\\n", "\\\r\n",
        "X", "_", "asm(", "__attribute__((", "asm volatile (", "\n#if 0\n", "\n#elif B\n", "\"a\" /* c */ \"b\"",
        "\"a\" // c\n", "*/", "\"a\" /* c */ X", "\n#ifndef C\r\n", "char far m[] = ", "\n#include \"foo.fsh\"\n",
        "// c \\\n", "// c \\\r\n", "\n" + std::string(61, ' ') + "#", "asm" + std::string(62, ' ') + "(",
        "/*/", "*//", "\n#elif defined(B)\n", "\n#define J(a, ...) f(\"-\" __VA_ARGS__)\n", "J(", ", ", "\n#undef J\n",
        "\n#if A\nf(\"a\"\n#else\n", "#a", "##", "it's\n", "'\n'", "\f", "\v",
        // Macros that give an argument back alone, or name asm.
        "\n#define ID(s) s\n", "ID(", "\n#define MSG(c, t) t\n", "MSG(", "\n#define ASM __asm__\n", "ASM(",
        // What the declaration unit reads with --pointers: declarations, initialisers, lone bytes.
        "char *p = ", "char *q", "typedef struct { char *s; } T;\n", "T t[] = {", "{", "}", ",", "=", "return ",
        ".s = ", "[1] = ", "@?", std::string(1100, '\0'), std::string(3000, '@'),
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string source;
    while (source.size() < length)
        source += pieces[pick(rng)];
    return source;
}

const std::string kHeader = "#pragma option -zEFOO_FARSEG\nchar far fooFarString3[]=\"x\";\n";

TEST(BulkRuns, GiveTheSameOutputsAsTheBytewiseSteps)
{
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<std::size_t> length(0, 400);
    for (int i = 0; i < 3000; ++i) {
        const std::string source = RandomSource(rng, i < 10 ? 200000 : length(rng));
        SCOPED_TRACE(testing::Message() << "input " << i);
        const bool merge = i % 2 == 1;
        const std::string* header = i % 3 == 0 ? &kHeader : nullptr;
        ScanOptions options{header, merge};
        options.nestedComments = i % 4 == 3;
        options.pointers = i % 3 == 1;
        const ScanResult bulk = Scan(source, options);
        options.bulkRuns = false;
        const ScanResult bytewise = Scan(source, options);
        ASSERT_EQ(bulk.converted, bytewise.converted);
        ASSERT_EQ(bulk.header, bytewise.header);
        ASSERT_EQ(bulk.listed, bytewise.listed);
        ASSERT_EQ(bulk.told, bytewise.told);
        if (i % 5 == 0) {
            options.bulkRuns = true;
            options.dry = true;
            const ScanResult dry = Scan(source, options);
            ASSERT_EQ(dry.listed, bulk.listed);
            ASSERT_EQ(dry.told, bulk.told);
        }
    }
}

// Each branch of a conditional group starts with the macro calls open before the group: the
// quick path, which passes no call's bytes, learns that one is open again.
TEST(BulkRuns, TakeTheCallsABranchOpensAgain)
{
    const std::string source = "#define MSG(code, text) text\nchar a[] = MSG(\n#ifdef A\n0, \"x\")\n#else\n"
                               "1, \"y\")\n#endif\n;\n";
    for (const bool bulk : {true, false}) {
        ScanOptions options;
        options.bulkRuns = bulk;
        EXPECT_EQ(Scan(source, options).converted, source) << (bulk ? "bulk" : "byte by byte");
    }
}

// A block begins where the bytes left to look ahead on run short; the name of a call that gives
// its argument back may stand at its first byte, with the literal before it kept before the block.
TEST(BulkRuns, LookBackFromACallThatBeginsABlock)
{
    const std::string head = "#define _T(s) s\nvoid f(void) {\n", call = "puts(\"a\"";
    const std::size_t blockStart = kBlockSize - kLookahead;
    const std::string source = head + std::string(blockStart - head.size() - call.size() - 1, ' ') + "\n" + call +
                               "_T(\"b\"));\n}\n" + std::string(kBlockSize, '\n');
    ASSERT_EQ(source.find("_T(\"b"), blockStart);
    for (const bool bulk : {true, false}) {
        ScanOptions options;
        options.bulkRuns = bulk;
        EXPECT_EQ(Scan(source, options).header, "") << (bulk ? "bulk" : "byte by byte");
    }
}

// A slash that ends a block may begin a comment with the next block's first byte: it takes
// its steps once that byte is read. Before a comment, a name touches the literal after it, or
// names the macro whose call it is.
TEST(BulkRuns, TakeASlashThatEndsABlockWithTheNextOnesFirstByte)
{
    const struct {
        std::string head, tail, converted;
    } cases[] = {
        {"#define NAME \"pre\"\nvoid g(void) {\n", "f(NAME/* c */\"x\");\n}\n", "f(NAME/* c */\"x\");\n}\n"},
        {"#define J(a) puts(\"p\" a)\n", "J/* c */(\"q\");\n", "J/* c */(\"q\");\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const std::size_t beforeSlash = c.tail.find('/');
        const std::string source = c.head + std::string(kBlockSize - 1 - c.head.size() - beforeSlash, '\n') + c.tail;
        ASSERT_EQ(source[kBlockSize - 1], '/');
        for (const bool bulk : {true, false}) {
            ScanOptions options;
            options.bulkRuns = bulk;
            const ScanResult result = Scan(source, options);
            ASSERT_GE(result.converted.size(), c.converted.size());
            EXPECT_EQ(result.converted.substr(result.converted.size() - c.converted.size()), c.converted)
                << (bulk ? "bulk" : "byte by byte");
            EXPECT_EQ(result.header, "");
        }
    }
}

// The byte that ends a literal is looked back from where it stands when it may open a call of a
// macro that joins: here no name stands before the '(', as #define K M is no code.
TEST(BulkRuns, LookBackFromTheByteThatEndsALiteral)
{
    const std::string source = "#define M(s) \"j\" s\nint x(const char *s);\nint f(int v);\nint g(void) {\n"
                               "    return f(x\n#ifdef A\n    \"a\"\n#endif\n#define K M\n    (\"b\"));\n}\n";
    for (const bool bulk : {true, false}) {
        ScanOptions options;
        options.bulkRuns = bulk;
        const ScanResult result = Scan(source, options);
        EXPECT_NE(result.converted.find("\n    (fooFarString0 /* \"b\" */ ));\n"), std::string::npos)
            << (bulk ? "bulk: " : "byte by byte: ") << result.converted;
        EXPECT_EQ(result.header, "char far fooFarString0[]=\"b\";\n");
    }
}

// --explain names what touches a literal as the literal began, however far the block has moved
// on by its end.
TEST(BulkRuns, NameWhatTouchesALiteralThatOutlastsTheBlocksLookAhead)
{
    const std::string source =
        std::string(60000, '\n') + "f(x\"" + std::string(3000, 'a') + "\");\n" + std::string(kBlockSize, '\n');
    for (const bool bulk : {true, false}) {
        ScanOptions options;
        options.bulkRuns = bulk;
        const ScanResult result = Scan(source, options);
        EXPECT_NE(result.told.find("foo.c:60001:4: kept near: a name or number touches it: 'x' on line 60001: \"aaa"),
                  std::string::npos)
            << (bulk ? "bulk: " : "byte by byte: ") << result.told;
    }
}

} // namespace
