/* deep.c - deeply nested parentheses; farlift warns above a depth of 10 */
#include <stdio.h>

static int add(int a, int b)
{
    return a + b;
}

int main(void)
{
    int x = ((((((((((((1 + 2)))))))))))) * 3;
    printf("%d\n", add(add(add(add(add(add(add(add(add(add(add(1, 1), 1), 1), 1), 1), 1), 1), 1), 1), 1), x));
    puts(((((((((((("eleven levels deep"))))))))))));
    printf(("%s and %s\n"), ("one"), (("two")));
    return 0;
}
