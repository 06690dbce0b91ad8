// What a run tells on standard error: the compilers' form, so that editors jump to the line.

#include "support.h"

#include <functional>
#include <tuple>
#include <vector>

namespace {

// Holds the reports for warnings and kept literals to their exact text on standard error. Told
// builds a fresh Report, lets the caller's function write to it, and returns the captured bytes,
// so the tests can compare whole strings. The source name and the explain flag are set before that
// function runs.
std::string Told(const std::function<void(Report&)>& tell, bool explain)
{
    Report report;
    report.source = "src/menu.c";
    report.explain = explain;
    testing::internal::CaptureStderr();
    tell(report);
    // Flushed while the capture is still on, so that text the report may still hold lands in the
    // returned string.
    report.flush();
    return testing::internal::GetCapturedStderr();
}

TEST(Report, WarnsWithTheSourceAsGivenAndTheLine)
{
    const auto warn = [](Report& report) {
        report.warn(12, "a ')' here closes no '('");
        report.warn("gives the same far-string names as a/menu.c (menuFarString...): the two cannot be linked");
        // 4294967296 is 2 to the power 32: a line number cut to 32 bits would print as 0.
        report.warn(4294967296, "x");
    };
    const std::string expected = "src/menu.c:12: warning: a ')' here closes no '('\n"
                                 "src/menu.c: warning: gives the same far-string names as a/menu.c (menuFarString...): "
                                 "the two cannot be linked\n"
                                 "src/menu.c:4294967296: warning: x\n";
    EXPECT_EQ(Told(warn, false), expected);
    EXPECT_EQ(Told(warn, true), expected) << "warnings do not wait for --explain";
}

TEST(Report, ExplainsEachReasonOnlyWithExplain)
{
    // Only the InsideWord rows carry a word, which ends up in the text; the others pass an empty
    // one.
    const std::vector<std::tuple<KeptReason, std::string, std::string>> reasons = {
        {KeptReason::NotInside, "", "not inside parentheses or a stream statement"},
        {KeptReason::NameTouches, "", "a name or number touches it"},
        {KeptReason::SplitByDirectives, "", "its pieces are split by directive lines"},
        {KeptReason::OnDirectiveLine, "", "on a directive line"},
        {KeptReason::InsideWord, "__attribute__", "inside __attribute__"},
        {KeptReason::InsideWord, "_Pragma", "inside _Pragma"},
        {KeptReason::AlreadyFar, "", "already far"},
    };
    for (const auto& [reason, word, text] : reasons) {
        SCOPED_TRACE(text);
        const auto explain = [&](Report& report) { report.kept_near(7, reason, word); };
        EXPECT_EQ(Told(explain, true), "src/menu.c:7: kept near: " + text + "\n");
        // Same call without the flag: nothing at all may come out, not even a line end.
        EXPECT_EQ(Told(explain, false), "");
    }
}

} // namespace
