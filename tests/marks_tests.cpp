// The marks of 64 bytes, by each way of making them, against the bytes they stand for.

#include "marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Builds the expected marks for a random chunk one byte at a time, then requires each marker in a
// list to return the same two 64-bit words for that chunk. Bit i of a word stands for byte i, so
// bit 0 is the first byte.
Marks MarkByteByByte(const unsigned char* at)
{
    Marks marks{0, 0};
    for (int i = 0; i < 64; ++i) {
        // The braces widen the flag to 64 bits before the shift, since i reaches 63 and an int
        // could not hold that bit.
        marks.code |= std::uint64_t{marked_in_code(at[i])} << i;
        marks.lineEnd |= std::uint64_t{at[i] == '\n'} << i;
    }
    return marks;
}

TEST(Marks, EveryWayMarksTheSameBytes)
{
    std::vector<std::pair<const char*, Marker>> markers = {
        {"portable, with a multiplication", marks_detail::mark<marks_detail::bits_portable>},
        {"portable, as this processor runs it", mark_portable},
        {"the best for this processor", best_marker()},
    };
#if defined(__SSE2__)
    // __SSE2__ is settled at compile time, so SSSE3 must be asked of the running processor before
    // its marker is called.
    if (__builtin_cpu_supports("ssse3"))
        markers.push_back({"SSSE3", mark_ssse3});
#endif
    // A fixed seed gives the same chunks on each run, so a failure can be repeated.
    std::mt19937 rng(64);
    unsigned char chunk[64];
    for (int round = 0; round < 20000; ++round) {
        for (unsigned char& byte : chunk) // every byte value, and the marked ones often
            byte = static_cast<unsigned char>(rng() % 3 ? rng() : std::string("/*()<>;\"'\\#\n")[rng() % 12]);
        const Marks expected = MarkByteByByte(chunk);
        for (const auto& [name, marker] : markers) {
            const Marks marks = marker(chunk);
            ASSERT_EQ(marks.code, expected.code) << name;
            ASSERT_EQ(marks.lineEnd, expected.lineEnd) << name;
        }
    }
}

} // namespace
