// The headers that #include "..." lines name: looked for beside the file whose line names them,
// beside the source, and in the folders of -I, in any letter case, and read through the
// scanner with its outputs discarded, so that their declarations and macros are known from
// the line on. A header not found is told once.

#include "declaration_unit.h"

#include <memory>
#include <utility>

// Reads a header that an #include line names, through the scanner with its outputs discarded,
// so that its declarations are known from here on.
void Declarations::State::include(const std::string& name)
{
    constexpr std::size_t kDeepest = 16;
    std::vector<std::string> folders{file.folder};
    if (sourceFolder != file.folder)
        folders.push_back(sourceFolder);
    folders.insert(folders.end(), includeFolders.begin(), includeFolders.end());
    std::string found;
    for (const std::string& folder : folders)
        if (!(found = find_any_case(folder, name)).empty())
            break;
    const bool atFileScope = frames.size() == 1 && frames[0].statement.tokens.empty();
    const bool open = std::find(openHeaders.begin(), openHeaders.end(), found) != openHeaders.end();
    if (!found.empty() && (open || (atFileScope && readWhole.count(found))))
        return; // read already, or being read
    std::FILE* header = found.empty() ? nullptr : open_source(found);
    if (!header) {
        if (missing.insert(name).second) { // the file whose line names it, the source or a header
            const std::string source = std::exchange(report->source, file.name);
            report->warn(file.directiveAt, "cannot find " + name + ": its types are unknown");
            report->source = source;
        }
        return;
    }
    if (openHeaders.size() >= kDeepest) {
        std::fclose(header);
        return;
    }
    if (!discard)
        discard = open_null_device();
    if (!discard) {
        std::fclose(header);
        return;
    }
    File includer = std::move(file);
    file = File{};
    file.name = found;
    file.folder = found.substr(0, file_name_start(found));
    openHeaders.push_back(found);
    {
        auto run = std::make_unique<Run>();
        run->FAR_STR = "headerFarString";
        run->declarations = self;
        run->nested_comments = scans.nestedComments;
        run->macros = scans.macros;
        run->report.source = found; // where the macros it defines stand
        run->listed.stream = discard;
        run->report.told.stream = discard; // a header's own warnings are not the source's
        PARSE(*run, header, discard, discard);
    }
    finish_file();
    openHeaders.pop_back();
    file = std::move(includer);
    std::fclose(header);
    if (atFileScope)
        readWhole.insert(found);
}
