#include "TextFileConversion.h"

#include "FileSystem.h"
#include "JobHost.h"
#include "TextStream.h"
#include "clsGB2BIG.h"

#include <sys/stat.h>
#include <unistd.h>

#include <span>

namespace korvane {

void convertTextFile(const File& source, const std::string& destPath, int way, JobHost* host)
{
    TextReader reader(source.Path());
    const struct stat& status = reader.fileStatus();
    struct stat dest {};
    if (::stat(destPath.c_str(), &dest) == 0 && dest.st_dev == status.st_dev && dest.st_ino == status.st_ino)
        throw FileError("The new file " + destPath + " is the source file itself");
    std::string temporary;
    const int fd = openTemporaryFile(fso::GetParentFolderName(destPath), source.Name(), temporary);
    try {
        TextWriter writer(fd, temporary);
        // Whole blocks of lines at a time, converted in the reader's buffer: no byte of a line
        // end is a lead or trail byte, so a block converts exactly as its lines would one by one.
        std::span<char> block;
        while (true) {
            if (host)
                host->yield();
            if (!reader.readLines(block))
                break;
            const std::string_view bytes(block.data(), block.size());
            convertByWay(way, bytes, block.data());
            writer.WriteLines(bytes);
        }
        reader.Close();
        writer.setPermissions(status.st_mode & 07777);
        writer.Close();
        fso::RenameFile(temporary, destPath);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace korvane
