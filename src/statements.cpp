// Statements and declarators. A scope (the file, a block, a function body) or a record's body
// gathers the tokens of its current statement; at its ';' and ',' a typedef or member
// declarator is indexed and a declared name kept, at '=' followed by '{' an initialiser opens
// with the declarator's type, and a literal right after '=' or return is decided from the
// tokens gathered: what the declaration declares, or what the assignment assigns to.

#include "declaration_unit.h"

#include <cstdlib>

using namespace declaration_unit;

namespace {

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

long long array_size(const Tokens& t, std::size_t open, std::size_t close)
{
    if (close == open + 1)
        return kUnbounded;
    if (close != open + 2 || t[open + 1].kind != Token::Number)
        return kUnknownSize;
    const std::string digits(t[open + 1].text);
    char* end = nullptr;
    const long long size = std::strtoll(digits.c_str(), &end, 0);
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

} // namespace

void Declarations::State::statement_token(Frame& frame, const Token& token)
{
    Statement& s = frame.statement;
    if (token.kind == Token::Punct) {
        const char p = token.single(); // every operator that matters here is one byte
        if (p == '(' || p == '[') {
            ++s.depth;
        } else if (p == ')' || p == ']') {
            s.depth = std::max(0, s.depth - 1);
            if (s.depth == 0 && s.control && p == ')') { // the statement after the condition begins
                s.reset();
                return;
            }
        } else if (p == '}') {
            close_scope();
            return;
        } else if (p == '{' && s.depth > 0) {
            open_frame(Frame::Skip);
            return;
        } else if (s.depth == 0) {
            if (p == ';') {
                end_declarator(frame);
                s.reset();
                return;
            }
            if (p == ',') {
                end_declarator(frame);
                s.tokens.push_back(token);
                s.declaratorFrom = s.tokens.size();
                return;
            }
            if (p == '{') {
                open_brace(frame);
                return;
            }
            const bool label = s.tokens.size() == 1 && s.tokens[0].kind == Token::Word;
            if (p == ':' && frame.kind == Frame::Scope &&
                (label || (!s.tokens.empty() && (s.tokens[0].is("case") || s.tokens[0].is("default"))))) {
                s.reset();
                return;
            }
            if (p == ':' && frame.kind == Frame::Body && label &&
                is_word(s.tokens[0].text, {"public", "private", "protected"})) {
                s.reset();
                return;
            }
        }
    } else if (token.kind == Token::Word && s.tokens.empty()) {
        if (is_word(token.text, {"else", "do", "try"}))
            return; // they begin the statement that follows them
        s.control = is_word(token.text, {"if", "while", "for", "switch"});
    }
    s.keep(token);
}

void Declarations::State::open_brace(Frame& frame)
{
    Statement& s = frame.statement;
    Tokens& t = s.tokens;
    if (s.overflow) {
        open_frame(Frame::Skip);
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
        open_frame(Frame::Skip);
        return;
    }
    const std::string tag = head && keyword + 1 < t.size() ? std::string(t[keyword + 1].text) : std::string();
    // A class with bases is not an aggregate the unit follows.
    if (const int record = head ? index.add_record(t[keyword].is("union"), keyword + 3 > t.size(), tag) : -1;
        record >= 0) {
        if (Frame* body = open_frame(Frame::Body)) {
            body->record = record;
            body->keywordAt = keyword;
        }
        return;
    }
    // A function body, a block, extern "C" { or a namespace: declarations go on inside.
    const bool opensScope = t.empty() || t.back().is(")") || t[0].is("namespace") ||
                            (t.size() == 2 && t[0].is("extern") && t[1].kind == Token::Literal);
    if (!opensScope) {
        open_frame(Frame::Skip);
        return;
    }
    if (Frame* inner = open_frame(Frame::Scope)) {
        inner->endsStatement = !t.empty();
        // After ')' a function's body; after nothing at file scope, a body after its old-style
        // parameter declarations.
        inner->function = frame.function || t.empty() || t.back().is(")");
        if (!t.empty() && t.back().is(")"))
            declare_parameters(*inner, t);
    }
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
        frames[0].statement.reset();
        return;
    }
    Frame& child = frames.back();
    Frame& parent = frames[frames.size() - 2];
    if (child.kind == Frame::Body) {
        end_declarator(child);
        index.complete_record(child.record);
        const Record& record = index.record(child.record);
        Tokens& t = parent.statement.tokens;
        t.resize(child.keywordAt);
        t.push_back({Token::RecordRef, record.tag, child.record});
    } else if (child.endsStatement && parent.kind != Frame::Init) {
        parent.statement.reset();
    }
    child.statement.tokens.clear();
    spareTokens.push_back(std::move(child.statement.tokens));
    frames.pop_back();
}

