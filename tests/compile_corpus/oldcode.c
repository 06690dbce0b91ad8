/* configurations: | -DDEBUG */
/* SORT - sorts the lines of a text file in memory */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAXLINES 500

static char *lines[MAXLINES];
static int count;

#if 0
/* The first version read with gets() and checked nothing:
    while (gets(buf) != NULL && (count < MAXLINES
*/
    old_read(stdin, (count
#endif

static int compare(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

int read_lines(FILE *in)
{
    char buf[256];

    while (count < MAXLINES && fgets(buf, sizeof buf, in) != NULL) {
        lines[count] = malloc(strlen(buf) + 1);
        if (lines[count] == NULL) {
            fputs("sort: out of memory\n", stderr);
            return -1;
        }
        strcpy(lines[count++], buf);
    }
#if 0
        qsort(lines, count, sizeof lines[0], compare_nocase); */
#endif
    qsort(lines, count, sizeof lines[0], compare);
    return count;
}

/* Each line is written with fputs(lines[i], stdout), never with printf("%s"),
   so that a line of any length goes out whole. */
void write_lines(void)
{
    int i;

    for (i = 0; i < count; i++)
        fputs(lines[i], stdout);
#ifdef DEBUG
    fprintf(stderr, "%d lines (at most %d)\n", count, MAXLINES);
#endif
}

#ifndef OLDCC
static int prototyped(void) { return 1; }
#else
    left from the first version: old_write(stdout, (count
#endif

/* The note after "lines" goes on over the next line: it ends in a line splice. */
typedef char one_piece_only[sizeof("lines" // so "s" is part of the note \
    "s")
    ) == 6 ? 1 : -1];

static char sort_name[] = "SORT";
static char usage_text[] = "usage: sort < in > out";

int main(int argc, char **argv)
{
    if (argc > 1) {
        fprintf(stderr, "%s\n", usage_text);
        return 1;
    }
    if (read_lines(stdin) < 0)
        return 2;
    write_lines();
    return sort_name[0] != 'S';
}
