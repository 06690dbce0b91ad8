// The macros that join their arguments to literals: #define lines read as the preprocessor
// reads a body's tokens, and calls resolved through the chain of macros they pass arguments to.

#include "macros.h"

#include "farlift.h"
#include "syntax_words.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr std::size_t kMostDefinitions = 16; // of one name; past them, every argument counts as joined
constexpr std::size_t kLongestChain = 64;    // macros passing an argument on or naming one another;
                                             // past them, it counts as joined

struct Token {
    enum Kind : unsigned char { Name, Literal, Hash, HashHash, Open, Close, Comma, Other } kind;
    std::string_view text;
};

// The bytes with their line splices removed and each comment made a space, as the compiler's
// first phases leave them.
std::string cleaned(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto splice = [&](std::size_t at) -> std::size_t { // its length, or 0
            if (at >= text.size() || text[at] != '\\')
                return 0;
            if (text.substr(at + 1, 1) == "\n")
                return 2;
            return text.substr(at + 1, 2) == "\r\n" ? 3 : 0;
        };
        if (const std::size_t length = splice(i)) {
            i += length;
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string_view::npos ? text.size() : close + 2;
            out += ' ';
        } else if (text.substr(i, 2) == "//") {
            break;
        } else if (text[i] == '"' || text[i] == '\'') { // a literal or a constant, whole
            const char quote = text[i];
            out += text[i++];
            while (i < text.size() && text[i] != quote) {
                if (const std::size_t length = splice(i)) {
                    i += length;
                    continue;
                }
                if (text[i] == '\\' && i + 1 < text.size())
                    out += text[i++];
                out += text[i++];
            }
            if (i < text.size())
                out += text[i++];
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool is_name_byte(char c) { return is_identifier_byte(static_cast<unsigned char>(c)); }

std::vector<Token> tokens_of(std::string_view text)
{
    std::vector<Token> tokens;
    tokens.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t from = i;
        if (is_space(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token::Kind kind = Token::Other;
        if (is_name_byte(c)) {
            while (i < text.size() && is_name_byte(text[i]))
                ++i;
            kind = Token::Name;
        }
        if (i < text.size() && (text[i] == '"' || text[i] == '\'') && (kind == Token::Other || i > from)) {
            // a literal or a constant, with its prefix (L, u8, ...) if one stands before it
            const char quote = text[i];
            if (i == from || text.substr(from, i - from) == "L" || text.substr(from, i - from) == "u" ||
                text.substr(from, i - from) == "U" || text.substr(from, i - from) == "u8") {
                for (++i; i < text.size() && text[i] != quote; ++i)
                    if (text[i] == '\\')
                        ++i;
                i = std::min(i + 1, text.size());
                kind = quote == '"' ? Token::Literal : Token::Other;
            }
        }
        if (i == from) {
            if (text.substr(i, 2) == "##") {
                kind = Token::HashHash;
                i += 2;
            } else {
                kind = c == '#' ? Token::Hash : c == '(' ? Token::Open : c == ')' ? Token::Close : c == ',' ? Token::Comma : Token::Other;
                ++i;
            }
        }
        tokens.push_back({kind, text.substr(from, i - from)});
    }
    return tokens;
}

std::string_view read_name(std::string_view text, std::size_t& at)
{
    while (at < text.size() && is_blank(static_cast<unsigned char>(text[at])))
        ++at;
    const std::size_t from = at;
    while (at < text.size() && is_name_byte(text[at]))
        ++at;
    return text.substr(from, at - from);
}

} // namespace

bool CallJoins::any() const
{
    return !variadic.empty() || std::any_of(byArgument.begin(), byArgument.end(), [](const std::string& by) { return !by.empty(); });
}

namespace {

// A definition that joins every argument, for a macro too long to read or defined too often.
JoiningMacros::Definition joining_every_argument()
{
    JoiningMacros::Definition definition;
    definition.parameters = 1;
    definition.variadic = 0;
    definition.joined = {true};
    definition.joinedItself = definition.initialised = definition.givenBack = definition.syntax = {false};
    return definition;
}

} // namespace

std::optional<JoiningMacros::Read> JoiningMacros::read_definition(std::string_view text, bool cut)
{
    // Most macros take no arguments and name no other macro: told from the bytes as they stand,
    // unless a splice or a comment may stand between the name and its '('.
    std::size_t at = 0;
    read_name(text, at);
    if (at == 0 || at >= text.size())
        return std::nullopt;
    if (text[at] != '(' && text[at] != '\\' && text[at] != '/') {
        // Object-like: read on only when its body may be one name (or asm and its qualifiers),
        // with splices or comments around it.
        std::size_t p = at;
        const auto skip = [&](auto part) {
            while (p < text.size() && part(static_cast<unsigned char>(text[p])))
                ++p;
        };
        skip(is_blank);
        const bool name = p < text.size() && !is_digit(static_cast<unsigned char>(text[p]));
        const std::size_t word = p;
        skip(is_identifier_byte);
        const std::size_t wordEnd = p;
        skip(is_blank);
        if (p < text.size() && is_identifier_byte(static_cast<unsigned char>(text[p])) &&
            is_asm_word(text.substr(word, wordEnd - word)))
            while (p < text.size() && (is_blank(static_cast<unsigned char>(text[p])) ||
                                       is_identifier_byte(static_cast<unsigned char>(text[p]))))
                ++p;
        if (!name || (p < text.size() && text[p] != '\\' && text[p] != '/'))
            return std::nullopt;
    }
    std::string clean;
    const bool plain = text.find("\\\n") == std::string_view::npos && text.find("\\\r\n") == std::string_view::npos &&
                       text.find("/*") == std::string_view::npos && text.find("//") == std::string_view::npos;
    const std::string_view body = plain ? text : (clean = cleaned(text)); // no splice or comment to take out
    at = 0;
    Read read{std::string(read_name(body, at)), {}};
    if (read.name.empty())
        return std::nullopt;
    if (at >= body.size() || body[at] != '(') { // object-like: it matters only as another macro's name
        const std::vector<Token> tokens = tokens_of(body.substr(at));
        const bool qualified = !tokens.empty() && is_asm_word(tokens[0].text) &&
                               std::all_of(tokens.begin() + 1, tokens.end(), [](const Token& t) {
                                   return t.kind == Token::Name && is_asm_qualifier(t.text);
                               });
        if ((tokens.size() != 1 && !qualified) || tokens[0].kind != Token::Name ||
            is_digit(static_cast<unsigned char>(tokens[0].text[0])))
            return std::nullopt;
        read.definition.alias = tokens[0].text; // __asm__ volatile stands for __asm__
        return read;
    }
    Definition& definition = read.definition;
    if (cut) {
        definition = joining_every_argument();
        return read;
    }
    // The parameters: names, and last ... or name... for the rest of the arguments.
    std::vector<std::string_view> parameters;
    for (++at;;) {
        const std::string_view parameter = read_name(body, at);
        while (at < body.size() && is_blank(static_cast<unsigned char>(body[at])))
            ++at;
        if (body.compare(at, 3, "...") == 0) {
            definition.variadic = parameters.size();
            parameters.push_back(parameter.empty() ? "__VA_ARGS__" : parameter);
            at += 3;
            while (at < body.size() && is_blank(static_cast<unsigned char>(body[at])))
                ++at;
        } else if (!parameter.empty()) {
            parameters.push_back(parameter);
        }
        if (at < body.size() && body[at] == ',') {
            ++at;
            continue;
        }
        if (at < body.size() && body[at] == ')')
            break;
        return std::nullopt; // not a parameter list the compiler takes
    }
    definition.parameters = parameters.size();
    definition.joined.assign(parameters.size(), false);
    definition.joinedItself.assign(parameters.size(), false);
    definition.initialised.assign(parameters.size(), false);
    definition.givenBack.assign(parameters.size(), false);
    definition.syntax.assign(parameters.size(), false);
    const std::vector<Token> tokens = tokens_of(std::string_view(body).substr(at + 1));
    const auto parameter_of = [&](const Token& token) {
        if (token.kind != Token::Name)
            return std::string::npos;
        const auto found = std::find(parameters.begin(), parameters.end(), token.text);
        return found == parameters.end() ? std::string::npos : static_cast<std::size_t>(found - parameters.begin());
    };
    const auto is = [&](std::size_t k, Token::Kind kind) { return k < tokens.size() && tokens[k].kind == kind; };
    const auto is_text = [&](std::size_t k, std::string_view text) { return k < tokens.size() && tokens[k].text == text; };
    // Whether the ')' at k closes a call: a name stands before its '('.
    std::vector<std::size_t> openerOf(tokens.size(), std::string::npos), opens;
    for (std::size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k].kind == Token::Open) {
            opens.push_back(k);
        } else if (tokens[k].kind == Token::Close && !opens.empty()) {
            openerOf[k] = opens.back();
            opens.pop_back();
        }
    const auto closes_call = [&](std::size_t k) {
        return is(k, Token::Close) && openerOf[k] != std::string::npos && openerOf[k] > 0 &&
               is(openerOf[k] - 1, Token::Name);
    };
    // A name beside a parameter or a call may be a macro that gives a literal, unless it is a
    // keyword an expression follows.
    const auto may_give_literal = [&](std::size_t k, bool before) {
        return is(k, Token::Name) && parameter_of(tokens[k]) == std::string::npos &&
               !(before && (is_text(k, "return") || is_text(k, "sizeof") || is_text(k, "case") || is_text(k, "else") ||
                            is_text(k, "do") || is_text(k, "throw")));
    };
    std::vector<char> open; // the brackets open at each token: '(' or '{', innermost last
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Open || is_text(i, "{")) {
            open.push_back(tokens[i].text[0]);
        } else if ((tokens[i].kind == Token::Close || is_text(i, "}")) && !open.empty()) {
            open.pop_back();
        } else if (const std::size_t parameter = parameter_of(tokens[i]); parameter != std::string::npos) {
            // It may initialise a char array as an item of a brace list, or right after an '='
            // that follows a ']' or opens the body (an assignment to a member or a pointer cannot).
            const bool item = !open.empty() && open.back() == '{' && (is_text(i - 1, "{") || is_text(i - 1, ",")) &&
                              (is_text(i + 1, ",") || is_text(i + 1, "}"));
            const bool initialiser = i > 0 && is_text(i - 1, "=") && (i == 1 || is_text(i - 2, "]"));
            if (item || initialiser)
                definition.initialised[parameter] = true;
            // So may a call right before it (puts(_T("a") s) with #define _T(s) s).
            if ((i > 0 && (may_give_literal(i - 1, true) || closes_call(i - 1))) || may_give_literal(i + 1, false))
                definition.joinedItself[parameter] = true;
            // Set beside a literal or another parameter (whose argument may be one), stringised
            // or pasted.
            const bool before = i > 0 && (is(i - 1, Token::Literal) || is(i - 1, Token::Hash) || is(i - 1, Token::HashHash) ||
                                          parameter_of(tokens[i - 1]) != std::string::npos);
            const bool after = is(i + 1, Token::Literal) || is(i + 1, Token::HashHash) ||
                               (i + 1 < tokens.size() && parameter_of(tokens[i + 1]) != std::string::npos);
            if (before || after)
                definition.joined[parameter] = true;
            continue;
        }
        // A call of another macro: which parameters stand in which of its arguments. Or the
        // group of asm (past its qualifiers) or one of its kin, whose literals are syntax.
        std::size_t open = i + 1;
        if (tokens[i].kind == Token::Name && is_asm_word(tokens[i].text))
            while (open < tokens.size() && tokens[open].kind == Token::Name && is_asm_qualifier(tokens[open].text))
                ++open;
        if (tokens[i].kind != Token::Name || open >= tokens.size() || tokens[open].kind != Token::Open)
            continue;
        if (is_asm_word(tokens[i].text) || is_syntax_word(tokens[i].text)) {
            for (std::size_t k = open + 1, depth = 0; k < tokens.size(); ++k) {
                if (tokens[k].kind == Token::Close && depth-- == 0)
                    break;
                depth += tokens[k].kind == Token::Open;
                if (const std::size_t parameter = parameter_of(tokens[k]); parameter != std::string::npos) {
                    definition.syntax[parameter] = true;
                    if (definition.syntaxWord.empty())
                        definition.syntaxWord = tokens[i].text;
                }
            }
            continue;
        }
        int depth = 0;
        std::size_t argument = 0;
        std::size_t argumentFrom = i + 2; // where the argument being read begins
        std::vector<std::size_t> alone;   // the passes whose argument is the parameter alone
        std::size_t k = i + 2;
        for (; k < tokens.size(); ++k) {
            const bool argumentEnds = depth == 0 && (tokens[k].kind == Token::Comma || tokens[k].kind == Token::Close);
            if (argumentEnds && k == argumentFrom + 1 && parameter_of(tokens[argumentFrom]) != std::string::npos)
                alone.push_back(definition.passes.size() - 1);
            if (tokens[k].kind == Token::Open) {
                ++depth;
            } else if (tokens[k].kind == Token::Close) {
                if (depth-- == 0)
                    break;
            } else if (tokens[k].kind == Token::Comma && depth == 0) {
                ++argument;
                argumentFrom = k + 1;
            } else if (const std::size_t passed = parameter_of(tokens[k]); passed != std::string::npos) {
                definition.passes.push_back({passed, std::string(tokens[i].text), argument});
            }
        }
        // What the call gives back stands beside what stands beside the call (_T(s) "\r\n").
        const bool beside = (i > 0 && (is(i - 1, Token::Literal) || is(i - 1, Token::Hash) || is(i - 1, Token::HashHash) ||
                                       parameter_of(tokens[i - 1]) != std::string::npos ||
                                       may_give_literal(i - 1, true) || closes_call(i - 1))) ||
                            is(k + 1, Token::Literal) || is(k + 1, Token::HashHash) || is(k + 1, Token::Name);
        for (const std::size_t pass : alone) {
            definition.passes[pass].whole = i == 0 && k + 1 == tokens.size(); // the body is this call
            definition.passes[pass].beside = beside;
        }
    }
    if (tokens.size() == 1 && parameter_of(tokens[0]) != std::string::npos)
        definition.givenBack[parameter_of(tokens[0])] = true;
    // What its expansion ends with: a literal beside it joins that (STR(VERSION) " beta").
    if (!tokens.empty()) {
        const std::size_t last = tokens.size() - 1;
        definition.endsInLiteral = tokens[last].kind == Token::Literal || parameter_of(tokens[last]) != std::string::npos;
        if (tokens[last].kind == Token::Close) { // a call of another macro, maybe: the name before its '('
            std::size_t k = last;
            for (int depth = 1; depth > 0 && k-- > 0;)
                depth += tokens[k].kind == Token::Close ? 1 : tokens[k].kind == Token::Open ? -1 : 0;
            if (k > 0 && k < last && tokens[k - 1].kind == Token::Name)
                definition.endsInCallOf = tokens[k - 1].text;
        }
    }
    const auto none = [](const std::vector<bool>& by) { return std::none_of(by.begin(), by.end(), [](bool b) { return b; }); };
    if (definition.passes.empty() && none(definition.joined) && none(definition.joinedItself) &&
        none(definition.initialised) && none(definition.givenBack) && none(definition.syntax) &&
        !definition.endsInLiteral && definition.endsInCallOf.empty())
        return std::nullopt; // it joins nothing and makes no initialiser, whatever it calls
    return read;
}

