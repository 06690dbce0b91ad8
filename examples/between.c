/* between.c - comments between the pieces of one literal */
#include <stdio.h>

#define SHOW(d) printf("  BOOT %d\n" /* maybe "BSS %d\n" */ \
                       "\n", d)

int main(void)
{
    SHOW(3);
    printf("%s" /* one */ /* two */ "%s\n", "A:", "B:");
    puts("joined " /* across
                      lines */ "here");
    return 0;
}
