// The declaration unit. The bytes of code become tokens; tokens go to the innermost open frame:
// a scope (the file, a block, a function body), a struct or union body, a brace initialiser,
// or braces the unit passes over. A scope or a body gathers the tokens of its current statement;
// at its ';' and ',' a typedef or member declarator is indexed, at '=' followed by '{' an
// initialiser opens with the declarator's type, and a literal right after '=' or return is
// decided from the tokens gathered. An initialiser follows where each item lands in its type,
// with designators and missing inner braces as the compiler places them.

#include "declarations.h"

#include "farlift.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Bounds on what the unit holds, so that no input makes it grow without end: past them it
// knows less, and the literals there stay.
constexpr std::size_t kLongestStatement = 1024; // tokens
constexpr std::size_t kLongestDirective = 1 << 16; // bytes
constexpr std::size_t kDeepestFrames = 256;
constexpr std::size_t kDeepestDeclarator = 64; // layers, and parentheses inside one another
constexpr std::size_t kMostNames = 1 << 16; // typedefs, tags, macros and records each

constexpr long long kUnbounded = -1;   // an array declared with []
constexpr long long kUnknownSize = -2; // an array whose size is not a plain number

struct Layer {
    enum Kind : unsigned char { Pointer, Array, Function } kind;
    long long size = kUnbounded;
};
enum class Base : unsigned char { Char, Scalar, Record, Unknown };
// A type as its layers from the outside in, on a base: char *t[4] is Array(4), Pointer, Char.
struct Type {
    std::vector<Layer> layers;
    Base base = Base::Unknown;
    int record = -1;
};
struct Member {
    std::string name;
    Type type;
};
struct Record {
    bool isUnion = false;
    bool complete = false;   // its closing brace has been read
    bool understood = true;  // every member declaration was one the unit reads
    std::size_t certain = SIZE_MAX; // members from this one on follow a conditional directive line
    std::string tag;
    std::vector<Member> members;
};

bool operator==(const Layer& a, const Layer& b) { return a.kind == b.kind && a.size == b.size; }
bool operator==(const Type& a, const Type& b)
{
    return a.layers == b.layers && a.base == b.base && a.record == b.record;
}
bool operator==(const Member& a, const Member& b) { return a.name == b.name && a.type == b.type; }

struct Token {
    enum Kind : unsigned char { Word, Number, Punct, Literal, Constant, RecordRef } kind;
    std::string text;
    int record = -1; // RecordRef: the struct or union a body just declared
    bool is(std::string_view t) const { return (kind == Word || kind == Punct) && text == t; }
};
using Tokens = std::vector<Token>;

struct Statement {
    Tokens tokens;
    int depth = 0;               // open ( and [
    bool control = false;        // begun by if, while, for or switch: its group ends it
    bool split = false;          // a conditional directive line stands inside it
    bool overflow = false;       // longer than the unit holds: what it declares is not known
    std::size_t declaratorFrom = 0; // where the declarator being read begins, after the last ','
};
// One level of an initialiser: the type its braces (or, when implicit, an elided pair of
// braces) stand for, and the index of the next item in it.
struct Level {
    Type type;
    std::size_t index = 0;
};
struct Initializer {
    std::vector<Level> levels; // the first is the braces' own type; the others, elided braces
    bool lost = false;         // no item's place can be told any more
    bool branched = false;     // conditional directive lines stand among its items
    LiteralUse why = LiteralUse::TypeNotKnown;
    int depth = 0;             // open ( and [ inside the item
    bool placed = false;       // the item's place is taken
    Tokens item;               // the item's tokens so far
};
struct Frame {
    enum Kind : unsigned char { Scope, Body, Init, Skip } kind = Scope;
    Statement statement;  // Scope, Body
    Initializer init;     // Init
    int record = -1;      // Body: the record it declares
    std::size_t keywordAt = 0; // Body: where its struct or union word stands in the parent statement
    bool endsStatement = false; // Scope: a function body, which ends the statement before it
    bool function = false; // Scope: a function body or a block inside one, where '=' may assign
    std::vector<std::string> declared; // Scope in a function: the names its declarations and parameters declare
    int skipDepth = 0;    // Skip: braces open inside
};
Frame frame_of(Frame::Kind kind)
{
    Frame frame;
    frame.kind = kind;
    return frame;
}

struct Macro {
    bool givesItems = false; // its body holds a ',' outside brackets, or braces
    bool qualifier = false;  // its body is empty, or words such as far and pascal
};

struct Declaration {
    bool isDeclaration = false; // specifiers stand first: not an expression
    bool ok = false;            // the declarator was read
    bool isTypedef = false;
    bool isStatic = false;
    bool bitField = false;
    std::string name;
    Type type;
};

constexpr bool is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_word(std::string_view w, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}
// Storage classes, qualifiers and the 16-bit compilers' modifiers: none changes what a literal
// in the declaration initialises.
bool is_qualifier_word(std::string_view w)
{
    return is_word(w, {"static", "extern", "register", "auto", "typedef", "const", "volatile", "far", "near",
                       "huge", "_far", "__far", "_near", "__near", "_huge", "__huge", "inline", "__inline",
                       "__inline__", "_export", "__export", "cdecl", "_cdecl", "__cdecl", "pascal", "_pascal",
                       "__pascal", "fortran", "_fortran", "interrupt", "_interrupt", "__interrupt", "_loadds",
                       "__loadds", "_saveregs", "__saveregs", "_fastcall", "__fastcall", "_stdcall",
                       "__stdcall", "_seg", "__seg", "_cs", "_ds", "_es", "_ss", "__cs", "__ds", "__es",
                       "__ss", "mutable", "virtual", "friend", "explicit"});
}
bool is_basic_type(std::string_view w)
{
    return is_word(w, {"void", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "bool",
                       "_Bool", "wchar_t"});
}
bool is_record_word(std::string_view w) { return w == "struct" || w == "union" || w == "class"; }
// Whether a statement may declare a name, told from its first tokens before the declaration is
// read: most statements are calls and assignments (f(x), x = 1, i++), and a declaration missed
// here only leaves literals near.
bool may_declare(const Tokens& t)
{
    if (t.size() < 2 || (t[0].kind != Token::Word && t[0].kind != Token::RecordRef))
        return false;
    return t[0].kind == Token::RecordRef || t[1].kind == Token::Word || t[1].kind == Token::RecordRef ||
           t[1].is("*") || (t[1].is("(") && is_basic_type(t[0].text));
}
bool is_statement_word(std::string_view w)
{
    return is_word(w, {"return", "goto", "case", "default", "if", "else", "while", "do", "for", "switch", "break",
                       "continue", "sizeof", "new", "delete", "throw", "operator"});
}

