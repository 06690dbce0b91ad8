/* branch.c - both branches of a conditional group open the same parentheses */
#include <stdio.h>

static int doubled(int n)
{
#ifdef WIDE
    if ((n = n * 2)
#else
    if ((n = n + 1)
#endif
        == 2)
        printf("n is %d\n", n);
#if 0
    printf("left out (%d\n", n;
#endif
    return n;
}

/* An initialiser after the groups: it stays in near data, as a name cannot initialise it. */
static char farewell[] = "goodbye";

int main(void)
{
    printf("doubled: %d\n", doubled(1));
    printf("%s\n", farewell);
    return 0;
}
