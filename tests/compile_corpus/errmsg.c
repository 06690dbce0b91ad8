/* configurations: | -DVERBOSE | -DVERBOSE -DLOGFILE */
/* CHKDSK2 - message macros of a disk checker */
#include <stdio.h>
#include <stdlib.h>

/* Checks one cluster number taken from the command line and reports through macros; the build
   decides whether notes are printed and errors are logged as well. */
static const char *progname = "CHKDSK2";
#ifdef LOGFILE
static FILE *logfile;
#define LOG(text) fprintf(logfile ? logfile : stderr, "%s\n", text)
#else
#define LOG(text) ((void)0)
#endif

/* A comma expression stays one statement under an unbraced if and can nest inside FATAL. */
#define ERROR(text) (fprintf(stderr, "%s: %s\n", progname, text), LOG(text))
#define FATAL(text) (ERROR(text), exit(2))
#ifdef VERBOSE
#define NOTE(text) printf("note: %s\n", text)
#else
#define NOTE(text) ((void)0)
#endif
#define COPYRIGHT() fputs("CHKDSK2 1.3" /* keep in step with the .DEF file */ \
                          " (c) 1992 the authors\n", stdout)

static int check_cluster(unsigned n)
{
    if (n == 0) {
        ERROR("cluster 0 is in a chain");
        return 1;
    }
    if (n > 4084)
        FATAL("FAT is damaged: " "the disk cannot be checked");
    NOTE("cluster checked");
    return 0;
}

int main(int argc, char **argv)
{
    /* Text that is no number gives 0 and so the chain error; "-1" wraps to a huge unsigned value
       and ends in FATAL, with status 2. */
    unsigned n = argc > 1 ? (unsigned)atoi(argv[1]) : 2;
#ifdef LOGFILE
    logfile = fopen("CHKDSK2.LOG", "a");
#endif
    COPYRIGHT();
    return check_cluster(n);
}

static char log_name[] = "CHKDSK2.LOG";
static char version[] = "1.3";

const char *about(void)
{
    return log_name[0] ? version : progname;
}
