/* configurations: | -DWIDE | -DDEBUG | -DDEBUG -DWIDE */
/* config.h - what the compiler, the memory model and the build choose */
#ifndef CONFIG_H
#define CONFIG_H

#if defined(__TURBOC__) || defined(__BORLANDC__)
#  define COMPILER_NAME "Borland"
#  define HAVE_BDOS 1
#elif defined(_MSC_VER)
#  define COMPILER_NAME "Microsoft"
#  define HAVE_BDOS 1
#elif defined(__WATCOMC__)
#  define COMPILER_NAME "Watcom"
#  define HAVE_BDOS 1
#else
#  define COMPILER_NAME "portable"
#  define HAVE_BDOS 0
#endif

#if defined(__HUGE__) || defined(M_I86HM)
#  define MODEL_NAME "huge"
#elif defined(__LARGE__) || defined(M_I86LM)
#  define MODEL_NAME "large"
#elif defined(__COMPACT__) || defined(M_I86CM)
#  define MODEL_NAME "compact"
#else
#  define MODEL_NAME "small"
#endif

#if defined(WIDE) && defined(DEBUG)
#  define COLUMNS 132
#  define TRACE(args) (printf("trace: "), printf args)
#elif defined(WIDE)
#  define COLUMNS 132
#  define TRACE(args) ((void)0)
#elif defined(DEBUG)
#  define COLUMNS 80
#  define TRACE(args) (printf("trace: "), printf args)
#else
#  define COLUMNS 80
#  define TRACE(args) ((void)0)
#endif

/* A wide screen takes an attribute with each cell. */
#if defined(WIDE)
extern int put_cell(int row, int col, unsigned attr
#else
extern int put_cell(int row, int col
#endif
    );
extern void show_config(void);

static char config_version[] = "2.1";
static char config_model[] = MODEL_NAME;

#endif