// The operators of more than one byte: a byte that continues one of these stays in its token,
// so that == and += are never taken for the '=' of an assignment.
bool continues_operator(const std::string& op, unsigned char c)
{
    static const std::string_view kOperators[] = {"==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=", "&=",
                                                  "|=", "^=", "<<=", ">>=", "->", "++", "--", "&&", "||",
                                                  "::", "...", "##"};
    for (const std::string_view o : kOperators)
        if (o.size() > op.size() && o.starts_with(op) && o[op.size()] == static_cast<char>(c))
            return true;
    return false;
}

long long array_size(const Tokens& t, std::size_t open, std::size_t close)
{
    if (close == open + 1)
        return kUnbounded;
    if (close != open + 2 || t[open + 1].kind != Token::Number)
        return kUnknownSize;
    char* end = nullptr;
    const long long size = std::strtoll(t[open + 1].text.c_str(), &end, 0);
    while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L')
        ++end;
    return *end == '\0' && size >= 0 ? size : kUnknownSize;
}

// The index of the bracket that closes the one at open, or end.
std::size_t matching(const Tokens& t, std::size_t open, std::size_t end)
{
    const std::string_view opening = t[open].text, closing = opening == "(" ? ")" : "]";
    int depth = 0;
    for (std::size_t i = open; i < end; ++i) {
        if (t[i].is(opening))
            ++depth;
        else if (t[i].is(closing) && --depth == 0)
            return i;
    }
    return end;
}

bool is_char_array(const Type& t)
{
    return t.layers.size() == 1 && t.layers[0].kind == Layer::Array && t.base == Base::Char;
}
Type element_of(const Type& t)
{
    Type element = t;
    element.layers.erase(element.layers.begin());
    return element;
}

} // namespace

struct Declarations::State {
    // What one file being read owns: a header's bytes are read in the middle of its includer's.
    struct File {
        std::string name;
        std::string folder;
        std::uint64_t line = 1;
        std::string word;           // the identifier or number being read
        std::string op;             // the operator being read
        Kind lastKind = Kind::Code;
        unsigned char lastByte = 0;
        bool inDirective = false;
        std::uint64_t column = 0;   // of the byte last read, from 1
        Where directiveAt;          // where the directive line's '#' stands
        std::string directive;      // the directive line's bytes but its comments
        bool directiveCut = false;  // longer than the unit holds
    };

    Declarations* self = nullptr;          // what the scanner feeds as it reads a header
    std::string sourceFolder;
    std::vector<std::string> includeFolders;
    File file;
    std::vector<FileId> openHeaders;      // being read, the innermost last
    std::set<std::pair<std::uint64_t, std::uint64_t>> readWhole; // read at file scope, so a second include adds nothing
    std::set<std::string> missing;        // names of headers not found or not read, told once each
    std::uint64_t headersRead = 0;        // for this source, a header read twice counted twice
    std::vector<std::string> opened;      // the headers read, each once, as opened
    std::uint64_t headerBytes = 0;        // likewise
    Report* report = nullptr;             // the run's, told of the headers not found
    HeaderScans scans;
    std::FILE* discard = nullptr;         // where the scanner's outputs for a header go

    std::vector<Frame> frames{Frame{}};
    std::vector<Record> records;
    std::unordered_map<std::string, int> tags;
    std::unordered_map<std::string, Type> typedefs;
    std::unordered_map<std::string, Macro> macros;
    std::unordered_set<std::string> globalNames; // declared outside functions
    bool tagsAreTypes = false; // C++: a struct, union or class tag alone names its type

    bool lastTokenLiteral = false;  // the last token is a literal: a quote now opens its next piece
    bool asked = false;             // a literal's use was asked in code since the last token
    LiteralUse askedUse = LiteralUse::NotAPointer;   // the answer then
    LiteralUse literalUse = LiteralUse::NotAPointer; // the last literal token's, for its next pieces

    // ---- tokens ----
    void take(unsigned char c, Kind kind, Line line);
    void flush();
    void emit(Token token);
    void finish_file()
    {
        flush();
        if (file.inDirective)
            end_directive();
    }
    void begin_directive();
    void end_directive();

    // ---- statements ----
    void push_frame(Frame frame)
    {
        if (frames.size() >= kDeepestFrames) // braces deeper still are passed over, counted
            frame = frame_of(Frame::Skip);
        frames.push_back(std::move(frame));
    }
    void statement_token(Frame& frame, Token token);
    void open_brace(Frame& frame);
    void close_scope();
    void end_declarator(Frame& frame);
    Declaration declaration(const Statement& s, std::size_t end) const;
    bool specifiers(const Tokens& t, std::size_t end, std::size_t& at, Declaration& d) const;
    bool declarator(const Tokens& t, std::size_t& at, std::size_t end, Declaration& d, std::vector<Layer>& layers,
                    std::size_t depth = 0) const;
    LiteralUse assignment_use(const Tokens& t, std::size_t from, std::size_t end) const;
    // A name declared outside functions stays known to the end, as do those of a namespace or
    // an extern "C" block; one declared in a function, to the end of its block.
    void declare(Frame& frame, const std::string& name)
    {
        if (!frame.function && globalNames.size() < kMostNames)
            globalNames.insert(name);
        else if (frame.function && frame.declared.size() < kMostNames)
            frame.declared.push_back(name);
    }
    void declare_parameters(Frame& frame, const Tokens& t);
    bool is_declared(const std::string& name) const
    {
        return globalNames.count(name) || std::any_of(frames.begin(), frames.end(), [&](const Frame& f) {
                   return std::find(f.declared.begin(), f.declared.end(), name) != f.declared.end();
               });
    }
    bool names_type(const Tokens& t, std::size_t from, std::size_t end) const;
    bool names_a_type(const std::string& word) const
    {
        return typedefs.count(word) || (tagsAreTypes && tags.count(word));
    }
    bool is_qualifier(const Token& t) const
    {
        if (t.kind != Token::Word)
            return false;
        const auto macro = macros.find(t.text);
        return is_qualifier_word(t.text) || (macro != macros.end() && macro->second.qualifier);
    }
    LiteralUse statement_use(const Frame& frame) const;
    LiteralUse direct_use(const Type& t) const;

