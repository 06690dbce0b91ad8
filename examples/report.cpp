// report.cpp - console output with cout; every literal after << moves to far data
#include <iostream>
#include <iomanip>

static const char *unit = "KB";          // statement level: stays

int main()
{
    const int sizes[] = { 360, 720, 1200, 1440 };
    int total = 0;
    std::cout << "Disk formats" << std::endl;
    for (int i = 0; i < 4; ++i) {
        total += sizes[i];
        std::cout << "  format " << i + 1 << ": "
                  << std::setw(5) << sizes[i] << " " << unit << "\n";
    }
    int doubled = total << 1;            // a shift counts as a stream operator until ';'
    char note[] = "stays in place";
    std::cout << "Total " << total << ", doubled " << doubled << '\n';
    std::cout << "Note: " << note << "; "
                 "joined across lines" << std::endl;
    std::cout << "Tab\there, quote \" and backslash \\" << std::endl;
    return 0;
}
