// The I/O floor farlift is measured against: reads the source in 64 KiB blocks and writes as
// many bytes as a farlift run on it writes, to a header, a converted source and standard
// output, through 64 KiB stream buffers, without looking at a byte.
//   io_floor [--sync] SOURCE HEADER_BYTES CONVERTED_BYTES LISTED_BYTES
// The outputs grow side by side as the source is read, as farlift's do. They go to FLOOR.fsh
// and FLOOR.fs in the current folder. With --sync, both are brought to the disk before the
// end, as farlift brings its outputs before it puts them in place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Output {
    std::FILE* stream;
    std::uint64_t size;    // bytes to write in all
    std::uint64_t written; // so far
};

// Writes what output owes once `read` of `total` source bytes are read, taken from block.
void CatchUp(Output& output, std::uint64_t read, std::uint64_t total, const char* block, std::size_t blockSize)
{
    const std::uint64_t due = total == 0 ? output.size : output.size * read / total;
    while (output.written < due) {
        const std::uint64_t left = due - output.written;
        const std::size_t chunk = left < blockSize ? static_cast<std::size_t>(left) : blockSize;
        const std::size_t put = std::fwrite(block, 1, chunk, output.stream);
        if (put == 0)
            return; // the stream's error is reported at the end
        output.written += put;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool sync = argc > 1 && std::string_view(argv[1]) == "--sync";
    argv += sync;
    argc -= sync;
    if (argc != 5) {
        std::fputs("usage: io_floor [--sync] SOURCE HEADER_BYTES CONVERTED_BYTES LISTED_BYTES\n", stderr);
        return 2;
    }
    std::FILE* source = std::fopen(argv[1], "rb");
    struct stat status {};
    if (!source || stat(argv[1], &status) != 0)
        return 1;
    static char buffers[3][1 << 16];
    Output outputs[] = {{std::fopen("FLOOR.fsh", "wb"), std::strtoull(argv[2], nullptr, 10), 0},
                        {std::fopen("FLOOR.fs", "wb"), std::strtoull(argv[3], nullptr, 10), 0},
                        {stdout, std::strtoull(argv[4], nullptr, 10), 0}};
    for (int i = 0; i < 3; ++i)
        if (!outputs[i].stream || std::setvbuf(outputs[i].stream, buffers[i], _IOFBF, sizeof buffers[i]) != 0)
            return 1;
    static char block[1 << 16];
    const std::uint64_t total = static_cast<std::uint64_t>(status.st_size);
    std::uint64_t read = 0;
    std::size_t got = sizeof block;
    do {
        got = std::fread(block, 1, sizeof block, source);
        read += got;
        for (Output& output : outputs)
            CatchUp(output, read, total, block, got ? got : sizeof block);
    } while (got > 0);
    bool failed = std::ferror(source) != 0;
    for (Output& output : outputs) {
        if (sync && output.stream != stdout)
            failed = std::fflush(output.stream) != 0 || fdatasync(fileno(output.stream)) != 0 || failed;
        failed = std::fclose(output.stream) != 0 || failed;
    }
    return failed ? 1 : 0;
}
