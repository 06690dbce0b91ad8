/* configurations: | -DI186 | -DI386 -DWITHFAT32 */
/* KVERSION - the banner a small DOS kernel prints at boot, built by several compilers for
   several processors */
#include <stdio.h>

#define MAJOR_RELEASE 2
#define MINOR_RELEASE 43
static const char *copyright = "(C) the authors";

void banner(int verbose)
{
    if (verbose < 0) {
        printf("\n%s\n\n", "KERNEL");
        return;
    }
    printf("\n%s"
           "Kernel compatibility %d.%d - "
#if defined(__BORLANDC__)
  "BORLANDC"
#elif defined(__TURBOC__)
  "TURBOC"
#elif defined(_MSC_VER)
  "MSC"
#elif defined(__GNUC__)
  "GNUC" /* this is hypothetical only */
#else
#error Unknown compiler
  generate an error here, as the compiler should be known
#endif
#if defined (I386)
    " - 80386 CPU required"
#elif defined (I186)
    " - 80186 CPU required"
#else
    " - 808x compatible"
#endif

#ifdef WITHFAT32
  " - FAT32 support"
#endif
  "\n\n%s",
           "KERNEL", MAJOR_RELEASE, MINOR_RELEASE, copyright);
}

static void cpu_note(void)
{
    puts("CPU: "
#ifdef I386
         "386"
#else
         "8086"
#endif
    );
#ifdef I186
    puts("using 186 instructions"
#else
    puts("plain 8086 code"
#endif
    );
}

int main(void)
{
    banner(1);
    cpu_note();
    puts("booted");
    return 0;
}
