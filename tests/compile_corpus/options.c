/* configurations: | -DDEBUG | -DWIDE | -DDEBUG -DWIDE */
/* PACK - the command line of a small archiver */
#include <stdio.h>
#include <stdlib.h>

/* Reads options into file-wide settings, then reports how many file names follow and where they
   would go. The defaults here hold for whatever the command line leaves out. Bad input ends in
   usage, which exits the program. */
static int verbose, level = 5, columns = 80;
static const char *outname = "PACK.OUT";
#ifdef DEBUG
static int debug_level;
#endif

static void usage(const char *prog)
{
    fprintf(stderr, "Usage: %s [-v] [-o file] [-1..-9]"
#ifdef DEBUG
            " [-d level]"
#endif
#ifdef WIDE
            " [-w columns]"
#endif
            " files...\n", prog);
    fputs("  -v  tell what is done\n"
          "  -o  name the archive\n", stderr);
    /* The option cases rely on this not returning: after a missing value they would go on to use
       argv[argc], a null pointer. */
    exit(1);
}

/* Returns the index of the first file name. */
int parse_options(int argc, char **argv)
{
    int i;

    /* For "PACK -o A.PAK -3 x.txt", -o also consumes index 2, -3 sets level 3, and the loop stops
       at index 4, the first file name. */
    for (i = 1; i < argc && (argv[i][0] == '-' || argv[i][0] == '/'); i++) {
        switch (argv[i][1]) {
        case 'v':
            verbose = 1;
            break;
        case 'o':
            if (++i == argc)
                usage(argv[0]);
            outname = argv[i];
            break;
#ifdef DEBUG
        case 'd':
            if (++i == argc)
                usage(argv[0]);
            debug_level = atoi(argv[i]);
            break;
#endif
#ifdef WIDE
        case 'w':
            /* The count is tested before atoi reads the argument. 40 is the least width taken;
               text that is no number gives 0 and is refused. */
            if (++i == argc || (columns = atoi(argv[i])) < 40)
                usage(argv[0]);
            break;
#endif
        default:
            if (argv[i][1] >= '1' && argv[i][1] <= '9')
                level = argv[i][1] - '0';
            else {
                fprintf(stderr, "%s: unknown option %c%c\n", argv[0], argv[i][0], argv[i][1]);
                usage(argv[0]);
            }
        }
    }
    if (i == argc)
        usage(argv[0]);
    if (verbose)
        printf("level %d, %d columns, writing %s\n", level, columns, outname);
    return i;
}

static char default_ext[] = ".PAK";
static char switch_chars[] = "-/";

int main(int argc, char **argv)
{
    int first = parse_options(argc, argv);
    printf("%d files into %s (%s, switches %s)\n", argc - first, outname, default_ext, switch_chars);
    return 0;
}
