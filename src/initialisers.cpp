// Brace initialisers, item by item: each item's place in the type the braces stand for, after
// designators (.name, [index]) and where inner braces are left out, as the compiler places it;
// where that cannot be told, the initialiser is lost, and its literals stay for the reason
// that lost it.

#include "declaration_unit.h"

#include <cstdlib>
#include <utility>

using namespace declaration_unit;

namespace {

Type element_of(const Type& t)
{
    Type element = t;
    element.layers.erase(element.layers.begin());
    return element;
}

} // namespace

// lostWhy: why the enclosing initialiser lost its items' places, which this one loses too.
void Declarations::State::open_init(const Type& type, std::optional<LiteralUse> lostWhy)
{
    if (Frame* frame = open_frame(Frame::Init)) {
        frame->init.levels.push_back({type, 0});
        if (lostWhy)
            lose(frame->init, *lostWhy);
    }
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
        const Record& record = index.record(t.record);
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
        const Record& record = index.record(t.record);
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
            const auto& members = index.record(type.record).members;
            const auto found =
                std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == what.text; });
            if (found == members.end()) {
                lose(in, LiteralUse::TypeNotKnown);
                return true;
            }
            level.index = static_cast<std::size_t>(found - members.begin());
        } else if (!steps[k].first && !type.layers.empty() && type.layers[0].kind == Layer::Array &&
                   what.kind == Token::Number) {
            level.index = static_cast<std::size_t>(std::strtoull(std::string(what.text).c_str(), nullptr, 0));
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

// A literal inside an item whose place is taken, or inside designators: it goes as the
// initialiser's other literals do where it lost its places; a name or number right before it
// would join the item's pointer; otherwise it is a part of an expression.
LiteralUse Declarations::State::item_use(const Initializer& in) const
{
    if (in.lost)
        return in.why;
    return in.placed && in.afterName ? LiteralUse::NameTouches : LiteralUse::NotAPointer;
}

void Declarations::State::init_token(Frame& frame, const Token& token)
{
    Initializer& in = frame.init;
    in.afterName = token.kind == Token::Word || token.kind == Token::Number;
    if (token.kind == Token::Punct) {
        const char p = token.single();
        if (p == '(' || p == '[')
            ++in.depth;
        else if ((p == ')' || p == ']') && in.depth > 0)
            --in.depth;
        else if (p == '}') {
            advance(in);
            frames.pop_back();
            return;
        } else if (p == '{' && in.depth == 0 && !in.placed && in.item.empty()) {
            in.placed = true;
            Type element;
            if (!in.lost && !element_at(in.levels.back(), element))
                lose(in, LiteralUse::TypeNotKnown);
            open_init(element, in.lost ? std::optional(in.why) : std::nullopt);
            return;
        } else if (p == '{') {
            open_frame(Frame::Skip);
            return;
        } else if (p == ',' && in.depth == 0) {
            advance(in);
            return;
        } else if (p == '=' && in.depth == 0 && !in.placed && designate(in)) {
            return;
        }
    }
    if (token.kind == Token::Word && index.gives_items(token.text))
        lose(in, LiteralUse::MacroItems);
    if (in.placed)
        return;
    const bool designator = (token.is(".") || token.is("[") || !in.item.empty()) && in.item.size() < kLongestStatement;
    if (designator)
        in.item.push_back(token);
    else
        place_item(in, false);
}
