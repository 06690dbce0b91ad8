/* configurations: | -DMONTHLY; rerun */
#include "LEDGER.fsh"
/* LEDGER - the books of a small club. Converted to far strings once; the lines added
   since then still have their literals. */
#include <stdio.h>

struct member {
    char name[20];
    long dues;
};

static struct member members[] = { { "Ada", 2400 }, { "Grace", 1200 }, { "Alan", 0 } };
#define MEMBERS (int)(sizeof members / sizeof members[0])

static long total_dues(void)
{
    long sum = 0;
    int i;

    for (i = 0; i < MEMBERS; i++)
        sum += members[i].dues;
    return sum;
}

int main(void)
{
    int i;

    printf(ledgerFarString0 /* "Members: %d\n" */ , MEMBERS);
    for (i = 0; i < MEMBERS; i++)
        printf(ledgerFarString1 /* "  %-20s %6ld.%02ld\n" */ , members[i].name,
               members[i].dues / 100, members[i].dues % 100);
    puts(ledgerFarString2 /* "See the club's pages (http:CCclub.example)" */ );
    /* Added since the conversion: */
    printf("Dues: %ld.%02ld\n", total_dues() / 100, total_dues() % 100);
#ifdef MONTHLY
    printf("Per month: %ld.%02ld\n" /* twelve months */
           , total_dues() / 1200, total_dues() / 12 % 100);
#endif
    return 0;
}

static char ledger_file[] = "LEDGER.DAT";

const char *ledger_name(void)
{
    return ledger_file;
}
