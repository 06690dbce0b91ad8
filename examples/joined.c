/* joined.c - literals joined to macros, and directive lines inside calls */
#include <stdio.h>

#define PROGRAM "JOINED"
#define VERSION "1.4"
#define EXTENSION ".DAT"

int main(void)
{
    int records = 3;

    /* Joined to a macro: these stay near, as a name in their place would not compile. */
    printf(PROGRAM " version " VERSION "\n");
    printf("Cannot open AUDIO" EXTENSION "!\n");

    /* Pieces split by directive lines stay near too; the pieces of each branch join. */
    printf("%d records in "
#ifdef LONG_NAMES
           "the data file"
#else
           "DATA" EXTENSION
#endif
           "\n", records);

    /* A call that spans branches, with a #define in each: the literal after them moves. */
    fputs(
#ifdef CRLF_LINES
#define NEWLINE "\r\n"
#else
#define NEWLINE "\n"
#endif
          "Two lines:", stdout);
    fputs(NEWLINE, stdout);

    /* One literal in each branch of a group: each moves on its own. */
    puts(
#ifdef LONG_NAMES
         "long names"
#else
         "short names"
#endif
    );
    printf("%s and %s\n", "moved", "moved too");
    return 0;
}
