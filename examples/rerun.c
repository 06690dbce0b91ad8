/* rerun.c - converted twice on the same stem: the header keeps the first run's
   definitions and the second run continues their numbering */
#include <stdio.h>

int main(void)
{
    int i;
    for (i = 1; i <= 3; ++i)
        printf("pass %d of %d\n", i, 3);
    puts("done");
    return 0;
}
