// The declaration unit's inside, shared by its parts; the scanner sees only declarations.h.
//
//   code_tokens.cpp    what the unit is told: bytes of code grouped into words and operators,
//                      directive lines read whole
//   type_index.cpp     the types it knows: records and their members, typedefs, tags, macros
//   statements.cpp     statements and declarators: what a statement declares, what is
//                      assignable, return
//   initialisers.cpp   brace initialisers: where each item lands, designators, missing braces
//   header_search.cpp  the headers #include lines name: found, read through the scanner
//   declarations.cpp   the face: the unit built for a source, and asked at a literal
//
// Every part works on the one State of the source being read, as a parser's functions work
// on its one state.
#pragma once

#include "declarations.h"
#include "farlift.h"
#include "macros.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace declaration_unit {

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
    bool operator==(const Layer&) const = default;
};
enum class Base : unsigned char { Char, Scalar, Record, Unknown };
// A type as its layers from the outside in, on a base: char *t[4] is Array(4), Pointer, Char.
struct Type {
    std::vector<Layer> layers;
    Base base = Base::Unknown;
    int record = -1;
    bool operator==(const Type&) const = default;
};
struct Member {
    std::string name;
    Type type;
    bool operator==(const Member&) const = default;
};
struct Record {
    bool isUnion = false;
    bool complete = false;   // its closing brace has been read
    bool understood = true;  // every member declaration was one the unit reads
    std::size_t certain = SIZE_MAX; // members from this one on follow a conditional directive line
    std::string tag;
    std::vector<Member> members;
};

// Names looked up by the bytes that spell them, wherever they stand.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// A token: what it is and its bytes. As it is told, its text is where it was read; a frame
// keeps it in Tokens, which hold a copy.
struct Token {
    enum Kind : unsigned char { Word, Number, Punct, Literal, Constant, RecordRef };
    Token() = default;
    Token(Kind kind, std::string_view text, int record = -1) : text(text), record(record), kind(kind) {}

    std::string_view text;
    int record = -1; // RecordRef: the struct or union a body just declared
    Kind kind = Word;
    bool is(std::string_view t) const { return (kind == Word || kind == Punct) && text == t; }
    // The byte of an operator of one byte, 0 for a longer one.
    char single() const { return text.size() == 1 ? text[0] : 0; }
};

// The tokens of a statement or an item: their texts are copied one after another into one
// piece of memory that the tokens point into, so that keeping a token takes no allocation of
// its own, and clearing them keeps the room for the next statement's.
class Tokens {
public:
    Tokens() = default;
    Tokens(const Tokens&) = delete;
    Tokens& operator=(const Tokens&) = delete;
    Tokens(Tokens&& other) noexcept { *this = std::move(other); }
    Tokens& operator=(Tokens&& other) noexcept
    {
        list = std::move(other.list);
        other.list.clear();
        store = std::move(other.store);
        used = std::exchange(other.used, 0);
        room = std::exchange(other.room, 0);
        return *this;
    }

    [[gnu::always_inline]] void push_back(const Token& token)
    {
        if (token.text.size() > room - used)
            grow(token.text.size());
        char* const at = store.get() + used;
        copy(at, token.text.data(), token.text.size());
        used += token.text.size();
        list.push_back({token.kind, {at, token.text.size()}, token.record});
    }
    // The first count tokens, when there are more.
    void resize(std::size_t count)
    {
        if (count >= list.size())
            return;
        used = static_cast<std::size_t>(list[count].text.data() - store.get());
        list.resize(count);
    }
    void clear()
    {
        list.clear();
        used = 0;
    }
    std::size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
    const Token& operator[](std::size_t at) const { return list[at]; }
    const Token& back() const { return list.back(); }
    std::vector<Token>::const_iterator begin() const { return list.begin(); }
    std::vector<Token>::const_iterator end() const { return list.end(); }

private:
    // Nearly every text is short: copied in moves of fixed sizes, which the compiler makes
    // moves of its own rather than a call.
    static void copy(char* to, const char* from, std::size_t n)
    {
        if (n > 16) {
            std::memcpy(to, from, n);
        } else if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }
    // Room for more bytes: the texts move to a larger piece, and the tokens with them.
    void grow(std::size_t more)
    {
        const std::size_t larger = std::max({2 * room, used + more, std::size_t{256}});
        auto moved = std::make_unique<char[]>(larger);
        if (used > 0)
            std::memcpy(moved.get(), store.get(), used);
        for (Token& token : list)
            token.text = {moved.get() + (token.text.data() - store.get()), token.text.size()};
        store = std::move(moved);
        room = larger;
    }

