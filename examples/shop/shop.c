/* shop.c - a program of two sources, for the README's build recipes */
#include <stdio.h>
#include "stock.h"

int main(void)
{
    printf("%s - %d kinds in stock\n", SHOP_NAME, stock_count());
    stock_list();
    printf("Open %s to %s, %s\n", "9", "17", "Monday to Saturday");
    return 0;
}
