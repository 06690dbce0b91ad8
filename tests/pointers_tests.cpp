// --pointers: the declaration unit's answer for each literal of a table of declarations written
// by hand, the scanner's output where the unit lets literals move, and headers found beside the
// source, through -I and in other letter case.

#include "support.h"

#include "declarations.h"

#include <utility>
#include <vector>

// Answers print as the letters of the table below in failures.
void PrintTo(LiteralUse use, std::ostream* out)
{
    *out << "PRCTMSZBNW"[static_cast<int>(use)];
}

namespace {

using Use = LiteralUse;
// PrintTo shows an answer by the same letters, so a failure can be read straight against the
// expected lists below. The order here is free, but PrintTo picks its letter by the enumerator's
// value, so a new or moved enumerator in LiteralUse needs its letter at the matching place in that
// string as well as a constant here.
constexpr Use P = Use::Pointer, R = Use::ReturnValue, C = Use::CharArray, T = Use::TypeNotKnown,
              M = Use::MacroItems, S = Use::SplitByDirectives, Z = Use::SizeofOperand, N = Use::NotAPointer,
              B = Use::MacroBody, W = Use::NameTouches;

// Feeds source to a unit as the scanner does, for fixtures without comments, character
// constants or escapes: a quote opens or closes a literal, and a line whose first byte is '#'
// is a directive line. Asks at every literal's opening quote and returns the answers.
std::vector<Use> UsesIn(const std::string& source, const std::string& name = "t.c")
{
    Report report;
    // With no include folders given, a header that a fixture names can only be found beside the
    // source.
    Declarations unit(name, {}, report);
    std::vector<Use> uses;
    // All three describe the text before the character now being fed. lineStart begins as true so
    // that a '#' as the very first byte already opens a directive line.
    bool inLiteral = false, directive = false, lineStart = true;
    for (const char c : source) {
        // Once set, directive holds until the line's end, because the '|=' keeps it while
        // lineStart is false again. This test must come before the next line, which overwrites
        // lineStart with the answer for the following character.
        directive |= lineStart && c == '#';
        lineStart = c == '\n';
        // The question comes before the quote itself is taken, so the unit answers from what
        // precedes the literal alone. A closing quote finds inLiteral true and asks nothing, which
        // gives one answer for each literal.
        if (c == '"' && !inLiteral)
            uses.push_back(unit.use_of_literal());
        // Both quotes belong to the literal. At the opening one inLiteral is still false and at
        // the closing one still true, so testing either flag marks the three characters of "a"
        // alike as Kind::Literal.
        const bool quote = c == '"';
        using Line = Declarations::Line;
        // The newline that ends a directive line is given as EndOfDirective, not as Code, so
        // directive must still be true here and is cleared only after this call. A newline on an
        // ordinary line goes in as Code.
        unit.take(static_cast<unsigned char>(c), inLiteral || quote ? Declarations::Kind::Literal : Declarations::Kind::Code,
                  !directive ? Line::Code : c == '\n' ? Line::EndOfDirective : Line::Directive);
        if (quote)
            inLiteral = !inLiteral;
        // Every newline ends the directive, even one after a backslash, so a fixture cannot
        // continue a directive over several lines.
        if (c == '\n')
            directive = false;
    }
    // The answers are already collected, so ending the file cannot change what is returned.
    unit.finish_file();
    return uses;
}

// A row of the table below: a fixture and the answers expected for it.
struct UseCase {
    // Shown by SCOPED_TRACE when the row fails, so it should tell the row apart from the others.
    const char* rule;
    std::string source;
    // Quotes in directive lines and in a linkage specification count too: #define ITEMS "p", "q"
    // adds B, B to the list, and extern "C" adds an N.
    std::vector<Use> uses; // one for each literal, in order
};

// Its members differ in what a literal does there: id is no pointer, label is a pointer and code
// is a char array, so the record { 1, "a", "b" } answers P, C. A miscount by one member therefore
// changes the answers. It must stay above the tables that use it, since globals in one file are
// initialised in the order they are written.
const std::string kItem = "struct item { int id; char *label; char code[4]; };\n";

// The brace rows are easiest to check by filling members in order. In mixed[2] = { { 1, "e" }, 2,
// "f", "g" } the inner braces end the first record after label, so 2 is the second record's id,
// "f" its label and "g" its code: P, P, C. In [0].code = "w", "v" the item after the designator
// goes on to the next record's id, an int, hence N. The last two rows must stay longer and deeper
// than the unit's limits to test them; the declaration after each shows that reading recovers.
const std::vector<UseCase> kUseCases = {
    // The declarator alone.
    {"a '*' before the name moves, a '[' after it stays",
     "char *p = \"a\"; char t[] = \"b\"; char u[4] = \"c\";", {P, C, C}},
    {"qualifiers and far do not change it",
     "static const char far * const msg = \"a\"; char _far * __far q = \"b\";", {P, P}},
    {"the last declarator decides",
     "char *a = \"x\", b[] = \"y\", *c = \"z\";", {P, C, P}},
    {"assignments move, whatever they assign to",
     "void f(void) { p = \"a\"; s.name = \"b\"; tab[2] = \"c\"; *pp = \"d\"; q->r = \"e\"; x = y = \"f\"; }",
     {P, P, P, P, P, P}},
    {"a literal inside an expression stays",
     "q = ok ? \"a\" : \"b\"; x += \"c\"; char c = \"abc\"[1]; n = sizeof \"abc\";", {N, N, N, N, Z}},
    {"a name or number between '=' or return and the literal decides where the literal would move",
     "char g[10] = GREXT \"a\", h[10] = \"b\"; char *p = GREXT \"c\"; MYSTR m = GREXT \"d\";\n"
     "char *f(void) { return GREXT \"e\"; }\nvoid h(void) { q = NAME \"f\"; r = 2 \"g\"; s = x + \"h\"; }",
     {C, C, W, T, W, W, W, N}},
    {"an item's literal after a macro that gives items, or after a name, goes as the item",
     "#define ITEMS \"p\", \"q\"\nchar *rows[] = { ITEMS \"x\", \"y\" };\nchar *t[] = { GREXT \"a\", x + \"b\", \"c\" };",
     {B, B, M, M, W, N, P}},
    {"return moves, but not inside an expression",
     "char *f(void) { return \"a\"; }\nchar *g(int x) { return x ? \"b\" : \"c\"; }", {R, N, N}},
    {"a typedef of a pointer moves, of an array stays",
     "typedef char *PSTR; typedef char LINE[80]; typedef PSTR NAMES[3];\n"
     "PSTR p = \"a\"; LINE l = \"b\"; NAMES n = { \"c\", \"d\" };", {P, C, P, P}},
    {"a type not seen stays, but a pointer to it moves",
     "MYSTR s = \"a\"; MYSTR *ps = \"b\"; EXTERN char *e = \"c\";", {T, P, P}},
    {"the pieces of a joined literal go as its first",
     "char *p = \"a\" \"b\"; char t[] = \"c\"\n  \"d\";", {P, P, C, C}},
    {"statements in blocks, after conditions and labels",
     "void f(void) { char *p; if (x) p = \"a\"; else p = \"b\"; while (y) { p = \"c\"; }\n"
     "lbl: p = \"d\"; switch (n) { case 1: p = \"e\"; default: p = \"f\"; } for (;;) p = \"g\"; do p = \"h\"; while (0); }",
     {P, P, P, P, P, P, P, P}},
    {"enum bodies, and a linkage block's declarations",
     "enum { A = 1, B }; typedef enum { X, Y } KIND; KIND k = 0; char *p = \"a\";\n"
     "extern \"C\" { char *q = \"b\"; char r[] = \"c\"; }", {P, N, P, C}},

    // Brace initialisers, item by item.
    {"pointer tables at any depth, with braces or without",
     "char *msgs[] = { \"a\", \"b\" }; char *deep[2][2] = { { \"c\", \"d\" }, { \"e\" } };\n"
     "char *flat[][2] = { \"f\", \"g\", \"h\" }; char *one = { \"i\" };", {P, P, P, P, P, P, P, P, P}},
    {"char arrays of every shape stay",
     "char a[] = \"x\"; char b[3] = \"x\"; char c[N] = \"x\"; char d[2][3] = { \"x\", \"y\" };\n"
     "char e[][3] = { { \"x\" }, \"y\" }; unsigned char f[] = \"x\"; signed char g[] = { \"x\" };\n"
     "static const char far h[] = \"x\";",
     {C, C, C, C, C, C, C, C, C, C}},
    {"struct members by their declared types",
     kItem + "struct item items[] = { { 1, \"a\", \"b\" }, { 2, \"c\", \"d\" } };", {P, C, P, C}},
    {"missing inner braces, as the compiler fills the members",
     kItem + "struct item flat[] = { 1, \"a\", \"b\", 2, \"c\", \"d\" };\n"
             "struct item mixed[2] = { { 1, \"e\" }, 2, \"f\", \"g\" };", {P, C, P, C, P, P, C}},
    {"designators, also chained and after an index",
     kItem + "struct item d = { .code = \"x\", .label = \"y\" };\n"
             "struct item e[] = { [1] = { .label = \"z\" }, [0].code = \"w\", \"v\" };", {C, P, P, C, N}},
    {"a pointer table nested in a struct, braced and flat",
     "struct menu { char *title; char *items[3]; int n; };\n"
     "struct menu m = { \"Main\", { \"Load\", \"Save\", \"Quit\" }, 3 };\n"
     "struct menu f = { \"Main\", \"Load\", \"Save\", \"Quit\", 3 };", {P, P, P, P, P, P, P, P}},
    {"structs in structs, and function pointers counted as members",
     kItem + "struct outer { int n; struct item it; char *after; } o = { 1, { 2, \"a\", \"b\" }, \"c\" };\n"
             "struct outer o2 = { 1, 2, \"a\", \"b\", \"c\" };\n"
             "struct cmd { char *name; void (*run)(void); char *help; } cmds[] = { { \"l\", load, \"L\" }, \"s\", save, \"S\" };",
     {P, C, P, P, C, P, P, P, P, P}},
    {"typedefs of structs and of pointers in members",
     "typedef char *PSTR; typedef char LINE[8];\n"
     "typedef struct { PSTR name; LINE text; } REC, *PREC;\n"
     "REC recs[2] = { { \"a\", \"b\" }, \"c\", \"d\" }; struct r { PREC next; PSTR s; } rr = { 0, \"e\" };",
     {P, C, P, C, P}},
    {"a union takes its first member, or the one designated",
     "union u { char *s; char raw[4]; } x = { \"a\" }; union u y = { .raw = \"b\" };", {P, C}},
    {"bit fields and anonymous unions",
     "struct bits { unsigned a : 3, : 2; char *s; } b = { 1, \"x\" };\n"
     "struct v { int kind; union { char *s; int n; }; char *after; } v1 = { 1, { \"a\" }, \"b\" };", {P, P, P}},
    {"unknown types and records not seen stay",
     "UNKNOWN table[] = { \"a\", \"b\" }; struct nowhere w = { \"c\" }; struct late *lp;\n"
     "struct half { char *s; OTHER o; char *t; } h = { \"d\", 0, \"e\" };", {T, T, T, P, T}},
    {"a macro that gives several items stays, and all after it",
     kItem + "#define PAIR 1, 2\n#define ITEM(n) n, 0\n#define ONE 1\n"
             "struct item i = { PAIR, \"a\" }; struct item j = { ITEM(1), \"b\" }; struct item k = { ONE, \"c\", \"d\" };",
     {M, M, P, C}},
    {"macros in a qualifier's place",
     "#define FAR far\n#define NEAR\nchar FAR *p = \"a\"; char NEAR t[] = \"b\";", {P, C}},
    {"#define bodies stay, and leave the pieces of a literal around them as they go",
     "#define MSG \"a\"\nchar *p = \"b\"\n#define M \"c\"\n\"d\";", {B, P, B, P}},

    // Conditional directive lines.
    {"a pointer table's items keep their type across branches",
     "char *m[] = {\n\"a\",\n#ifdef X\n\"b\",\n#else\n\"c\",\n#endif\n\"d\" };", {P, P, P, P}},
    {"braced records in branches keep their members",
     kItem + "struct item it[] = {\n{ 1, \"a\", \"b\" },\n#ifdef X\n{ 2, \"c\", \"d\" },\n#endif\n};", {P, C, P, C}},
    {"members and elided braces across branches cannot be told",
     kItem + "struct item c1 = { 1,\n#ifdef X\n\"a\",\n#endif\n\"b\" };\n"
             "struct item it2[] = {\n#ifdef X\n1, \"c\", \"d\",\n#endif\n};", {S, S, S, S}},
    {"a declarator split by branches",
     "static char *\n#ifdef X\nfar\n#endif\nname = \"a\"; char *after = \"b\";", {S, P}},
    {"members after a conditional line in a struct body, and types defined in two branches",
     "struct c { char *a;\n#ifdef X\nchar *b;\n#else\nchar b[8];\n#endif\n} cc = { \"x\", \"y\" };\n"
     "#ifdef X\ntypedef char *NAME;\n#else\ntypedef char NAME[8];\n#endif\nNAME n = \"z\";\n"
     "#ifdef X\nstruct r { char *s; };\n#else\nstruct r { char s[4]; };\n#endif\nstruct r rr = { \"w\" };",
     {P, T, T, T}},

    // What the unit cannot read leaves literals near.
    {"a statement misread, as after a macro call without ';', is no assignment",
     "DECLARE(x)\nchar t[] = \"a\"; DECLARE(y) p = \"b\"; int n; n p = \"c\"; char *q = \"d\";\n"
     "void f(void) { DECLARE(z) p = \"e\"; }", {T, T, T, P, T}},
    {"a macro may make the target a declarator",
     "#define ARR2 char ar2[]\n#define ARRM(n) char n[]\n#define IDX 2\nchar *tab[3];\n"
     "void f(void) { ARR2 = \"a\"; ARRM(ar) = \"b\"; (ARR2) = \"c\"; tab[IDX] = \"d\"; }", {T, T, T, P}},
    {"a call is no target an assignment can have",
     "void f(void) { g(x) = \"a\"; s.f(1) = \"b\"; *get() = \"c\"; f(x)->p = \"d\"; (*pp) = \"e\"; }", {T, T, T, P, P}},
    {"outside a function body '=' at statement level is no assignment",
     "ARR2 = \"a\"; ARRM(ar) = \"b\"; struct s { p = \"c\"; };\nextern \"C\" { q = \"d\"; }\n"
     "char *f(x) char *x; { x = \"e\"; { x = \"f\"; } }", {T, T, T, N, T, P, P}},
    {"what is neither a declaration known nor an assignment, before braces",
     "N::D d = { \"a\" }; TBL(t1) = { \"b\", { \"c\" } }; char *p = \"d\";", {T, T, T, P}},
    {"a typedef word in a statement that declares no typedef, outside a struct",
     "a b: typedef x; char *p = \"a\";", {P}},
    {"a class with bases is no aggregate the unit follows",
     "struct D : B { char *s; } d = { \"x\" };", {T}},
    {"a statement longer than the unit holds",
     "int v = 1" + [] { std::string s; for (int k = 0; k < 1100; ++k) s += " + 1"; return s; }() +
         ", *p = \"x\"; char *q = \"y\";",
     {T, P}},
    {"braces deeper than the unit holds",
     "int deep[1] = " + std::string(300, '{') + "1" + std::string(300, '}') + "; char *p = \"x\";", {P}},
};

// Each row gets a unit of its own from UsesIn, so types declared in one row cannot answer for
// another, although several rows define struct item again.
TEST(Declarations, TellEachLiteralsUseFromTheDeclarations)
{
    for (const UseCase& c : kUseCases) {
        SCOPED_TRACE(c.rule);
        // The lists are compared whole, so a missing or extra answer fails as well as a wrong one.
        // EXPECT rather than ASSERT lets the remaining rows run.
        EXPECT_EQ(UsesIn(c.source), c.uses);
    }
}

// With a header missing, an unknown name before '=' might be a macro from that header which writes
// a declaration, so only targets whose names the unit has seen declared may move their literals.
// In the table above, where no header is missing, (*pp) = "e" moves; here the same form stays.
TEST(Declarations, AssignOnlyToNamesDeclaredWhileAHeaderIsMissing)
{
    // Names come from each place that can declare them: before the missing header, inside a
    // linkage block, as a parameter, as a local, in an inner block and as a struct object whose
    // member is assigned. The second function then uses three of them where they are no longer
    // visible.
    const std::string source =
        "char *known; struct item { char *label; } it;\n#include \"nothere.h\"\nextern \"C\" { char *after; }\n"
        "void f(char *param, int (*fn)(void)) { char *local; UNKNOWN_DECL = \"a\"; known = \"b\"; after = \"c\";\n"
        "  param = \"d\"; local = \"e\"; it.label = \"f\"; { char *inner; inner = \"g\"; } (*pp) = \"h\"; }\n"
        "void g(void) { inner = \"i\"; param = \"j\"; local = \"k\"; }\n";
    // The first two answers are for the quotes of the #include line and of extern "C". Then "a"
    // stays, "b" to "g" move because their targets are declared, and "h" stays because pp is not.
    // The last three, "i", "j" and "k", stay because inner, param and local belong to the function
    // before.
    EXPECT_EQ(UsesIn(source), (std::vector<Use>{B, N, T, P, P, P, P, P, P, T, T, T, T}))
        << "names go out of sight with their function or block";
}

TEST(Declarations, TakeATagForItsTypeInCppOnly)
{
    // Both objects name their type by the tag alone, without struct or class before it, which C++
    // allows and C does not.
    const std::string source = "struct item { int id; char *label; }; item items[] = { { 1, \"a\" } };\n"
                               "class menu { public: char *title; } ; menu m = { \"b\" };";
    // The language is chosen from the file name's extension, in capitals as well as in small
    // letters.
    for (const char* name : {"t.cpp", "T.CPP", "t.cxx", "t.cc"})
        EXPECT_EQ(UsesIn(source, name), (std::vector<Use>{P, P})) << name;
    // The same text under a C name has no type called item or menu, so both literals stay as of a
    // type not known.
    EXPECT_EQ(UsesIn(source, "t.c"), (std::vector<Use>{T, T}));
}

// Checks the text users see for each answer that keeps a literal near, and that moves() agrees
// that it stays.
TEST(Declarations, ExplainTheReasonsALiteralStays)
{
    // P and R are absent because they move and so have no reason to give; they are checked at the
    // end. N and B share one text. A new answer that keeps literals near should be added here,
    // since nothing in the loop notices that one is left out.
    const std::vector<std::pair<Use, std::string>> reasons = {
        {C, "initialises a char array"}, {T, "type not known"}, {M, "a macro gives its items"},
        {S, "directive lines split its declaration"}, {Z, "a sizeof operand"},
        {N, "not inside parentheses or a stream statement"}, {B, "not inside parentheses or a stream statement"},
        {W, "a name or number touches it"}};
    for (const auto& [use, text] : reasons) {
        EXPECT_FALSE(moves(use)) << text;
        // A new Report for each reason keeps the output of one from showing up in the comparison
        // of the next.
        Report report;
        report.source = "t.c";
        report.explain = true;
        testing::internal::CaptureStderr();
        report.kept_near({3, 9}, kept_reason(use), "", "a");
        // Flushing has to come before the captured text is fetched, or what it writes would be
        // missed by the comparison.
        report.flush();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "t.c:3:9: kept near: " + text + ": \"a\"\n");
    }
    EXPECT_TRUE(moves(P) && moves(R));
}