    std::vector<Token> list;
    std::unique_ptr<char[]> store;
    std::size_t used = 0; // bytes of store the texts take
    std::size_t room = 0;
};

// The operator being read: one byte, or up to three that make one (<<=, >>=, ...).
struct Operator {
    char bytes[3] = {};
    unsigned char size = 0;
    bool empty() const { return size == 0; }
    std::string_view text() const { return {bytes, size}; }
    void add(unsigned char c) { bytes[size++] = static_cast<char>(c); }
    void clear() { size = 0; }
};

struct Statement {
    Tokens tokens;
    int depth = 0;               // open ( and [
    bool control = false;        // begun by if, while, for or switch: its group ends it
    bool split = false;          // a conditional directive line stands inside it
    bool overflow = false;       // longer than the unit holds: what it declares is not known
    std::size_t declaratorFrom = 0; // where the declarator being read begins, after the last ','

    // Whether the statement's only step for the token is to keep it: it is no bracket, brace,
    // ';', ',' or ':', and no word that may begin the statement.
    bool only_keeps(const Token& token) const
    {
        if (token.kind != Token::Punct)
            return token.kind != Token::Word || !tokens.empty();
        switch (token.single()) {
        case '(': case ')': case '[': case ']': case '{': case '}': case ';': case ',': case ':': return false;
        default: return true;
        }
    }
    // Keeps the token; past as many as the unit holds, what it declares is no longer known.
    [[gnu::always_inline]] void keep(const Token& token)
    {
        if (tokens.size() >= kLongestStatement) {
            overflow = true;
            tokens.clear();
            declaratorFrom = 0;
        }
        tokens.push_back(token);
    }
    // The next statement begins: the tokens' room is kept for it.
    void reset()
    {
        tokens.clear();
        depth = 0;
        control = split = overflow = false;
        declaratorFrom = 0;
    }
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
    bool afterName = false;    // the item's last token is a name or a number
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

struct Declaration {
    bool isDeclaration = false; // specifiers stand first: not an expression
    bool ok = false;            // the declarator was read
    bool isTypedef = false;
    bool isStatic = false;
    bool bitField = false;
    std::string name;
    Type type;
};

inline bool is_word(std::string_view w, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}
// The words of types (type_index.cpp).
bool is_qualifier_word(std::string_view w);
bool is_basic_type(std::string_view w);
inline bool is_record_word(std::string_view w) { return w == "struct" || w == "union" || w == "class"; }
inline bool is_char_array(const Type& t)
{
    return t.layers.size() == 1 && t.layers[0].kind == Layer::Array && t.base == Base::Char;
}

// What a macro stands for, as far as declarations go.
struct Macro {
    bool givesItems = false; // its body holds a ',' outside brackets, or braces
    bool qualifier = false;  // its body is empty, or words such as far and pascal
};

// The types the unit knows, each kind bounded (type_index.cpp).
struct TypeIndex {
    std::vector<Record> records;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> tags;
    std::unordered_map<std::string, Type, NameHash, std::equal_to<>> typedefs;
    std::unordered_map<std::string, Macro, NameHash, std::equal_to<>> macros;
    bool tagsAreTypes = false; // C++: a struct, union or class tag alone names its type

    Record& record(int at) { return records[static_cast<std::size_t>(at)]; }
    const Record& record(int at) const { return records[static_cast<std::size_t>(at)]; }
    // A new record, -1 when the index holds as many as it may.
    int add_record(bool isUnion, bool understood, std::string tag);
    // The record's body has closed: its tag names it from here on.
    void complete_record(int at);
    void add_typedef(const std::string& name, const Type& type);
    // A #define line's text after the macro's name, its splices joined; cut: the line was
    // longer than the unit holds.
    void define_macro(const std::string& name, std::string_view rest, bool cut);
    void undefine_macro(const std::string& name) { macros.erase(name); }
    bool is_macro(const Token& t) const { return t.kind == Token::Word && macros.count(t.text) > 0; }
    bool gives_items(std::string_view word) const;

