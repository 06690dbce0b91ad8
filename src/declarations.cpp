// The declaration unit's face. The bytes of code become tokens (code_tokens.cpp); tokens go to
// the innermost open frame: a scope (the file, a block, a function body), a struct or union
// body, a brace initialiser, or braces the unit passes over. A scope or a body gathers the
// tokens of its current statement (statements.cpp), whose typedefs and members go to the
// index of types (type_index.cpp); at '=' followed by '{' an initialiser opens with the
// declarator's type (initialisers.cpp); an #include line reads its header (header_search.cpp).
// Asked at a literal, the unit answers from the innermost frame.

#include "declaration_unit.h"

#include <memory>
#include <utility>

using declaration_unit::Frame;

Declarations::Declarations(const std::string& source, std::vector<std::string> includeFolders, Report& report,
                           HeaderScans scans)
    : state(std::make_unique<State>())
{
    state->report = &report;
    state->scans = scans;
    if (!state->scans.told)
        state->scans.told = &state->toldHere;
    state->self = this;
    state->file.name = source;
    state->file.folder = source.substr(0, file_name_start(source));
    state->sourceFolder = state->file.folder;
    // A C++ source, by the endings its compilers take, in any letter case.
    const std::size_t dot = source.find_last_of('.');
    std::string ending = dot == std::string::npos ? std::string() : source.substr(dot + 1);
    for (char& c : ending)
        c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    state->index.tagsAreTypes = ending == "cpp" || ending == "cxx" || ending == "cc" || ending == "c++";
    state->includeFolders = std::move(includeFolders);
}

Declarations::~Declarations()
{
    if (state->discard)
        std::fclose(state->discard);
}

void Declarations::take(unsigned char c, Kind kind, Line line) { state->take(c, kind, line); }

void Declarations::directive_at(Where at) { state->file.directiveAt = at; }

void Declarations::take_run(const unsigned char* bytes, std::size_t count, Kind kind, Line line)
{
    state->take_run(bytes, count, kind, line);
}

void Declarations::finish_file() { state->finish_file(); }

const std::vector<std::string>& Declarations::headers_read() const { return state->opened; }

LiteralUse Declarations::use_of_literal()
{
    State& s = *state;
    s.flush();
    s.release_held_name(); // a literal follows the name: no call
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
            use = frame.init.placed || !frame.init.item.empty() ? s.item_use(frame.init)
                                                                : s.place_item(frame.init, true);
        else
            use = s.statement_use(frame);
    }
    s.asked = true;
    s.askedUse = use;
    return use;
}

bool Declarations::element_compiles() const
{
    const State& s = *state;
    return !s.file.inDirective && !s.lastTokenLiteral && s.element_compiles(s.frames.back());
}
