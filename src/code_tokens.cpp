// The tokens of code: what the scanner tells the unit, a byte or a run of bytes at a time with
// what they belong to, grouped into words, numbers, operators, literals and character
// constants, each handed to the innermost frame. A directive line is gathered whole and read
// at its end: a header to read, a macro to know, or a conditional line that makes what stands
// around it uncertain.

#include "declaration_unit.h"

#include <algorithm>
#include <utility>

using namespace declaration_unit;

namespace {

// The operators of more than one byte: == != <= >= += -= *= /= %= &= |= ^= <<= >>= -> ++ --
// && || :: ... ##. A byte that continues one of these stays in its token, so that == and +=
// are never taken for the '=' of an assignment.
constexpr bool continues_operator(std::string_view op, unsigned char c)
{
    if (op.size() == 2)
        return ((op == "<<" || op == ">>") && c == '=') || (op == ".." && c == '.');
    if (op.size() != 1)
        return false;
    switch (op[0]) {
    case '=': case '!': case '*': case '/': case '%': case '^': return c == '=';
    case '<': case '>': case '+': case '&': case '|': return c == '=' || c == static_cast<unsigned char>(op[0]);
    case '-': return c == '=' || c == '-' || c == '>';
    case ':': case '.': case '#': return c == static_cast<unsigned char>(op[0]);
    default: return false;
    }
}

// Brackets, braces, ';' and ',': a token each, which no operator goes on from or to.
constexpr bool is_single(unsigned char c)
{
    return std::string_view("()[]{};,").find(static_cast<char>(c)) != std::string_view::npos;
}

// Bytes that are an operator of their own, which no frame reads but as one more token: no
// operator above goes on from them, and no statement or initialiser reacts to them (NUL,
// '@', '?', bytes past ASCII, ...).
constexpr bool is_lone(unsigned char c)
{
    constexpr std::string_view kOperatorBytes = "=!<>+-*/%&|^:.#";
    return !is_identifier_byte(c) && !is_space(c) && c != '\\' && !is_single(c) &&
           kOperatorBytes.find(static_cast<char>(c)) == kOperatorBytes.npos;
}

// What each byte is in a run of code, looked up rather than compared.
enum CodeByte : unsigned char { WordByte, Blank, Lone, Single, OperatorByte };
struct CodeBytes {
    CodeByte of[256];
    constexpr CodeBytes() : of()
    {
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            of[c] = is_identifier_byte(byte)        ? WordByte
                    : is_space(byte) || byte == '\\' ? Blank
                    : is_lone(byte)                 ? Lone
                    : is_single(byte)               ? Single
                                                    : OperatorByte;
        }
    }
};
static_assert([] {
    for (int c = 0; c < 256; ++c)
        for (const std::string_view op : {"=", "!", "<", ">", "+", "-", "*", "/", "%", "&", "|", "^", ":", ".", "#",
                                          "<<", ">>", ".."})
            if (continues_operator(op, static_cast<unsigned char>(c)) && is_single(static_cast<unsigned char>(c)))
                return false;
    return true;
}());
constexpr CodeBytes kCodeBytes;

} // namespace

void Declarations::State::take(unsigned char c, Kind kind, Line line) { take_run(&c, 1, kind, line); }

