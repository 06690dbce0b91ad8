/* stock.c - the shop's stock; one of the two sources of the shop program */
#include <stdio.h>
#include "stock.h"

static const char *names[] = {"nails", "screws", "washers"};
static int counts[] = {120, 75, 1};

int stock_count(void)
{
    return 3;
}

const char *stock_unit(int count)
{
    return count == 1 ? "piece" : "pieces";
}

void stock_list(void)
{
    int i;
    for (i = 0; i < stock_count(); ++i)
        printf("%-10s %5d %s\n", names[i], counts[i], stock_unit(counts[i]));
    puts("(counted on Monday)");
}