    // ---- initialisers ----
    void open_init(const Type& type, std::optional<LiteralUse> lostWhy);
    void init_token(Frame& frame, Token token);
    bool element_at(const Level& level, Type& element) const;
    bool is_aggregate(const Type& t) const;
    long long level_size(const Level& level) const;
    LiteralUse place_item(Initializer& in, bool literal);
    void advance(Initializer& in);
    bool designate(Initializer& in);
    void lose(Initializer& in, LiteralUse why)
    {
        if (!in.lost)
            in.why = why;
        in.lost = true;
    }

    // ---- headers ----
    void include(const std::string& name);
};

Declarations::Declarations(const std::string& source, std::vector<std::string> includeFolders, Report& report,
                           HeaderScans scans)
    : state(std::make_unique<State>())
{
    state->report = &report;
    state->scans = scans;
    state->self = this;
    state->file.name = source;
    state->file.folder = source.substr(0, file_name_start(source));
    state->sourceFolder = state->file.folder;
    // A C++ source, by the endings its compilers take, in any letter case.
    const std::size_t dot = source.find_last_of('.');
    std::string ending = dot == std::string::npos ? std::string() : source.substr(dot + 1);
    for (char& c : ending)
        c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    state->tagsAreTypes = ending == "cpp" || ending == "cxx" || ending == "cc" || ending == "c++";
    state->includeFolders = std::move(includeFolders);
}

Declarations::~Declarations()
{
    if (state->discard)
        std::fclose(state->discard);
}

void Declarations::take(unsigned char c, Kind kind, Line line) { state->take(c, kind, line); }

void Declarations::finish_file() { state->finish_file(); }

const std::vector<std::string>& Declarations::headers_read() const { return state->opened; }

LiteralUse Declarations::use_of_literal()
{
    State& s = *state;
    s.flush();
    if (s.file.inDirective) // leaves the literals of code as they are
        return LiteralUse::MacroBody;
    LiteralUse use;
    if (s.lastTokenLiteral) { // a piece of the literal before: it goes as that one goes
        use = s.literalUse;
    } else {
        Frame& frame = s.frames.back();
        if (frame.kind == Frame::Skip)
            use = LiteralUse::NotAPointer;
        else if (frame.kind == Frame::Init)
            use = frame.init.placed || !frame.init.item.empty() ? LiteralUse::NotAPointer
                                                                : s.place_item(frame.init, true);
        else
            use = s.statement_use(frame);
    }
    s.asked = true;
    s.askedUse = use;
    return use;
}

// ---- tokens ----

void Declarations::State::take(unsigned char c, Kind kind, Line line)
{
    if (file.inDirective && line == Line::Code)
        end_directive();
    const Kind lastKind = file.lastKind;
    const unsigned char lastByte = file.lastByte;
    file.lastKind = kind;
    file.lastByte = c;
    if (c == '\n') {
        ++file.line;
        file.column = 0;
    } else {
        ++file.column;
    }
    if (line != Line::Code) {
        if (!file.inDirective)
            begin_directive();
        if (kind != Kind::Comment && file.directive.size() < kLongestDirective)
            file.directive += static_cast<char>(c);
        file.directiveCut |= file.directive.size() >= kLongestDirective;
        if (line == Line::EndOfDirective)
            end_directive();
        return;
    }
    switch (kind) {
    case Kind::Comment:
        if (file.op == "/") // the slash that opened the comment
            file.op.clear();
        flush();
        return;
    case Kind::Literal:
    case Kind::Constant:
        if (lastKind != kind) {
            flush();
            if (kind == Kind::Constant || !lastTokenLiteral)
                emit({kind == Kind::Literal ? Token::Literal : Token::Constant, {}});
        }
        return;
    case Kind::Code:
        break;
    }
    if (c == '/' && lastKind == Kind::Comment && lastByte == '*')
        return; // the slash that closed a comment
    if (is_identifier_byte(c)) {
        if (!file.op.empty()) // no word is pending with it
            flush();
        file.word += static_cast<char>(c);
        return;
    }
    if (!file.word.empty())
        flush();
    if (is_space(c) || c == '\\') {
        flush();
        return;
    }
    if (!file.op.empty() && !continues_operator(file.op, c))
        flush();
    file.op += static_cast<char>(c);
}

void Declarations::State::flush()
{
    if (!file.word.empty()) {
        Token word{is_digit(file.word[0]) ? Token::Number : Token::Word, std::move(file.word)};
        file.word.clear();
        emit(std::move(word));
    }
    if (!file.op.empty()) {
        Token op{Token::Punct, std::move(file.op)};
        file.op.clear();
        emit(std::move(op));
    }
}

void Declarations::State::emit(Token token)
{
    if (token.kind == Token::Literal) {
        literalUse = asked ? askedUse : LiteralUse::NotAPointer;
        lastTokenLiteral = true;
    } else {
        lastTokenLiteral = false;
    }
    asked = false;
    Frame& frame = frames.back();
    switch (frame.kind) {
    case Frame::Skip:
        if (token.is("{"))
            ++frame.skipDepth;
        else if (token.is("}") && frame.skipDepth-- == 0)
            frames.pop_back();
        return;
    case Frame::Init:
        init_token(frame, std::move(token));
        return;
    case Frame::Scope:
    case Frame::Body:
        statement_token(frame, std::move(token));
        return;
    }
}

void Declarations::State::begin_directive()
{
    flush();
    file.inDirective = true;
    file.directiveAt = {file.line, file.column};
    file.directive.clear();
    file.directiveCut = false;
}

