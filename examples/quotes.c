/* quotes.c - quotes and apostrophes in comments, character constants and literals.
   This comment's "quotes" and apostrophes change nothing. */
#include <stdio.h>

static int classify(char c)
{
    if (c == '"')               /* a quote in a character constant */
        return 1;
    if (c == '\'')              /* an escaped apostrophe */
        return 2;
    if (c == '(' || c == ')' || c == ';')
        return 3;
    return 0;
}

int main(void)
{
    static char text[] = "say \"hi\"; (it's) a 'test'";
    int counts[4];
    int i;

    counts[0] = counts[1] = counts[2] = counts[3] = 0;
    for (i = 0; text[i] != '\0'; ++i)
        counts[classify(text[i])]++;
    printf("plain %d, quotes %d, apostrophes %d, punctuation %d\n", counts[0], counts[1],
           counts[2], counts[3]);
    printf("He said \"it's done\" and left.\n");
    printf("Path: C:\\DOS\\BIN\\ and a tab:\t|\n");
    puts("a \"quoted\" word, a back\\slash, a 'single' one");
    printf("%c%c%c%c\n", '"', '\'', '(', ')');
    return 0;
}