    bool names_a_type(std::string_view word) const
    {
        return typedefs.count(word) || (tagsAreTypes && tags.count(word));
    }
    bool is_qualifier(const Token& t) const;
    bool names_type(const Tokens& t, std::size_t from, std::size_t end) const;
};

} // namespace declaration_unit

struct Declarations::State {
    using Layer = declaration_unit::Layer;
    using Type = declaration_unit::Type;
    using Token = declaration_unit::Token;
    using Tokens = declaration_unit::Tokens;
    using Statement = declaration_unit::Statement;
    using Level = declaration_unit::Level;
    using Initializer = declaration_unit::Initializer;
    using Frame = declaration_unit::Frame;
    using Declaration = declaration_unit::Declaration;

    // What one file being read owns: a header's bytes are read in the middle of its includer's.
    struct File {
        std::string name;
        std::string folder;
        std::string word;           // the identifier or number being read
        declaration_unit::Operator op; // the operator being read
        Kind lastKind = Kind::Code;
        unsigned char lastByte = 0;
        bool inDirective = false;
        Where directiveAt;          // where the directive line's '#' stands, as the scanner tells
        std::string directive;      // the directive line's bytes but its comments
        bool directiveCut = false;  // longer than the unit holds
        // Calls of macros that give an argument back alone, seen as their expansions.
        struct Expansion {
            CallJoins gives;        // the arguments given back
            std::size_t argument = 0;
            long long depth = 0;    // brackets open inside the argument
        };
        std::vector<Expansion> expansions; // open, the innermost last
        std::string heldName;       // the name of such a macro, waiting for its '('
        CallJoins heldGives;
        bool expanding = false;     // a name waits, or a call is open
    };

    Declarations* self = nullptr;          // what the scanner feeds as it reads a header
    Report* report = nullptr;             // the run's, told of the headers not found
    HeaderScans scans;

    // ---- tokens (code_tokens.cpp) ----
    File file;
    bool lastTokenLiteral = false;  // the last token is a literal: a quote now opens its next piece
    bool asked = false;             // a literal's use was asked in code since the last token
    LiteralUse askedUse = LiteralUse::NotAPointer;   // the answer then
    LiteralUse literalUse = LiteralUse::NotAPointer; // the last literal token's, for its next pieces

    void take(unsigned char c, Kind kind, Line line);
    void take_run(const unsigned char* p, std::size_t count, Kind kind, Line line);
    // Ends the word or operator being read, if any.
    void flush()
    {
        if (!file.word.empty() || !file.op.empty())
            flush_pending();
    }
    void flush_pending();
    // Hands a token on, to the innermost frame; a call of a macro that gives an argument back
    // alone (#define _T(s) s) reaches the frames as its expansion.
    [[gnu::always_inline]] void emit(const Token& token)
    {
        if (file.expanding || (token.kind == Token::Word && scans.macros &&
                               scans.macros->may_end_giving_name(static_cast<unsigned char>(token.text.back())))) [[unlikely]]
            expand(token);
        else
            to_frame(token);
    }
    [[gnu::noinline]] void expand(const Token& token); // rare: kept out of the token loop
    void pass_expanded(const Token& token, std::size_t level);
    void release_held_name();
    // Most tokens a statement only keeps, here.
    [[gnu::always_inline]] void to_frame(const Token& token)
    {
        lastTokenLiteral = token.kind == Token::Literal;
        if (lastTokenLiteral)
            literalUse = asked ? askedUse : LiteralUse::NotAPointer;
        asked = false;
        Frame& frame = frames.back();
        if ((frame.kind == Frame::Scope || frame.kind == Frame::Body) && frame.statement.only_keeps(token))
            frame.statement.keep(token);
        else
            emit_to(frame, token);
    }
    void emit_to(Frame& frame, const Token& token);
    void emit_lone(char c, std::size_t count);
    void finish_file()
    {
        flush();
        if (file.inDirective)
            end_directive();
        release_held_name();
        file.expansions.clear(); // no call goes on into the next file
        file.expanding = false;
    }
    void begin_directive();
    void end_directive();