bool JoiningMacros::has(const Read& read) const
{
    const auto found = macros_.find(read.name);
    return found != macros_.end() && std::any_of(found->second.begin(), found->second.end(),
                                                 [&](const Defined& defined) { return defined.definition == read.definition; });
}

void JoiningMacros::add(Read read, std::string_view file, std::uint64_t line)
{
    if (has(read))
        return;
    std::string where = read.name + ", " + (file == source_ ? "line " : std::string(file) + ":") + std::to_string(line);
    std::vector<std::string_view> callees;
    for (const Pass& pass : read.definition.passes)
        callees.push_back(pass.callee);
    if (!read.definition.alias.empty())
        callees.push_back(read.definition.alias);
    if (!read.definition.endsInCallOf.empty())
        callees.push_back(read.definition.endsInCallOf);
    for (const std::string_view callee : callees) {
        std::vector<std::string>& callers = callers_[std::string(callee)];
        if (std::find(callers.begin(), callers.end(), read.name) == callers.end())
            callers.push_back(read.name);
    }
    keep(macros_[read.name], {std::move(read.definition), std::move(where)});
    changed();
    note_joins(read.name);
}

// One more definition of a name, unless it has it; past kMostDefinitions, one that joins every
// argument stands for them all.
void JoiningMacros::keep(std::vector<Defined>& definitions, Defined defined)
{
    if (std::any_of(definitions.begin(), definitions.end(), [&](const Defined& d) { return d.definition == defined.definition; }))
        return;
    if (definitions.size() >= kMostDefinitions) { // too many to follow
        defined.definition = joining_every_argument();
        definitions.clear();
    }
    definitions.push_back(std::move(defined));
}