// Reads the directive line just ended: a header to read, a macro to know, or a conditional that
// makes what stands around it uncertain.
void Declarations::State::end_directive()
{
    file.inDirective = false;
    const std::string& line = file.directive;
    std::string text; // with its splices joined
    for (std::size_t i = 0; i < line.size(); ++i) {
        std::size_t lf = i + 1;
        if (lf < line.size() && line[lf] == '\r')
            ++lf;
        if (line[i] == '\\' && lf < line.size() && line[lf] == '\n') {
            i = lf;
            text += ' ';
        } else {
            text += line[i];
        }
    }
    std::size_t at = text.find('#') + 1;
    auto skip_blanks = [&] {
        while (at < text.size() && is_blank(static_cast<unsigned char>(text[at])))
            ++at;
    };
    auto read_word = [&] {
        const std::size_t from = at;
        while (at < text.size() && is_identifier_byte(static_cast<unsigned char>(text[at])))
            ++at;
        return text.substr(from, at - from);
    };
    skip_blanks();
    const Directive kind = directive_kind(read_word());
    skip_blanks();
    if (kind == Directive::Include) {
        if (at < text.size() && text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (close != std::string::npos)
                include(text.substr(at + 1, close - at - 1));
        }
    } else if (kind == Directive::Define) {
        const std::string macroName = read_word();
        if (macroName.empty())
            return;
        Macro macro;
        std::size_t bodyAt = at;
        if (at < text.size() && text[at] == '(') // function-like: past its parameters
            bodyAt = text.find(')', at) == std::string::npos ? text.size() : text.find(')', at) + 1;
        int depth = 0;
        bool onlyWords = true;
        std::string word;
        auto end_word = [&] {
            if (!word.empty() && !is_qualifier_word(word))
                onlyWords = false;
            word.clear();
        };
        for (std::size_t i = bodyAt; i < text.size(); ++i) {
            const char c = text[i];
            if (is_identifier_byte(static_cast<unsigned char>(c))) {
                word += c;
                continue;
            }
            end_word();
            if (c == '"' || c == '\'') { // past a literal or a constant
                onlyWords = false;
                for (++i; i < text.size() && text[i] != c; ++i)
                    if (text[i] == '\\')
                        ++i;
            } else if (c == '(' || c == '[') {
                ++depth;
            } else if (c == ')' || c == ']') {
                --depth;
            } else if (c == '{' || c == '}' || (c == ',' && depth <= 0)) {
                macro.givesItems = true;
            }
            if (!is_space(static_cast<unsigned char>(c)))
                onlyWords = false;
        }
        end_word();
        macro.qualifier = onlyWords && bodyAt == at && !file.directiveCut;
        macro.givesItems |= file.directiveCut;
        // Defined again, as in the branches of a conditional: what either definition gives.
        if (const auto known = macros.find(macroName); known != macros.end()) {
            macro.givesItems |= known->second.givesItems;
            macro.qualifier &= known->second.qualifier;
        }
        if (macros.size() < kMostNames || macros.count(macroName))
            macros[macroName] = macro;
    } else if (kind == Directive::Undef) {
        macros.erase(read_word());
    } else if (kind != Directive::Other) { // #if, #elif, #else, #endif and their kin
        // The items and declarators around it may differ from branch to branch.
        // Items of an array keep their type whatever their number; members and elided braces do not.
        for (Frame& frame : frames) {
            if (frame.kind != Frame::Init)
                continue;
            const Type& own = frame.init.levels[0].type;
            if (frame.init.levels.size() > 1 || (own.layers.empty() && own.base == Base::Record))
                lose(frame.init, LiteralUse::SplitByDirectives);
            frame.init.branched = true;
        }
        Frame& top = frames.back();
        if ((top.kind == Frame::Scope || top.kind == Frame::Body) && !top.statement.tokens.empty())
            top.statement.split = true;
        for (Frame& frame : frames) // the members after it may differ from branch to branch
            if (frame.kind == Frame::Body) {
                Record& record = records[static_cast<std::size_t>(frame.record)];
                record.certain = std::min(record.certain, record.members.size());
            }
    }
}

// ---- statements ----

void Declarations::State::statement_token(Frame& frame, Token token)
{
    Statement& s = frame.statement;
    if (token.kind == Token::Punct) {
        const std::string& p = token.text;
        if (p == "(" || p == "[") {
            ++s.depth;
        } else if (p == ")" || p == "]") {
            s.depth = std::max(0, s.depth - 1);
            if (s.depth == 0 && s.control && p == ")") { // the statement after the condition begins
                s = Statement{};
                return;
            }
        } else if (p == "}") {
            close_scope();
            return;
        } else if (p == "{" && s.depth > 0) {
            push_frame(frame_of(Frame::Skip));
            return;
        } else if (s.depth == 0) {
            if (p == ";") {
                end_declarator(frame);
                frame.statement = Statement{};
                return;
            }
            if (p == ",") {
                end_declarator(frame);
                s.tokens.push_back(std::move(token));
                s.declaratorFrom = s.tokens.size();
                return;
            }
            if (p == "{") {
                open_brace(frame);
                return;
            }
            const bool label = s.tokens.size() == 1 && s.tokens[0].kind == Token::Word;
            if (p == ":" && frame.kind == Frame::Scope &&
                (label || (!s.tokens.empty() && (s.tokens[0].is("case") || s.tokens[0].is("default"))))) {
                s = Statement{};
                return;
            }
            if (p == ":" && frame.kind == Frame::Body && label &&
                is_word(s.tokens[0].text, {"public", "private", "protected"})) {
                s = Statement{};
                return;
            }
        }
    } else if (token.kind == Token::Word && s.tokens.empty()) {
        if (is_word(token.text, {"else", "do", "try"}))
            return; // they begin the statement that follows them
        s.control = is_word(token.text, {"if", "while", "for", "switch"});
    }
    if (s.tokens.size() >= kLongestStatement) {
        s.overflow = true;
        s.tokens.clear();
        s.declaratorFrom = 0;
    }
    s.tokens.push_back(std::move(token));
}

