// The tokens of code: what the scanner tells the unit, a byte at a time with what it belongs
// to, grouped into words, numbers, operators, literals and character constants, each handed to
// the innermost frame. A directive line is gathered whole and read at its end: a header to
// read, a macro to know, or a conditional line that makes what stands around it uncertain.

#include "declaration_unit.h"

using namespace declaration_unit;

namespace {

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

} // namespace

void Declarations::State::take(unsigned char c, Kind kind, Line line)
{
    if (file.inDirective && line == Line::Code)
        end_directive();
    const Kind lastKind = file.lastKind;
    const unsigned char lastByte = file.lastByte;
    file.lastKind = kind;
    file.lastByte = c;
    if (c == '\n')
        ++file.line;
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
    file.directiveLine = file.line;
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
        index.define_macro(macroName, std::string_view(text).substr(at), file.directiveCut);
    } else if (kind == Directive::Undef) {
        index.undefine_macro(read_word());
    } else if (kind != Directive::Other) { // #if, #elif, #else, #endif and their kin
        conditional_line();
    }
}