    // ---- the index of types (type_index.cpp) ----
    declaration_unit::TypeIndex index;

    // ---- statements and declarators (statements.cpp) ----
    std::vector<Frame> frames; // the file's scope first, the innermost last
    // Declared outside functions.
    std::unordered_set<std::string, declaration_unit::NameHash, std::equal_to<>> globalNames;

    std::vector<Tokens> spareTokens; // the room of statements whose scope has closed, for the next ones

    // Opens an innermost frame of the kind. As deep as the unit goes, braces deeper still are
    // passed over, counted, by a Skip frame in its place: then null, else the frame to fill in.
    // The frames never move (room for the deepest is kept from the start), so that a frame
    // may open while its parent's statement is read.
    Frame* open_frame(Frame::Kind kind)
    {
        const bool room = frames.size() < declaration_unit::kDeepestFrames;
        Frame& frame = frames.emplace_back();
        frame.kind = room ? kind : Frame::Skip;
        if ((frame.kind == Frame::Scope || frame.kind == Frame::Body) && !spareTokens.empty()) {
            frame.statement.tokens = std::move(spareTokens.back());
            spareTokens.pop_back();
        }
        return room ? &frame : nullptr;
    }
    State()
    {
        frames.reserve(declaration_unit::kDeepestFrames + 1);
        frames.emplace_back();
    }
    void statement_token(Frame& frame, const Token& token);
    void open_brace(Frame& frame);
    void close_scope();
    void end_declarator(Frame& frame);
    void conditional_line();
    Declaration declaration(const Statement& s, std::size_t end) const;
    bool specifiers(const Tokens& t, std::size_t end, std::size_t& at, Declaration& d) const;
    bool declarator(const Tokens& t, std::size_t& at, std::size_t end, Declaration& d, std::vector<Layer>& layers,
                    std::size_t depth = 0) const;
    LiteralUse assignment_use(const Tokens& t, std::size_t from, std::size_t end) const;
    // A name declared outside functions stays known to the end, as do those of a namespace or
    // an extern "C" block; one declared in a function, to the end of its block.
    void declare(Frame& frame, const std::string& name)
    {
        if (!frame.function && globalNames.size() < declaration_unit::kMostNames)
            globalNames.insert(name);
        else if (frame.function && frame.declared.size() < declaration_unit::kMostNames)
            frame.declared.push_back(name);
    }
    void declare_parameters(Frame& frame, const Tokens& t);
    bool is_declared(std::string_view name) const
    {
        return globalNames.count(name) || std::any_of(frames.begin(), frames.end(), [&](const Frame& f) {
                   return std::find(f.declared.begin(), f.declared.end(), name) != f.declared.end();
               });
    }
    LiteralUse statement_use(const Frame& frame) const;
    LiteralUse item_use(const Initializer& in) const;
    bool element_compiles(const Frame& frame) const;
    LiteralUse direct_use(const Type& t) const;

    // ---- brace initialisers (initialisers.cpp) ----
    void open_init(const Type& type, std::optional<LiteralUse> lostWhy);
    void init_token(Frame& frame, const Token& token);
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

    // ---- headers (header_search.cpp) ----
    std::string sourceFolder;
    std::vector<std::string> includeFolders;
    std::vector<FileId> openHeaders;      // being read, the innermost last
    std::set<std::pair<std::uint64_t, std::uint64_t>> readWhole; // read at file scope, so a second include adds nothing
    std::set<std::string> missing;        // names of headers not found or not read
    std::map<std::pair<std::string, std::string>, std::string> foundFrom; // the path a name gives from a folder, or none
    std::set<std::string> toldHere;       // the headers told of, where the call keeps no list
    Where includedAt;                     // where the source's #include line that leads to the header read now stands
    std::uint64_t headersRead = 0;        // for this source, a header read twice counted twice
    std::vector<std::string> opened;      // the headers read, each once, as opened
    std::uint64_t headerBytes = 0;        // likewise
    std::FILE* discard = nullptr;         // where the scanner's outputs for a header go

    void include(const std::string& name);
};
