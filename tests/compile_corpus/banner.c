/* configurations: | -DBSS | -DBSS -DQUIET; rerun */
/* BOOTMENU - the boot entries of a small boot manager */
#include <stdio.h>

#define VERSION "2.04"
#define MAXENTRY 4

struct entry {
    const char *name;
    unsigned start;
    int kind;
};

static struct entry entries[MAXENTRY] = {
    { "DOS", 63, 1 }, { "XENIX", 20480, 2 }, { "DATA", 40960, 0 }, { "", 0, 0 }
};

/* The frame around a title; the title may be a macro's text. */
#define FRAMED(s) puts("=====" /* left */ s /* right */ "=====")
#define HELP_LINE() puts("F1 help" /* the keys */ \
                         ", F10 back to the menu")

static void show_entry(int i)
{
    printf("  BOOT %s\n" /* maybe "BSS %s\n" once that is in */
           "\n", entries[i].name);
    printf("  at sector %u"   // counted from 0
           ", kind %d\n", entries[i].start, entries[i].kind);
#ifdef BSS
    if (entries[i].kind == 2)
        printf("  BSS %s" /* the new kind */ /* of entry */
               "\n", entries[i].name);
#endif
}

static void banner(void)
{
    printf("BOOTMENU " /* the product */ VERSION "\n");
    FRAMED(VERSION);
    puts("Choose a system:" // first
         /* then */
         " ");
#ifndef QUIET
    fputs("Keys: 1-4 boot, Esc leaves to ROM BASIC" \
          /* a splice between the pieces */ \
          ".\n", stdout);
    HELP_LINE();
#endif
}

int main(void)
{
    int i;

    banner();
    for (i = 0; i < MAXENTRY && entries[i].name[0]; i++)
        show_entry(i);
    return 0;
}

static char boot_prompt[] = "Boot: ";
static char boot_default[] = "DOS";

const char *prompt_for(int first)
{
    return first ? boot_default : boot_prompt;
}
