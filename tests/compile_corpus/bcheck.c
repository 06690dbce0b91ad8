/* configurations: | -D__i386__ */
/* BCHECK - the messages of a bounds checker's run-time library: macros that join their
   arguments to other literals */
#include <stdio.h>
#include <stdarg.h>

static int print_calls = 1;

static void tcc_backtrace(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

#define dprintf(a...) if (print_calls) { bounds_loc(a); }
#define bounds_loc(fp, ...) tcc_backtrace("^bcheck.c^\001" __VA_ARGS__)
#define TITLE(s) puts("== " s " ==")
#define QUOTED(x) puts(#x)

#ifdef __i386__
#define ATOMIC_GEN(name, suffix) static int name(void) { return puts("lock add" suffix); }
#else
#define ATOMIC_GEN(name, suffix) static int name(void) { return puts(suffix); }
#endif
ATOMIC_GEN(atomic_add_b, "b")

void not_found(const char *file, void *ptr)
{
    dprintf(stderr, "%s: Not found %p\n", file, ptr);
    TITLE("bounds");
    QUOTED("x");
    printf("checked %s\n", file);
}

int main(void)
{
    not_found("main.c", 0);
    return atomic_add_b() < 0;
}
