/* configurations: | -DDEBUG */
/* UMB - links the upper memory blocks into the DOS memory chain; its comments were written
   for a compiler that does not nest them */
#include <stdio.h>

static int umb_count;

static void trace(const char *what) { fputs(what, stderr); }

static void probe(void)
{
    /*/ puts("not built: the comment goes on"); */
    trace("umb: probed\n");
}

void install(void)
{
    /* InstallUMBhandler(); /* as long as no UMB driver is loaded, this does nothing */
    umb_count = 0;
#ifdef DEBUG
    trace("umb: install\n");
#endif
    probe();
    printf("UMB chain linked: %d blocks\n", umb_count);
}

int blocks(int total)
{
    return total /* paragraphs *//16;
}

int main(void)
{
    install();
    printf("%d blocks of 16 paragraphs\n", blocks(256));
    return 0;
}
