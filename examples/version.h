/* version.h - included as it is: farlift reads included files with --pointers, never converts them */
#define VERSION "2.1"
#define AUTHOR "DOS utilities"
