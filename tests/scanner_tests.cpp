// The scanner's rules, one source per row: what the converted source, the header's new
// definitions and the list on standard output must hold, written out by hand.

#include "support.h"
#include "trackers.h"

#include <vector>

namespace {

using namespace std::string_literals;

// Runs small sources through Scan and compares what comes back with text written out by hand:
// converted source, header, list, report and byte counts. The rules live mainly in tables, one
// source a row, and the tests loop over them with the row's rule as the trace, so that a failure
// names its row. Many rows are scanned twice, with bulk runs on and off, and must give the same
// result. Without an old header, the names count from fooFarString0 in each scan, so rows do not
// depend on one another. The last test drives the byte trackers directly, in one running state.
std::string repeated(const std::string& text, std::size_t times)
{
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

// A source and the three results that one scan with default options must give. Each result is
// compared whole, so an empty definitions or listed says that nothing at all may be written there.
// That differs from moving an empty literal: f("") expects fooFarString0 defined with an empty
// text, and a listed value of one line end.
struct ScanCase {
    // Shown in the trace of a failing check, so it is worded as the rule under test. A rule that
    // begins with "..." carries on from the row above it and makes sense only in that place.
    const char* rule;
    // One row has NUL bytes in its source, which a std::string can hold. Its literals need the s
    // suffix for that: built from a plain char pointer, the source would end before the first NUL
    // and be two bytes long, 0x1A and 0xFF.
    std::string source;
    std::string converted;
    // One line for each moved literal, in the order of the numbers, with the escapes as typed. The
    // line end follows the source: the row whose first line end is CR LF expects CR LF here, while
    // the row that has an LF first and a CR LF later expects LF.
    std::string definitions;
    // The moved texts, each with a plain LF after it, even in the CR LF row where the definitions
    // end in CR LF. Quotes put in to split a joined escape show here too: "\x41" "B" is listed as
    // \x41""B.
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
    {"a shift operator counts as a stream operator until the next ';', '{' or ','",
     R"(i = j << 1 ? "a" : "b"; t = "c";)",
     R"(i = j << 1 ? fooFarString0 /* "a" */ : fooFarString1 /* "b" */ ; t = "c";)",
     "char far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n", "a\nb\n"},
    {"the ';' right after a stream literal ends the statement",
     "cout << \"a\";\nchar *s = \"b\";\n#include \"y.h\"\n",
     "cout << fooFarString0 /* \"a\" */ ;\nchar *s = \"b\";\n#include \"y.h\"\n",
     "char far fooFarString0[]=\"a\";\n", "a\n"},
    {"literals across whitespace and line ends are joined",
     "puts(\"a\" \n\t  \"b\"\r\n\"c\");\n",
     R"(puts(fooFarString0 /* "abc" */ );)" "\n",
     "char far fooFarString0[]=\"abc\";\n", "abc\n"},
    {"pieces are joined across a comment, which follows the replacement",
     R"(f("a" /* c */ "b");)",
     R"(f(fooFarString0 /* "ab" */ /* c */ );)",
     "char far fooFarString0[]=\"ab\";\n", "ab\n"},
    {"a form feed or a vertical tab is whitespace: the pieces around it are one literal",
     "f(\"a\"\f\"b\"\v\"c\")",
     "f(fooFarString0 /* \"abc\" */ )",
     "char far fooFarString0[]=\"abc\";\n", "abc\n"},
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
    {"a block comment ends at its first */, whatever it holds",
     R"(/* /* */ f("x") */ f("a");)",
     R"(/* /* */ f(fooFarString0 /* "x" */ ) */ f(fooFarString1 /* "a" */ );)",
     "char far fooFarString0[]=\"x\";\nchar far fooFarString1[]=\"a\";\n", "x\na\n"},
    {"a comment end outside a comment is code, and a line comment after it is one",
     "*/ // f(\"q\")\n",
     "*/ // f(\"q\")\n", "", ""},
    {"an apostrophe in text opens a character constant that ends with its line",
     "#error don't\nf(\"a\");\n'\nf(\"b\");\n",
     "#error don't\nf(fooFarString0 /* \"a\" */ );\n'\nf(fooFarString1 /* \"b\" */ );\n",
     "char far fooFarString0[]=\"a\";\nchar far fooFarString1[]=\"b\";\n", "a\nb\n"},
    {"... so prose in a group #if 0 leaves out changes nothing after it",
     "#if 0\nit's\n#endif\nf('(', \"x\");\n",
     "#if 0\nit's\n#endif\nf('(', fooFarString0 /* \"x\" */ );\n",
     "char far fooFarString0[]=\"x\";\n", "x\n"},
    {"... but a spliced line end goes on with it",
     "c = 'a\\\nb'; f(\"x\");\n",
     "c = 'a\\\nb'; f(fooFarString0 /* \"x\" */ );\n",
     "char far fooFarString0[]=\"x\";\n", "x\n"},
    {"two slashes in a character constant open a line comment, which ends with the line and the constant",
     "c = '//'; f(\"a\");\ng(\"b\"); '\nh(\"c\");\n",
     "c = '//'; f(\"a\");\ng(fooFarString0 /* \"b\" */ ); '\nh(fooFarString1 /* \"c\" */ );\n",
     "char far fooFarString0[]=\"b\";\nchar far fooFarString1[]=\"c\";\n", "b\nc\n"},
    {"an empty literal moves with an empty text",
     R"(f("");)",
     R"(f(fooFarString0 /* "" */ );)",
     "char far fooFarString0[]=\"\";\n", "\n"},
    {"comment marks in the text are rewritten in the comment only",
     R"(f("http://x/*y*/");)",
     R"(f(fooFarString0 /* "http:CCxCbyCe" */ );)",
     "char far fooFarString0[]=\"http://x/*y*/\";\n", "http://x/*y*/\n"},
    {"CR LF line ends are copied, a line comment ends at the LF, and definitions end in CR LF",
     "f(\"a\");\r\n// c(\"d\")\r\nx(\"b\")",
     "f(fooFarString0 /* \"a\" */ );\r\n// c(\"d\")\r\nx(fooFarString1 /* \"b\" */ )",
     "char far fooFarString0[]=\"a\";\r\nchar far fooFarString1[]=\"b\";\r\n", "a\nb\n"},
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
    {"a line splice inside a comment mark or an escape, which the compiler removes first",
     "f(\"*\\\n/\", \"\\x4\\\n1\" \"B\");",
     "f(fooFarString0 /* \"C\\\ne\" */ , fooFarString1 /* \"\\x4\\\n1\"\"B\" */ );",
     "char far fooFarString0[]=\"*\\\n/\";\nchar far fooFarString1[]=\"\\x4\\\n1\"\"B\";\n",
     "*\\\n/\n\\x4\\\n1\"\"B\n"},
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

// Literals that a far string's name cannot replace without the compiler rejecting the result
// stay as they stand; the others around them move as before. Each row: the source, the
// converted source, and the definitions written (the list follows from them).
struct NearCase {
    const char* rule;
    std::string source;
    // Equal to source in the rows where no literal moves, which also shows that blanks, comments
    // and line ends around a kept literal go out untouched. Where one moves, blanks before a
    // directive line that follows it are dropped: after "a", a line end and "  #ifdef X", the
    // #ifdef is expected at the very start of its line.
    std::string converted;
    // Empty where nothing moves. A kept literal uses up no number, so the definitions run on
    // without a gap: in f("a", X "b", "c") the name X keeps "b" near, "a" gets number 0 and "c"
    // number 1.
    std::string definitions;
};

// For rows where "a" is the first literal moved and the first line end, if there is one, is LF;
// rows that begin with CR LF spell out their own definition. It must stay above the tables that
// use it: objects of one source file are initialised in the order they are defined, and a table
// placed higher would copy a string not yet built.
const std::string kDef0a = "char far fooFarString0[]=\"a\";\n";

// The compiler joins neighbouring literals, but not a name and a literal, and that decides these
// rows. In f("a" "b" X) the X may be a macro that gives a third piece, so both pieces stay;
// turning them into a name would leave that name standing beside a literal. Comments, splices and
// line ends between the two change nothing. Directive lines make neighbours uncertain: "a" before
// an #ifdef with "b" inside may or may not meet it, so both stay, while literals in separate
// branches of one group never meet and move each under a number of its own.
const std::vector<NearCase> kNearCases = {
    // A form feed or a vertical tab is a blank like a space, wherever blanks count.
    {"a page break before a directive's '#' leaves it a directive",
     "\f#define ERR(s) printf(\"error: \" s)\nERR(\"a\");\n", "\f#define ERR(s) printf(\"error: \" s)\nERR(\"a\");\n", ""},
    {"a page break between asm and its parenthesis",
     "__asm__\f(\"nop\"); f(\"a\");", "__asm__\f(\"nop\"); f(fooFarString0 /* \"a\" */ );", kDef0a},
    {"a vertical tab between a macro and a literal",
     "puts(VER\v\"a\");", "puts(VER\v\"a\");", ""},
    // A name or a number touches the literal: a macro joined to it, a prefix.
    {"a macro after a literal and before the next keeps both",
     R"(Quit ("Can't open AUDIO."EXTENSION"!");)", R"(Quit ("Can't open AUDIO."EXTENSION"!");)", ""},
    {"macros between pieces",
     R"(US_Print("    "STR_CALIB"\n    "STR_JOYST"\n");)", R"(US_Print("    "STR_CALIB"\n    "STR_JOYST"\n");)", ""},
    {"a literal between two macros, across spaces",
     "con_print( __DATE__ \" \" __TIME__ );", "con_print( __DATE__ \" \" __TIME__ );", ""},
    {"a macro after a literal, and the whitespace after it, stay as they stand",
     "fprintf( f, \"};\"  \n\t LINE_ENDING );", "fprintf( f, \"};\"  \n\t LINE_ENDING );", ""},
    {"prefixes", R"(f(L"wide", u8"x", x_ "y");)", R"(f(L"wide", u8"x", x_ "y");)", ""},
    {"all joined pieces stay when a name follows the last",
     "f(\"a\" \"b\"\n  X);", "f(\"a\" \"b\"\n  X);", ""},
    {"a kept literal between moved ones takes no number",
     R"(f("a", X "b", "c");)", R"(f(fooFarString0 /* "a" */ , X "b", fooFarString1 /* "c" */ );)",
     kDef0a + "char far fooFarString1[]=\"c\";\n"},
    {"a name past a comment touches a literal, on either side",
     R"(f(X /* c */ "a", "b" /* d */ Y, "c");)", R"(f(X /* c */ "a", "b" /* d */ Y, fooFarString0 /* "c" */ );)",
     "char far fooFarString0[]=\"c\";\n"},
    {"and past a line comment",
     "f(X // c\n\"a\");", "f(X // c\n\"a\");", ""},
    {"in a stream statement too",
     R"(cout << "Version " VERSION << endl; cout << "a";)",
     R"(cout << "Version " VERSION << endl; cout << fooFarString0 /* "a" */ ;)", kDef0a},

    // Directive lines.
    {"a literal on a directive line other than #define stays",
     "f(\n#pragma message(\"x\")\n\"a\");\n",
     "f(\n#pragma message(\"x\")\nfooFarString0 /* \"a\" */ );\n", kDef0a},
    {"an include line's name stays after a shift operator",
     "x = a << 2\n#include \"y.h\"\n;", "x = a << 2\n#include \"y.h\"\n;", ""},
    {"the line before a literal does not count when it is a directive line",
     "f(\n#ifdef X\n\"a\");", "f(\n#ifdef X\nfooFarString0 /* \"a\" */ );", kDef0a},
    {"a #define whose literal follows its name stays, inside a call spanning branches",
     "fputs(\n#ifdef UNIX\n#define NEWLINE \"\\n\"\n#else\n#define NEWLINE \"\\r\\n\"\n#endif\n\"x\", f);",
     "fputs(\n#ifdef UNIX\n#define NEWLINE \"\\n\"\n#else\n#define NEWLINE \"\\r\\n\"\n#endif\n"
     "fooFarString0 /* \"x\" */ , f);",
     "char far fooFarString0[]=\"x\";\n"},
    {"a literal that ends a #define line moves, and the line keeps its end",
     "#define START puts(\"a\"  \n#define STOP puts(\"b\"\r\nSTART);",
     "#define START puts(fooFarString0 /* \"a\" */ \n#define STOP puts(fooFarString1 /* \"b\" */ \r\nSTART);",
     kDef0a + "char far fooFarString1[]=\"b\";\n"},
    {"a directive line after a moved literal starts on a line of its own",
     "f(\"a\"\n  #ifdef X\n, 1\n#endif\n);", "f(fooFarString0 /* \"a\" */ \n#ifdef X\n, 1\n#endif\n);", kDef0a},
    {"the same with CR LF line ends",
     "f(\"a\" \r\n#ifdef X\r\n, 1\r\n#endif\r\n);", "f(fooFarString0 /* \"a\" */ \r\n#ifdef X\r\n, 1\r\n#endif\r\n);",
     "char far fooFarString0[]=\"a\";\r\n"},
    {"pieces split by directive lines stay, all of them",
     "printf(\"Usage: prog\"\n#ifdef DEBUG\n       \" [-d]\"\n#endif\n       \"\\n\"); puts(\"a\");",
     "printf(\"Usage: prog\"\n#ifdef DEBUG\n       \" [-d]\"\n#endif\n       \"\\n\"); puts(fooFarString0 /* \"a\" */ );",
     kDef0a},
    {"a shift's statement ends at a '{', as at a ';': a block's first declaration stays",
     "if (c >> 1) { static char hex[] = \"0123\"; }", "if (c >> 1) { static char hex[] = \"0123\"; }", ""},
    {"and at a ',' and a '{': the items of a table after a shift stay",
     "struct { int m; char n[6]; } t[] = { {1 << 0, \"READ\"}, {1 << 1, \"WRITE\"} }, u = {1 << 2, { \"b\" }};",
     "struct { int m; char n[6]; } t[] = { {1 << 0, \"READ\"}, {1 << 1, \"WRITE\"} }, u = {1 << 2, { \"b\" }};", ""},
    {"a literal right after '=' is no stream operator's: an array it initialises stays",
     "char t[1 << 4] = \"abc\", u[N >> 1] =/* c */\"d\"; x <<= 1 == \"e\"[0]; cout << \"a\";",
     "char t[1 << 4] = \"abc\", u[N >> 1] =/* c */\"d\"; x <<= 1 == \"e\"[0]; cout << fooFarString0 /* \"a\" */ ;",
     kDef0a},
    {"a shift in a macro's body is no stream statement for the code after it",
     "#define PEEKW(o) (*(o) << 8)\nstatic char t[] = \"x\";\n",
     "#define PEEKW(o) (*(o) << 8)\nstatic char t[] = \"x\";\n", ""},
    {"a name after directive lines keeps the literal before them",
     "f(\"a\"\n#ifdef X\nEXT\n#endif\n);", "f(\"a\"\n#ifdef X\nEXT\n#endif\n);", ""},
    {"literals in other branches of one group move each",
     "puts(\n#ifdef X\n\"a\"\n#elif Y\n\"b\"\n#else\r\n\"c\"\n#endif\n);",
     "puts(\n#ifdef X\nfooFarString0 /* \"a\" */ \n#elif Y\nfooFarString1 /* \"b\" */ \n#else\r\n"
     "fooFarString2 /* \"c\" */ \n#endif\n);",
     kDef0a + "char far fooFarString1[]=\"b\";\nchar far fooFarString2[]=\"c\";\n"},
    {"a piece in a later branch of a group opened after the literal can join it",
     "f(\"a\"\n#ifdef X\n\"b\"\n#else\n\"c\"\n#endif\n);", "f(\"a\"\n#ifdef X\n\"b\"\n#else\n\"c\"\n#endif\n);", ""},

    // Line splices between pieces.
    {"pieces joined over a line splice, LF and CR LF",
     "#define ERR(x) printf(\"error: \" \\\n  \"%d\\n\", x)\n#define E2 f(\"a\"\\\r\n\"b\")\n",
     "#define ERR(x) printf(fooFarString0 /* \"error: %d\\n\" */ , x)\n#define E2 f(fooFarString1 /* \"ab\" */ )\n",
     "char far fooFarString0[]=\"error: %d\\n\";\nchar far fooFarString1[]=\"ab\";\n"},
    {"a splice does not hide the name before a literal",
     "f(X \\\n\"a\");", "f(X \\\n\"a\");", ""},
    {"a directive line after a splice that begins an empty line is a directive line",
     "f(\"a\"\n\\\n#ifdef X\n, 1\n#endif\n);", "f(fooFarString0 /* \"a\" */ \n#ifdef X\n, 1\n#endif\n);", kDef0a},
    {"a '#' after a splice that goes on from code begins no directive line",
     "f(1, b \\\n#pragma x, \"q\");", "f(1, b \\\n#pragma x, fooFarString0 /* \"q\" */ );",
     "char far fooFarString0[]=\"q\";\n"},
    {"a backslash before anything else ends the literal and is copied",
     R"(f("a" \ "b");)", R"(f(fooFarString0 /* "a" */ \ fooFarString1 /* "b" */ );)",
     kDef0a + "char far fooFarString1[]=\"b\";\n"},

    // Groups whose literals are syntax.
    {"asm with qualifiers", R"(asm volatile("int $0x29" :: "a"(chr) : "bx"); __asm__ __volatile__ ("nop");)",
     R"(asm volatile("int $0x29" :: "a"(chr) : "bx"); __asm__ __volatile__ ("nop");)", ""},
    {"asm goto", "asm goto(\"jmp %l0\" :::: done);", "asm goto(\"jmp %l0\" :::: done);", ""},
    {"attributes, declspec, _Pragma, static assertions, the segment of a based pointer",
     "__attribute__((section(\".fartext\"))) void f(void); __declspec(allocate(\"s\")) int i;\n"
     "_Pragma(\"pack(1)\") static_assert(sizeof(int) == 2, \"16 bits\"); _Static_assert(1, \"one\");\n"
     "char __based(__segname(\"_CODE\")) m[] = \"x\"; char _based(_segname(\"_DATA\")) *p;",
     "__attribute__((section(\".fartext\"))) void f(void); __declspec(allocate(\"s\")) int i;\n"
     "_Pragma(\"pack(1)\") static_assert(sizeof(int) == 2, \"16 bits\"); _Static_assert(1, \"one\");\n"
     "char __based(__segname(\"_CODE\")) m[] = \"x\"; char _based(_segname(\"_DATA\")) *p;",
     ""},
    {"the word on a line before its group, past directive lines; a comment between leaves it unsure",
     "__asm__\n  __volatile__\n  (\"nop\");\n_Static_assert\n#if 1\n(1, \"m\");\n#endif\n__asm__ /* c */ (\"x\");\n"
     "printf\n  (\"a\");\nf(1,\n  (\"b\"));\n",
     "__asm__\n  __volatile__\n  (\"nop\");\n_Static_assert\n#if 1\n(1, \"m\");\n#endif\n__asm__ /* c */ (\"x\");\n"
     "printf\n  (fooFarString0 /* \"a\" */ );\nf(1,\n  (fooFarString1 /* \"b\" */ ));\n",
     kDef0a + "char far fooFarString1[]=\"b\";\n"},
    {"a macro that names such a word, or passes a parameter into its group, makes the arguments syntax",
     "#define ASM __asm__\n#define SECTION(s) __attribute__((section(s)))\n#define CHECK(c, m) _Static_assert(c, m)\n"
     "#define OUT(v) __asm__ volatile (\"out\" : : \"a\"(v))\n#define CHECK2(c, m) CHECK(c, m)\n#define LOG(s) puts(s)\n"
     "#define VASM __asm__ volatile\nASM(\"nop\"); int g SECTION(\".data2\"); CHECK(1, \"a\"); CHECK2(sizeof(int) == 2, \"b\"); "
     "OUT(1); VASM(\"cli\"); LOG(\"c\");",
     "#define ASM __asm__\n#define SECTION(s) __attribute__((section(s)))\n#define CHECK(c, m) _Static_assert(c, m)\n"
     "#define OUT(v) __asm__ volatile (\"out\" : : \"a\"(v))\n#define CHECK2(c, m) CHECK(c, m)\n#define LOG(s) puts(s)\n"
     "#define VASM __asm__ volatile\nASM(\"nop\"); int g SECTION(\".data2\"); CHECK(1, \"a\"); CHECK2(sizeof(int) == 2, \"b\"); "
     "OUT(1); VASM(\"cli\"); LOG(fooFarString0 /* \"c\" */ );",
     "char far fooFarString0[]=\"c\";\n"},
    {"only the whole word, and only its own group",
     R"(myasm("a"); asm("x"); f("b"); volatile("c");)",
     R"(myasm(fooFarString0 /* "a" */ ); asm("x"); f(fooFarString1 /* "b" */ ); volatile(fooFarString2 /* "c" */ );)",
     kDef0a + "char far fooFarString1[]=\"b\";\nchar far fooFarString2[]=\"c\";\n"},
};

// Parentheses across the branches of conditional groups, comments between pieces, comment ends
// outside comments, and the look-back limits at both edges.
const std::vector<NearCase> kGroupAndCommentCases = {
    {"both branches open the same parentheses, closed once after #endif",
     "#ifdef WIDE\nif ((n = n * 2)\n#else\nif ((n = n + 1)\n#endif\n== 3) puts(\"3\");\nstatic char msg[] = \"hello\";\n",
     "#ifdef WIDE\nif ((n = n * 2)\n#else\nif ((n = n + 1)\n#endif\n== 3) puts(fooFarString0 /* \"3\" */ );\n"
     "static char msg[] = \"hello\";\n",
     "char far fooFarString0[]=\"3\";\n"},
    {"an unbalanced parenthesis under #if 0",
     "#if 0\nf(\n#endif\nchar *s = \"a\";\n", "#if 0\nf(\n#endif\nchar *s = \"a\";\n", ""},
    {"nested groups",
     "#ifdef A\n#ifdef B\nf((\n#else\nf((\n#endif\n#else\nf((\n#endif\n1)); char *s = \"x\"; g(\"y\");\n",
     "#ifdef A\n#ifdef B\nf((\n#else\nf((\n#endif\n#else\nf((\n#endif\n1)); char *s = \"x\"; g(fooFarString0 /* \"y\" */ );\n",
     "char far fooFarString0[]=\"y\";\n"},
    {"an #elif chain ending in #else",
     "#if A\nx = f(1,\n#elif B\nx = f(2,\n#elifdef C\nx = f(3,\n#else\nx = f(4,\n#endif\n0); char *s = \"e\";\n",
     "#if A\nx = f(1,\n#elif B\nx = f(2,\n#elifdef C\nx = f(3,\n#else\nx = f(4,\n#endif\n0); char *s = \"e\";\n", ""},
    {"a group without #else ends at the depth it began at",
     "f(\n#ifdef X\n(\n#endif\n\"a\");\nchar *s = \"b\";\n",
     "f(\n#ifdef X\n(\n#endif\nfooFarString0 /* \"a\" */ );\nchar *s = \"b\";\n", kDef0a},
    {"an unmatched #endif or #else changes nothing",
     "#endif\n#else\nf(\"a\");\n", "#endif\n#else\nf(fooFarString0 /* \"a\" */ );\n", kDef0a},
    {"held directive lines follow the groups too",
     "f(\"a\"\n#ifdef X\n, g(1\n#else\n, g(2\n#endif\n)); char *s = \"b\";\n",
     "f(fooFarString0 /* \"a\" */ \n#ifdef X\n, g(1\n#else\n, g(2\n#endif\n)); char *s = \"b\";\n", kDef0a},

    {"a line comment between pieces is kept with its line end",
     "f(\"a\" // c\n  \"b\");", "f(fooFarString0 /* \"ab\" */ // c\n);", "char far fooFarString0[]=\"ab\";\n"},
    {"and with CR LF",
     "f(\"a\" // c\r\n  \"b\");\r\n", "f(fooFarString0 /* \"ab\" */ // c\r\n);\r\n",
     "char far fooFarString0[]=\"ab\";\r\n"},
    {"several comments and splices between pieces, and one after the last",
     "#define M f(\"a\" /* 1 */ \\\n /*2*/\"b\"/* 3 */ )\n",
     "#define M f(fooFarString0 /* \"ab\" */ /* 1 */ /*2*/ /* 3 */ )\n", "char far fooFarString0[]=\"ab\";\n"},
    {"a comment spanning lines between pieces, and a joined hex escape",
     "f(\"\\x41\" /* one\n two */ \"B\");", "f(fooFarString0 /* \"\\x41\"\"B\" */ /* one\n two */ );",
     "char far fooFarString0[]=\"\\x41\"\"B\";\n"},
    {"a name after the comments keeps every piece",
     "f(\"a\" /* c */ \"b\" // d\n X);", "f(\"a\" /* c */ \"b\" // d\n X);", ""},
    {"a comment, then a directive line, after the last piece",
     "f(\"a\" /* c */\n#ifdef X\n, 1\n#endif\n);", "f(fooFarString0 /* \"a\" */ /* c */\n#ifdef X\n, 1\n#endif\n);", kDef0a},
    {"on a #define line a line comment ends the literal with the line",
     "#define P f(\"a\" // c\nP);", "#define P f(fooFarString0 /* \"a\" */ // c\nP);", kDef0a},
    {"a comment left open at the end of input goes out as it stands",
     "f(\"a\" /* c", "f(fooFarString0 /* \"a\" */ /* c", kDef0a},
    {"and so does a piece left open after a comment",
     "f(\"a\" /* c */ \"b", "f(fooFarString0 /* \"a\" */ /* c */ \"b", kDef0a},

    {"a stray comment end is code: the comment after it hides its literal",
     "#if 0\n*/\n#endif\nf(1); /* f(\"x\") */ g(\"y\");\n",
     "#if 0\n*/\n#endif\nf(1); /* f(\"x\") */ g(fooFarString0 /* \"y\" */ );\n", "char far fooFarString0[]=\"y\";\n"},

    {"60 blanks before '#' make a directive line",
     "f(\"a\"\n" + std::string(60, ' ') + "#ifdef X\n, 1\n#endif\n);",
     "f(fooFarString0 /* \"a\" */ \n#ifdef X\n, 1\n#endif\n);", kDef0a},
    {"61 do not, and cannot tell: the literal before stays, with the line end",
     "f(\"a\"\n" + std::string(61, ' ') + "#ifdef X\n, 1\n#endif\n);",
     "f(\"a\"\n" + std::string(61, ' ') + "#ifdef X\n, 1\n#endif\n);", ""},
    {"the same at the start of the input: 60",
     std::string(60, ' ') + "#pragma message(\"a\")\n", std::string(60, ' ') + "#pragma message(\"a\")\n", ""},
    {"and 61: the line's literals stay, up to its end past a line comment",
     std::string(61, ' ') + "#pragma message(\"a\" \"b\") // c\nf(\"a\");",
     std::string(61, ' ') + "#pragma message(\"a\" \"b\") // c\nf(fooFarString0 /* \"a\" */ );", kDef0a},
    {"61 blanks before '#' inside a call",
     "f(\n" + std::string(61, ' ') + "#pragma message(\"x\")\n\"a\");",
     "f(\n" + std::string(61, ' ') + "#pragma message(\"x\")\nfooFarString0 /* \"a\" */ );", kDef0a},
    {"a word 64 bytes before its '(' opens a syntax group",
     "x; asm" + std::string(61, ' ') + "(\"nop\");", "x; asm" + std::string(61, ' ') + "(\"nop\");", ""},
    {"one 65 bytes before is not seen, and may be such a word: its literals stay",
     "x; asm" + std::string(62, ' ') + "(\"nop\"); f(\"a\");",
     "x; asm" + std::string(62, ' ') + "(\"nop\"); f(fooFarString0 /* \"a\" */ );", kDef0a},
    {"so do those after 64 blanks, or after a qualifier that reaches the limit",
     "f" + std::string(64, ' ') + "(\"a\"); __attribute__" + std::string(52, ' ') + "((x(\"b\")));"
     " asm volatile" + std::string(56, ' ') + "(\"c\");",
     "f" + std::string(64, ' ') + "(\"a\"); __attribute__" + std::string(52, ' ') + "((x(\"b\")));"
     " asm volatile" + std::string(56, ' ') + "(\"c\");", ""},
    {"a word cut by the limit that can end no such word is a call",
     std::string(70, 'e') + "(\"a\");", std::string(70, 'e') + "(fooFarString0 /* \"a\" */ );", kDef0a},

    {"branches that end at different depths: the rest is read at the smallest",
     "#ifndef OLDCC\nint ok(void){return 1;}\n#else\n  unfinished foo(\n#endif\nstatic char msg[] = \"hello\";\nf(\"a\");\n",
     "#ifndef OLDCC\nint ok(void){return 1;}\n#else\n  unfinished foo(\n#endif\nstatic char msg[] = \"hello\";\n"
     "f(fooFarString0 /* \"a\" */ );\n", kDef0a},
    {"the smallest of an #elif chain's, where the last branch ends deeper",
     "#if A\nx;\n#elif B\ng(\n#else\nh((\n#endif\nchar *s = \"a\";\n",
     "#if A\nx;\n#elif B\ng(\n#else\nh((\n#endif\nchar *s = \"a\";\n", ""},

    {"a line comment that ends in a splice goes on over the next line",
     "puts(\"a\" // note \\\n\"b\");\n);", "puts(fooFarString0 /* \"a\" */ // note \\\n\"b\");\n);", kDef0a},
    {"and with CR LF",
     "puts(\"a\" // note \\\r\n\"b\");\r\n);", "puts(fooFarString0 /* \"a\" */ // note \\\r\n\"b\");\r\n);",
     "char far fooFarString0[]=\"a\";\r\n"},
    {"in code and on a #define line too",
     "// c \\\nf(\"x\");\n#define A 1 // d \\\n g(\"y\");\nh(\"a\");",
     "// c \\\nf(\"x\");\n#define A 1 // d \\\n g(\"y\");\nh(fooFarString0 /* \"a\" */ );", kDef0a},
};

// The pieces of a literal that directive lines split, in every configuration their conditional
// groups allow: a piece stays when, in some configuration, a literal stands beside it across
// whitespace, comments and directive lines; pieces in two branches of one group never meet.
const std::vector<NearCase> kConfigurationCases = {
    {"a piece in an #elif branch whose line has parentheses, and the pieces before and after",
     "f(\n#if defined(A)\n\" A\"\n#elif defined(B)\n\" B\"\n#else\n\" o\"\n#endif\n\"\\n\");\n",
     "f(\n#if defined(A)\n\" A\"\n#elif defined(B)\n\" B\"\n#else\n\" o\"\n#endif\n\"\\n\");\n", ""},
    {"the same with an #elif without parentheses, after a name",
     "void g(void) { f(Q\n#if A\n \" A\"\n#elif B\n \" B\"\n#else\n \" o\"\n#endif\n \"\\n\"); }\n",
     "void g(void) { f(Q\n#if A\n \" A\"\n#elif B\n \" B\"\n#else\n \" o\"\n#endif\n \"\\n\"); }\n", ""},
    {"pieces that meet only where a group is left out",
     "f(\"x\"\n#ifdef A\n,\n#endif\n\"y\");", "f(\"x\"\n#ifdef A\n,\n#endif\n\"y\");", ""},
    {"nested groups, with pieces inside and after",
     "f(\n#if A\n#if B\n\"a\"\n#else\n\"b\"\n#endif\n#elif C\n\"c\"\n#endif\n\"d\");",
     "f(\n#if A\n#if B\n\"a\"\n#else\n\"b\"\n#endif\n#elif C\n\"c\"\n#endif\n\"d\");", ""},
    {"a piece after the group of a literal's branch, past another branch's code",
     "#if A\nf(\"a\"\n#else\nf(\n#endif\n\"b\");", "#if A\nf(\"a\"\n#else\nf(\n#endif\n\"b\");", ""},
    {"a name that follows a group left out",
     "f(X\n#ifdef A\n,\n#endif\n\"a\");", "f(X\n#ifdef A\n,\n#endif\n\"a\");", ""},
    {"literals that end two branches of one group move each",
     "#ifdef A\n puts(\"a\"\n#else\n puts(\"b\"\n#endif\n);",
     "#ifdef A\n puts(fooFarString0 /* \"a\" */ \n#else\n puts(fooFarString1 /* \"b\" */ \n#endif\n);",
     kDef0a + "char far fooFarString1[]=\"b\";\n"},
    {"and so do literals whose group ends their statements",
     "puts(\"usage\"\n#ifdef A\n);\nputs(\"more\"\n#endif\n);",
     "puts(fooFarString0 /* \"usage\" */ \n#ifdef A\n);\nputs(fooFarString1 /* \"more\" */ \n#endif\n);",
     "char far fooFarString0[]=\"usage\";\nchar far fooFarString1[]=\"more\";\n"},
    {"a branch longer than farlift looks ahead on keeps the literal before it",
     "#if A\nf(\"a\"\n#else\n" + repeated("int x;\n", 1300) + "#endif\n);",
     "#if A\nf(\"a\"\n#else\n" + repeated("int x;\n", 1300) + "#endif\n);", ""},
};

// Comments as the compilers read them: a block comment ends at the first */ after its /*, and
// a byte of a comment mark begins no other mark.
const std::vector<NearCase> kCommentCases = {
    {"a /* inside a block comment is text",
     R"(/* a /* b */ f("x");)", R"(/* a /* b */ f(fooFarString0 /* "x" */ );)", "char far fooFarString0[]=\"x\";\n"},
    {"and its '*' may end the comment",
     R"(/* a /*/ f("x");)", R"(/* a /*/ f(fooFarString0 /* "x" */ );)", "char far fooFarString0[]=\"x\";\n"},
    {"the '/' that ends a */ begins no comment",
     R"(x = 1 /* c *//2; f("x");)", R"(x = 1 /* c *//2; f(fooFarString0 /* "x" */ );)",
     "char far fooFarString0[]=\"x\";\n"},
    {"nor does the '*' that begins one end it",
     R"(/*/ f("x") */ f("y");)", R"(/*/ f("x") */ f(fooFarString0 /* "y" */ );)", "char far fooFarString0[]=\"y\";\n"},
    {"both between the pieces of a literal",
     R"(f("a" /*/ x */ "b", "c" /* d *//**/ "e");)",
     R"(f(fooFarString0 /* "ab" */ /*/ x */ , fooFarString1 /* "ce" */ /* d */ /**/ );)",
     "char far fooFarString0[]=\"ab\";\nchar far fooFarString1[]=\"ce\";\n"},
};

// With --nested-comments: a /* inside a block comment opens another, and each needs its */.
const std::vector<NearCase> kNestedCommentCases = {
    {"block comments nest",
     R"(/* /* */ f("x") */ f("a");)", R"(/* /* */ f("x") */ f(fooFarString0 /* "a" */ );)", kDef0a},
    {"a byte of a mark still begins no other",
     R"(/* a /*/ f("x") */ */ f("a");)", R"(/* a /*/ f("x") */ */ f(fooFarString0 /* "a" */ );)", kDef0a},
    {"a */ outside a comment is still code",
     "x */ // f(\"q\")\nf(\"a\");", "x */ // f(\"q\")\nf(fooFarString0 /* \"a\" */ );", kDef0a},
};

// The arguments of macros that join them to other literals, as the #define lines read so far show.
const std::vector<NearCase> kMacroCases = {
    {"an argument a macro sets beside a literal stays, the others move",
     "#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\nbounds_loc(\"f\", \"%d\\n\", 1); g(\"y\");",
     "#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n"
     "bounds_loc(fooFarString0 /* \"f\" */ , \"%d\\n\", 1); g(fooFarString1 /* \"y\" */ );",
     "char far fooFarString0[]=\"f\";\nchar far fooFarString1[]=\"y\";\n"},
    {"two parameters side by side: each argument may be a literal the other's joins",
     "#define CAT2(a, b) a b\n#define V(f, ...) printf(__VA_ARGS__ f)\nputs(CAT2(\"x\", \"y\")); V(\"b\", \"a\"); g(\"z\");",
     "#define CAT2(a, b) a b\n#define V(f, ...) printf(__VA_ARGS__ f)\nputs(CAT2(\"x\", \"y\")); V(\"b\", \"a\"); "
     "g(fooFarString0 /* \"z\" */ );",
     "char far fooFarString0[]=\"z\";\n"},
    {"an argument a macro makes an initialiser stays: after ']=' or a first '=', an item in braces, passed on",
     "#define INIT(v) =v\n#define ITEM(k, s) { k, s }\n#define ITEM0(s) ITEM(0, s)\n#define DECL(n, s) char n[] = s\n"
     "char a[8] INIT(\"\"); char *b INIT(f(\"x\"));\nstruct { int k; char s[3]; } t[] = { ITEM(1, \"ab\"), ITEM0(\"cd\") };\n"
     "DECL(msg, \"hi\");\n#define SAY(s) { puts(s); }\n#define SET(s) p->m = s\nSAY(\"y\"); SET(\"z\");",
     "#define INIT(v) =v\n#define ITEM(k, s) { k, s }\n#define ITEM0(s) ITEM(0, s)\n#define DECL(n, s) char n[] = s\n"
     "char a[8] INIT(\"\"); char *b INIT(f(fooFarString0 /* \"x\" */ ));\n"
     "struct { int k; char s[3]; } t[] = { ITEM(1, \"ab\"), ITEM0(\"cd\") };\n"
     "DECL(msg, \"hi\");\n#define SAY(s) { puts(s); }\n#define SET(s) p->m = s\n"
     "SAY(fooFarString1 /* \"y\" */ ); SET(fooFarString2 /* \"z\" */ );",
     "char far fooFarString0[]=\"x\";\nchar far fooFarString1[]=\"y\";\nchar far fooFarString2[]=\"z\";\n"},
    {"a parameter beside a name that may be a macro giving a literal: the literal that is the argument stays",
     "#define LINE(s) s NL\n#define NL \"\\r\\n\"\n#define PRE(s) __FILE__ s\n#define FAIL(s) return s\n"
     "#define DPRINT(a) printf a\nputs(LINE(\"a\")); puts(PRE(\"b\")); puts(LINE(c ? \"c\" : \"d\"));\n"
     "FAIL(\"e\"); DPRINT((\"f %d\", 1));",
     "#define LINE(s) s NL\n#define NL \"\\r\\n\"\n#define PRE(s) __FILE__ s\n#define FAIL(s) return s\n"
     "#define DPRINT(a) printf a\nputs(LINE(\"a\")); puts(PRE(\"b\")); puts(LINE(c ? \"c\" : \"d\"));\n"
     "FAIL(fooFarString0 /* \"e\" */ ); DPRINT((fooFarString1 /* \"f %d\" */ , 1));",
     "char far fooFarString0[]=\"e\";\nchar far fooFarString1[]=\"f %d\";\n"},
    {"a call through an object-like macro that names a joining one, defined before or after it",
     "#define W(s) puts(\"-\" s)\n#define V W\n#define U /* c */ V\n#define X \\\n Y\n#define Y(s) puts(\"-\" s)\n"
     "#define N printf\nV(\"a\"); U(\"b\"); X(\"c\"); N(\"d\");",
     "#define W(s) puts(\"-\" s)\n#define V W\n#define U /* c */ V\n#define X \\\n Y\n#define Y(s) puts(\"-\" s)\n"
     "#define N printf\nV(\"a\"); U(\"b\"); X(\"c\"); N(fooFarString0 /* \"d\" */ );",
     "char far fooFarString0[]=\"d\";\n"},
    {"a literal after the call of a macro whose expansion may end in a literal: it joins that",
     "#define _STR(x) #x\n#define STR(x) _STR(x)\n#define VER 3\n#define MSG(n) \"message \" #n\n"
     "puts(\"v\" STR(VER) \" beta\" \"!\"); puts(STR(VER) /* c */ \" beta\"); puts(MSG(1) \"!\"); puts(\"a\");",
     "#define _STR(x) #x\n#define STR(x) _STR(x)\n#define VER 3\n#define MSG(n) \"message \" #n\n"
     "puts(\"v\" STR(VER) \" beta\" \"!\"); puts(STR(VER) /* c */ \" beta\"); puts(MSG(1) \"!\"); "
     "puts(fooFarString0 /* \"a\" */ );",
     kDef0a},
    {"an argument a macro gives back alone stands where the call stands: outside parentheses, or beside a name or literal, it stays",
     "#define ID(s) s\n#define MSG(code, text) text\n#define T(s) ID(s)\n#define V(...) __VA_ARGS__\n"
     "char a[] = T(\"a\"); struct { int k; char s[4]; } t[] = { { 1, MSG(1, \"b\") } };\n"
     "puts(ID(\"c\") \"d\"); puts(ID(\"e\") ID(\"f\")); puts(\"g\" MSG(0, \"h\"));\n"
     "puts(ID(\"i\")); printf(V(\"%s\", \"j\")); puts(ID(ID(\"k\")) /* c */ \"l\");",
     "#define ID(s) s\n#define MSG(code, text) text\n#define T(s) ID(s)\n#define V(...) __VA_ARGS__\n"
     "char a[] = T(\"a\"); struct { int k; char s[4]; } t[] = { { 1, MSG(1, \"b\") } };\n"
     "puts(ID(\"c\") \"d\"); puts(ID(\"e\") ID(\"f\")); puts(\"g\" MSG(0, \"h\"));\n"
     "puts(ID(fooFarString0 /* \"i\" */ )); printf(V(fooFarString1 /* \"%s\" */ , fooFarString2 /* \"j\" */ )); "
     "puts(ID(ID(\"k\")) /* c */ \"l\");",
     "char far fooFarString0[]=\"i\";\nchar far fooFarString1[]=\"%s\";\nchar far fooFarString2[]=\"j\";\n"},
    {"what follows such a call: past the arguments after the one given back, a stringised parameter, unsure across "
     "a directive line",
     "#define FIRST(a, b) a\n#define ID(s) s\nputs(FIRST(\"m\", (1, \")\")) \"n\"); puts(FIRST(\"o\", 2));\n"
     "#define M(y) puts(ID(\"r\") #y)\nputs(ID(\"p\")\n#ifdef A\n\"q\"\n#endif\n);",
     "#define FIRST(a, b) a\n#define ID(s) s\nputs(FIRST(\"m\", (1, fooFarString0 /* \")\" */ )) \"n\"); "
     "puts(FIRST(fooFarString1 /* \"o\" */ , 2));\n#define M(y) puts(ID(\"r\") #y)\nputs(ID(\"p\")\n#ifdef A\n\"q\"\n#endif\n);",
     "char far fooFarString0[]=\")\";\nchar far fooFarString1[]=\"o\";\n"},
    {"what stands beside such a call: after a shift, in other branches, past a splice or a line comment that "
     "hides the call or its name, and in macros' bodies",
     "#define _T(s) s\n#define LINE(s) _T(s) \"\\r\\n\"\n#define SHOW(x) puts(_T(\"a\") x)\nchar s[1 << 4] = _T(\"b\");\n"
     "puts(_T(\n#ifdef A\n\"c\"\n#else\n\"d\"\n#endif\n) \"e\");\nprintf(\n#ifdef X\n\"f \"\n#else\n\"%s\",\n#endif\n_T(\"g\"));\n"
     "puts(_T(\"h\")\n\\\n#ifdef X\n\"i\"\n#endif\n);\nputs(_T(\"http://j\")\n\"k\");\nputs(LINE(\"l\")); SHOW(\"m\");\n"
     "#define S(x) #x\nputs(S // c\n(1) \"n\");",
     "#define _T(s) s\n#define LINE(s) _T(s) \"\\r\\n\"\n#define SHOW(x) puts(_T(\"a\") x)\nchar s[1 << 4] = _T(\"b\");\n"
     "puts(_T(\n#ifdef A\n\"c\"\n#else\n\"d\"\n#endif\n) \"e\");\nprintf(\n#ifdef X\n\"f \"\n#else\nfooFarString0 /* \"%s\" */ ,\n#endif\n_T(\"g\"));\n"
     "puts(_T(\"h\")\n\\\n#ifdef X\n\"i\"\n#endif\n);\nputs(_T(\"http://j\")\n\"k\");\nputs(LINE(\"l\")); SHOW(\"m\");\n"
     "#define S(x) #x\nputs(S // c\n(1) \"n\");",
     "char far fooFarString0[]=\"%s\";\n"},
    {"a call whose ')' stands in a branch: each branch starts with the calls open before the group, and where "
     "the branches leave different calls open, the call is unsure",
     "#define _T(s) s\n#define J(a) puts(\"j\" a)\nchar s[] = _T(\n#ifdef A\n\"a\")\n#else\n\"b\")\n#endif\n;\n"
     "J(\n#ifdef A\n\"c\")\n#else\n\"d\")\n#endif\n;\n#ifdef A\nJ(\n#else\nf(\n#endif\n\"e\");\nf(\"g\");",
     "#define _T(s) s\n#define J(a) puts(\"j\" a)\nchar s[] = _T(\n#ifdef A\n\"a\")\n#else\n\"b\")\n#endif\n;\n"
     "J(\n#ifdef A\n\"c\")\n#else\n\"d\")\n#endif\n;\n#ifdef A\nJ(\n#else\nf(\n#endif\n\"e\");\nf(fooFarString0 /* \"g\" */ );",
     "char far fooFarString0[]=\"g\";\n"},
    {"one it stringises or pastes",
     "#define S(p) puts(#p)\n#define W(s) L ## s\nS(\"a\"); puts(W(\"b\")); f(\"c\");",
     "#define S(p) puts(#p)\n#define W(s) L ## s\nS(\"a\"); puts(W(\"b\")); f(fooFarString0 /* \"c\" */ );",
     "char far fooFarString0[]=\"c\";\n"},
    {"a named variadic parameter passed on to a macro defined after it",
     "#define dprintf(a...) if (p) { bounds_loc(a); }\n#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n"
     "dprintf(stderr, \"z\");",
     "#define dprintf(a...) if (p) { bounds_loc(a); }\n#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n"
     "dprintf(stderr, \"z\");", ""},
    {"the preprocessor's order: before the definition, redefined after #undef, undefined",
     "M(\"0\");\n#define M(s) puts(s)\nM(\"a\");\n#undef M\n#define M(s) puts(\"x\" s)\nM(\"b\");\n#undef M\nM(\"c\");",
     "M(fooFarString0 /* \"0\" */ );\n#define M(s) puts(s)\nM(fooFarString1 /* \"a\" */ );\n#undef M\n"
     "#define M(s) puts(\"x\" s)\nM(\"b\");\n#undef M\nM(fooFarString2 /* \"c\" */ );",
     "char far fooFarString0[]=\"0\";\nchar far fooFarString1[]=\"a\";\nchar far fooFarString2[]=\"c\";\n"},
    {"a macro that comes to join more once a macro it passes to is defined: those passing to it learn it",
     "#define X(a, b) (puts(\"-\" a), W(b))\n#define Y(s) X(\"\", s)\n#define W(s) puts(\"-\" s)\nY(\"z\");",
     "#define X(a, b) (puts(\"-\" a), W(b))\n#define Y(s) X(\"\", s)\n#define W(s) puts(\"-\" s)\nY(\"z\");", ""},
    {"macros that call one another: a macro is not expanded inside itself, whichever path meets it",
     "#define C(r) B(0, r)\n#define B(p, q) (C(p), puts(\"-\" q))\n#define A(x, y) (B(x, 0), C(y))\n"
     "#define A2(x, y) (C(y), B(x, 0))\nA(\"a\", \"b\"); A2(\"a\", \"b\"); C(\"c\");",
     "#define C(r) B(0, r)\n#define B(p, q) (C(p), puts(\"-\" q))\n#define A(x, y) (B(x, 0), C(y))\n"
     "#define A2(x, y) (C(y), B(x, 0))\nA(fooFarString0 /* \"a\" */ , \"b\"); A2(fooFarString1 /* \"a\" */ , \"b\"); C(\"c\");",
     kDef0a + "char far fooFarString1[]=\"a\";\n"},
    {"undefined in a branch: forgotten to the branch's end, known again after it",
     "#define J(s) puts(\"-\" s)\n#if A\n#undef J\n#define J(s) puts(s)\nJ(\"a\");\n#else\nJ(\"b\");\n#endif\nJ(\"c\");",
     "#define J(s) puts(\"-\" s)\n#if A\n#undef J\n#define J(s) puts(s)\nJ(fooFarString0 /* \"a\" */ );\n#else\nJ(\"b\");\n#endif\n"
     "J(\"c\");",
     kDef0a},
    {"defined in two branches: what either definition joins",
     "#ifdef A\n#define M(s, t) puts(s)\n#else\n#define M(s, t) puts(t \"x\")\n#endif\nM(\"a\", \"b\");",
     "#ifdef A\n#define M(s, t) puts(s)\n#else\n#define M(s, t) puts(t \"x\")\n#endif\nM(fooFarString0 /* \"a\" */ , \"b\");",
     kDef0a},
    {"a call with a comment or a line end between the name and its '(', and a '(' after no name",
     "#define J(s) puts(\"-\" s)\nJ /* c */ (\"a\"); J\n(\"b\"); x = (\"c\"); 2 (\"d\");",
     "#define J(s) puts(\"-\" s)\nJ /* c */ (\"a\"); J\n(\"b\"); x = (fooFarString0 /* \"c\" */ ); "
     "2 (fooFarString1 /* \"d\" */ );",
     "char far fooFarString0[]=\"c\";\nchar far fooFarString1[]=\"d\";\n"},
    {"a name before the '(' on a line that a line comment ends cannot be told: it stays",
     "#define J(s) puts(\"-\" s)\nJ // c\n(\"a\"); f(x, // c\n(\"b\"));",
     "#define J(s) puts(\"-\" s)\nJ // c\n(\"a\"); f(x, // c\n(fooFarString0 /* \"b\" */ ));",
     "char far fooFarString0[]=\"b\";\n"},
    {"in a macro's body, the argument of a macro that joins it; a literal before a '#' there",
     "#define J(s) puts(\"-\" s)\n#define E(x) J(\"e\"); f(x)\n#define P(a) f(\"p\" #a)\n",
     "#define J(s) puts(\"-\" s)\n#define E(x) J(\"e\"); f(x)\n#define P(a) f(\"p\" #a)\n", ""},
};

// With --line-directives: a #line line first, and one at the first line start after each place
// where a moved literal dropped line ends, naming the source line there.
const std::vector<NearCase> kLineDirectiveCases = {
    {"pieces joined across lines",
     "f(\"a\"\n  \"b\");\nx;\n", "#line 1 \"foo.c\"\nf(fooFarString0 /* \"ab\" */ );\n#line 3 \"foo.c\"\nx;\n",
     "char far fooFarString0[]=\"ab\";\n"},
    {"across a block comment, with CR LF",
     "f(\"a\" /* c */\r\n \"b\");\r\ny;\r\n",
     "#line 1 \"foo.c\"\r\nf(fooFarString0 /* \"ab\" */ /* c */ );\r\n#line 3 \"foo.c\"\r\ny;\r\n",
     "char far fooFarString0[]=\"ab\";\r\n"},
    {"a line comment between pieces keeps its line end: nothing is dropped",
     "f(\"a\" // c\n \"b\");\ny;\n", "#line 1 \"foo.c\"\nf(fooFarString0 /* \"ab\" */ // c\n);\ny;\n",
     "char far fooFarString0[]=\"ab\";\n"},
    {"before held directive lines, the line end before them is kept",
     "f(\"a\"\n#ifdef X\n, 1\n#endif\n);\n", "#line 1 \"foo.c\"\nf(fooFarString0 /* \"a\" */ \n#ifdef X\n, 1\n#endif\n);\n", kDef0a},
    {"and a line dropped before them is told there",
     "f(\"a\"\n\n#ifdef X\n, 1\n#endif\n);\n",
     "#line 1 \"foo.c\"\nf(fooFarString0 /* \"a\" */ \n#line 3 \"foo.c\"\n#ifdef X\n, 1\n#endif\n);\n", kDef0a},
    {"a spliced line joined on a #define line, and a block comment after the drop",
     "#define M puts(\"a\" \\\n \"b\") /* one\n two */\nv;\n",
     "#line 1 \"foo.c\"\n#define M puts(fooFarString0 /* \"ab\" */ ) /* one\n two */\n#line 4 \"foo.c\"\nv;\n",
     "char far fooFarString0[]=\"ab\";\n"},
};

// Each row, run in bulk and byte by byte.
void ExpectRows(const std::vector<NearCase>& rows, ScanOptions options = {})
{
    for (const NearCase& c : rows) {
        // The expected texts of many rows look alike, so without the rule in the trace a failure
        // could not be matched to its row.
        SCOPED_TRACE(c.rule);
        // One expectation serves both settings: bulkRuns may change how the bytes are taken in,
        // but not what comes out. A row that fails in one of the two shows where the two ways of
        // reading part.
        for (const bool bulk : {true, false}) {
            // options came in by value, so this leaves the caller's object alone. Fields the
            // caller did set, such as nestedComments or lineDirectives, hold for both runs.
            options.bulkRuns = bulk;
            const ScanResult result = Scan(c.source, options);
            EXPECT_EQ(result.converted, c.converted) << (bulk ? "bulk" : "byte by byte");
            // The header holds nothing but this run's definitions, since the callers of this
            // function pass no old header. The list is not compared here; kScanCases covers it.
            EXPECT_EQ(result.header, c.definitions);
        }
    }
}

// The look-back rows stand on both sides of a limit. asm and 61 blanks put the word's first byte 3
// + 61 = 64 bytes before the '(', and it is seen; with 62 blanks it is 65 and out of sight. "nop"
// stays near in both, first as syntax, then because the word can't be ruled out. Where branches
// end at different depths, the smallest goes on: x; then g( then h(( end at 0, 1 and 2, so the
// code after #endif is read at 0 and its literal stays.
TEST(Scanner, FollowsGroupsAndCommentsAsTheCompilerDoes) { ExpectRows(kGroupAndCommentCases); }

// In f("x" #ifdef A , #endif "y") the comma parts the pieces only when A is defined; without A
// they meet, so both stay. The last row is about distance: its #else branch is 1300 lines of 7
// bytes, 9100 bytes in all. Nothing in it touches "a", and a short branch would let "a" move, as
// the row with puts("a") and puts("b") shows. It stays because the end of the group is out of
// reach.
TEST(Scanner, KeepsThePiecesThatMeetInSomeConfiguration) { ExpectRows(kConfigurationCases); }

// A comment between a name and its '(' keeps the group's literals near, as the word before it
// may be asm's; a macro that joins them is still told by its name, found before the comment
// where the comment ends at its first */ (or, nesting, at its own).
TEST(Scanner, TellsTheMacroBeforeACommentBetweenItsNameAndItsParenthesis)
{
    const std::string define = "#define J(s) puts(\"-\" s)\n";
    const struct {
        std::string call;
        bool nested;
    } cases[] = {{"J /* was f /* old */ (\"a\");", false}, {"J /* x */ /* y */ (\"a\");", false},
                 {"J /* a /* b */ c */ (\"a\");", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ScanOptions options;
        options.nestedComments = c.nested;
        const ScanResult result = Scan(define + c.call, options);
        // Nothing may move, neither the argument nor the "-" in the definition, so the source
        // comes back byte for byte.
        EXPECT_EQ(result.converted, define + c.call);
        // find counts from 0 and columns from 1, hence the + 1. In the first call the quote has
        // index 22, so the message must begin with foo.c:2:23. The define adds nothing to the
        // column, as the call starts a line of its own.
        const std::string told = "foo.c:2:" + std::to_string(c.call.find('"') + 1) +
                                 ": kept near: a macro joins it to other literals (J, line 1): \"a\"";
        EXPECT_NE(result.told.find(told), std::string::npos) << result.told;
    }
}

TEST(Scanner, ReadsCommentsAsCompilersDo)
{
    ExpectRows(kCommentCases);
    ScanOptions nested;
    nested.nestedComments = true;
    ExpectRows(kNestedCommentCases, nested);
}

TEST(Scanner, TellsTheSourceLinesOfTheConvertedSourceWithLineDirectives)
{
    ScanOptions options;
    // Set in this test alone. The other tables compare the converted source whole with the option
    // left off, so they also show that no #line line appears unasked.
    options.lineDirectives = true;
    ExpectRows(kLineDirectiveCases, options);
}

// The row with A, B and C shows how deep the rule goes. A("a", "b") gives B("a", 0) and C("b"). B
// passes "a" to C, which would call B again, but a macro is not expanded inside itself, so "a"
// never reaches the "-" and moves. C("b") starts outside B, gives B(0, "b") and so puts("-" "b"):
// "b" stays. A2 has the two calls in the other order and must come to the same answer, so a result
// found while B is being expanded can't stand for C in general.
TEST(Scanner, KeepsTheArgumentsThatAMacroJoinsToLiterals) { ExpectRows(kMacroCases); }

// Past 64 macros a chain is not followed, and its argument counts as joined, in whichever
// order the chain's macros are defined.
TEST(Scanner, CutsAChainTooLongToFollowAlikeInEitherOrder)
{
    // A0 names A1, and so on up to A69, which names A70. Seventy macros are more than the 64 that
    // are followed, and A70 has no definition, so the chain leads to no macro that joins anything.
    std::vector<std::string> lines;
    for (int i = 0; i < 70; ++i)
        lines.push_back("#define A" + std::to_string(i) + " A" + std::to_string(i + 1) + "\n");
    for (const bool reversed : {false, true}) {
        std::string source;
        // Backwards, index 69 - i puts A69 first and A0 last, so each name from A68 down refers to
        // a macro already read. Forwards, each refers to one still to come. Both orders must give
        // the same answer.
        for (std::size_t i = 0; i < lines.size(); ++i)
            source += lines[reversed ? lines.size() - 1 - i : i];
        // Comes after the whole chain in either order, so the order of the #define lines is the
        // one thing that differs between the two runs.
        source += "A0(\"x\");";
        // An unchanged source proves that "x" stayed, since a moved literal would leave a
        // fooFarString0. It stays only for the length of the chain: in kMacroCases, N is a short
        // chain to printf, and the literal in N("d") moves.
        EXPECT_EQ(Scan(source).converted, source) << (reversed ? "from the far end" : "from the near end");
    }
}

// Some of these rows fix where a shift stops counting as a stream operator. In {1 << 0, "READ"}
// the ',' ends it, so "READ" stays to fill its char array. In char t[1 << 4] = "abc" the '=' right
// before the literal rules it out. The cout << "a" at the end of that row still moves, so the next
// operator starts the state afresh.
TEST(Scanner, KeepsNearTheLiteralsThatANameCannotReplace) { ExpectRows(kNearCases); }

// Runs each row once, with default options, and compares the list on top of the other two results.
// A rule that may behave differently with bulk runs off belongs in a NearCase table, where
// ExpectRows tries both.
TEST(Scanner, ConvertsEachRowAsTheRulesSay)
{
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(c.rule);
        const ScanResult result = Scan(c.source);
        EXPECT_EQ(result.converted, c.converted);
        EXPECT_EQ(result.header, c.definitions);
        // One entry for each literal that moved. An empty expectation means that not even a depth
        // message was printed, because those go to the same list.
        EXPECT_EQ(result.listed, c.listed);
    }
}

// Only the list is looked at here: the depth messages are printed into it, between the texts of
// moved literals.
struct DepthCase {
    const char* rule;
    std::string source;
    // Built by adding up kEleven and kTwelve, one for each byte expected to print, in the order of
    // the bytes. Nothing separates two messages but the tab that each of them ends in.
    std::string listed;
};

// Defined above kDepthCases because the table's initialiser copies it; below it, the table would
// read a string not yet built.
const std::string kEleven = "Bad parenLevel: 11\t";
const std::string kTwelve = "Bad parenLevel: 12\t";

// The depth is the one after a byte has been counted, and it prints from 11 up. In the row with
// twelve levels the 11th '(' prints 11, the 12th prints 12 and x prints 12; the first ')' brings
// the depth to 11 and prints that, the second brings it to 10 and prints nothing. That gives 11,
// 12, 12, 11. Bytes passed over inside a literal, a character constant or a comment print nothing,
// so the count of messages also tells which bytes were looked at one by one.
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

// The literal row fixes an order as well: messages for the 11th '(', the opening quote and the
// blank after the literal come first, and "a b" follows. So the text is listed only after the
// blank behind it has been read, not at its closing quote.
TEST(Scanner, ReportsParenthesisDepthAboveTenForEachByteItSees)
{
    for (const DepthCase& c : kDepthCases) {
        SCOPED_TRACE(c.rule);
        // Compared whole, so one message too many or too few fails the row. The converted source
        // is not checked, though the row with "a b" does move a literal.
        EXPECT_EQ(Scan(c.source).listed, c.listed);
    }
}

// New names must not clash with those the header already defines, or the header would define one
// name twice.
TEST(Scanner, ContinuesTheNumbersOfAnExistingHeader)
{
    // The one name here ends in 7, so the next is 8. The number is taken from the header's text
    // and not from a count of its definitions, which would give 1.
    const std::string oldHeader = "#pragma option -zEFOO_FARSEG\nchar far fooFarString7[]=\"x\";\n";
    // Only the old header is given, so merging is off and the two equal texts get a definition
    // each, numbers 8 and 9. The options hold a pointer, so the string has to live until Scan
    // returns.
    const ScanResult result = Scan(R"(f("a", "a");)", {&oldHeader});
    EXPECT_EQ(result.converted, R"(f(fooFarString8 /* "a" */ , fooFarString9 /* "a" */ );)");
    EXPECT_EQ(result.header, oldHeader + "char far fooFarString8[]=\"a\";\nchar far fooFarString9[]=\"a\";\n");
}

// Texts count as equal by their spelling in the definition and not by their bytes once compiled.
// "\x41" "B" and "\x41""B" are both spelled \x41""B and share number 3; "AB" would compile to the
// same bytes where 0x41 is A, yet gets number 4.
TEST(Scanner, MergesTheTextsOfOneRunAsTheDefinitionsSpellThem)
{
    const std::string oldHeader = "char far fooFarString0[]=\"x\";\n";
    // Seven literals go in and four definitions come out: "ab", "x" and the split hex text are
    // each used twice, "AB" once. The second brace value turns merging on.
    const ScanResult result =
        Scan(R"(f("a" "b", "ab", "x", "\x41" "B", "\x41""B", "AB", "x");)", {&oldHeader, true});
    EXPECT_EQ(result.converted,
              R"(f(fooFarString1 /* "ab" */ , fooFarString1 /* "ab" */ , fooFarString2 /* "x" */ , )"
              R"(fooFarString3 /* "\x41""B" */ , fooFarString3 /* "\x41""B" */ , fooFarString4 /* "AB" */ , )"
              R"(fooFarString2 /* "x" */ );)");
    // Number 0 also holds "x", but it belongs to the old header and is not reused, so the first
    // "x" of this run gets number 2 and the later one shares it.
    EXPECT_EQ(result.header, oldHeader +
                                 "char far fooFarString1[]=\"ab\";\nchar far fooFarString2[]=\"x\";\n"
                                 "char far fooFarString3[]=\"\\x41\"\"B\";\nchar far fooFarString4[]=\"AB\";\n")
        << "a text the header held before is defined again, once";
    // Merging does not shorten the list: it has seven lines for seven literals, with the shared
    // texts repeated.
    EXPECT_EQ(result.listed, "ab\nab\nx\n\\x41\"\"B\n\\x41\"\"B\nAB\nx\n");
    // A second scan of "ab", with merging on and no old header. If texts were remembered from the
    // scan above, it would reuse a name and write no definition, and the header would come out
    // empty.
    EXPECT_EQ(Scan(R"(f("ab");)", {nullptr, true}).header, "char far fooFarString0[]=\"ab\";\n")
        << "texts of an earlier scan are forgotten";
}

// Near data as compiled: escapes are one byte each, joined pieces one text, one NUL each.
const std::string kBudget = R"(#include "menu.h"
#define NAME "Menu"
static char *title = "Title\t1";
int main(void)
{
    printf("Hello\n");
    printf("\x41\101" "BC");
    puts("Hello\n");
    printf(VERSION "x");
    c = 'q';
    s = "a" "bc";
    static char far msg[] = "far" "\tat";
#error don't count "this"
    return 0;
}
)";

// Four sums are kept apart: moved is what leaves near data, far is what the definitions take up,
// kept is what stays near and already_far is what never was near. Sizes are compiled ones, so an
// escape counts as one byte and each literal has one NUL, however many pieces it was joined from.
TEST(Scanner, CountsTheNearDataItMovesAndLeaves)
{
    // Merging changes the far sums only. The literals that leave the source, stay in it or were
    // far before are the same with and without it.
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "--merge" : "plain");
        const Stats stats = Scan(kBudget, {nullptr, merge}).stats;
        EXPECT_EQ(stats.moved.literals, 3u);
        // "Hello\n" is 5 letters, a line feed and the NUL, 7 bytes. "\x41\101" "BC" is two
        // escapes, two letters and one NUL, 5 bytes. "Hello\n" comes twice, so the sum is 7 + 5 +
        // 7 = 19.
        EXPECT_EQ(stats.moved.bytes, 7u + 5u + 7u) << "Hello\\n, \\x41\\101BC, Hello\\n";
        EXPECT_EQ(stats.far.literals, merge ? 2u : 3u);
        // Merged, the second "Hello\n" shares the first one's definition, leaving 7 + 5 = 12;
        // plain, it has its own and the sum equals the 19 bytes moved.
        EXPECT_EQ(stats.far.bytes, merge ? 12u : 19u);
        EXPECT_EQ(stats.kept.literals, 4u) << "Menu, Title\\t1, x, and a bc joined; not menu.h, 'q', this";
        // In source order: "Menu" is 4 + 1, "Title\t1" is 5 + 1 + 1 + 1 with the tab as one byte,
        // "x" is 1 + 1, and "a" "bc" joined is 3 + 1.
        EXPECT_EQ(stats.kept.bytes, 5u + 8u + 2u + 4u);
        EXPECT_EQ(stats.already_far.literals, 1u) << "far, joined";
        EXPECT_EQ(stats.already_far.bytes, 7u) << "far, a tab, at and the NUL";
    }
    // The text is given as it stands between the outer quotes, and no NUL is added, so the result
    // is 10 and not 11. A hex escape takes all the hex digits that follow, so \x4142 is one byte;
    // an octal one stops after three, so \0123 is \012 and a 3. The two quotes between b and c
    // only part two pieces and count for nothing.
    EXPECT_EQ(compiled_size(R"(\x4142\0\0123\"\\ab""c\q)"), 10u) << "\\x4142 \\0 \\012 3 \\\" \\\\ a b c \\q";
}

