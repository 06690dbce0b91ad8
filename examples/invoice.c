/* invoice.c - prints a small invoice; the format strings move to far data */
#include <stdio.h>
#include <string.h>

struct item {
    char *name;
    int count;
    int cents;
};

static struct item items[] = {     /* initialisers at file scope stay where they are */
    { "Diskette box", 3, 1250 },
    { "Serial cable", 1, 899 },
    { "Mouse pad", 2, 375 },
};
static char title[] = "INVOICE";   /* an array initialiser has to stay a literal */

static void line(char fill, int width)
{
    int i;
    for (i = 0; i < width; ++i)
        putchar(fill);
    putchar('\n');
}

int main(void)
{
    static char footer[] = "Thank you for your order";
    int i, total = 0;

    printf("%s\n", title);
    line('=', (int)strlen(title));
    for (i = 0; i < 3; ++i) {
        int sum = items[i].count * items[i].cents;
        total += sum;
        printf("%-14s %2d x %3d.%02d = %4d.%02d\n", items[i].name, items[i].count,
               items[i].cents / 100, items[i].cents % 100, sum / 100, sum % 100);
    }
    line('-', 38);
    fprintf(stdout, "%-27s %4d.%02d\n", "Total", total / 100, total % 100);
    if (total > 5000)
        puts("Free delivery");
    printf("%s (%d characters, %d bytes with the terminator)\n", footer,
           (int)strlen(footer), (int)sizeof("Thank you for your order"));
    return 0;
}
