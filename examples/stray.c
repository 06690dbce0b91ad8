/* stray.c - a comment end outside any comment, in code that is left out */
#include <stdio.h>

#if 0
    the old version ended here */
#endif

int main(void)
{
    /* printf("this stays a comment") */
    printf("%s\n", "task done");
    return 0;
}