void Declarations::State::open_brace(Frame& frame)
{
    Statement& s = frame.statement;
    Tokens& t = s.tokens;
    if (s.overflow) {
        push_frame(frame_of(Frame::Skip));
        return;
    }
    if (!t.empty() && t.back().is("=")) {
        const Declaration d = declaration(s, t.size() - 1); // or no declaration the unit knows
        open_init(d.type, d.ok && !s.split ? std::nullopt
                                           : std::optional(s.split ? LiteralUse::SplitByDirectives : LiteralUse::TypeNotKnown));
        return;
    }
    // struct, union, class or enum, with a tag or none, and for a class its bases: a body.
    std::size_t keyword = t.size();
    for (std::size_t i = t.size(); i-- > s.declaratorFrom;)
        if (t[i].is("struct") || t[i].is("union") || t[i].is("class") || t[i].is("enum")) {
            keyword = i;
            break;
        }
    const bool head = keyword < t.size() &&
                      (keyword + 1 == t.size() || (keyword + 2 == t.size() && t[keyword + 1].kind == Token::Word) ||
                       (keyword + 2 < t.size() && t[keyword + 1].kind == Token::Word && t[keyword + 2].is(":")));
    if (head && t[keyword].is("enum")) { // its constants are ints: it stands for int
        t.resize(keyword);
        t.push_back({Token::Word, "int"});
        push_frame(frame_of(Frame::Skip));
        return;
    }
    if (head && records.size() < kMostNames) {
        const int record = static_cast<int>(records.size());
        records.push_back(Record{});
        records.back().isUnion = t[keyword].is("union");
        records.back().understood = keyword + 3 > t.size(); // a class with bases: not an aggregate the unit follows
        records.back().tag = keyword + 1 < t.size() ? t[keyword + 1].text : std::string();
        Frame body = frame_of(Frame::Body);
        body.record = record;
        body.keywordAt = keyword;
        push_frame(std::move(body));
        return;
    }
    // A function body, a block, extern "C" { or a namespace: declarations go on inside.
    const bool opensScope = t.empty() || t.back().is(")") || t[0].is("namespace") ||
                            (t.size() == 2 && t[0].is("extern") && t[1].kind == Token::Literal);
    Frame inner = frame_of(opensScope ? Frame::Scope : Frame::Skip);
    inner.endsStatement = !t.empty();
    // After ')' a function's body; after nothing at file scope, a body after its old-style
    // parameter declarations.
    inner.function = frame.function || t.empty() || t.back().is(")");
    if (opensScope && !t.empty() && t.back().is(")"))
        declare_parameters(inner, t);
    push_frame(std::move(inner));
}

// The names of the parameters in the last parentheses of t, which end it: declared, or
// named alone as in an old-style definition.
void Declarations::State::declare_parameters(Frame& frame, const Tokens& t)
{
    std::size_t open = t.size() - 1;
    for (int depth = 0; open-- > 0;) {
        depth += t[open].is(")") ? 1 : t[open].is("(") ? -1 : 0;
        if (depth < 0)
            break;
    }
    if (open >= t.size())
        return;
    for (std::size_t from = open + 1; from + 1 < t.size();) {
        std::size_t to = from;
        for (int depth = 0; to + 1 < t.size() && (depth > 0 || !t[to].is(",")); ++to)
            depth += t[to].is("(") || t[to].is("[") ? 1 : t[to].is(")") || t[to].is("]") ? -1 : 0;
        Declaration d;
        std::size_t at = from;
        std::vector<Layer> layers;
        if (specifiers(t, to, at, d))
            declarator(t, at, to, d, layers);
        else if (to == from + 1 && t[from].kind == Token::Word)
            d.name = t[from].text;
        if (!d.name.empty())
            declare(frame, d.name);
        from = to + 1;
    }
}

void Declarations::State::close_scope()
{
    if (frames.size() == 1) { // a brace that closes nothing
        frames[0].statement = Statement{};
        return;
    }
    Frame child = std::move(frames.back());
    frames.pop_back();
    Frame& parent = frames.back();
    if (child.kind == Frame::Body) {
        end_declarator(child);
        Record& record = records[static_cast<std::size_t>(child.record)];
        record.complete = true;
        if (!record.tag.empty() && (tags.size() < kMostNames || tags.count(record.tag))) {
            // A tag defined again otherwise is not known.
            const auto [known, added] = tags.try_emplace(record.tag, child.record);
            if (!added) {
                const Record& before = records[static_cast<std::size_t>(known->second)];
                const bool same = before.isUnion == record.isUnion && before.understood && record.understood &&
                                  before.certain == record.certain && before.members == record.members;
                record.understood &= same;
                known->second = child.record;
            }
        }
        Tokens& t = parent.statement.tokens;
        t.resize(child.keywordAt);
        t.push_back({Token::RecordRef, record.tag, child.record});
    } else if (child.endsStatement && parent.kind != Frame::Init) {
        parent.statement = Statement{};
    }
}

// At a ',' or ';' of a typedef or a member declaration: indexes the declarator just read; of
// another declaration in a scope, keeps the name it declares.
void Declarations::State::end_declarator(Frame& frame)
{
    const Statement& s = frame.statement;
    if (s.overflow && frame.kind == Frame::Body)
        records[static_cast<std::size_t>(frame.record)].understood = false;
    if (s.overflow || s.tokens.empty())
        return;
    const bool typedefStatement =
        std::any_of(s.tokens.begin(), s.tokens.end(), [](const Token& t) { return t.is("typedef"); });
    if (frame.kind == Frame::Scope && !typedefStatement) { // an object or function, with its initialiser or not
        if (!may_declare(s.tokens))
            return;
        const Declaration d = declaration(s, s.tokens.size());
        if (d.isDeclaration && !d.name.empty())
            declare(frame, d.name);
        return;
    }
    const Declaration d = declaration(s, s.tokens.size());
    Record* record = frame.kind == Frame::Body ? &records[static_cast<std::size_t>(frame.record)] : nullptr;
    if (!d.ok) {
        if (record)
            record->understood = false;
        return;
    }
    if (d.isTypedef) {
        // Defined again otherwise, as in the branches of a conditional: not known.
        if (!d.name.empty() && (typedefs.size() < kMostNames || typedefs.count(d.name))) {
            const auto [known, added] = typedefs.try_emplace(d.name, d.type);
            if (!added && !(known->second == d.type))
                known->second = Type{};
        }
        return;
    }
    const bool function = !d.type.layers.empty() && d.type.layers[0].kind == Layer::Function;
    if (!record || d.isStatic || function || (d.name.empty() && d.bitField))
        return; // no member, or not an item of the record's initialiser
    const bool anonymousRecord = d.type.base == Base::Record && d.type.layers.empty() &&
                                 s.tokens.back().kind == Token::RecordRef && s.tokens.back().text.empty();
    if (d.name.empty() && !anonymousRecord)
        return; // a tag declared inside, not a member
    record->members.push_back({d.name, d.type});
}

// The declaration that the statement's tokens up to end make, with its last declarator.
Declaration Declarations::State::declaration(const Statement& s, std::size_t end) const
{
    Declaration d;
    std::size_t at = 0;
    if (!specifiers(s.tokens, end, at, d))
        return d;
    d.isDeclaration = true;
    at = std::max(at, s.declaratorFrom);
    std::vector<Layer> layers;
    d.ok = declarator(s.tokens, at, end, d, layers) && at == end;
    layers.insert(layers.end(), d.type.layers.begin(), d.type.layers.end());
    d.type.layers = std::move(layers);
    return d;
}

