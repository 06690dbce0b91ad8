// The function-like macros that join an argument to other literals: their bodies set a
// parameter beside a literal, stringise it (#p) or paste it (##), directly or by passing it on
// to another such macro. A literal that is such an argument stays near: the compiler would set
// a far string's name beside a literal. A parameter beside a name that may be a macro giving a
// literal (s NL, with #define NL "\r\n") joins a literal that is the argument itself. Likewise
// the macros that make an argument an initialiser (=v, { k, s }): a literal that is the
// argument itself may initialise a char array there, which a far array's name cannot.
//
// An object-like macro whose body is one name (#define ASSERT MY_ASSERT) stands for the macro
// it names, so that a call of it is a call of that one; one that names asm, _Pragma or their
// kin (syntax_words.h) makes its arguments syntax, and so does a macro that passes a parameter
// into such a word's group (#define SECTION(s) __attribute__((section(s)))).
//
// Definitions are read from #define lines as the scanner meets them, in the preprocessor's
// order; #undef forgets a macro (to the end of its branch, in a conditional group). A macro
// defined again (in another branch of a conditional group, as farlift cannot know which is
// compiled) joins what any of its definitions joins.
// What a call joins is worked out when the call is met, from the macros defined by then.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What one call of a macro does to its arguments of one kind (joins them, or makes them
// initialisers): for each argument, the macro that does it and where that is defined
// ("bounds_loc, line 465"), empty where none does.
struct CallJoins {
    std::vector<std::string> byArgument;
    std::size_t variadicFrom = std::string::npos; // the arguments from here on
    std::string variadic;                         // have this one, when not empty

    std::string_view of(std::size_t argument) const
    {
        if (alone(argument))
            return byArgument[argument];
        return argument >= variadicFrom ? std::string_view(variadic) : std::string_view();
    }
    // Whether that argument is done by its own parameter, not as one of the variadic ones.
    bool alone(std::size_t argument) const { return argument < byArgument.size() && !byArgument[argument].empty(); }
    bool any() const;
    bool operator==(const CallJoins&) const = default;
};

struct CallUses {
    CallJoins joins;       // a literal anywhere in the argument
    CallJoins joinsItself; // a literal that is the argument itself
    CallJoins initialises; // likewise
    CallJoins givesBack;   // an argument the expansion is, alone (or from it on, the variadic one)
    CallJoins syntax;      // a literal anywhere in the argument: the word (asm, _Pragma, ...) whose group it goes into
    std::string endsInLiteral; // the macro whose body may end the call's expansion with a literal, and where
    bool any() const
    {
        return joins.any() || joinsItself.any() || initialises.any() || givesBack.any() || syntax.any() ||
               !endsInLiteral.empty();
    }
    bool operator==(const CallUses&) const = default;
};

class JoiningMacros {
public:
    // source: the source's name as given; a definition in another file is named with its file.
    explicit JoiningMacros(std::string source = {}) : source_(std::move(source)) {}

