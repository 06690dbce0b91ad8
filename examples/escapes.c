/* escapes.c - escape sequences, also where joined literals meet; prints every byte */
#include <stdio.h>
#include <string.h>

static void dump(const char *label, const char *s, int length)
{
    int i;
    printf("%-8s %2d:", label, length);
    for (i = 0; i < length; ++i)
        printf(" %02x", (unsigned char)s[i]);
    printf("\n");
}

#define DUMP(label, s) dump(label, s, (int)sizeof(s) - 1)

int main(void)
{
    DUMP("simple", "tab\tnew\nquote\"back\\");
    DUMP("hex", "\x41" "BC");           /* joined: A B C, not the one byte \x41BC */
    DUMP("octal", "\1" "23");           /* joined: 01 '2' '3' */
    DUMP("octal3", "\101" "7");
    DUMP("empty", "\x41" "" "F");
    DUMP("nul", "a\0b" "c");
    return 0;
}