// A macro defined anew may join arguments now, and so may the macros above it, that pass
// theirs on to it or name it: those through a macro that joins now, and those whose chain
// through it now reaches past the macros followed, which counts as joining. The others are
// passed by without being worked out again.
void JoiningMacros::note_joins(const std::string& name)
{
    struct Step {
        std::string macro;
        std::size_t above; // how far above name
        bool mayJoin;      // a macro below it, on the way from name, joins
    };
    std::vector<Step> pending{{name, 0, true}};
    std::unordered_set<std::string> asked, passed;
    std::size_t chain = 0; // the most macros a walk from name meets
    while (!pending.empty()) {
        Step step = std::move(pending.back());
        pending.pop_back();
        const bool ask = step.mayJoin || step.above + chain >= kLongestChain;
        if (!(ask ? asked : passed).insert(step.macro).second)
            continue;
        CallUses uses;
        std::size_t reach = 0;
        const bool joins = ask && call_uses(step.macro, uses, reach);
        if (step.above == 0)
            chain = reach;
        if (joins) {
            CallUses& before = joins_[step.macro];
            if (uses == before)
                continue; // the macros above it were worked out when it did the same
            before = std::move(uses);
            lastBytes_.set(static_cast<unsigned char>(step.macro.back()));
            if (before.givesBack.any())
                givingLastBytes_.set(static_cast<unsigned char>(step.macro.back()));
            anyJoins_ = true;
        } else if (step.above >= kLongestChain) {
            continue;
        }
        if (const auto callers = callers_.find(step.macro); callers != callers_.end())
            for (const std::string& caller : callers->second)
                pending.push_back({caller, step.above + 1, joins});
    }
}