// What the report tells of a source, run bulk and byte by byte: each warning, each reason a
// literal stays, on the lines counted from 1 by line feeds.
struct ToldCase {
    const char* rule;
    std::string source;
    std::string told;
    // Null means that no header was there before, and then the warning about a header not included
    // is not expected, though several such rows move literals. A pointer will do because
    // kOldHeader lives as long as the table.
    const std::string* oldHeader = nullptr;
    // Last, with a default, so that rows leave it out. A row that sets it has to spell out the
    // pointer before it, as the one on comments that nest does with nullptr.
    bool nestedComments = false;
};

// Gives the rows a header that was there before the scan. What it defines plays no part in the
// messages; that it exists does.
const std::string kOldHeader = "#pragma option -zEFOO_FARSEG\nchar far fooFarString0[]=\"x\";\n";
// Expected when three things come together: an old header, a literal moved in this run, and no
// directive line that includes the header. The rows using kOldHeader take away one at a time, by
// including it in another letter case or with quotes, or by moving nothing. Including FOO.fs or
// xFOO.fsh does not count, as the whole name has to match.
const std::string kNotIncluded = "foo.c:1:1: warning: FOO.fsh exists and this source does not include it: FOO.fs names "
                                 "far strings it does not declare (use --fresh to start the header anew)\n";

