/* version.h - included as it is; farlift does not read included files */
#define VERSION "2.1"
#define AUTHOR "DOS utilities"