// True when a word among the words from from on names a type, so that the words before it are
// macros in the place of qualifiers.
bool Declarations::State::names_type(const Tokens& t, std::size_t from, std::size_t end) const
{
    for (std::size_t i = from; i < end && (t[i].kind == Token::Word || t[i].kind == Token::RecordRef); ++i)
        if (t[i].kind == Token::RecordRef || is_basic_type(t[i].text) || is_record_word(t[i].text) ||
            t[i].is("enum") || names_a_type(t[i].text))
            return true;
    return false;
}

// Reads the specifiers from at on into d's base type; false when none stands there, as in an
// expression.
bool Declarations::State::specifiers(const Tokens& t, std::size_t end, std::size_t& at, Declaration& d) const
{
    bool any = false, haveBase = false, basic = false, sawChar = false, sawOther = false;
    for (; at < end; ++at) {
        const Token& token = t[at];
        if (token.kind == Token::RecordRef) {
            if (haveBase)
                break;
            d.type.base = Base::Record;
            d.type.record = token.record;
            haveBase = any = true;
            continue;
        }
        if (token.kind != Token::Word || is_statement_word(token.text))
            break;
        const std::string& w = token.text;
        if (is_qualifier(token)) {
            d.isTypedef |= w == "typedef";
            d.isStatic |= w == "static";
            any = true;
        } else if (is_basic_type(w)) {
            if (haveBase && !basic)
                break;
            sawChar |= w == "char";
            sawOther |= w != "char" && w != "signed" && w != "unsigned";
            haveBase = basic = any = true;
        } else if (is_record_word(w) || w == "enum") {
            if (haveBase || at + 1 >= end || t[at + 1].kind != Token::Word)
                return false;
            ++at;
            d.type.base = w == "enum" ? Base::Scalar : Base::Record;
            const auto tag = tags.find(t[at].text);
            d.type.record = tag == tags.end() ? -1 : tag->second;
            if (w != "enum" && d.type.record < 0)
                d.type.base = Base::Unknown; // a record not seen: its members are not known
            haveBase = any = true;
        } else if (haveBase) {
            break; // the declarator's name
        } else if (const auto known = typedefs.find(w); known != typedefs.end()) {
            d.type = known->second;
            haveBase = any = true;
        } else if (const auto tag = tags.find(w); tagsAreTypes && tag != tags.end()) {
            d.type.base = Base::Record; // in C++, a struct's tag names its type
            d.type.record = tag->second;
            haveBase = any = true;
        } else if (names_type(t, at + 1, end)) {
            any = true; // a macro where a qualifier stands, such as EXTERN
        } else if (at + 1 < end && (t[at + 1].kind == Token::Word || t[at + 1].is("*"))) {
            d.type.base = Base::Unknown; // a type the unit has not seen
            haveBase = any = true;
        } else {
            break;
        }
    }
    if (basic)
        d.type.base = sawChar && !sawOther ? Base::Char : Base::Scalar;
    return any;
}

// Reads a declarator from at on: its name, and its layers from the outside in.
bool Declarations::State::declarator(const Tokens& t, std::size_t& at, std::size_t end, Declaration& d,
                                     std::vector<Layer>& layers, std::size_t depth) const
{
    if (depth > kDeepestDeclarator)
        return false;
    std::size_t pointers = 0;
    for (; at < end && (t[at].is("*") || is_qualifier(t[at])); ++at)
        pointers += t[at].is("*");
    std::vector<Layer> inner;
    if (at < end && t[at].is("(")) {
        ++at;
        if (!declarator(t, at, end, d, inner, depth + 1) || at >= end || !t[at].is(")"))
            return false;
        ++at;
    } else if (at < end && t[at].kind == Token::Word && !is_statement_word(t[at].text)) {
        d.name = t[at++].text;
    }
    std::vector<Layer> suffixes;
    while (at < end) {
        if (t[at].is("[") || t[at].is("(")) {
            const std::size_t close = matching(t, at, end);
            if (close == end)
                return false;
            suffixes.push_back(t[at].is("[") ? Layer{Layer::Array, array_size(t, at, close)} : Layer{Layer::Function});
            at = close + 1;
        } else if (is_qualifier(t[at])) {
            ++at;
        } else if (t[at].is(":")) { // a bit field's width
            d.bitField = true;
            at = end;
        } else {
            break;
        }
    }
    if (inner.size() + suffixes.size() + pointers > kDeepestDeclarator)
        return false;
    layers = std::move(inner);
    layers.insert(layers.end(), suffixes.begin(), suffixes.end());
    layers.insert(layers.end(), pointers, Layer{Layer::Pointer});
    return true;
}

// An assignment's use, from its target's tokens: it moves when they are an expression that can
// stand left of '=', a name with members, subscripts, calls and '*' before it (p, s.name, tab[i],
// *pp, q->r, f(x)->r). Where they may be a declaration the unit does not see, it is not known:
// a macro in the name's place, or a call last (ARR(a) = "x"), may give a declarator, and while a
// header is missing, its macros are not known, so the name must be one the unit saw declared.
// Anything else, as a type word or two names side by side, says the unit has misread the
// statement.
LiteralUse Declarations::State::assignment_use(const Tokens& t, std::size_t from, std::size_t end) const
{
    const auto is_macro = [&](const Token& w) { return w.kind == Token::Word && macros.count(w.text) > 0; };
    std::size_t at = from;
    while (at < end && t[at].is("*"))
        ++at;
    bool operand = false; // an operand was just read
    bool call = false;    // and it was a call
    const std::string* name = nullptr;
    while (at < end) {
        const Token& token = t[at];
        if (token.is("(") || token.is("[")) {
            const std::size_t close = matching(t, at, end);
            if (!operand && (token.is("[") || std::any_of(t.begin() + at, t.begin() + close, is_macro)))
                return LiteralUse::TypeNotKnown;
            call = operand && token.is("(");
            at = close + 1;
            operand = true;
        } else if (!operand && token.kind == Token::Word && !is_statement_word(token.text) &&
                   !is_basic_type(token.text) && !is_record_word(token.text) && !is_qualifier(token) &&
                   !names_a_type(token.text) && !is_macro(token)) {
            if (!name)
                name = &token.text;
            operand = true;
            ++at;
        } else if (operand && (token.is(".") || token.is("->") || token.is("::"))) {
            operand = call = false;
            ++at;
        } else {
            return LiteralUse::TypeNotKnown;
        }
    }
    if (!operand || call || (!missing.empty() && !(name && is_declared(*name))))
        return LiteralUse::TypeNotKnown;
    return LiteralUse::Pointer;
}

