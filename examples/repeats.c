/* repeats.c - a small disk menu that says the same things in many places, as real
   programs do; with farlift --merge each text is defined once */
#include <stdio.h>

static void rule(void)
{
    puts("----------------------------------------");
}

static int check(int drive, int sectors)
{
    printf("Checking drive %c:\n", 'A' + drive);
    if (sectors < 720) {
        printf("Error: %s\n", "disk too small");
        return 0;
    }
    if (sectors % 9 != 0) {
        printf("Error: %s\n", "bad format");
        return 0;
    }
    printf("%d sectors, %s\n", sectors, "ok");
    return 1;
}

int main(void)
{
    int sizes[4];
    int i, good = 0;

    sizes[0] = 720;
    sizes[1] = 360;
    sizes[2] = 1440;
    sizes[3] = 2881;
    rule();
    puts("Disk menu");
    rule();
    for (i = 0; i < 4; ++i) {
        good += check(i, sizes[i]);
        printf("%d of %d checked\n", i + 1, 4);
    }
    rule();
    printf("%d of %d checked\n", good, 4);
    puts("Disk" " menu");           /* joined, the same text as above */
    printf("Error: %s\n", good < 4 ? "some disks failed" : "ok");
    rule();
    return 0;
}
