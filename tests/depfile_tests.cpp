// The dependency file's rule, as make, Ninja and CMake read gcc's.

#include "support.h"

namespace {

TEST(Depfile, ListsTheTargetsThenTheSourceAndTheHeadersEachWithARuleOfItsOwn)
{
    EXPECT_EQ(dependency_rule({"out/FOO.d", "out/FOO.fs", "out/FOO.fsh"}, {"src/foo.c"}),
              "out/FOO.d out/FOO.fs out/FOO.fsh: \\\n src/foo.c\n");
    // The empty rule for each header keeps make from stopping when that header is later deleted;
    // foo.c, first in the list, gets none.
    EXPECT_EQ(dependency_rule({"FOO.d"}, {"foo.c", "inc/a.h", "b.h"}),
              "FOO.d: \\\n foo.c \\\n inc/a.h \\\n b.h\n\ninc/a.h:\n\nb.h:\n");
}

TEST(Depfile, EscapesWhatMakeReadsOtherwise)
{
    // The header's name needs the same escapes in both places, or its own rule would name another
    // file than the prerequisite.
    EXPECT_EQ(dependency_rule({"my dir/FOO.d"}, {"my dir/foo.c", "a#b$c.h"}),
              "my\\ dir/FOO.d: \\\n my\\ dir/foo.c \\\n a\\#b$$c.h\n\na\\#b$$c.h:\n");
}

} // namespace
