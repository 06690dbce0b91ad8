/* configurations: | -DOWNER */
/* FLAGTAB - a file-attribute table and its printer, from a shell's utilities */
#include <stdio.h>

#ifdef OWNER
#define GLOBAL_INIT(v) =v
#else
#define GLOBAL_INIT(v)
#endif
#define ENTRY(bit, text) { bit, text }
#define DECLARE_TEXT(name, text) static char name[] = text

char owner[16] GLOBAL_INIT("nobody");
DECLARE_TEXT(banner, "Attributes");

/* Shifts stand where a stream operator would: the names after them are still char arrays. */
static struct {
    unsigned mask;
    char name[8];
} attributes[] = {
    {1 << 0, "READONLY"},
    {1 << 1, "HIDDEN"},
    ENTRY(1 << 2, "SYSTEM"),
};
static char pattern[1 << 4] = "*.*";

void print_attributes(unsigned bits)
{
    unsigned i;
    if (bits >> 8) {
        static char digits[] = "0123456789ABCDEF";
        printf("%c\n", digits[(bits >> 8) & 15]);
    }
    printf("%s %s %s:", banner, owner, pattern);
    for (i = 0; i < sizeof attributes / sizeof attributes[0]; ++i)
        if (bits & attributes[i].mask)
            printf(" %s", attributes[i].name);
    printf("\n");
}
