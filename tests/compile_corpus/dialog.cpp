/* configurations: | -DWIDE | -DWIDE -DNOBEEP */
// DIALOG - yes/no questions in a text-mode editor
#include <cstring>
#include <iostream>
#include <string>

namespace ui {

class Dialog {
public:
    Dialog(const char *title, int width) : title_(title), width_(width) {}
    bool ask(const char *question) const;

private:
    void frame() const;
    const char *title_;
    int width_;
};

void Dialog::frame() const
{
    std::cout << '+' << std::string(width_ - 2, '-') << "+\n";
}

bool Dialog::ask(const char *question) const
{
    frame();
    std::cout << "| " << title_ << "\n| " << question
#ifdef NOBEEP
              << " (y/n) ";
#else
              << " (y/n) \a";
#endif
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    // A wide build is the German one, where j is yes as well.
#ifdef WIDE
    if (answer.size() > 0 && (std::strchr("yYjJ", answer[0]) != nullptr
#else
    if (answer.size() > 0 && (std::strchr("yY", answer[0]) != nullptr
#endif
        ))
        return true;
    std::cerr << "no " /* answer */ << "given\n";
    return false;
}

}  // namespace ui

static const char quit_question[] = "Leave the editor?";
static const char save_question[] = "Save the changes?";

int main()
{
    ui::Dialog dialog("EDIT", 40);
    return dialog.ask(quit_question) && dialog.ask(save_question) ? 0 : 1;
}
