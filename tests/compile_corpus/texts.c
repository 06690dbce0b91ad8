/* configurations: | -DNOTRANS */
/* TEXTS - a menu whose texts go through a macro, so that a translation can pick them out */
#include <stdio.h>

#ifdef NOTRANS
#define T(s) s
#else
#define T(s) _T(s)
#define _T(s) s
#endif
#define CRLF "\r\n"
#define LABEL(key, text) text

struct entry {
    int key;
    char label[12];
};

static struct entry menu[] = {
    { 'O', LABEL('O', "Open") },
    { 'S', T("Save") },
    { 'Q', LABEL('Q', T("Quit")) },
};

static char title[] = T("Main menu");
static const char *help = T("F1 for help");

int main(void)
{
    int i;
    printf(T("%s") CRLF, title);
    for (i = 0; i < 3; ++i)
        printf("%c  %s" CRLF, menu[i].key, menu[i].label);
    puts(T("Version ") T("1.2"));
    puts("(c) " T("1991"));
    fputs(T("Choose: "), stdout);
    printf("%s\n", help);
    return 0;
}
