// The index of types: the records (structs and unions) and their members, the typedefs, the
// tags and the macros the unit has read, each bounded. A name defined again otherwise, as in
// the branches of a conditional group, is no longer known for sure.

#include "declaration_unit.h"

#include <array>
#include <iterator>

namespace declaration_unit {

// Storage classes, qualifiers and the 16-bit compilers' modifiers: none changes what a literal
// in the declaration initialises.
bool is_qualifier_word(std::string_view w)
{
    // By length, so that a word is compared only with those of its own.
    static constexpr std::string_view kWords[] = {
        "far", "_cs", "_ds", "_es", "_ss",
        "auto", "near", "huge", "_far", "_seg", "__cs", "__ds", "__es", "__ss",
        "const", "__far", "_near", "_huge", "cdecl", "__seg",
        "static", "extern", "inline", "_cdecl", "pascal", "friend", "__near", "__huge",
        "typedef", "__cdecl", "_pascal", "fortran", "_export", "_loadds", "mutable", "virtual",
        "register", "volatile", "__inline", "__pascal", "_fortran", "__export", "__loadds", "_stdcall", "explicit",
        "interrupt", "_saveregs", "_fastcall", "__stdcall",
        "__inline__", "_interrupt", "__saveregs", "__fastcall",
        "__interrupt"};
    constexpr std::size_t kLongest = 11;
    // Where the words of each length begin, and end where the next length's begin.
    static constexpr auto kFrom = [] {
        std::array<std::size_t, kLongest + 2> from{};
        for (std::size_t length = 0, at = 0; length <= kLongest + 1; ++length) {
            while (at < std::size(kWords) && kWords[at].size() < length)
                ++at;
            from[length] = at;
        }
        return from;
    }();
    static_assert(std::is_sorted(std::begin(kWords), std::end(kWords),
                                 [](std::string_view a, std::string_view b) { return a.size() < b.size(); }) &&
                  std::size(kWords[std::size(kWords) - 1]) == kLongest);
    if (w.size() > kLongest)
        return false;
    for (std::size_t at = kFrom[w.size()]; at < kFrom[w.size() + 1]; ++at)
        if (kWords[at][0] == w[0] && kWords[at] == w)
            return true;
    return false;
}
bool is_basic_type(std::string_view w)
{
    return is_word(w, {"void", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "bool",
                       "_Bool", "wchar_t"});
}

int TypeIndex::add_record(bool isUnion, bool understood, std::string tag)
{
    if (records.size() >= kMostNames)
        return -1;
    records.push_back(Record{});
    records.back().isUnion = isUnion;
    records.back().understood = understood;
    records.back().tag = std::move(tag);
    return static_cast<int>(records.size() - 1);
}

void TypeIndex::complete_record(int at)
{
    Record& done = record(at);
    done.complete = true;
    if (!done.tag.empty() && (tags.size() < kMostNames || tags.count(done.tag))) {
        // A tag defined again otherwise is not known.
        const auto [known, added] = tags.try_emplace(done.tag, at);
        if (!added) {
            const Record& before = record(known->second);
            const bool same = before.isUnion == done.isUnion && before.understood && done.understood &&
                              before.certain == done.certain && before.members == done.members;
            done.understood &= same;
            known->second = at;
        }
    }
}

void TypeIndex::add_typedef(const std::string& name, const Type& type)
{
    // Defined again otherwise, as in the branches of a conditional: not known.
    if (!name.empty() && (typedefs.size() < kMostNames || typedefs.count(name))) {
        const auto [known, added] = typedefs.try_emplace(name, type);
        if (!added && !(known->second == type))
            known->second = Type{};
    }
}

// What a macro's body gives: items (a ',' outside brackets, or braces), or nothing but
// qualifier words, so that it stands where a qualifier does.
void TypeIndex::define_macro(const std::string& name, std::string_view text, bool cut)
{
    Macro macro;
    std::size_t bodyAt = 0;
    if (!text.empty() && text[0] == '(') // function-like: past its parameters
        bodyAt = text.find(')') == std::string_view::npos ? text.size() : text.find(')') + 1;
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
    macro.qualifier = onlyWords && bodyAt == 0 && !cut;
    macro.givesItems |= cut;
    // Defined again, as in the branches of a conditional: what either definition gives.
    if (const auto known = macros.find(name); known != macros.end()) {
        macro.givesItems |= known->second.givesItems;
        macro.qualifier &= known->second.qualifier;
    }
    if (macros.size() < kMostNames || macros.count(name))
        macros[name] = macro;
}

bool TypeIndex::gives_items(std::string_view word) const
{
    const auto macro = macros.find(word);
    return macro != macros.end() && macro->second.givesItems;
}

bool TypeIndex::is_qualifier(const Token& t) const
{
    if (t.kind != Token::Word)
        return false;
    if (is_qualifier_word(t.text))
        return true;
    const auto macro = macros.empty() ? macros.end() : macros.find(t.text);
    return macro != macros.end() && macro->second.qualifier;
}

// True when a word among the words from from on names a type, so that the words before it are
// macros in the place of qualifiers.
bool TypeIndex::names_type(const Tokens& t, std::size_t from, std::size_t end) const
{
    for (std::size_t i = from; i < end && (t[i].kind == Token::Word || t[i].kind == Token::RecordRef); ++i)
        if (t[i].kind == Token::RecordRef || is_basic_type(t[i].text) || is_record_word(t[i].text) ||
            t[i].is("enum") || names_a_type(t[i].text))
            return true;
    return false;
}

} // namespace declaration_unit