const std::vector<ToldCase> kToldCases = {
    {"each reason once; file names of #include and character constants are not told",
     "#include \"x.h\"\r\n#pragma message(\"m\")\r\nchar *s = \"near\";\nf(VERSION \"v\");\n"
     "f(\"a\"\n#ifdef X\n  \"b\"\n#endif\n);\nasm(\"nop\");\nstatic char far Msg[] = \"far\" \"!\";\nc = '\"';\n",
     "foo.c:2:17: kept near: on a directive line: \"m\"\n"
     "foo.c:3:11: kept near: not inside parentheses or a stream statement: \"near\"\n"
     "foo.c:4:11: kept near: a name or number touches it: 'VERSION' on line 4: \"v\"\n"
     "foo.c:5:3: kept near: its pieces are split by directive lines: \"ab\"\n"
     "foo.c:10:5: kept near: inside asm: \"nop\"\n"
     "foo.c:11:25: already far: the array's declaration is far: \"far\"\n"},
    {"far words before the '=' of an array; a pointer's literal is near, whatever the pointer is",
     "char __huge a[] =\n  \"x\";\nchar far *p = \"y\";\nx = far == \"z\";\nchar b[] = \"w\";\n_far char c[2] = \"v\";",
     "foo.c:2:3: already far: the array's declaration is far: \"x\"\n"
     "foo.c:3:15: kept near: not inside parentheses or a stream statement: \"y\"\n"
     "foo.c:4:12: kept near: not inside parentheses or a stream statement: \"z\"\n"
     "foo.c:5:12: kept near: not inside parentheses or a stream statement: \"w\"\n"
     "foo.c:6:18: already far: the array's declaration is far: \"v\"\n"},
    {"the items of a far array's brace list are far already, but what follows another item",
     "char far msgs[2][40] = { \"Main\", /* c */ \"Quit\" };\nchar huge m[] = { 1, \"a\" };\nchar *x[] = { \"n\" };\n",
     "foo.c:1:26: already far: the array's declaration is far: \"Main\"\n"
     "foo.c:1:42: already far: the array's declaration is far: \"Quit\"\n"
     "foo.c:2:22: kept near: not inside parentheses or a stream statement: \"a\"\n"
     "foo.c:3:15: kept near: not inside parentheses or a stream statement: \"n\"\n"},
    {"the first ')' that closes none, with the depth following conditional groups",
     "x;\n#ifdef A\nf((\n#else\nf((\n#endif\n)));\n)\n",
     "foo.c:7:3: warning: a ')' here closes no '('\n"},
    {"branches that end at different depths, once, on the first such group's #endif",
     "#ifdef A\nf(\n#elif B\nf((\n#else\n#endif\n#ifdef C\n#else\ng(\n#endif\n",
     "foo.c:6:1: warning: the branches of this group end at different parenthesis depths (0 and 2): what follows is "
     "read at depth 0, which moves fewer literals\n"},
    {"why literals past the look-back limits stay",
     std::string(61, ' ') + "#pragma message(\"m\")\nx; asm" + std::string(62, ' ') + "(\"nop\");\nf(\"a\"\n" +
         std::string(61, '\t') + "# x\n);",
     "foo.c:1:78: kept near: farlift cannot look far enough back to tell where it stands: \"m\"\n"
     "foo.c:2:70: kept near: farlift cannot look far enough back to tell where it stands: \"nop\"\n"
     "foo.c:3:3: kept near: farlift cannot look far enough back to tell where it stands: \"a\"\n"},
    {"parentheses still open: told on the last line, from the first of them",
     "f(a;\ng(b;\nh(c);\n", "foo.c:3:6: warning: 2 '(' still open at the end, the first from line 1\n"},
    {"a group's branches open their parentheses alike; the first is the group's",
     "f();\n#if A\ng(\n#else\nh(\n#endif\nx", "foo.c:7:1: warning: 1 '(' still open at the end, the first from line 5\n"},
    {"a comment still open, from where it began",
     "a;\r\n/* one\nf(\"x\");\n", "foo.c:2:1: warning: comment begun here is still open at the end\n"},
    {"the first '/*' inside a block comment, once",
     "a;\n/* one\n /* two */ f(\"x\");\n/* /* */\n",
     "foo.c:3:2: warning: '/*' within a comment: read as text, as compilers do unless nested comments are on "
     "(--nested-comments)\n"},
    {"comments that nest, still open: from the outermost, naming the innermost", // with --nested-comments
     "a;\r\n/* one\n/* two */\n/* three\nf(\"x\");\n",
     "foo.c:2:1: warning: comment begun here is still open at the end, the innermost from line 4\n", nullptr, true},
    {"a macro that joins the argument",
     "#define bounds_loc(fp, ...) tcc_backtrace(\"^\" __VA_ARGS__)\n\nbounds_loc(stderr, \"%d\\n\", 1);\n",
     "foo.c:1:43: kept near: a name or number touches it: '__VA_ARGS__' on line 1: \"^\"\n"
     "foo.c:3:20: kept near: a macro joins it to other literals (bounds_loc, line 1): \"%d\\n\"\n"},
    {"a macro that makes the argument an initialiser",
     "#define INIT(v) =v\nchar a[8] INIT(\"\");\n",
     "foo.c:2:16: kept near: a macro makes it an initialiser (INIT, line 1): \"\"\n"},
    {"a macro that gives the argument back where it cannot move",
     "#define ID(s) s\nchar a[] = ID(\"a\");\nputs(ID(\"b\") \"c\");\n",
     "foo.c:2:15: kept near: a macro gives it back outside parentheses (ID, line 1): \"a\"\n"
     "foo.c:3:9: kept near: a macro gives it back beside a name or literal (ID, line 1): \"b\"\n"
     "foo.c:3:14: kept near: a name or number touches it: \"c\"\n"},
    {"a call whose name a line comment may hide",
     "#define J(s) puts(\"-\" s)\nJ // c\n(\"a\");\n",
     "foo.c:1:19: kept near: a name or number touches it: 's' on line 1: \"-\"\n"
     "foo.c:3:2: kept near: farlift cannot look far enough back to tell where it stands: \"a\"\n"},
    {"what touches a literal, past a directive line that holds a literal of its own",
     "f(\"a\"\n#include \"x.h\"\nX);\ng(Y /* c */\n#ifdef A\n\"b\"\n#endif\n);\n",
     "foo.c:1:3: kept near: a name or number touches it: 'X' on line 3: \"a\"\n"
     "foo.c:6:1: kept near: a name or number touches it: 'Y' on line 4: \"b\"\n"},
    {"a literal in a branch that a name before the group and a literal in another branch may touch",
     "f(Q\n#if A\n\" A\"\n#else\n#error no compiler\n  known\n#endif\n\" - 386\");\n",
     "foo.c:3:1: kept near: its pieces are split by directive lines: \" A\"\n"
     "foo.c:8:1: kept near: its pieces are split by directive lines: \" - 386\"\n"},
    {"an escaped quote in code ends no literal, and the next is one of its own",
     "s = \"a\";\nx = 0 \\\"\"b\";\n",
     "foo.c:1:5: kept near: not inside parentheses or a stream statement: \"a\"\n"
     "foo.c:2:9: kept near: not inside parentheses or a stream statement: \"b\"\n"},
    {"a literal still open, from its open piece; its closed piece moves",
     "f(\"a\"\n  \"b);\ng();\n",
     "foo.c:3:5: warning: 1 '(' still open at the end, the first from line 1\n"
     "foo.c:2:3: warning: literal begun here is still open at the end\n"},
    {"a copied literal still open is not told as kept",
     "char *s = \"abc;\n", "foo.c:1:11: warning: literal begun here is still open at the end\n"},
    {"a header that was there, a literal moved, and no line includes the header", "f(\"a\");\n", kNotIncluded,
     &kOldHeader},
    {"a directive line includes it, in any letter case, with <>", "#  include <foo.FSH>\nf(\"a\");\n", "", &kOldHeader},
    {"or with quotes", "#include \"FOO.fsh\" /* far strings */\nf(\"a\");\n", "", &kOldHeader},
    {"a file of another name does not", "#include \"FOO.fs\"\n#include \"xFOO.fsh\"\nf(\"a\");\n", kNotIncluded,
     &kOldHeader},
    {"nothing moved, nothing to declare", "char *s = \"a\";\n", "foo.c:1:11: kept near: not inside parentheses or a stream statement: \"a\"\n",
     &kOldHeader},
};