// At a ',' or ';' of a typedef or a member declaration: indexes the declarator just read; of
// another declaration in a scope, keeps the name it declares.
void Declarations::State::end_declarator(Frame& frame)
{
    const Statement& s = frame.statement;
    if (s.overflow && frame.kind == Frame::Body)
        index.record(frame.record).understood = false;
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
    Record* record = frame.kind == Frame::Body ? &index.record(frame.record) : nullptr;
    if (!d.ok) {
        if (record)
            record->understood = false;
        return;
    }
    if (d.isTypedef) {
        index.add_typedef(d.name, d.type);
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
        const std::string_view w = token.text;
        if (index.is_qualifier(token)) {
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
            const auto tag = index.tags.find(t[at].text);
            d.type.record = tag == index.tags.end() ? -1 : tag->second;
            if (w != "enum" && d.type.record < 0)
                d.type.base = Base::Unknown; // a record not seen: its members are not known
            haveBase = any = true;
        } else if (haveBase) {
            break; // the declarator's name
        } else if (const auto known = index.typedefs.find(w); known != index.typedefs.end()) {
            d.type = known->second;
            haveBase = any = true;
        } else if (const auto tag = index.tags.find(w); index.tagsAreTypes && tag != index.tags.end()) {
            d.type.base = Base::Record; // in C++, a struct's tag names its type
            d.type.record = tag->second;
            haveBase = any = true;
        } else if (index.names_type(t, at + 1, end)) {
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
    for (; at < end && (t[at].is("*") || index.is_qualifier(t[at])); ++at)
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
        } else if (index.is_qualifier(t[at])) {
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
    const auto is_macro = [&](const Token& w) { return index.is_macro(w); };
    std::size_t at = from;
    while (at < end && t[at].is("*"))
        ++at;
    bool operand = false; // an operand was just read
    bool call = false;    // and it was a call
    const Token* name = nullptr;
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
                   !is_basic_type(token.text) && !is_record_word(token.text) && !index.is_qualifier(token) &&
                   !index.names_a_type(token.text) && !is_macro(token)) {
            if (!name)
                name = &token;
            operand = true;
            ++at;
        } else if (operand && (token.is(".") || token.is("->") || token.is("::"))) {
            operand = call = false;
            ++at;
        } else {
            return LiteralUse::TypeNotKnown;
        }
    }
    if (!operand || call || (!missing.empty() && !(name && is_declared(name->text))))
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
    // The literal's use is the initialiser's, assignment's or return value's that it is in: as
    // that of a literal right after the '=' or return, but a name or number may stand between.
    std::size_t end = s.tokens.size() - 1;
    if (s.depth == 0)
        for (int depth = 0; end > s.declaratorFrom && !(depth == 0 && s.tokens[end].is("=")); --end)
            depth += s.tokens[end].is(")") || s.tokens[end].is("]") ? 1 : s.tokens[end].is("(") || s.tokens[end].is("[") ? -1 : 0;
    const bool afterReturn = s.tokens[0].is("return") && s.tokens.size() <= 2;
    LiteralUse use = LiteralUse::NotAPointer;
    if (afterReturn) {
        use = LiteralUse::ReturnValue;
    } else if (s.depth == 0 && s.tokens[end].is("=")) {
        const Declaration d = declaration(s, end);
        if (d.isDeclaration) {
            use = d.ok ? direct_use(d.type) : LiteralUse::TypeNotKnown;
        } else if (!frame.function) { // outside a function body, no assignment: a declaration not read
            use = end + 1 == s.tokens.size() ? LiteralUse::TypeNotKnown : LiteralUse::NotAPointer;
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
    const std::size_t between = s.tokens.size() - 1 - (afterReturn ? 0 : end);
    if (moves(use) && between > 0) // where the literal would move, what stands between decides
        use = between == 1 && (last.kind == Token::Word || last.kind == Token::Number) ? LiteralUse::NameTouches
                                                                                      : LiteralUse::NotAPointer;
    return moves(use) && s.split ? LiteralUse::SplitByDirectives : use;
}

// A subscripted literal is a char value, which a far array's element gives as well wherever a
// value computed at run time may stand: in a function's statement, outside brackets (an
// array's size), but not where a constant is asked for (a static, const or enum declaration, a
// case label, a template's arguments).
bool Declarations::State::element_compiles(const Frame& frame) const
{
    const Statement& s = frame.statement;
    if (frame.kind != Frame::Scope || !frame.function || s.overflow || s.split || s.depth != 0)
        return false;
    return std::none_of(s.tokens.begin(), s.tokens.end(), [&](const Token& t) {
        return t.is("static") || t.is("const") || t.is("constexpr") || t.is("extern") || t.is("enum") ||
               t.is("case") || (index.tagsAreTypes && (t.is("<") || t.is("template")));
    });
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

// A conditional directive line (#if, #elif, #else, #endif and their kin): the items and
// declarators around it may differ from branch to branch.
void Declarations::State::conditional_line()
{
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
            Record& record = index.record(frame.record);
            record.certain = std::min(record.certain, record.members.size());
        }
}