void JoiningMacros::undefine(std::string_view text)
{
    const std::string body = cleaned(text);
    std::size_t at = 0;
    const auto found = macros_.find(read_name(body, at));
    if (found == macros_.end())
        return;
    if (!forgotten_.empty())
        forgotten_.back().emplace_back(found->first, std::move(found->second));
    macros_.erase(found);
    changed();
}

// What the branch forgot is known again, beside what it defined.
void JoiningMacros::next_branch()
{
    if (forgotten_.empty())
        return;
    for (auto& [name, definitions] : forgotten_.back()) {
        for (Defined& defined : definitions)
            keep(macros_[name], std::move(defined));
        changed();
        note_joins(name);
    }
    forgotten_.back().clear();
}

void JoiningMacros::close_group()
{
    next_branch();
    if (!forgotten_.empty())
        forgotten_.pop_back();
}

bool JoiningMacros::call(std::string_view name, CallUses& uses) const
{
    uses = CallUses{};
    if (name.empty() || !may_end_name(static_cast<unsigned char>(name.back())))
        return false;
    if (const auto known = calls_.find(name); known != calls_.end()) {
        uses = known->second;
        return uses.any();
    }
    std::size_t chain;
    call_uses(name, uses, chain);
    calls_.emplace(name, uses);
    return uses.any();
}

