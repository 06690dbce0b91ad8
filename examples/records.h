/* records.h - the types of tables.c; with --pointers, farlift reads it to learn them */
typedef char *TEXT;

struct record {
    int number;
    TEXT title;
    char composer[16];     /* a char array: its initialisers stay literals */
};

struct screen {
    TEXT title;
    TEXT lines[3];         /* a pointer table inside a struct */
    int count;
};