TEST(Scanner, TellsWhatItFindsOnTheLinesWhereItStands)
{
    for (const ToldCase& c : kToldCases) {
        SCOPED_TRACE(c.rule);
        for (const bool bulk : {true, false}) {
            // The values go by position: the old header, merging, then bulk runs. A field added to
            // ScanOptions ahead of these would shift them without a word from the compiler where
            // the types fit.
            ScanOptions options{c.oldHeader, false, bulk};
            // Set by name, like the other options that lie outside the three given by position.
            options.nestedComments = c.nestedComments;
            // Compared whole, so a row also states what is not told: in the first one, moved
            // literals, the file name of the #include and the character constant '"' must leave no
            // message.
            EXPECT_EQ(Scan(c.source, options).told, c.told) << (bulk ? "bulk" : "byte by byte");
        }
    }
}

// Places told after the blocks that held them have moved on.
TEST(Scanner, CountsLinesAcrossBlocks)
{
    // Long enough that places noted early on lie far behind the byte being read when they are
    // told. The line and the column must then come from what was noted, not from text still at
    // hand.
    const std::string lines(70000, '\n');
    // The ')' stands on a line that begins two blocks back.
    const std::string source = "f(\"a\"" + lines + " X);\n" + std::string(70000, ' ') + ")" + lines + "\n/* open" + lines;
    for (const bool bulk : {true, false}) {
        const ScanResult result = Scan(source, {nullptr, false, bulk});
        // The ')' after X closes the '(' of f, so the one behind the long run of blanks is the
        // first that closes nothing. The open comment takes in the rest of the input, and its
        // message still names the place where it began.
        EXPECT_EQ(result.told, "foo.c:1:3: kept near: a name or number touches it: 'X' on line 70001: \"a\"\n"
                               "foo.c:70002:70001: warning: a ')' here closes no '('\n"
                               "foo.c:140003:1: warning: comment begun here is still open at the end\n");
    }
}

