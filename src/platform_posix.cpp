// The file operations that differ between systems, for POSIX systems.

#include "farlift.h"

#include <sys/stat.h>

std::size_t FILENAMESTART(const std::string& path)
{
    return path.rfind('/') + 1; // npos + 1 is 0: a bare name has no directory part
}

std::FILE* OPENSOURCE(const std::string& iFile)
{
    // No file name holds a NUL byte; a directory opens here but cannot be read.
    if (iFile.find('\0') != std::string::npos)
        return nullptr;
    std::FILE* istream = std::fopen(iFile.c_str(), "rb");
    struct stat status {};
    if (istream && (fstat(fileno(istream), &status) != 0 || S_ISDIR(status.st_mode))) {
        std::fclose(istream);
        istream = nullptr;
    }
    return istream;
}

bool ISSAMEFILE(std::FILE* stream, const std::string& path)
{
    struct stat open {}, named {};
    return fstat(fileno(stream), &open) == 0 && stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
