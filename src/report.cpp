// What a run tells the user beyond the list of moved literals: warnings and, with --explain,
// why each literal left near stays there. Every such message goes to standard error in the
// form compilers use, FILE:LINE:COLUMN: TEXT, so that editors and IDEs jump to the place.

#include "farlift.h"

#include <string>

namespace {

std::string_view reason_text(KeptReason reason)
{
    switch (reason) {
    case KeptReason::NotInside:
        return "not inside parentheses or a stream statement";
    case KeptReason::NameTouches:
        return "a name or number touches it";
    case KeptReason::SplitByDirectives:
        return "its pieces are split by directive lines";
    case KeptReason::OnDirectiveLine:
        return "on a directive line";
    case KeptReason::InsideWord:
        return "inside ";
    case KeptReason::PastLookBack:
        return "farlift cannot look far enough back to tell where it stands";
    case KeptReason::PastLookAhead:
        return "farlift cannot look far enough ahead to tell what follows it";
    case KeptReason::MacroJoins:
        return "a macro joins it to other literals";
    case KeptReason::MacroInitialises:
        return "a macro makes it an initialiser";
    case KeptReason::GivenBackOutside:
        return "a macro gives it back outside parentheses";
    case KeptReason::GivenBackBeside:
        return "a macro gives it back beside a name or literal";
    case KeptReason::AlreadyFar:
        return "the array's declaration is far";
    case KeptReason::CharArray:
        return "initialises a char array";
    case KeptReason::TypeNotKnown:
        return "type not known";
    case KeptReason::MacroItems:
        return "a macro gives its items";
    case KeptReason::DeclarationSplit:
        return "directive lines split its declaration";
    case KeptReason::SizeofOperand:
        return "a sizeof operand";
    }
    return {};
}

} // namespace

void Report::warn(Where where, std::string_view text)
{
    told.put_all(source, ":", std::to_string(where.line), ":", std::to_string(where.column), ": warning: ", text, "\n");
}

void Report::warn(std::string_view text)
{
    told.put_all(source, ": warning: ", text, "\n");
}

void Report::kept_near(Where where, KeptReason reason, std::string_view detail, std::string_view text)
{
    if (!explain)
        return;
    // One message a line: the text's line splices go, as the compiler removes them.
    std::string joined;
    if (text.find('\n') != std::string_view::npos) {
        joined = without_splices(text);
        text = joined;
    }
    // The text as typed, at most 24 bytes with its quotes, not cut inside an escape.
    constexpr std::size_t kShown = 22, kCut = kShown - 3;
    std::size_t shown = text.size() <= kShown ? text.size() : kCut;
    if (shown < text.size()) {
        std::size_t backslashes = 0;
        while (backslashes < shown && text[shown - 1 - backslashes] == '\\')
            ++backslashes;
        shown -= backslashes % 2; // an escape's backslash goes with what it escapes
    }
    const bool macro = reason == KeptReason::MacroJoins || reason == KeptReason::MacroInitialises ||
                       reason == KeptReason::GivenBackOutside || reason == KeptReason::GivenBackBeside;
    const bool touched = reason == KeptReason::NameTouches && !detail.empty();
    const bool named = macro || touched || reason == KeptReason::InsideWord;
    told.put_all(source, ":", std::to_string(where.line), ":", std::to_string(where.column),
                 reason == KeptReason::AlreadyFar ? ": already far: " : ": kept near: ", reason_text(reason),
                 macro ? " (" : touched ? ": " : "", named ? detail : "", macro ? ")" : "", ": \"", text.substr(0, shown),
                 shown < text.size() ? "...\"\n" : "\"\n");
}

void Report::flush()
{
    told.flush();
}
