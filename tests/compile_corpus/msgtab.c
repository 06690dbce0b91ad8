/* configurations: | -DGERMAN | -DFRENCH | -DGERMAN -DDEBUG */
/* MSGTAB - the messages of a disk utility, in the language of the build */
#include <stdio.h>

#define E_NOMEM 0
#define E_NOFILE 1
#define E_DISK 2
#define E_COUNT 3

/* Each entry goes through MSG, so that a build can number the texts or strip them. */
#define MSG(code, text) text

static const char *const messages[E_COUNT] = {
#if defined(GERMAN)
    MSG(E_NOMEM, "Nicht genug Speicher"),
    MSG(E_NOFILE, "Datei %s nicht gefunden"),
    MSG(E_DISK, "Diskette voll"),
#elif defined(FRENCH)
    MSG(E_NOMEM, "Memoire insuffisante"),
    MSG(E_NOFILE, "Fichier %s introuvable"),
    MSG(E_DISK, "Disquette pleine"),
#else
    MSG(E_NOMEM, "Not enough memory"),
    MSG(E_NOFILE, "File %s not found"),
    MSG(E_DISK, "Disk full"),
#endif
};

struct help_line {
    int code;
    char text[40];
};

static struct help_line help[] = {
    { E_NOMEM, "Free some memory and try again." },
    { E_NOFILE, "Check the name and the drive." },
    { E_DISK, "Use another disk." },
};

static const char *severity[] = { "note", "warning", "error" };

void report(int code, const char *arg)
{
    fprintf(stderr, "%s: ", severity[2]);
    fprintf(stderr, messages[code], arg);
    fprintf(stderr, "\n%s\n", help[code].text);
#ifdef DEBUG
    fprintf(stderr, "(message %d of %d)\n", code, E_COUNT);
#endif
}

static char language[] =
#if defined(GERMAN)
    "DE";
#elif defined(FRENCH)
    "FR";
#else
    "EN";
#endif

int main(void)
{
    printf("Messages: %s\n", language);
    report(E_NOFILE, "CONFIG.SYS");
    return 0;
}