// A literal still open at the end counts its closed pieces only, moved or kept.
TEST(Scanner, CountsOnlyTheClosedPiecesOfALiteralLeftOpen)
{
    // "ab" is closed and counts 2 + 1 = 3 bytes; "cd" has no closing quote and counts neither as a
    // literal nor by its bytes.
    const Stats moved = Scan("f(\"ab\" \"cd").stats;
    EXPECT_EQ(moved.moved.literals, 1u);
    EXPECT_EQ(moved.moved.bytes, 3u);
    // The name X keeps the literal near, so the same 3 bytes go into kept instead of moved.
    const Stats kept = Scan("f(X \"ab\" \"cd").stats;
    EXPECT_EQ(kept.kept.literals, 1u);
    EXPECT_EQ(kept.kept.bytes, 3u);
    // A single open piece in each place a literal can stand: free to move, kept by a name, and at
    // statement level. None has a closed piece, so none may be counted.
    for (const char* open : {"f(\"ab", "f(X \"ab", "s = \"ab"}) {
        SCOPED_TRACE(open);
        const Stats none = Scan(open).stats;
        // One sum over the three kinds, so that a piece counted under the wrong heading fails the
        // check too.
        EXPECT_EQ(none.moved.literals + none.kept.literals + none.already_far.literals, 0u);
        EXPECT_EQ(none.moved.bytes + none.kept.bytes + none.already_far.bytes, 0u);
    }
    // The same rule for an array declared far: "ab" counts with its NUL as 3 bytes, and the open
    // "cd" is left out.
    const Stats far = Scan("char far m[] = \"ab\" \"cd").stats;
    EXPECT_EQ(far.already_far.literals, 1u);
    EXPECT_EQ(far.already_far.bytes, 3u);
    // A literal belongs to one kind only. Counting this one as kept as well would overstate the
    // near data that is left.
    EXPECT_EQ(far.kept.literals, 0u);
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
    // With oldStyle at 2, two slashes are plain text of the block comment.
    SETCOMMENTLEVEL('/', '/', oldStyle, newStyle);
    EXPECT_EQ(newStyle, 0) << "no line comment inside a block comment";
    SETCOMMENTLEVEL('/', '*', oldStyle, newStyle);
    EXPECT_EQ(oldStyle, 1);

    bool iosState = false;
    // The byte before is '-', so this '<' is half of no shift operator and the state stays off.
    SETIOSSTATE('<', '-', iosState);
    EXPECT_FALSE(iosState);
    // >> switches the state on just as << does, so literals after an input or right-shift operator
    // count as in a stream statement too.
    SETIOSSTATE('>', '>', iosState);
    EXPECT_TRUE(iosState);
    // The ';' is the byte before, so the state ends with the byte after it and not on the ';'
    // itself. A literal that ends right before a ';' is thus still part of its statement.
    SETIOSSTATE('x', ';', iosState);
    EXPECT_FALSE(iosState);
    for (const unsigned char ender : {'{', ','}) {
        // Switched on again in each round, since the check before left the state off. Without
        // this, a '{' or ',' that ended nothing would pass unnoticed.
        SETIOSSTATE('<', '<', iosState);
        SETIOSSTATE('x', ender, iosState);
        EXPECT_FALSE(iosState) << ender;
    }

    // The six bytes that count as blanks, form feed and vertical tab among them; the joining of
    // pieces across "\f" and "\v" in the tables rests on that. int(c) makes a failure show the
    // byte's number, as a blank would not be seen in the message.
    for (unsigned char c : {'\t', '\n', '\r', ' ', '\f', '\v'})
        EXPECT_EQ(NOTWHITESPACE(c), 0) << int(c);
    // NUL and 0xFF are data like a letter. The loop variable is an unsigned char, so '\xff'
    // arrives as 255 even where plain char is signed and the constant itself is -1.
    for (unsigned char c : {'\0', 'a', '\xff'})
        EXPECT_EQ(NOTWHITESPACE(c), 1) << int(c);
}

} // namespace
