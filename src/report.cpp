// What a run tells the user beyond the list of moved literals: warnings and, with --explain,
// why each literal left near stays there. Every such message goes to standard error in the
// form compilers use, FILE:LINE: TEXT, so that editors and IDEs jump to the line.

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
    case KeptReason::AlreadyFar:
        return "already far";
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

void Report::warn(std::uint64_t line, std::string_view text)
{
    told.put_all({source, ":", std::to_string(line), ": warning: ", text, "\n"});
}

void Report::warn(std::string_view text)
{
    told.put_all({source, ": warning: ", text, "\n"});
}

void Report::kept_near(std::uint64_t line, KeptReason reason, std::string_view word)
{
    if (!explain)
        return;
    const bool macro = reason == KeptReason::MacroJoins; // word: the macro and where it is defined
    const bool named = macro || reason == KeptReason::InsideWord;
    told.put_all({source, ":", std::to_string(line), ": kept near: ", reason_text(reason), macro ? " (" : "",
                  named ? word : "", macro ? ")" : "", "\n"});
}

void Report::flush()
{
    told.flush();
}
