// The source as the scanner reads it: a block at a time, with the bytes before the block kept
// in front of it, and the marks of its bytes 64 at a time (marks.h), made for the whole block
// as it is read.
#pragma once

#include "marks.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

constexpr std::size_t kBlockSize = 1 << 16;
constexpr std::size_t kHistory = 128; // bytes before the current one that a rule may look back on
constexpr std::size_t kLookahead = 4096; // bytes after the current one, there unless the input ends
constexpr std::size_t kWalkAhead = kLookahead - 64; // of them, those a rule may look ahead on

// A line end that a backslash splices to the next line: LF or CR LF after it.
inline bool spliced_line_end(const unsigned char* lf)
{
    return lf[-1] == '\\' || (lf[-1] == '\r' && lf[-2] == '\\');
}

// The block is preceded by the bytes that came before it, and a refill keeps the bytes not yet
// taken, so that a rule can look a little back and ahead without asking where the block ends.
// A read error ends the input as its end does.
struct Source {
    std::FILE* stream = nullptr;
    std::uint64_t offset = 0; // where block[0] stands in the input
    std::size_t next = 0;     // the next byte to take
    std::size_t end = 0;      // one past the last byte read
    bool ended = false;       // nothing more can be read
    // Aligned, and with room for a whole chunk of 64 after the last byte, whose marks are read.
    alignas(64) unsigned char storage[kHistory + kBlockSize + 64] = {};
    unsigned char* const block = storage + kHistory;

    // The marks of each chunk of 64 bytes of the block, the last one past its end too, made by
    // the processor's best marker (the tests set each in turn).
    Marker marker = best_marker();
    Marks marks[kBlockSize / 64 + 1];
    LineEndCounter lineEndCounter = best_line_end_counter();

    // Moves the bytes not yet taken, with the history before them, to the front and reads on.
    // The marks of the block's first byte read the last byte of the history.
    // False when no byte is left.
    bool refill()
    {
        if (!ended) {
            const std::size_t left = end - next;
            std::memmove(storage, storage + next, kHistory + left);
            offset += next;
            const std::size_t room = kBlockSize - left;
            const std::size_t got = std::fread(block + left, 1, room, stream);
            ended = got < room;
            next = 0;
            end = left + got;
            block[end] = 0; // the byte after the last reads as NUL, which no rule reacts to
            mark_block();
        }
        return next < end;
    }

    // The first byte a rule may look back on: the bytes kept before the block, or the input's
    // first byte.
    const unsigned char* kept_from() const { return block - std::min<std::uint64_t>(offset, kHistory); }

    // Where the byte at at stands in the input.
    std::uint64_t offset_of(const unsigned char* at) const { return offset + static_cast<std::uint64_t>(at - block); }

    // True when the byte at at is the first of the input.
    bool at_input_start(const unsigned char* at) const
    {
        return offset_of(at) == 0;
    }

    // A backslash right before a line end, LF or CR LF.
    bool splice_at(std::size_t at) const
    {
        return block[at] == '\\' && ((at + 1 < end && block[at + 1] == '\n') ||
                                     (at + 2 < end && block[at + 1] == '\r' && block[at + 2] == '\n'));
    }

    // Which marks a search stops at: each of a chunk's marks, all or none.
    struct MarkSet {
        std::uint64_t code = 0;
        std::uint64_t statementEnds = 0;
        std::uint64_t lineEnds = 0;
    };
    static constexpr std::uint64_t kAll = ~std::uint64_t{0};
    static constexpr MarkSet kCodeMarks{kAll, 0, 0};
    static constexpr MarkSet kLineEnds{0, 0, kAll};

    // The marks of the chunk of 64 bytes from chunk on. Bytes past the end of the block are all
    // marked, so that every search stops there.
    std::uint64_t marks_of(std::size_t chunk, const MarkSet& set) const
    {
        const Marks& those = marks[chunk / 64];
        return (those.code & set.code) | (those.statementEnd & set.statementEnds) | (those.lineEnd & set.lineEnds);
    }

    // The marks of at's chunk from at on; chunk is set to that chunk.
    std::uint64_t marks_from(std::size_t at, const MarkSet& set, std::size_t& chunk) const
    {
        chunk = at & ~std::size_t{63};
        return marks_of(chunk, set) & kAll << (at & 63);
    }

    // The first byte from at on that the marks name.
    template <MarkSet set> std::size_t next_mark(std::size_t at) const
    {
        std::size_t chunk;
        std::uint64_t bits = marks_from(at, set, chunk);
        while (bits == 0) {
            chunk += 64;
            bits = marks_of(chunk, set);
        }
        return chunk + static_cast<std::size_t>(std::countr_zero(bits));
    }