bool JoiningMacros::call_uses(std::string_view name, CallUses& uses, std::size_t& chain) const
{
    std::vector<std::string_view> visiting;
    Resolved done;
    std::size_t metAgain = std::string::npos;
    const Resolution& resolution = resolve(name, visiting, done, metAgain);
    uses = resolution.uses;
    chain = resolution.chain;
    return uses.any();
}

namespace {

// Sets that parameter (all from it on, if it is the variadic one) as done by `by`, where
// nothing does it yet.
void join(CallJoins& joins, std::size_t parameter, std::size_t variadic, std::string_view by)
{
    if (parameter == variadic) {
        if (parameter < joins.variadicFrom) {
            joins.variadicFrom = parameter;
            joins.variadic = by;
        }
        return;
    }
    if (joins.byArgument.size() <= parameter)
        joins.byArgument.resize(parameter + 1);
    if (joins.byArgument[parameter].empty())
        joins.byArgument[parameter] = by;
}

// What `from` does, added to what `into` does already.
void merge(CallJoins& into, const CallJoins& from)
{
    for (std::size_t argument = 0; argument < from.byArgument.size(); ++argument)
        if (!from.byArgument[argument].empty())
            join(into, argument, std::string::npos, from.byArgument[argument]);
    if (from.variadicFrom != std::string::npos)
        join(into, from.variadicFrom, from.variadicFrom, from.variadic);
}

} // namespace

