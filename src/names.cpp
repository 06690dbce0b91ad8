// Name derivation: from the source name as typed, the names of the header and the converted
// source beside it, and the lines and identifiers written into them.
//
// The files keep the stem as typed (upper-cased); the identifiers are made from its identifier
// form, so that a stem such as my-prog or 1stprog still gives names a compiler accepts.

#include "farlift.h"

namespace {

std::string upper_case(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lower_case(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return text;
}

// Every byte that cannot stand in an identifier becomes '_', and a leading digit gets a '_'
// in front.
std::string identifier_form(std::string stem)
{
    for (char& c : stem)
        if (!is_identifier_byte(static_cast<unsigned char>(c)))
            c = '_';
    if (!stem.empty() && is_digit(static_cast<unsigned char>(stem[0])))
        stem.insert(0, 1, '_');
    return stem;
}

} // namespace

Names derive_names(const std::string& iFile, const std::string& outputFolder)
{
    const std::size_t nameStart = file_name_start(iFile);
    const std::string directory = outputFolder.empty() ? iFile.substr(0, nameStart)
                                  : file_name_start(outputFolder) == outputFolder.size() ? outputFolder
                                                                                         : outputFolder + "/";
    const std::size_t dot = iFile.find('.', nameStart);
    Names names;
    names.folder = directory;
    names.prefix = upper_case(iFile.substr(nameStart, dot == std::string::npos ? dot : dot - nameStart));
    names.hdrFile = directory + names.prefix + ".fsh";
    names.oFile = directory + names.prefix + ".fs";
    const std::string identifier = identifier_form(names.prefix);
    names.pragmaLine = "#pragma option -zE" + identifier + "_FARSEG";
    names.includeLine = "#include \"" + names.prefix + ".fsh\"";
    names.farStr = lower_case(identifier) + "FarString";
    return names;
}
