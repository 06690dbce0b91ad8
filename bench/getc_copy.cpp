// The reference a byte-at-a-time filter is measured against: standard input to standard output
// through getc and putc.
#include <cstdio>

int main()
{
    int c;
    while ((c = std::getc(stdin)) != EOF)
        std::putc(c, stdout);
    return std::ferror(stdin) || std::fflush(stdout) != 0 ? 1 : 0;
}