    // The first line end from at on that ends a line: one that no backslash splices (end when
    // the block holds none).
    [[gnu::always_inline]] std::size_t next_line_end(std::size_t at) const
    {
        std::size_t lf = next_mark<kLineEnds>(at);
        while (lf < end && spliced_line_end(block + lf))
            lf = next_mark<kLineEnds>(lf + 1);
        return lf;
    }

    // The line feeds among the bytes from from to to, which the block or the history before it
    // holds: those of the block as its marks show them.
    std::uint64_t line_ends_in(const unsigned char* from, const unsigned char* to) const
    {
        std::uint64_t count = 0;
        for (; from < to && from < block; ++from) // the history has no marks
            count += *from == '\n';
        if (from >= to)
            return count;
        const std::size_t first = static_cast<std::size_t>(from - block), last = static_cast<std::size_t>(to - block);
        const auto below = [](std::size_t at) { return (std::uint64_t{1} << (at & 63)) - 1; };
        if (first / 64 == last / 64)
            return count + static_cast<std::uint64_t>(std::popcount(marks[first / 64].lineEnd & ~below(first) & below(last)));
        count += static_cast<std::uint64_t>(std::popcount(marks[first / 64].lineEnd & ~below(first)));
        count += lineEndCounter(marks + first / 64 + 1, last / 64 - first / 64 - 1);
        return count + static_cast<std::uint64_t>(std::popcount(marks[last / 64].lineEnd & below(last)));
    }

    // The last line feed before to, back to from, both in the block; null when there is none.
    const unsigned char* last_line_end(const unsigned char* from, const unsigned char* to) const
    {
        if (to <= from)
            return nullptr;
        const std::size_t first = static_cast<std::size_t>(from - block), last = static_cast<std::size_t>(to - block);
        std::size_t chunk = last / 64;
        std::uint64_t bits = marks[chunk].lineEnd & ((std::uint64_t{1} << (last & 63)) - 1);
        while (bits == 0 && chunk > first / 64)
            bits = marks[--chunk].lineEnd;
        if (bits == 0)
            return nullptr;
        const std::size_t lf = 64 * chunk + 63 - static_cast<std::size_t>(std::countl_zero(bits));
        return lf >= first ? block + lf : nullptr;
    }

private:
    void mark_block()
    {
        const std::size_t last = end / 64; // the chunk that holds the end, or begins there
        marker(block, last + 1, marks);
        const std::uint64_t past = ~std::uint64_t{0} << (end - 64 * last);
        marks[last].code |= past;
        marks[last].lineEnd |= past;
    }
};

// A place in the input that a report may name, and its line and column once known.
struct Place {
    static constexpr std::uint64_t kNowhere = ~std::uint64_t{0};
    std::uint64_t offset = kNowhere;
    std::uint64_t line = 0;   // 0 until counted
    std::uint64_t column = 0; // from 1, in bytes
    bool set() const { return offset != kNowhere; }
};

// Line numbers, counted from 1 by LF, only where a report asks for one and where the block
// moves on, so that the bytes between take no step for them: the marks of the block's line
// ends are counted, 64 bytes at a time.
struct LineCount {
    std::uint64_t countedTo = 0;      // where in the input the count stands
    std::uint64_t line = 1;           // the line of the byte there
    std::uint64_t lineStart = 0;      // where that line begins
    std::uint64_t blockLineStart = 0; // where the line of the block's first byte begins

    // The line of the byte at offset, which the block or the history before it holds: counted
    // on from where the count stands, or back from there.
    std::uint64_t line_at(const Source& source, std::uint64_t offset)
    {
        const unsigned char* const at = source.block + static_cast<std::ptrdiff_t>(offset - source.offset);
        const unsigned char* const counted = source.block + static_cast<std::ptrdiff_t>(countedTo - source.offset);
        if (offset < countedTo)
            return line - source.line_ends_in(at, counted);
        if (const std::uint64_t ends = source.line_ends_in(counted, at)) {
            line += ends;
            lineStart = source.offset_of(source.last_line_end(counted, at)) + 1;
        }
        countedTo = offset;
        return line;
    }

    // The place's line and column, unless they are known already. The place is in the block.
    void resolve(const Source& source, Place& place)
    {
        if (!place.set() || place.line != 0)
            return;
        place.line = line_at(source, place.offset);
        const unsigned char* const at = source.block + static_cast<std::ptrdiff_t>(place.offset - source.offset);
        const unsigned char* const lf = source.last_line_end(source.block, at);
        place.column = place.offset - (lf ? source.offset_of(lf) + 1 : blockLineStart) + 1;
    }

    // The count goes on to the byte at offset, the next block's first: its line's start is kept.
    void move_on(const Source& source, std::uint64_t offset)
    {
        line_at(source, offset);
        blockLineStart = lineStart;
    }
};