// What the scanner writes for source with --pointers, the stem foo and a new header.
std::string Converted(const std::string& source, const std::string& name = "t.c",
                      const std::vector<std::string>& folders = {})
{
    // The scanner works on streams, so the source goes in through one and the output is read back
    // from a temporary file.
    std::FILE* istream = StreamHolding(source);
    std::FILE* ostream = std::tmpfile();
    std::FILE* hdrstream = std::tmpfile();
    ::Run run;
    // Warnings begin with this name, as the header test below expects.
    run.report.source = name;
    JoiningMacros macros(name); // the unit knows the macros the scanner reads, as in a run
    run.macros = &macros;
    // The unit shares the run's report, so its warnings come out with the flush below, and it
    // shares the macros that the scanner fills. Both are declared before the unit and so are
    // destroyed after it.
    Declarations unit(name, folders, run.report, HeaderScans{false, &macros, nullptr});
    // The stem of the names written for moved literals; a number counted from 0 follows it. As the
    // run is new on each call, every conversion starts again at fooFarString0.
    run.FAR_STR = "fooFarString";
    run.declarations = &unit;
    // What the scan prints to standard output is caught and dropped, to keep it out of the test's
    // own output. Standard error is left alone, so that a caller can capture the warnings.
    testing::internal::CaptureStdout();
    PARSE(run, istream, ostream, hdrstream);
    // Ended before the flush, so that anything the unit still reports at the end of the file is
    // written too.
    unit.finish_file();
    run.report.flush();
    testing::internal::GetCapturedStdout();
    // Read before the streams are closed, because a file from tmpfile is deleted on closing. The
    // new header's contents are not compared here.
    const std::string converted = StreamContents(ostream);
    for (std::FILE* stream : {istream, ostream, hdrstream})
        std::fclose(stream);
    return converted;
}