// A literal right after the last token of the statement.
LiteralUse Declarations::State::statement_use(const Frame& frame) const
{
    const Statement& s = frame.statement;
    if (s.overflow)
        return LiteralUse::TypeNotKnown;
    if (s.tokens.empty())
        return LiteralUse::NotAPointer;
    const Token& last = s.tokens.back();
    if (last.is("sizeof"))
        return LiteralUse::SizeofOperand;
    LiteralUse use = LiteralUse::NotAPointer;
    if (s.tokens.size() == 1 && last.is("return")) {
        use = LiteralUse::ReturnValue;
    } else if (s.depth == 0 && last.is("=")) {
        const std::size_t end = s.tokens.size() - 1;
        const Declaration d = declaration(s, end);
        if (d.isDeclaration) {
            use = d.ok ? direct_use(d.type) : LiteralUse::TypeNotKnown;
        } else if (!frame.function) { // outside a function body, no assignment: a declaration not read
            use = LiteralUse::TypeNotKnown;
        } else { // an assignment, to what stands after the '=' or ',' before this one
            std::size_t target = end;
            for (int depth = 0; target > s.declaratorFrom; --target) {
                const Token& t = s.tokens[target - 1];
                depth += t.is(")") || t.is("]") ? 1 : t.is("(") || t.is("[") ? -1 : 0;
                if (depth == 0 && t.is("="))
                    break;
            }
            use = assignment_use(s.tokens, target, end);
        }
    }
    return moves(use) && s.split ? LiteralUse::SplitByDirectives : use;
}

// A literal that initialises an object of type t by itself.
LiteralUse Declarations::State::direct_use(const Type& t) const
{
    if (!t.layers.empty()) {
        if (t.layers[0].kind == Layer::Pointer)
            return LiteralUse::Pointer;
        if (is_char_array(t))
            return LiteralUse::CharArray;
        return t.base == Base::Unknown ? LiteralUse::TypeNotKnown : LiteralUse::NotAPointer;
    }
    return t.base == Base::Unknown || t.base == Base::Record ? LiteralUse::TypeNotKnown : LiteralUse::NotAPointer;
}

// ---- initialisers ----

// lostWhy: why the enclosing initialiser lost its items' places, which this one loses too.
void Declarations::State::open_init(const Type& type, std::optional<LiteralUse> lostWhy)
{
    Frame frame = frame_of(Frame::Init);
    frame.init.levels.push_back({type, 0});
    if (lostWhy)
        lose(frame.init, *lostWhy);
    push_frame(std::move(frame));
}

bool Declarations::State::is_aggregate(const Type& t) const
{
    if (!t.layers.empty())
        return t.layers[0].kind == Layer::Array;
    return t.base == Base::Record;
}

// The type of the item at the level's index; false when it cannot be told.
bool Declarations::State::element_at(const Level& level, Type& element) const
{
    const Type& t = level.type;
    if (!t.layers.empty() && t.layers[0].kind == Layer::Array) {
        element = element_of(t);
        return true;
    }
    if (t.layers.empty() && t.base == Base::Record) {
        if (t.record < 0)
            return false;
        const Record& record = records[static_cast<std::size_t>(t.record)];
        if (!record.complete || !record.understood || level.index >= record.members.size() ||
            level.index >= record.certain)
            return false;
        element = record.members[level.index].type;
        return true;
    }
    if (level.index != 0 || (t.layers.empty() && t.base == Base::Unknown))
        return false;
    element = t; // braces around a scalar
    return true;
}

long long Declarations::State::level_size(const Level& level) const
{
    const Type& t = level.type;
    if (!t.layers.empty() && t.layers[0].kind == Layer::Array)
        return t.layers[0].size;
    if (t.layers.empty() && t.base == Base::Record && t.record >= 0) {
        const Record& record = records[static_cast<std::size_t>(t.record)];
        return record.isUnion ? 1 : static_cast<long long>(record.members.size());
    }
    return 1;
}

// Takes the place of the item beginning now: where braces are missing, the compiler goes into
// the first element or member until it reaches a scalar, or a char array for a literal.
LiteralUse Declarations::State::place_item(Initializer& in, bool literal)
{
    in.placed = true;
    if (in.lost)
        return in.why;
    if (literal && in.levels.size() == 1 && in.levels[0].index == 0 && is_char_array(in.levels[0].type))
        return LiteralUse::CharArray; // char t[] = { "x" }
    Type t;
    if (!element_at(in.levels.back(), t)) {
        lose(in, LiteralUse::TypeNotKnown);
        return in.why;
    }
    while (is_aggregate(t) && !(literal && is_char_array(t))) {
        if (in.branched) { // the branches may end elided braces at other items
            lose(in, LiteralUse::SplitByDirectives);
            return in.why;
        }
        in.levels.push_back({t, 0});
        if (!element_at(in.levels.back(), t)) {
            lose(in, LiteralUse::TypeNotKnown);
            return in.why;
        }
    }
    if (t.layers.empty() && t.base == Base::Unknown) // it may be a record whose braces are missing
        lose(in, LiteralUse::TypeNotKnown);
    return direct_use(t);
}

// After an item: the next index, leaving the elided braces that are full.
void Declarations::State::advance(Initializer& in)
{
    const bool placed = in.placed;
    in.placed = false;
    in.item.clear();
    in.depth = 0;
    if (!placed || in.lost)
        return;
    for (;;) {
        Level& level = in.levels.back();
        ++level.index;
        if (in.levels.size() == 1)
            return;
        const long long size = level_size(level);
        if (size == kUnknownSize || size == kUnbounded) {
            lose(in, LiteralUse::TypeNotKnown);
            return;
        }
        if (static_cast<long long>(level.index) < size)
            return;
        in.levels.pop_back();
    }
}

