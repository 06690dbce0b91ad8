// The words whose parenthesised group holds literals that are syntax rather than data (asm,
// __attribute__, _Pragma, ...), and the qualifiers that may stand between asm and its group:
// the byte trackers look for them before a '(', and the macros' table for the macros that
// name them or pass a parameter into their group.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::string_view kAsmWords[] = {"asm", "__asm", "__asm__"};
constexpr std::string_view kSyntaxWords[] = {"__attribute__", "__attribute", "__declspec", "_Pragma",
                                             "static_assert", "_Static_assert", "__segname", "_segname"};
constexpr std::string_view kAsmQualifiers[] = {"volatile", "__volatile__", "__volatile", "goto", "inline", "__inline__"};

template <std::size_t N> constexpr bool is_one_of(std::string_view w, const std::string_view (&words)[N])
{
    for (const std::string_view word : words)
        if (w == word)
            return true;
    return false;
}
constexpr bool is_asm_word(std::string_view w) { return is_one_of(w, kAsmWords); }
constexpr bool is_syntax_word(std::string_view w) { return is_one_of(w, kSyntaxWords); }
constexpr bool is_asm_qualifier(std::string_view w) { return is_one_of(w, kAsmQualifiers); }
