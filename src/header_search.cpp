// The headers that #include "..." lines name: looked for beside the file whose line names them,
// beside the source, and in the folders of -I, in any letter case, and read through the
// scanner with its outputs discarded, so that their declarations and macros are known from
// the line on, each file once whatever the names that lead to it. A header not found, or past
// the bounds of what one source reads, is told once.

#include "declaration_unit.h"

#include <memory>
#include <utility>

// Reads a header that an #include line names, through the scanner with its outputs discarded,
// so that its declarations are known from here on. Each file is read once at file scope and
// never inside itself, whatever the spellings that lead to it; and all the reading for one
// source has bounds, past which a header is not read, as if not found: headers that include
// each other over and over take no more time than that.
void Declarations::State::include(const std::string& name)
{
    constexpr std::size_t kDeepest = 16;
    constexpr std::uint64_t kMostHeaders = 1000, kMostBytes = std::uint64_t{32} << 20;
    // The folders are looked in once for each name from each including folder: a source that
    // names a header many times, or one not there, reads the folders once.
    const auto [searched, first] = foundFrom.try_emplace({file.folder, name});
    if (first) {
        std::vector<std::string> folders{file.folder};
        if (sourceFolder != file.folder)
            folders.push_back(sourceFolder);
        folders.insert(folders.end(), includeFolders.begin(), includeFolders.end());
        for (const std::string& folder : folders)
            if (!(searched->second = find_any_case(folder, name)).empty())
                break;
    }
    const std::string found = searched->second;
    // Told once for the call, on the line that first names it; where that line is a
    // header's, with the source's #include line that led there.
    const auto unknown = [&](const char* what, const char* why) {
        missing.insert(name);
        if (!scans.told->insert(name).second)
            return;
        const std::string by = openHeaders.empty() ? "" : " (included from " + report->source + ':' +
                                                              std::to_string(includedAt.line) + ')';
        const std::string source = std::exchange(report->source, file.name);
        report->warn(file.directiveAt, what + (' ' + name) + by + why + ": its types are unknown");
        report->source = source;
    };
    std::FILE* header = found.empty() ? nullptr : open_source(found);
    FileId id;
    std::uint64_t size = 0;
    if (header && !file_id(header, id, size)) {
        std::fclose(header);
        header = nullptr;
    }
    if (!header)
        return unknown("cannot find", "");
    const bool atFileScope = frames.size() == 1 && frames[0].statement.tokens.empty();
    const bool open = std::find(openHeaders.begin(), openHeaders.end(), id) != openHeaders.end();
    if (open || (atFileScope && readWhole.count({id.volume, id.file}))) {
        std::fclose(header); // read already, or being read
        return;
    }
    if (openHeaders.size() >= kDeepest || headersRead >= kMostHeaders || size > kMostBytes - headerBytes) {
        std::fclose(header);
        return unknown("not reading", ": the headers read for one source stop at 16 deep, 1000 files and 32 MiB");
    }
    ++headersRead;
    headerBytes += size;
    if (std::find(opened.begin(), opened.end(), found) == opened.end())
        opened.push_back(found);
    if (!discard)
        discard = open_null_device();
    if (!discard) {
        std::fclose(header);
        return;
    }
    if (openHeaders.empty())
        includedAt = file.directiveAt;
    File includer = std::move(file);
    file = File{};
    file.name = found;
    file.folder = found.substr(0, file_name_start(found));
    openHeaders.push_back(id);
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
        readWhole.insert({id.volume, id.file});
}