// A row for the scanner's output: the whole converted text is compared, spaces and line ends
// included.
struct ConvertCase {
    const char* rule;
    std::string source;
    std::string converted;
};

// A literal that stays uses up no number: in the row on macros that give back an argument, "p"
// becomes fooFarString0, ID("a") and ID("s") stay for their char arrays, and "q" is fooFarString1.
// Joined pieces take one number together, so "a" "b" becomes fooFarString0 with "ab" in its
// comment.
const std::vector<ConvertCase> kConvertCases = {
    {"a pointer's initialiser moves, a char array's stays",
     "char *p = \"a\";\nchar t[] = \"b\";\n", "char *p = fooFarString0 /* \"a\" */ ;\nchar t[] = \"b\";\n"},
    {"a table's items move, and the line ends after each go as after any moved literal",
     "static char *msgs[] = {\n  \"Load Game\",\n  \"Quit\"\n};\n",
     "static char *msgs[] = {\n  fooFarString0 /* \"Load Game\" */ ,\n  fooFarString1 /* \"Quit\" */ };\n"},
    {"return is a keyword, not a macro joined to the literal",
     "char *f(void) { return \"x\"; }", "char *f(void) { return fooFarString0 /* \"x\" */ ; }"},
    {"joined pieces move as one, or stay all",
     "char *p = \"a\"\n  \"b\";\nchar t[] = \"c\" \"d\";\n",
     "char *p = fooFarString0 /* \"ab\" */ ;\nchar t[] = \"c\" \"d\";\n"},
    {"what stays for the scanner's own reasons stays",
     "char *v = \"Version \" VERSION;\nchar *w = L\"x\";\n#define MSG \"a\"\n#pragma message(\"b\")\n"
     "char *u = \"c\"\n#ifdef X\n\" d\"\n#endif\n;\n",
     "char *v = \"Version \" VERSION;\nchar *w = L\"x\";\n#define MSG \"a\"\n#pragma message(\"b\")\n"
     "char *u = \"c\"\n#ifdef X\n\" d\"\n#endif\n;\n"},
    {"directive lines inside a table stay on lines of their own between the items",
     "char *m[] = {\n\"a\"\n#ifdef X\n, \"b\"\n#endif\n};\n",
     "char *m[] = {\nfooFarString0 /* \"a\" */ \n#ifdef X\n, fooFarString1 /* \"b\" */ \n#endif\n};\n"},
    {"a declaration that a macro writes keeps its literal",
     "#define ARRM(n) char n[]\nARRM(ar) = \"y\";\nvoid f(void) { ARRM(loc) = \"z\"; }\n",
     "#define ARRM(n) char n[]\nARRM(ar) = \"y\";\nvoid f(void) { ARRM(loc) = \"z\"; }\n"},
    {"the call of a macro that gives an argument back alone is read as its expansion",
     "#define ID(s) s\n#define MSG(code, text) text\n#define V(...) __VA_ARGS__\n"
     "struct m { int k; char *p; char a[4]; } t[] = { { 1, MSG(1, \"p\"), ID(\"a\") } };\n"
     "char s[] = ID(\"s\"); char *q = MSG(2, ID(\"q\")); char *v[] = { V(\"v\", \"w\"), \"x\" };\n"
     "char *f(void) { return ID(\"r\"); }",
     "#define ID(s) s\n#define MSG(code, text) text\n#define V(...) __VA_ARGS__\n"
     "struct m { int k; char *p; char a[4]; } t[] = { { 1, MSG(1, fooFarString0 /* \"p\" */ ), ID(\"a\") } };\n"
     "char s[] = ID(\"s\"); char *q = MSG(2, ID(fooFarString1 /* \"q\" */ )); "
     "char *v[] = { V(fooFarString2 /* \"v\" */ , fooFarString3 /* \"w\" */ ), fooFarString4 /* \"x\" */ };\n"
     "char *f(void) { return ID(fooFarString5 /* \"r\" */ ); }"},
    {"comments and character constants do not hide the declaration",
     "char /* \"no\" */ *p /* x */ = /* y */ \"a\"; char c = '\"'; // \"no\"\nchar *q = \"b\";",
     "char /* \"no\" */ *p /* x */ = /* y */ fooFarString0 /* \"a\" */ ; char c = '\"'; // \"no\"\n"
     "char *q = fooFarString1 /* \"b\" */ ;"},
    {"a subscripted literal in a function's statement is a char value, which the far array gives",
     "void f(char *p, unsigned u) {\n*p++ = \"0123456789abcdef\"[u % 16];\nint c = \"ab\" /* x */ [1];\n}\n",
     "void f(char *p, unsigned u) {\n*p++ = fooFarString0 /* \"0123456789abcdef\" */ [u % 16];\n"
     "int c = fooFarString1 /* \"ab\" */ /* x */ [1];\n}\n"},
    {"a literal not subscripted, or where a constant is asked for, stays",
     "char g = \"a\"[0];\nvoid f(int u, char *p) {\nstatic char s = \"b\"[0];\nswitch (u) { case \"c\"[0]: ; }\n"
     "char t[\"d\"[0]];\n*p++ = \"e\"\n#ifdef X\n[0]\n#endif\n;\nint n = u + \"f\";\n}\n",
     "char g = \"a\"[0];\nvoid f(int u, char *p) {\nstatic char s = \"b\"[0];\nswitch (u) { case \"c\"[0]: ; }\n"
     "char t[\"d\"[0]];\n*p++ = \"e\"\n#ifdef X\n[0]\n#endif\n;\nint n = u + \"f\";\n}\n"},
};

