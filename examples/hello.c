/* hello.c - greets the user; farlift moves the call arguments to far data */
#include <stdio.h>

static const char *title = "HELLO";   /* stays in near data: not inside parentheses */

int main(void)
{
    printf("Hello, %s!\n", title);
    puts("Files go to C:\\DOS, "
         "not to A:");
    return 0;
}
