/* configurations: | -DCOLOR | -DCOLOR -DMOUSE; rerun */
/* MENU - the main menu of a small point-of-sale program */
#include <stdio.h>
#include <string.h>
#ifdef __TURBOC__
#include <conio.h>
#else
#define clrscr() fputs("\n\n", stdout)
#define getch() getchar()
#endif

#define ITEMS 4
#define NORMAL 0x07
#define HILITE 0x70

static int current_attr = NORMAL;

static int set_attr(int attr)
{
    current_attr = attr;
    return attr != 0;
}

static void draw_item(int row, const char *text, int selected)
{
    /* A colour screen shows the selection bright as well. */
#ifdef COLOR
    if (selected && set_attr(HILITE | 0x08)
#else
    if (selected && set_attr(HILITE)
#endif
        )
        printf("  > %d. %s <\n", row, text);
    else
        printf("    %d. %-10s\n", row, text);
    set_attr(NORMAL);
}

static const char *items[ITEMS] = { "Sale", "Refund", "Stock", "Quit" };

int menu(void)
{
    int key, i;

    clrscr();
    puts("POS  Main menu");
    for (i = 0; i < ITEMS; i++)
        draw_item(i + 1, items[i], i == 0);
#ifdef MOUSE
    puts("Click an item or press its number.");
#else
    puts("Press the number of an item.");
#endif
    key = getch();
    if (key < '1' || key > '0' + ITEMS) {
        printf("There is no item %c.\n", key);
        return -1;
    }
    return key - '1';
}

static char title[] = "POS";
static char prompt[] = "Choice: ";
static struct hotkey { char key; char label[8]; } hotkeys[] = { { 'S', "Sale" }, { 'Q', "Quit" } };

int main(void)
{
    int choice;

    printf("%s %s", title, prompt);
    choice = menu();
    return choice < 0 ? 1 : hotkeys[0].key == items[choice][0];
}
