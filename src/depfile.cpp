// The dependency file of --depfile: a rule in the form gcc's -MD -MP writes, which make's
// include, Ninja's `deps = gcc` and CMake's DEPFILE read. The depfile itself is its first
// target, so that a build may take it for the conversion it stands for; each prerequisite but
// the first (the source) gets an empty rule of its own, so that a header that is gone breaks
// no build.

#include "farlift.h"

namespace {

// A name as make reads it: a space or '#' escaped with a backslash, '$' doubled.
std::string escaped(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '#')
            out += '\\';
        else if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

} // namespace

std::string dependency_rule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites)
{
    std::string rule;
    for (const std::string& target : targets) {
        if (!rule.empty())
            rule += ' ';
        rule += escaped(target);
    }
    rule += ':';
    for (const std::string& prerequisite : prerequisites) {
        rule += " \\\n ";
        rule += escaped(prerequisite);
    }
    rule += "\n";
    for (std::size_t k = 1; k < prerequisites.size(); ++k) {
        rule += '\n';
        rule += escaped(prerequisites[k]);
        rule += ":\n";
    }
    return rule;
}
