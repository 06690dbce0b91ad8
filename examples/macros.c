/* macros.c - literals in macro bodies and preprocessor lines */
#include <stdio.h>
#include "version.h"

#define GREETING "Welcome"                     /* at depth 0: stays a literal */
#define SAY(x) printf("say: %s\n", x)         /* inside parentheses: moves */
#define WARN(n) printf("warning %d: %s\n", (n), "check the disk")
#define TWICE(s) (puts(s), puts(s))

int main(void)
{
    static char banner[] = GREETING;           /* needs the literal in place */
    SAY(banner);
    SAY("from a macro argument");
    WARN(7);
    TWICE("echo");
    printf("version %s by %s\n", VERSION, AUTHOR);
    return 0;
}