// What a call of name does to its arguments, through the macros it passes them to or names; a
// macro is not expanded inside itself. What a macro does depends only on how deep in the walk
// it stands (past kLongestChain nothing is followed), unless the walk from it meets a macro
// above it again: so each macro is worked out once a depth for a call, kept in done, and one
// reached by many paths costs one walk. metAgain: the least place in visiting that the walk
// met again.
const JoiningMacros::Resolution& JoiningMacros::resolve(std::string_view name, std::vector<std::string_view>& visiting,
                                                        Resolved& done, std::size_t& metAgain) const
{
    static const Resolution kNone;
    const std::size_t depth = visiting.size(); // its place in visiting
    if (const auto known = done.byDepth.find({name, depth}); known != done.byDepth.end())
        return known->second;
    const auto found = macros_.find(name);
    if (found == macros_.end())
        return kNone;
    if (const auto on = std::find(visiting.begin(), visiting.end(), name); on != visiting.end()) {
        metAgain = std::min(metAgain, static_cast<std::size_t>(on - visiting.begin()));
        return kNone;
    }
    std::size_t below = std::string::npos; // what the walk from it meets again
    constexpr struct {
        std::vector<bool> Definition::*by;
        CallJoins CallUses::*into;
    } kKinds[] = {{&Definition::joined, &CallUses::joins},
                  {&Definition::joinedItself, &CallUses::joinsItself},
                  {&Definition::initialised, &CallUses::initialises},
                  {&Definition::givenBack, &CallUses::givesBack},
                  {&Definition::syntax, &CallUses::syntax}};
    visiting.push_back(found->first);
    Resolution resolution{{}, 1};
    CallUses& uses = resolution.uses;
    const auto callee = [&](std::string_view next) -> const CallUses& {
        const Resolution& met = resolve(next, visiting, done, below);
        resolution.chain = std::max(resolution.chain, met.chain + 1);
        return met.uses;
    };
    const bool tooLong = visiting.size() >= kLongestChain; // what it passes on counts as joined
    for (const Defined& defined : found->second) {
        const Definition& definition = defined.definition;
        const std::string& where = defined.where;
        if (!definition.alias.empty()) { // a call of it is a call of the macro it names
            if (is_asm_word(definition.alias) || is_syntax_word(definition.alias)) {
                join(uses.syntax, 0, 0, definition.alias); // every argument
                continue;
            }
            if (tooLong) {
                join(uses.joins, 0, 0, where); // every argument
                continue;
            }
            const CallUses& named = callee(definition.alias);
            for (const auto& kind : kKinds)
                merge(uses.*kind.into, named.*kind.into);
            if (uses.endsInLiteral.empty())
                uses.endsInLiteral = named.endsInLiteral;
            continue;
        }
        for (const auto& kind : kKinds)
            for (std::size_t parameter = 0; parameter < definition.parameters; ++parameter)
                if ((definition.*kind.by)[parameter])
                    join(uses.*kind.into, parameter, definition.variadic,
                         kind.into == &CallUses::syntax ? definition.syntaxWord : where);
        if (uses.endsInLiteral.empty()) {
            if (definition.endsInLiteral || (tooLong && !definition.endsInCallOf.empty()))
                uses.endsInLiteral = where;
            else if (!definition.endsInCallOf.empty())
                uses.endsInLiteral = callee(definition.endsInCallOf).endsInLiteral;
        }
        for (const Pass& pass : definition.passes) {
            if (tooLong) {
                join(uses.joins, pass.parameter, definition.variadic, where);
                continue;
            }
            const CallUses& inner = callee(pass.callee);
            if (pass.beside && !inner.givesBack.of(pass.argument).empty())
                join(uses.joins, pass.parameter, definition.variadic, where);
            for (const auto& kind : kKinds) {
                if (kind.into == &CallUses::givesBack && !pass.whole)
                    continue; // given back inside more of the body
                const CallJoins& innerJoins = inner.*kind.into;
                std::string_view by = innerJoins.of(pass.argument);
                if (by.empty() && pass.parameter == definition.variadic) { // it stands for that argument and those after it
                    for (std::size_t k = pass.argument; k < innerJoins.byArgument.size() && by.empty(); ++k)
                        by = innerJoins.byArgument[k];
                    if (by.empty())
                        by = innerJoins.variadic;
                }
                if (!by.empty())
                    join(uses.*kind.into, pass.parameter, definition.variadic, by);
            }
        }
    }
    visiting.pop_back();
    if (below < depth) { // it depends on the macros above it: not kept for other paths
        metAgain = std::min(metAgain, below);
        return done.unkept.emplace_back(std::move(resolution));
    }
    const std::pair<std::string_view, std::size_t> at(found->first, depth);
    return done.byDepth.emplace(at, std::move(resolution)).first->second;
}