// A run of bytes of one kind on one line, or a single byte: bytes of code are grouped a word
// at a time and a run of blanks at a time, and a run of a comment, literal or constant counts
// as its first byte, which began it.
void Declarations::State::take_run(const unsigned char* p, std::size_t count, Kind kind, Line line)
{
    if (count == 0)
        return;
    if (file.inDirective && line == Line::Code)
        end_directive();
    const unsigned char* const end = p + count;
    const Kind lastKind = std::exchange(file.lastKind, kind);
    const unsigned char lastByte = std::exchange(file.lastByte, end[-1]);
    if (line != Line::Code) {
        if (!file.inDirective)
            begin_directive();
        const std::size_t room = kLongestDirective - std::min(kLongestDirective, file.directive.size());
        if (kind != Kind::Comment)
            file.directive.append(p, std::min(end, p + room));
        file.directiveCut |= file.directive.size() >= kLongestDirective;
        if (line == Line::EndOfDirective)
            end_directive();
        return;
    }
    switch (kind) {
    case Kind::Comment:
        if (file.op.text() == "/") // the slash that opened the comment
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
    if (*p == '/' && lastKind == Kind::Comment && lastByte == '*')
        ++p; // the slash that closed a comment
    while (p < end) {
        const unsigned char c = *p;
        const CodeByte kind = kCodeBytes.of[c];
        if (kind == WordByte) {
            const unsigned char* const from = p;
            while (++p < end && kCodeBytes.of[*p] == WordByte) {
            }
            if (!file.op.empty()) // no word is pending with it
                flush();
            const std::string_view word(reinterpret_cast<const char*>(from), static_cast<std::size_t>(p - from));
            if (p < end && file.word.empty()) // it ends here: told from where it stands
                emit({is_digit(*from) ? Token::Number : Token::Word, word});
            else
                file.word += word;
        } else if (kind == Blank) {
            flush();
            while (++p < end && kCodeBytes.of[*p] == Blank) {
            }
        } else if (kind == Single) {
            flush();
            emit({Token::Punct, {reinterpret_cast<const char*>(p), 1}});
            ++p;
        } else if (kind == OperatorByte) {
            if (!file.word.empty() || (!file.op.empty() && !continues_operator(file.op.text(), c)))
                flush();
            if (file.op.empty() && p + 1 < end && kCodeBytes.of[p[1]] != OperatorByte) { // it ends here
                emit({Token::Punct, {reinterpret_cast<const char*>(p), 1}});
            } else {
                file.op.add(c);
            }
            ++p;
        } else { // a lone byte, each a token: the run of one byte at once, the last left open
            const unsigned char* const from = p;
            while (++p < end && *p == c) {
            }
            flush();
            emit_lone(static_cast<char>(c), static_cast<std::size_t>(p - from) - 1);
            file.op.add(c);
        }
    }
}

// What emit does for count tokens of the lone byte c, with the frames' work done at once: an
// initialiser places at most one item, a statement keeps the last of them that fit.
void Declarations::State::emit_lone(char c, std::size_t count)
{
    if (count == 0)
        return;
    if (file.expanding) {
        for (; count > 0; --count)
            expand({Token::Punct, {&c, 1}});
        return;
    }
    lastTokenLiteral = asked = false;
    Frame& frame = frames.back();
    if (frame.kind == Frame::Init) {
        for (; count > 0 && !frame.init.placed; --count)
            init_token(frame, {Token::Punct, {&c, 1}});
        return;
    }
    if (frame.kind == Frame::Skip)
        return;
    Statement& s = frame.statement;
    std::size_t kept = count;
    if (s.tokens.size() + count > kLongestStatement) { // past the first that fill it, it overflows
        const std::size_t after = count - (kLongestStatement - s.tokens.size());
        s.overflow = true;
        s.tokens.clear();
        s.declaratorFrom = 0;
        kept = (after - 1) % kLongestStatement + 1;
    }
    for (; kept > 0; --kept)
        s.tokens.push_back({Token::Punct, {&c, 1}});
}

void Declarations::State::flush_pending()
{
    if (!file.word.empty()) {
        emit({is_digit(static_cast<unsigned char>(file.word[0])) ? Token::Number : Token::Word, file.word});
        file.word.clear();
    }
    if (!file.op.empty()) {
        emit({Token::Punct, file.op.text()});
        file.op.clear();
    }
}

// A name that may be a macro giving an argument back alone waits for the next token: with a
// '(', a call opens, whose tokens reach the frames as its expansion would (the argument given
// back, without the name, its parentheses and the other arguments); else it was no call.
void Declarations::State::expand(const Token& token)
{
    if (!file.heldName.empty()) {
        if (token.is("(")) {
            file.heldName.clear();
            file.expansions.push_back({std::move(file.heldGives), 0, 0});
            return;
        }
        release_held_name();
    }
    CallUses uses;
    if (token.kind == Token::Word && scans.macros && scans.macros->call(token.text, uses) && uses.givesBack.any()) {
        file.heldName = token.text;
        file.heldGives = std::move(uses.givesBack);
        file.expanding = true;
        return;
    }
    pass_expanded(token, file.expansions.size());
    file.expanding = !file.expansions.empty();
}

void Declarations::State::release_held_name()
{
    if (file.heldName.empty())
        return;
    const std::string name = std::exchange(file.heldName, {});
    pass_expanded({Token::Word, name}, file.expansions.size());
    file.expanding = !file.expansions.empty();
}

// A token inside the innermost `level` open calls: each, from the innermost out, passes on what
// its expansion holds of it.
void Declarations::State::pass_expanded(const Token& token, std::size_t level)
{
    for (; level > 0; --level) {
        File::Expansion& call = file.expansions[level - 1];
        const bool given = !call.gives.of(call.argument).empty();
        if (call.depth == 0 && token.is(";")) { // no call goes on past the end of a statement
            file.expansions.clear();
            break;
        }
        if (call.depth == 0 && token.is(")")) {
            file.expansions.resize(level - 1);
            return;
        }
        if (call.depth == 0 && token.is(",")) {
            ++call.argument; // between the variadic arguments given back, it stays
            if (given && call.argument > call.gives.variadicFrom)
                continue;
            return;
        }
        if (token.is("(") || token.is("[") || token.is("{"))
            ++call.depth;
        else if ((token.is(")") || token.is("]") || token.is("}")) && call.depth > 0)
            --call.depth;
        if (!given)
            return;
    }
    to_frame(token);
}

void Declarations::State::emit_to(Frame& frame, const Token& token)
{
    switch (frame.kind) {
    case Frame::Skip:
        if (token.is("{"))
            ++frame.skipDepth;
        else if (token.is("}") && frame.skipDepth-- == 0)
            frames.pop_back();
        return;
    case Frame::Init:
        init_token(frame, token);
        return;
    case Frame::Scope:
    case Frame::Body:
        statement_token(frame, token);
        return;
    }
}

void Declarations::State::begin_directive()
{
    flush();
    file.inDirective = true;
    file.directive.clear();
    file.directiveCut = false;
}

// Reads the directive line just ended: a header to read, a macro to know, or a conditional that
// makes what stands around it uncertain.
void Declarations::State::end_directive()
{
    file.inDirective = false;
    const std::string& line = file.directive;
    std::string joined; // the line with its splices joined, where it has any
    if (line.find('\\') != std::string::npos) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            std::size_t lf = i + 1;
            if (lf < line.size() && line[lf] == '\r')
                ++lf;
            if (line[i] == '\\' && lf < line.size() && line[lf] == '\n') {
                i = lf;
                joined += ' ';
            } else {
                joined += line[i];
            }
        }
    }
    const std::string& text = joined.empty() ? line : joined;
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
        index.define_macro(macroName, std::string_view(text).substr(at), file.directiveCut);
    } else if (kind == Directive::Undef) {
        index.undefine_macro(read_word());
    } else if (kind != Directive::Other) { // #if, #elif, #else, #endif and their kin
        conditional_line();
    }
}
