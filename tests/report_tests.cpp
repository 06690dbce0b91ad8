// What a run tells on standard error: the compilers' form, so that editors jump to the line.

#include "support.h"

#include <functional>
#include <tuple>
#include <vector>

namespace {

// Checks, character for character, the text a Report leaves on standard error. Told builds a fresh
// Report for one fixed source name, lets the given callback speak to it, flushes it and returns
// what was captured, so a test supplies only a callback and the expected text. The tests run their
// callbacks with explain on and off: warnings come out either way, the reasons for literals kept
// near only with it.
std::string Told(const std::function<void(Report&)>& tell, bool explain)
{
    Report report;
    report.source = "src/menu.c";
    report.explain = explain;
    testing::internal::CaptureStderr();
    tell(report);
    // Must come before the capture ends, or text the report still holds would be missing from the
    // returned string.
    report.flush();
    return testing::internal::GetCapturedStderr();
}

TEST(Report, WarnsWithTheSourceAsGivenTheLineAndTheColumn)
{
    const auto warn = [](Report& report) {
        report.warn({12, 5}, "a ')' here closes no '('");
        report.warn("gives the same far-string names as a/menu.c (menuFarString...): the two cannot be linked");
        // 4294967296 is 2 to the power 32: a line number cut to 32 bits would print as 0 here.
        report.warn({4294967296, 1}, "x");
    };
    const std::string expected = "src/menu.c:12:5: warning: a ')' here closes no '('\n"
                                 "src/menu.c: warning: gives the same far-string names as a/menu.c (menuFarString...): "
                                 "the two cannot be linked\n"
                                 "src/menu.c:4294967296:1: warning: x\n";
    EXPECT_EQ(Told(warn, false), expected);
    EXPECT_EQ(Told(warn, true), expected) << "warnings do not wait for --explain";
}

TEST(Report, ExplainsEachReasonOnlyWithExplain)
{
    // A detail goes in by each reason's own form: after a colon, in round brackets or as the word
    // itself. NameTouches stands here with and without one, so an empty detail must leave no stray
    // colon.
    const std::vector<std::tuple<KeptReason, std::string, std::string>> reasons = {
        {KeptReason::NotInside, "", "kept near: not inside parentheses or a stream statement"},
        {KeptReason::NameTouches, "", "kept near: a name or number touches it"},
        {KeptReason::NameTouches, "'known' on line 464", "kept near: a name or number touches it: 'known' on line 464"},
        {KeptReason::SplitByDirectives, "", "kept near: its pieces are split by directive lines"},
        {KeptReason::OnDirectiveLine, "", "kept near: on a directive line"},
        {KeptReason::InsideWord, "__attribute__", "kept near: inside __attribute__"},
        {KeptReason::MacroJoins, "bounds_loc, line 465", "kept near: a macro joins it to other literals (bounds_loc, line 465)"},
        {KeptReason::MacroInitialises, "INIT, line 2", "kept near: a macro makes it an initialiser (INIT, line 2)"},
        {KeptReason::GivenBackOutside, "ID, line 3", "kept near: a macro gives it back outside parentheses (ID, line 3)"},
        {KeptReason::GivenBackBeside, "_T, line 4", "kept near: a macro gives it back beside a name or literal (_T, line 4)"},
        {KeptReason::AlreadyFar, "", "already far: the array's declaration is far"},
    };
    for (const auto& [reason, detail, text] : reasons) {
        SCOPED_TRACE(text);
        const auto explain = [&](Report& report) { report.kept_near({7, 3}, reason, detail, "x"); };
        EXPECT_EQ(Told(explain, true), "src/menu.c:7:3: " + text + ": \"x\"\n");
        EXPECT_EQ(Told(explain, false), "");
    }
}

TEST(Report, ShowsALiteralsFirstBytesAsTyped)
{
    // Longer texts keep at most 19 bytes: 19 + 3 dots + 2 quotes = 24. In "Start or Resume
    // ab\nGame" the 19th byte is the backslash of \n, so only 18 stay.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"", "\"\""},
        {"Load a saved game now", "\"Load a saved game now\""},    // 21 bytes
        {"Load a saved game now!", "\"Load a saved game now!\""},  // 22: 24 with the quotes
        {"Start or Resume a Game now", "\"Start or Resume a G...\""}, // 19 of them, and the dots
        {"Start or Resume ab\\nGame", "\"Start or Resume ab...\""},    // not cut inside an escape
        {"Start or Resume a\\\\Game", "\"Start or Resume a\\\\...\""}, // but after an escaped backslash
        {"abc\\\ndef\\\r\ng", "\"abcdefg\""},                 // line splices go: one message a line
        {"\\\n", "\"\""},
    };
    for (const auto& [text, shown] : texts) {
        SCOPED_TRACE(text);
        const auto explain = [&](Report& report) { report.kept_near({1, 1}, KeptReason::NotInside, "", text); };
        EXPECT_EQ(Told(explain, true), "src/menu.c:1:1: kept near: not inside parentheses or a stream statement: " + shown + "\n");
    }
}

} // namespace
