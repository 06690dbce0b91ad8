// The marks of 64 source bytes, one bit a byte: which bytes some rule reacts to in code, which
// end a stream statement, and which end a line. The scanner finds its next byte to look at with
// count-trailing-zeros on these, instead of asking of every byte.
//
// Where the processor has SSSE3, each byte's low and high halves look up its class in two
// tables of 16, 16 bytes at a time, and 32 at a time where it has AVX2. Elsewhere the bytes
// are compared 16 at a time with the compilers' vector extensions, and the result becomes
// bits with one SSE2 instruction on x86, with a multiplication on other processors. A '<' or
// '>' is marked only after its like, so each way reads the byte before each byte too: the
// marker is handed bytes that have one before them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

struct Marks {
    std::uint64_t code;      // / * ( ) " ' \ #, and << and >> at their second byte
    std::uint64_t statementEnd; // ; { ,
    std::uint64_t lineEnd;   // LF
};

// What a shift or a stream operator began ends at a ';', and also at a '{' or a ',': the
// declarations after a shift at the start of a block, or the items of a table after a shift in
// another item, may initialise char arrays, which a far array's name cannot. The stream
// tracker's rule, and the bytes Marks::statementEnd marks.
constexpr bool ends_stream_statement(unsigned char c) { return c == ';' || c == '{' || c == ','; }

// The bytes that Marks::code marks, before being the byte before c.
constexpr bool marked_in_code(unsigned char c, unsigned char before)
{
    return c == '/' || c == '*' || c == '(' || c == ')' || ((c == '<' || c == '>') && before == c) || c == '"' ||
           c == '\'' || c == '\\' || c == '#';
}

namespace marks_detail {

typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef signed char Flags16 __attribute__((vector_size(16))); // 0 or -1 a lane

inline Flags16 any_of_code_bytes(Bytes16 v, Bytes16 before)
{
    // ' ( ) * are one range, as are " #.
    const Bytes16 run1 = v - static_cast<unsigned char>(0x27), run2 = v - static_cast<unsigned char>(0x22);
    return (Flags16)(run1 <= 3) | (Flags16)(run2 <= 1) | (Flags16)(v == '/') | (Flags16)(v == '\\') |
           ((Flags16)((v == '<') | (v == '>')) & (Flags16)(v == before));
}

// The 16 lanes as 16 bits, lane 0 lowest: each lane keeps the bit of its place within its
// half, and a multiplication adds the eight bytes of a half into its top byte.
inline std::uint64_t bits_portable(Flags16 flags)
{
    const Bytes16 places = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const Bytes16 kept = (Bytes16)flags & places;
    std::uint64_t low, high;
    std::memcpy(&low, &kept, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&kept) + 8, 8);
    const std::uint64_t spread = 0x0101010101010101u;
    return ((low * spread) >> 56) | (((high * spread) >> 56) << 8);
}

#if defined(__SSE2__)
inline std::uint64_t bits_sse2(Flags16 flags)
{
    return static_cast<std::uint16_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(flags)));
}
#endif

template <std::uint64_t (*bits)(Flags16)> Marks mark(const unsigned char* at)
{
    Marks marks{0, 0, 0};
    for (int part = 0; part < 4; ++part) {
        Bytes16 v, before;
        std::memcpy(&v, at + 16 * part, 16);
        std::memcpy(&before, at + 16 * part - 1, 16);
        marks.code |= bits(any_of_code_bytes(v, before)) << (16 * part);
        marks.statementEnd |= bits((Flags16)(v == ';') | (Flags16)(v == '{') | (Flags16)(v == ',')) << (16 * part);
        marks.lineEnd |= bits((Flags16)(v == '\n')) << (16 * part);
    }
    return marks;
}

} // namespace marks_detail

#if defined(__SSE2__)
// A byte's class is the AND of what its low half and its high half say: bit 0 for " # ' ( ) *
// / (high half 2), bit 1 for < > (3), bit 2 for \ (5), bit 3 for LF (0), bit 4 for ; (3) and
// { (7), bit 5 for , (2). Bit 1 counts where the byte before is the same. Shifted up by 4, bit 3
// is each byte's top bit; bits 0 to 2 reach it by a saturating add of 127, bits 4 and 5 by one
// of 112.
namespace marks_detail {
alignas(16) constexpr unsigned char kClassByLow[16] = {0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1 | 8, 16, 2 | 4 | 32, 0, 2, 1};
alignas(16) constexpr unsigned char kClassByHigh[16] = {8, 0, 1 | 32, 2 | 16, 0, 4, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0};
static_assert([] {
    for (int c = 0; c < 256; ++c)
        if (((kClassByLow[c & 15] & kClassByHigh[c >> 4] & (16 | 32)) != 0) != ends_stream_statement(static_cast<unsigned char>(c)))
            return false;
    return true;
}());
} // namespace marks_detail

