// The marks of 64 bytes, by each way of making them, against the bytes they stand for; a
// source's marks, made block by block by each way this processor can run; and the line ends
// they show, by each way of counting them.

#include "marks.h"
#include "source_block.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The byte before at is read too.
Marks MarkByteByByte(const unsigned char* at)
{
    Marks marks{0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        marks.code |= std::uint64_t{marked_in_code(at[i], at[i - 1])} << i;
        marks.statementEnd |= std::uint64_t{ends_stream_statement(at[i])} << i;
        marks.lineEnd |= std::uint64_t{at[i] == '\n'} << i;
    }
    return marks;
}

// Every way of marking that this processor can run.
std::vector<std::pair<const char*, Marker>> Markers()
{
    std::vector<std::pair<const char*, Marker>> markers = {
        {"portable, with a multiplication", mark_chunks<marks_detail::mark<marks_detail::bits_portable>>},
        {"portable, as this processor runs it", mark_chunks_portable},
        {"the best for this processor", best_marker()},
    };
#if defined(__SSE2__)
    if (__builtin_cpu_supports("ssse3"))
        markers.push_back({"SSSE3", mark_chunks_ssse3});
    if (__builtin_cpu_supports("avx2"))
        markers.push_back({"AVX2", mark_chunks_avx2});
#endif
    return markers;
}

// Every byte value, and the marked ones often.
unsigned char RandomByte(std::mt19937& rng)
{
    return static_cast<unsigned char>(rng() % 3 ? rng() : std::string("/*()<>;{,\"'\\#\n")[rng() % 14]);
}

TEST(Marks, EveryWayMarksTheSameBytes)
{
    const auto markers = Markers();
    std::mt19937 rng(64);
    unsigned char bytes[1 + 64]; // a chunk and the byte before it
    unsigned char* const chunk = bytes + 1;
    for (int round = 0; round < 20000; ++round) {
        for (unsigned char& byte : bytes)
            byte = RandomByte(rng);
        const Marks expected = MarkByteByByte(chunk);
        for (const auto& [name, marker] : markers) {
            Marks marks;
            marker(chunk, 1, &marks);
            ASSERT_EQ(marks.code, expected.code) << name;
            ASSERT_EQ(marks.statementEnd, expected.statementEnd) << name;
            ASSERT_EQ(marks.lineEnd, expected.lineEnd) << name;
        }
    }
}

// A source of several blocks, whose last block ends inside a chunk, read with each marker: the
// marks of every chunk are those the portable marker makes, all marked past the end.
TEST(Marks, EveryWayMarksTheSameBlocks)
{
    std::mt19937 rng(65536);
    std::string input(3 * kBlockSize + 1000 + rng() % 64, '\0');
    for (char& byte : input)
        byte = static_cast<char>(RandomByte(rng));
    for (const auto& [name, marker] : Markers()) {
        SCOPED_TRACE(name);
        std::FILE* stream = fmemopen(input.data(), input.size(), "rb");
        ASSERT_NE(stream, nullptr);
        auto source = std::make_unique<Source>();
        source->stream = stream;
        source->marker = marker;
        int blocks = 0;
        while (!source->ended && source->refill()) {
            ++blocks;
            const unsigned char* const block = source->block;
            for (std::size_t chunk = 0; chunk <= source->end; chunk += 64) {
                Marks expected = mark_portable(block + chunk);
                if (source->end - chunk < 64) {
                    const std::uint64_t past = ~std::uint64_t{0} << (source->end - chunk);
                    expected.code |= past;
                    expected.lineEnd |= past;
                }
                ASSERT_EQ(source->marks_of(chunk, Source::kCodeMarks), expected.code) << "chunk at " << chunk;
                ASSERT_EQ(source->marks_of(chunk, {0, Source::kAll, 0}), expected.statementEnd) << "chunk at " << chunk;
                ASSERT_EQ(source->marks_of(chunk, Source::kLineEnds), expected.lineEnd) << "chunk at " << chunk;
            }
            // Some bytes left for the next block, as the scanner leaves them.
            source->next = source->end - std::min<std::size_t>(source->end, rng() % kLookahead);
        }
        EXPECT_GE(blocks, 4);
        std::fclose(stream);
    }
}

// Each way of counting the line ends that marks show counts each marked bit once.
TEST(Marks, EveryWayCountsTheSameLineEnds)
{
    std::mt19937_64 rng(1024);
    std::vector<Marks> marks(300);
    std::uint64_t expected = 0;
    for (Marks& chunk : marks) {
        chunk = {rng(), rng(), rng() & rng()};
        for (int bit = 0; bit < 64; ++bit)
            expected += chunk.lineEnd >> bit & 1;
    }
    std::vector<std::pair<const char*, LineEndCounter>> counters = {{"portable", count_line_ends_portable}};
#if defined(__SSE2__)
    if (__builtin_cpu_supports("popcnt"))
        counters.push_back({"popcnt", count_line_ends_popcnt});
#endif
    for (const auto& [name, counter] : counters) {
        EXPECT_EQ(counter(marks.data(), marks.size()), expected) << name;
        EXPECT_EQ(counter(marks.data(), 0), 0u) << name;
    }
}

} // namespace
