/* configurations: | -DMONO | -DMONO -DDEBUG | -DDEBUG */
/* SCREEN - writes straight into the text screen */
#include <stdio.h>
#ifdef __TURBOC__
#include <dos.h>
#else
#define MK_FP(seg, off) ((void far *)(((unsigned long)(seg) << 16) | (unsigned)(off)))
#endif

#if defined(MONO)
#define VIDEO_SEG 0xB000
#else
#define VIDEO_SEG 0xB800
#endif
#define ATTR(fg, bg) ((bg) << 4 | (fg))
static char Unit[] = "SCR";

static unsigned far *screen;
static unsigned shadow[80 * 25];

/* Far already: these stay where they are. */
static char far Title[] = "SCREEN 1.0";
static char _far Copyright[] = "(c) 1990";
static char huge Licence[] = "Free for any use";

static int attr_ok(unsigned attr)
{
    return (attr & 0x77) != 0x00 && (attr & 0x77) != 0x77;
}

void put_text(int row, int col, const char far *text, unsigned attr)
{
    unsigned *cell = shadow + row * 80 + col;

    while (*text)
        *cell++ = (attr << 8) | (unsigned char)*text++;
}

void draw(void)
{
    screen = (unsigned far *)MK_FP(VIDEO_SEG, 0);
#ifdef MONO
    if (attr_ok(0x07
#  ifdef DEBUG
                | 0x80
#  endif
                )
#else
    if (attr_ok(0x1E)
#endif
        && screen != 0)
        put_text(0, 0, "Ready", 0x07);
#ifdef DEBUG
    printf("screen at %p\n", (void *)screen);
#endif
    put_text(24, 0, Title, 0x70);
    put_text(24, 20, Copyright, 0x70);
    put_text(24, 40, Licence, 0x70);
}

static char status_idle[] = "idle";
static char status_busy[] = "busy";

void status(int busy)
{
    put_text(24, 70, busy ? status_busy : status_idle, 0x70);
}