    // One definition, as far as joining goes.
    struct Pass {            // a parameter passed on as (part of) an argument of another macro's call
        std::size_t parameter;
        std::string callee;
        std::size_t argument;
        bool whole = false; // the body is that call, and the argument is the parameter alone
        bool beside = false; // the argument is the parameter alone, and a literal or a name may stand beside the call
        bool operator==(const Pass&) const = default;
    };
    struct Definition {
        std::size_t parameters = 0;
        std::size_t variadic = std::string::npos; // the parameter that takes the rest of the arguments
        std::vector<bool> joined;                 // by parameter: set beside a literal, stringised or pasted
        std::vector<bool> joinedItself;           // by parameter: beside a name that may give a literal
        std::vector<bool> initialised;            // by parameter: right after '=' or an item in braces
        std::vector<bool> givenBack;              // by parameter: the body is that parameter alone
        std::vector<bool> syntax;                 // by parameter: in the group of a call of syntaxWord
        std::string syntaxWord;                   // asm, __attribute__, _Pragma, ... (syntax_words.h)
        std::vector<Pass> passes;
        bool endsInLiteral = false;               // its body's last token may be a literal: one, #p, or p
        std::string endsInCallOf;                 // its body ends with a call of this macro
        std::string alias;                        // an object-like macro's body that is another's name
        bool operator==(const Definition&) const = default;
    };
    struct Read {
        std::string name;
        Definition definition;
    };
    // What a #define line defines, from its bytes after the directive's name as they stand
    // (splices and comments in them); nothing when it defines no macro that may join or name
    // one. cut: the line was longer than the bytes kept, and the macro counts as joining every
    // argument.
    static std::optional<Read> read_definition(std::string_view text, bool cut);
    // True when the macro has that definition already, as a header read twice gives it.
    bool has(const Read& read) const;
    // Adds what read_definition read, defined on that line of that file.
    void add(Read read, std::string_view file, std::uint64_t line);
    // An #undef line's bytes after the directive's name. Inside a conditional group, the
    // macro is forgotten to the end of the branch only: other configurations may keep it.
    void undefine(std::string_view text);
    // The conditional groups' lines: #if and its kin, #elif and #else, #endif.
    void open_group() { forgotten_.emplace_back(); }
    void next_branch();
    void close_group();
    // How many times the macros have changed: defined, undefined, known again after a branch.
    std::uint64_t changes() const { return changes_; }
    // Whether a call of some macro defined now joins an argument; false for most sources.
    bool any_joins() const { return anyJoins_; }
    // False when no macro whose call joins has a name ending in c: a quick test before a look-up.
    bool may_end_name(unsigned char c) const { return lastBytes_.test(c); }
    // Likewise for the macros whose call gives an argument back alone.
    bool may_end_giving_name(unsigned char c) const { return givingLastBytes_.test(c); }
    // What a call of name does to its arguments and what its expansion may end with; false
    // when it does nothing that matters to a literal.
    bool call(std::string_view name, CallUses& uses) const;

private:
    struct Defined {
        Definition definition;
        std::string where; // "NAME, line N" or "NAME, FILE:N"
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    struct Resolution {
        CallUses uses;
        std::size_t chain = 0; // the most macros a walk from it meets, itself the first
    };
    struct Resolved { // for one call
        struct Hash {
            std::size_t operator()(const std::pair<std::string_view, std::size_t>& at) const
            {
                return std::hash<std::string_view>{}(at.first) ^ (at.second * 0x9E3779B97F4A7C15u);
            }
        };
        std::unordered_map<std::pair<std::string_view, std::size_t>, Resolution, Hash> byDepth; // by macro and depth
        std::list<Resolution> unkept; // those that depend on the path
    };
    static void keep(std::vector<Defined>& definitions, Defined defined);
    void changed()
    {
        ++changes_;
        calls_.clear(); // worked out from what was defined before
    }
    bool call_uses(std::string_view name, CallUses& uses, std::size_t& chain) const;
    const Resolution& resolve(std::string_view name, std::vector<std::string_view>& visiting, Resolved& done,
                              std::size_t& metAgain) const;
    void note_joins(const std::string& name);

    std::string source_;
    std::unordered_map<std::string, std::vector<Defined>, NameHash, std::equal_to<>> macros_; // those that may join or name one
    std::unordered_map<std::string, std::vector<std::string>, NameHash, std::equal_to<>> callers_; // by callee
    std::vector<std::vector<std::pair<std::string, std::vector<Defined>>>> forgotten_; // by open group, innermost last
    std::unordered_map<std::string, CallUses> joins_; // what the names found to join did when last looked at
    mutable std::unordered_map<std::string, CallUses, NameHash, std::equal_to<>> calls_; // calls worked out since the macros last changed
    std::uint64_t changes_ = 0;
    std::bitset<256> lastBytes_; // of those names: a call of a name not ending so joins nothing
    std::bitset<256> givingLastBytes_; // of those that give an argument back alone
    bool anyJoins_ = false;
};
