// The declaration unit: for --pointers, follows the declarations of a source and of the headers
// it includes, from the bytes the scanner reads, and tells at a literal that stands outside
// parentheses and stream statements how the program uses it: as a pointer, whose far string's
// name compiles in its place in the compact, large and huge models, or otherwise, and why.
//
// It reads no source of its own: the scanner hands it every byte, alone or in runs, with what
// it belongs to (code, a comment, a literal, a character constant, a directive line). It knows
// declarators, struct and union members, typedefs, brace initialisers item by item and the
// macros that #define lines give; where it cannot tell, the literal stays.
#pragma once

#include "farlift.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

enum class LiteralUse : unsigned char {
    Pointer,           // initialises a pointer, is assigned, or is a table's item of pointer type
    ReturnValue,       // follows return
    CharArray,         // initialises a char array
    TypeNotKnown,      // the type it initialises has not been seen, or is not one the unit follows
    MacroItems,        // a macro before it in its braces gives items that cannot be counted
    SplitByDirectives, // conditional directive lines stand inside its declaration
    SizeofOperand,
    MacroBody,         // in a #define body
    NotAPointer,       // no initialiser, assignment or return value: an expression's part, a scalar
    NameTouches,       // a name or number right before it, which the compiler may join to it, decides
};
inline bool moves(LiteralUse use) { return use == LiteralUse::Pointer || use == LiteralUse::ReturnValue; }
// Why a literal of a use that does not move stays near, as --explain names it.
inline KeptReason kept_reason(LiteralUse use)
{
    switch (use) {
    case LiteralUse::CharArray: return KeptReason::CharArray;
    case LiteralUse::TypeNotKnown: return KeptReason::TypeNotKnown;
    case LiteralUse::MacroItems: return KeptReason::MacroItems;
    case LiteralUse::SplitByDirectives: return KeptReason::DeclarationSplit;
    case LiteralUse::SizeofOperand: return KeptReason::SizeofOperand;
    case LiteralUse::NameTouches: return KeptReason::NameTouches;
    case LiteralUse::MacroBody:
    case LiteralUse::NotAPointer:
    case LiteralUse::Pointer:
    case LiteralUse::ReturnValue: break;
    }
    return KeptReason::NotInside;
}

// What the scans of the headers the unit reads take from the source's run: how comments are
// read, and the table of macros that join their arguments to literals, which they add to; and
// from the call: the headers told of as not found or not read, so that sources that include
// the same header are told once.
struct HeaderScans {
    bool nestedComments = false;
    JoiningMacros* macros = nullptr;
    std::set<std::string>* told = nullptr;
};

class Declarations {
public:
    enum class Kind : unsigned char { Code, Comment, Literal, Constant };
    // Where the byte stands: in code, on a directive line (from its '#' on), or last on one.
    enum class Line : unsigned char { Code, Directive, EndOfDirective };

    // source: the source's name as given, for warnings and the folder its headers are looked
    // for in first; includeFolders: the folders of -I, looked in next; report: the run's, which
    // tells of the headers not found.
    Declarations(const std::string& source, std::vector<std::string> includeFolders, Report& report,
                 HeaderScans scans = {});
    ~Declarations();
    Declarations(const Declarations&) = delete;
    Declarations& operator=(const Declarations&) = delete;

    // The next byte of the file being read, what it belongs to, and its line.
    void take(unsigned char c, Kind kind, Line line);
    // Before the first byte of a directive line, its '#': where it stands, which the warnings
    // of the header it names point at.
    void directive_at(Where at);
    // The next bytes, all of one kind and on one line (not the end of a directive line), as
    // take would have them one by one.
    void take_run(const unsigned char* bytes, std::size_t count, Kind kind, Line line);
    // At a literal's opening quote, before the quote is taken: how the program uses the literal.
    LiteralUse use_of_literal();
    // After use_of_literal: whether, should the literal turn out subscripted, the far array's
    // element compiles in its place ("0123456789abcdef"[u % 16] is a char value).
    bool element_compiles() const;
    // After a file's last byte: ends its last token and directive line.
    void finish_file();
    // The headers read, each once, as they were opened.
    const std::vector<std::string>& headers_read() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
