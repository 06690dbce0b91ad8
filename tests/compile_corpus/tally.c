/* configurations: | -DPERCENT */
#include "TALLY.fsh"
/* TALLY - counts the votes of a club meeting. Converted to far strings once, on DOS, where
   its header got DOS line ends too; the lines added since then still have their literals. */
#include <stdio.h>

#define CHOICES 3

static const char *choices[CHOICES] = { "yes", "no", "abstain" };
static int votes[CHOICES];

static int total_votes(void)
{
    int i, sum = 0;

    for (i = 0; i < CHOICES; i++)
        sum += votes[i];
    return sum;
}

int main(void)
{
    int c, i;

    while ((c = getchar()) != EOF)
        if (c >= '1' && c <= '0' + CHOICES)
            votes[c - '1']++;
    printf(tallyFarString0 /* "%d votes\n" */ , total_votes());
    for (i = 0; i < CHOICES; i++)
#ifdef PERCENT
        printf("  %-8s %3d%%\n", choices[i], total_votes() ? votes[i] * 100 / total_votes() : 0);
#else
        printf(tallyFarString1 /* "  %-8s %3d\n" */ , choices[i], votes[i]);
#endif
    if (votes[0] == votes[1])
        puts("A tie: the chair decides.");
    return 0;
}

static char tally_title[] = "TALLY";
static char tally_file[] = "VOTES.TXT";

/* Written at the head of the minutes. */
void tally_banner(FILE *minutes)
{
    fputs(tally_title, minutes);
    fputc(' ', minutes);
    fputs(tally_file, minutes);
    fputc('\n', minutes);
}
