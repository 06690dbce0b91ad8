// menu.cpp - printf and cout side by side, character constants, comments with "quotes"
#include <cstdio>
#include <iostream>

struct Choice {
    char key;
    const char *label;
};

static const Choice choices[] = {        // it's a table: its literals stay
    { 'f', "Format" },
    { 'c', "Copy" },
    { 'q', "Quit" },
};

static void show(const Choice &c)
{
    std::printf("[%c] %s\n", c.key, c.label);
}

int main()
{
    std::cout << "== Main menu ==" << std::endl;  // "menu" in a comment
    for (const Choice &c : choices)
        show(c);
    const char keys[] = { 'c', '\'', '"', 'q' };
    for (char k : keys) {
        bool known = false;
        for (const Choice &c : choices)
            if (c.key == k) {
                std::cout << "key " << k << " -> " << c.label << '\n';
                known = true;
            }
        if (!known)
            std::printf("key %c is not on the menu (%s)\n", k, k == '"' ? "quote" : "apostrophe");
    }
    return 0;
}