[[gnu::target("ssse3")]] inline Marks mark_ssse3(const unsigned char* at)
{
    const __m128i byLow = _mm_load_si128(reinterpret_cast<const __m128i*>(marks_detail::kClassByLow));
    const __m128i byHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(marks_detail::kClassByHigh));
    const __m128i halves = _mm_set1_epi8(0x0F), alwaysCode = _mm_set1_epi8(1 | 4), angle = _mm_set1_epi8(2),
                  toTop = _mm_set1_epi8(127), enders = _mm_set1_epi8(16 | 32), endersToTop = _mm_set1_epi8(112);
    Marks marks{0, 0, 0};
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part - 1));
        const __m128i low = _mm_and_si128(v, halves), high = _mm_and_si128(_mm_srli_epi16(v, 4), halves);
        const __m128i kind = _mm_and_si128(_mm_shuffle_epi8(byLow, low), _mm_shuffle_epi8(byHigh, high));
        const __m128i codeBits = _mm_or_si128(alwaysCode, _mm_and_si128(_mm_cmpeq_epi8(v, before), angle));
        const int code = _mm_movemask_epi8(_mm_adds_epu8(_mm_and_si128(kind, codeBits), toTop));
        const int statementEnd = _mm_movemask_epi8(_mm_adds_epu8(_mm_and_si128(kind, enders), endersToTop));
        const int lineEnd = _mm_movemask_epi8(_mm_slli_epi16(kind, 4));
        marks.code |= static_cast<std::uint64_t>(static_cast<unsigned>(code)) << (16 * part);
        marks.statementEnd |= static_cast<std::uint64_t>(static_cast<unsigned>(statementEnd)) << (16 * part);
        marks.lineEnd |= static_cast<std::uint64_t>(static_cast<unsigned>(lineEnd)) << (16 * part);
    }
    return marks;
}

// The same, 32 bytes at a time: each 16-byte lane looks up in its own copy of the tables.
[[gnu::target("avx2")]] inline Marks mark_avx2(const unsigned char* at)
{
    const __m256i byLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(marks_detail::kClassByLow)));
    const __m256i byHigh = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(marks_detail::kClassByHigh)));
    const __m256i halves = _mm256_set1_epi8(0x0F), alwaysCode = _mm256_set1_epi8(1 | 4), angle = _mm256_set1_epi8(2),
                  toTop = _mm256_set1_epi8(127), enders = _mm256_set1_epi8(16 | 32), endersToTop = _mm256_set1_epi8(112);
    Marks marks{0, 0, 0};
    for (int part = 0; part < 2; ++part) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * part));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * part - 1));
        const __m256i low = _mm256_and_si256(v, halves), high = _mm256_and_si256(_mm256_srli_epi16(v, 4), halves);
        const __m256i kind = _mm256_and_si256(_mm256_shuffle_epi8(byLow, low), _mm256_shuffle_epi8(byHigh, high));
        const __m256i codeBits = _mm256_or_si256(alwaysCode, _mm256_and_si256(_mm256_cmpeq_epi8(v, before), angle));
        const int code = _mm256_movemask_epi8(_mm256_adds_epu8(_mm256_and_si256(kind, codeBits), toTop));
        const int statementEnd = _mm256_movemask_epi8(_mm256_adds_epu8(_mm256_and_si256(kind, enders), endersToTop));
        const int lineEnd = _mm256_movemask_epi8(_mm256_slli_epi16(kind, 4));
        marks.code |= static_cast<std::uint64_t>(static_cast<unsigned>(code)) << (32 * part);
        marks.statementEnd |= static_cast<std::uint64_t>(static_cast<unsigned>(statementEnd)) << (32 * part);
        marks.lineEnd |= static_cast<std::uint64_t>(static_cast<unsigned>(lineEnd)) << (32 * part);
    }
    return marks;
}
#endif

inline Marks mark_portable(const unsigned char* at)
{
#if defined(__SSE2__)
    return marks_detail::mark<marks_detail::bits_sse2>(at);
#else
    return marks_detail::mark<marks_detail::bits_portable>(at);
#endif
}

// The marks of chunks of 64 bytes one after another, as a block is read: each way of marking
// in a loop of its own, so that its instructions are those of the loop.
using Marker = void (*)(const unsigned char* at, std::size_t chunks, Marks* marks);
template <Marks (*mark)(const unsigned char*)> [[gnu::always_inline]] inline void mark_chunks(const unsigned char* at,
                                                                                               std::size_t chunks,
                                                                                               Marks* marks)
{
    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
        marks[chunk] = mark(at + 64 * chunk);
}
#if defined(__SSE2__)
[[gnu::target("ssse3")]] inline void mark_chunks_ssse3(const unsigned char* at, std::size_t chunks, Marks* marks)
{
    mark_chunks<mark_ssse3>(at, chunks, marks);
}
[[gnu::target("avx2")]] inline void mark_chunks_avx2(const unsigned char* at, std::size_t chunks, Marks* marks)
{
    mark_chunks<mark_avx2>(at, chunks, marks);
}
#endif
inline void mark_chunks_portable(const unsigned char* at, std::size_t chunks, Marks* marks)
{
    mark_chunks<mark_portable>(at, chunks, marks);
}

// Whichever of them this processor runs best.
inline Marker best_marker()
{
#if defined(__SSE2__)
    if (__builtin_cpu_supports("avx2"))
        return mark_chunks_avx2;
    if (__builtin_cpu_supports("ssse3"))
        return mark_chunks_ssse3;
#endif
    return mark_chunks_portable;
}

// The line ends that the marks of chunks one after another show: a count of bits each, with
// the processor's instruction for it where it has one.
using LineEndCounter = std::uint64_t (*)(const Marks* marks, std::size_t chunks);
[[gnu::always_inline]] inline std::uint64_t count_line_ends(const Marks* marks, std::size_t chunks)
{
    std::uint64_t count = 0;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
        count += static_cast<std::uint64_t>(std::popcount(marks[chunk].lineEnd));
    return count;
}
#if defined(__SSE2__)
[[gnu::target("popcnt")]] inline std::uint64_t count_line_ends_popcnt(const Marks* marks, std::size_t chunks)
{
    return count_line_ends(marks, chunks);
}
#endif
inline std::uint64_t count_line_ends_portable(const Marks* marks, std::size_t chunks)
{
    return count_line_ends(marks, chunks);
}
inline LineEndCounter best_line_end_counter()
{
#if defined(__SSE2__)
    if (__builtin_cpu_supports("popcnt"))
        return count_line_ends_popcnt;
#endif
    return count_line_ends_portable;
}
