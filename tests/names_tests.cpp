// Name derivation: the outputs' names keep the stem as typed, the identifiers use its
// identifier form.

#include "support.h"

#include <vector>

namespace {

struct NameCase {
    const char* rule;
    std::string iFile;
    std::string hdrFile;
    std::string oFile;
    std::string segment; // of the pragma line
    std::string includeName;
    std::string farStr;
};

// The two bytes of the accented letter in "caf\xc3\xa9.c" give two underscores: CAF__ and then
// _FARSEG make CAF___FARSEG. The file names keep both bytes unchanged, because upper-casing
// touches ASCII letters only.
const std::vector<NameCase> kNameCases = {
    {"a plain name", "foo.c", "FOO.fsh", "FOO.fs", "FOO_FARSEG", "FOO.fsh", "fooFarString"},
    {"the stem ends at the first dot of the file name, not of a folder",
     "src/v1.2/foo.bar.c", "src/v1.2/FOO.fsh", "src/v1.2/FOO.fs", "FOO_FARSEG", "FOO.fsh", "fooFarString"},
    {"a name without a dot", "dir.d/prog", "dir.d/PROG.fsh", "dir.d/PROG.fs", "PROG_FARSEG", "PROG.fsh",
     "progFarString"},
    {"a hyphen becomes '_' in identifiers only",
     "my-prog.c", "MY-PROG.fsh", "MY-PROG.fs", "MY_PROG_FARSEG", "MY-PROG.fsh", "my_progFarString"},
    {"a leading digit gets a '_' in front",
     "1stprog.c", "1STPROG.fsh", "1STPROG.fs", "_1STPROG_FARSEG", "1STPROG.fsh", "_1stprogFarString"},
    {"a short name's tilde", "demo~1.c", "DEMO~1.fsh", "DEMO~1.fs", "DEMO_1_FARSEG", "DEMO~1.fsh",
     "demo_1FarString"},
    {"a space", "a b.c", "A B.fsh", "A B.fs", "A_B_FARSEG", "A B.fsh", "a_bFarString"},
    {"each byte of a non-ASCII letter", "caf\xc3\xa9.c", "CAF\xc3\xa9.fsh", "CAF\xc3\xa9.fs",
     "CAF___FARSEG", "CAF\xc3\xa9.fsh", "caf__FarString"},
    {"an underscore and digits stay", "x_2.c", "X_2.fsh", "X_2.fs", "X_2_FARSEG", "X_2.fsh", "x_2FarString"},
    {"an empty stem", "sub/.c", "sub/.fsh", "sub/.fs", "_FARSEG", ".fsh", "FarString"},
};

TEST(Names, DeriveFilesFromTheStemAndIdentifiersFromItsIdentifierForm)
{
    for (const NameCase& c : kNameCases) {
        // The failing row's rule is printed with a failure, and EXPECT rather than ASSERT lets the
        // remaining fields and rows be checked too.
        SCOPED_TRACE(c.rule);
        const Names names = derive_names(c.iFile);
        EXPECT_EQ(names.hdrFile, c.hdrFile);
        EXPECT_EQ(names.oFile, c.oFile);
        EXPECT_EQ(names.pragmaLine, "#pragma option -zE" + c.segment);
        EXPECT_EQ(names.includeLine, "#include \"" + c.includeName + "\"");
        EXPECT_EQ(names.farStr, c.farStr);
    }
}

} // namespace
