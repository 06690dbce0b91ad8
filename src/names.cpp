// Name derivation: from the source name as typed, the names of the header and the converted
// source beside it, and the lines and identifiers written into them.
//
// The files keep the stem as typed (upper-cased); the identifiers are made from its identifier
// form, so that a stem such as my-prog or 1stprog still gives names a compiler accepts.

#include "farlift.h"

namespace {

std::string UPPERCASE(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string LOWERCASE(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool ISIDENTIFIERBYTE(unsigned char c)
{
    return ISDIGIT(c) || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every byte that cannot stand in an identifier becomes '_', and a leading digit gets a '_'
// in front.
std::string IDENTIFIER(std::string stem)
{
    for (char& c : stem)
        if (!ISIDENTIFIERBYTE(static_cast<unsigned char>(c)))
            c = '_';
    if (!stem.empty() && ISDIGIT(static_cast<unsigned char>(stem[0])))
        stem.insert(0, 1, '_');
    return stem;
}

} // namespace

Names DERIVENAMES(const std::string& iFile)
{
    const std::size_t nameStart = FILENAMESTART(iFile);
    const std::string directory = iFile.substr(0, nameStart);
    const std::size_t dot = iFile.find('.', nameStart);
    Names names;
    names.prefix = UPPERCASE(iFile.substr(nameStart, dot == std::string::npos ? dot : dot - nameStart));
    names.hdrFile = directory + names.prefix + ".fsh";
    names.oFile = directory + names.prefix + ".fs";
    const std::string identifier = IDENTIFIER(names.prefix);
    names.pragmaLine = "#pragma option -zE" + identifier + "_FARSEG\n";
    names.includeLine = "#include \"" + names.prefix + ".fsh\"\n";
    names.farStr = LOWERCASE(identifier) + "FarString";
    return names;
}
