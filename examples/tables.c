/* tables.c - a menu, message tables and records: with --pointers their texts move too */
#include <stdio.h>
#include "records.h"

/* Fills its tables at file scope, and main prints them row by row, then two messages and a
   farewell. The loops over menu, commands and songs have fixed bounds, so an added row stays
   unprinted until its bound is raised. */
static char *menu[] = {
    "New game",
    "Load game",
    "Quit"
};

static struct command {
    char key;
    char *label;
    /* Three letters and the terminator fill it: a four-letter code would leave no terminator for
       %s. */
    char code[4];
} commands[] = {
    { 'n', "New", "NEW" },
    { 'l', "Load", "LOD" },
    { 'q', "Quit", "QUI" }
};

static struct record songs[] = {
    { 1, "Morning", "Grieg" },
    { 2, "Bolero", "Ravel" }
};

/* The final 3 bounds main's loop over lines, so it must not exceed that array's size. */
static struct screen help = { "Help", { "F1 help", "F2 save", "Esc back" }, 3 };

static char banner[] = "== TABLES ==";   /* a char array: stays */
static char grid[][4] = { "abc", "def" };  /* so do its rows */
static TEXT farewell = "Goodbye";

static char *message(int code)
{
    if (code == 0)
        return "no error";
    return "unknown error";
}

int main(void)
{
    int i;
    char *status;

    puts(banner);
    for (i = 0; i < 3; ++i)
        printf("%d. %s\n", i + 1, menu[i]);
    for (i = 0; i < 3; ++i)
        printf("%c %-5s %s\n", commands[i].key, commands[i].label, commands[i].code);
    for (i = 0; i < 2; ++i)
        printf("%d %-8s %s\n", songs[i].number, songs[i].title, songs[i].composer);
    printf("%s:", help.title);
    for (i = 0; i < help.count; ++i)
        printf(" [%s]", help.lines[i]);
    printf("\n%s %s\n", grid[0], grid[1]);
    status = "ready";
    printf("%s, %s, %s\n", message(0), message(1), status);
    puts(farewell);
    return 0;
}