// UsesIn checks the unit's answers alone; these rows go through PARSE, where the scanner has its
// own reasons for keeping a literal and may also move one that is subscripted.
TEST(Declarations, LetTheScannerMoveWhatTheyShowIsAPointer)
{
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Converted(c.source), c.converted);
    }
}

TEST(Declarations, ReadTheHeadersBesideTheSourceThenInTheIncludeFolders)
{
    TempDir dir;
    // Only src holds the source, so whatever lies in inc can be reached through the include folder
    // alone.
    const fs::path src = dir.path() / "src", inc = dir.path() / "inc";
    fs::create_directories(src);
    fs::create_directories(inc / "sub");
    // The include inside this header differs from the folder and the file on disk in letter case,
    // so on a file system that tells case apart both parts of the path must be matched without it.
    // NAME and PSTR reach menuitem only through that second header.
    WriteFile(inc / "id_heads.h", "#include \"SUB/Types.h\"\nstruct menuitem { int x; NAME key; PSTR text; };\n");
    WriteFile(inc / "sub" / "types.h", "typedef char *PSTR;\ntypedef char NAME[8];\n#define NAMED(x) PSTR x = \"h\"\n");
    // PSTR is not declared here: it is known only because the source includes ID_HEADS.H first.
    WriteFile(src / "local.h", "typedef struct { PSTR who; } LOCAL;\n");
    const std::string source = "#include \"ID_HEADS.H\"\n#include \"local.h\"\n\n#include \"missing.h\"\n#include \"missing.h\"\n"
                               "struct menuitem items[] = { { 1, \"k\", \"New\" } };\nNAME n = \"x\";\n"
                               "LOCAL l = { \"me\" };\nGONE g = \"y\";\n";
    // The full path is needed, since the folder of the source is where local.h is looked for.
    const std::string name = (src / "game.c").string();
    testing::internal::CaptureStderr();
    const std::string converted = Converted(source, name, {inc.string()});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              name + ":4:1: warning: cannot find missing.h: its types are unknown\n")
        << "once for each header";
    EXPECT_EQ(converted, "#include \"ID_HEADS.H\"\n#include \"local.h\"\n\n#include \"missing.h\"\n#include \"missing.h\"\n"
                         "struct menuitem items[] = { { 1, \"k\", fooFarString0 /* \"New\" */ } };\nNAME n = \"x\";\n"
                         "LOCAL l = { fooFarString1 /* \"me\" */ };\nGONE g = \"y\";\n");
    EXPECT_EQ(ReadFile(inc / "id_heads.h"), "#include \"SUB/Types.h\"\nstruct menuitem { int x; NAME key; PSTR text; };\n")
        << "headers are only read";

    testing::internal::CaptureStderr();
    const std::string without = Converted(source, name);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              name + ":1:1: warning: cannot find ID_HEADS.H: its types are unknown\n" + name +
                  ":4:1: warning: cannot find missing.h: its types are unknown\n")
        << "without -I";
    // Without its header struct menuitem is unknown, so "New" has to stay where it is.
    EXPECT_EQ(without.find("fooFarString0 /* \"New\" */"), std::string::npos);
}

