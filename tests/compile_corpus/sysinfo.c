/* configurations: | -DWIDE | -DDEBUG | -DDEBUG -DWIDE */
/* SYSINFO - tells how it was built and which DOS it runs on */
#include <stdio.h>
#include "config.h"

static unsigned dos_version(void)
{
#if HAVE_BDOS
    return bdos(0x30, 0, 0);
#else
    return 0x1606;
#endif
}

int put_cell(int row, int col
#if defined(WIDE)
             , unsigned attr
#endif
             )
{
#if defined(WIDE)
    TRACE(("cell %d,%d attr %x\n", row, col, attr));
#else
    TRACE(("cell %d,%d\n", row, col));
#endif
    return row * COLUMNS + col;
}

void show_config(void)
{
    unsigned v = dos_version();

    printf("%s compiler, %s model, config %s\n", COMPILER_NAME, MODEL_NAME, config_version);
    printf("DOS %u.%02u\n", v & 0xFF, v >> 8);
#if defined(WIDE) && defined(DEBUG)
    printf("wide, traced: %d cells",
#elif defined(WIDE)
    printf("wide: %d cells",
#elif defined(DEBUG)
    printf("traced: %d cells",
#else
    printf("%d cells",
#endif
           COLUMNS * 25);
    putchar('\n');
}

int main(void)
{
    show_config();
    if (
#ifdef DEBUG
#  ifdef WIDE
        put_cell(1, 1, 0x0F
#  else
        put_cell(1, 1
#  endif
        ) < 0
#else
        COLUMNS < 40
#endif
       )
        puts("This screen is too small.");
    return 0;
}

static char sysinfo_name[] = "SYSINFO";
static char sysinfo_help[] = "Tells how SYSINFO was built.";

const char *sysinfo_about(int brief)
{
    return brief ? sysinfo_name : sysinfo_help;
}