// The item's tokens so far are designators (.name, [index]) and '=' has come: the next item's
// place is the one they name. False when they are something else.
bool Declarations::State::designate(Initializer& in)
{
    const Tokens& t = in.item;
    std::vector<std::pair<bool, std::size_t>> steps; // member or index, and where its name or index is
    for (std::size_t i = 0; i < t.size();) {
        if (t[i].is(".") && i + 1 < t.size() && t[i + 1].kind == Token::Word) {
            steps.push_back({true, i + 1});
            i += 2;
        } else if (t[i].is("[") && i + 2 < t.size() && t[i + 2].is("]")) {
            steps.push_back({false, i + 1});
            i += 3;
        } else {
            return false;
        }
    }
    if (steps.empty())
        return false;
    const Tokens designators = std::move(in.item);
    in.item.clear();
    if (in.lost)
        return true;
    in.levels.resize(1);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        Level& level = in.levels.back();
        const Token& what = designators[steps[k].second];
        const Type& type = level.type;
        if (steps[k].first && type.layers.empty() && type.base == Base::Record && type.record >= 0) {
            const auto& members = records[static_cast<std::size_t>(type.record)].members;
            const auto found =
                std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == what.text; });
            if (found == members.end()) {
                lose(in, LiteralUse::TypeNotKnown);
                return true;
            }
            level.index = static_cast<std::size_t>(found - members.begin());
        } else if (!steps[k].first && !type.layers.empty() && type.layers[0].kind == Layer::Array &&
                   what.kind == Token::Number) {
            level.index = static_cast<std::size_t>(std::strtoull(what.text.c_str(), nullptr, 0));
        } else {
            lose(in, LiteralUse::TypeNotKnown);
            return true;
        }
        if (k + 1 < steps.size()) {
            Type element;
            if (!element_at(level, element)) {
                lose(in, LiteralUse::TypeNotKnown);
                return true;
            }
            in.levels.push_back({element, 0});
        }
    }
    return true;
}

void Declarations::State::init_token(Frame& frame, Token token)
{
    Initializer& in = frame.init;
    if (token.kind == Token::Punct) {
        const std::string& p = token.text;
        if (p == "(" || p == "[")
            ++in.depth;
        else if ((p == ")" || p == "]") && in.depth > 0)
            --in.depth;
        else if (p == "}") {
            advance(in);
            frames.pop_back();
            return;
        } else if (p == "{" && in.depth == 0 && !in.placed && in.item.empty()) {
            in.placed = true;
            Type element;
            if (!in.lost && !element_at(in.levels.back(), element))
                lose(in, LiteralUse::TypeNotKnown);
            open_init(element, in.lost ? std::optional(in.why) : std::nullopt); // before the frames move
            return;
        } else if (p == "{") {
            push_frame(frame_of(Frame::Skip));
            return;
        } else if (p == "," && in.depth == 0) {
            advance(in);
            return;
        } else if (p == "=" && in.depth == 0 && !in.placed && designate(in)) {
            return;
        }
    }
    if (token.kind == Token::Word) {
        const auto macro = macros.find(token.text);
        if (macro != macros.end() && macro->second.givesItems)
            lose(in, LiteralUse::MacroItems);
    }
    if (in.placed)
        return;
    const bool designator = (token.is(".") || token.is("[") || !in.item.empty()) && in.item.size() < kLongestStatement;
    if (designator)
        in.item.push_back(std::move(token));
    else
        place_item(in, false);
}

// ---- headers ----

// Reads a header that an #include line names, through the scanner with its outputs discarded,
// so that its declarations are known from here on. Each file is read once at file scope and
// never inside itself, whatever the spellings that lead to it; and all the reading for one
// source has bounds, past which a header is not read, as if not found: headers that include
// each other over and over take no more time than that.
void Declarations::State::include(const std::string& name)
{
    constexpr std::size_t kDeepest = 16;
    constexpr std::uint64_t kMostHeaders = 1000, kMostBytes = std::uint64_t{32} << 20;
    std::vector<std::string> folders{file.folder};
    if (sourceFolder != file.folder)
        folders.push_back(sourceFolder);
    folders.insert(folders.end(), includeFolders.begin(), includeFolders.end());
    std::string found;
    for (const std::string& folder : folders)
        if (!(found = find_any_case(folder, name)).empty())
            break;
    const auto unknown = [&](const std::string& why) { // told on the line of the file that names it
        if (missing.insert(name).second) {
            const std::string source = std::exchange(report->source, file.name);
            report->warn(file.directiveAt, why + ": its types are unknown");
            report->source = source;
        }
    };
    std::FILE* header = found.empty() ? nullptr : open_source(found);
    FileId id;
    std::uint64_t size = 0;
    if (header && !file_id(header, id, size)) {
        std::fclose(header);
        header = nullptr;
    }
    if (!header)
        return unknown("cannot find " + name);
    const bool atFileScope = frames.size() == 1 && frames[0].statement.tokens.empty();
    const bool open = std::find(openHeaders.begin(), openHeaders.end(), id) != openHeaders.end();
    if (open || (atFileScope && readWhole.count({id.volume, id.file}))) {
        std::fclose(header); // read already, or being read
        return;
    }
    if (openHeaders.size() >= kDeepest || headersRead >= kMostHeaders || size > kMostBytes - headerBytes) {
        std::fclose(header);
        return unknown("not reading " + name + ": the headers read for one source stop at 16 deep, 1000 files "
                                               "and 32 MiB");
    }
    ++headersRead;
    headerBytes += size;
    if (std::find(opened.begin(), opened.end(), found) == opened.end())
        opened.push_back(found);
    if (!discard)
        discard = open_null_device();
    if (!discard) {
        std::fclose(header);
        return;
    }
    File includer = std::move(file);
    file = File{};
    file.name = found;
    file.folder = found.substr(0, file_name_start(found));
    openHeaders.push_back(id);
    {
        auto run = std::make_unique<Run>();
        run->FAR_STR = "headerFarString";
        run->declarations = self;
        run->nested_comments = scans.nestedComments;
        run->macros = scans.macros;
        run->report.source = found; // where the macros it defines stand
        run->listed.stream = discard;
        run->report.told.stream = discard; // a header's own warnings are not the source's
        PARSE(*run, header, discard, discard);
    }
    finish_file();
    openHeaders.pop_back();
    file = std::move(includer);
    std::fclose(header);
    if (atFileScope)
        readWhole.insert({id.volume, id.file});
}