TEST(Declarations, CountTheItemsThatAHeaderGivesInsideATable)
{
    TempDir dir;
    // The header is no set of declarations but the middle of an initialiser: it gives the first
    // record's id and label, and its last comma leads on to the item after the #include.
    WriteFile(dir.path() / "rows.h", "1, \"a\",\n");
    const std::string name = (dir.path() / "t.c").string();
    // The move of "c" shows that the header's two items were counted. Were they skipped, "b" would
    // fall on id, 2 on label and "c" on code, a char array, and nothing would move.
    EXPECT_EQ(Converted(kItem + "struct item tab[] = {\n#include \"rows.h\"\n\"b\", 2, \"c\" };", name),
              kItem + "struct item tab[] = {\n#include \"rows.h\"\n\"b\", 2, fooFarString0 /* \"c\" */ };")
        << "b fills the first record's code, c the second's label";
}

// A header without an include guard must neither be followed for ever nor be given up.
TEST(Declarations, ReadAHeaderThatIncludesItselfOnce)
{
    TempDir dir;
    // The typedef stands after the header's include of itself, so PSTR is known only if reading
    // goes on past that line.
    WriteFile(dir.path() / "loop.h", "#include \"loop.h\"\ntypedef char *PSTR;\n");
    const std::string name = (dir.path() / "t.c").string();
    EXPECT_EQ(Converted("#include \"loop.h\"\nPSTR p = \"a\";", name),
              "#include \"loop.h\"\nPSTR p = fooFarString0 /* \"a\" */ ;");
}

} // namespace
