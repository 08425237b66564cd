/*
 * Converts a source file into a temporary file in the destination's folder, then renames it over
 * destPath. The source is opened and its status read first; a destination that is the same file is
 * refused. The temporary file gets the source's permission bits, and any failure unlinks it and
 * rethrows.
 */
#include "TextFileConversion.h"

#include "ContentConversion.h"
#include "FileDescriptor.h"
#include "FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

std::optional<Direction> directionOf(int way)
{
    // Only 1 and 2 name a direction; any other value gives nullopt.
    if (way == 1 || way == 2)
        return static_cast<Direction>(way);
    return std::nullopt;
}

} // namespace

void convertTextFile(const File& source, const std::string& destPath, int way, LineEnds lineEnds, JobHost* host)
{
    const FileDescriptor input = FileDescriptor::openForReading(source.Path());
    const struct stat status = input.status();
    struct stat dest {};
    // Device and inode catch the source under another name, such as a hard link or a different
    // path.
    if (::stat(destPath.c_str(), &dest) == 0 && dest.st_dev == status.st_dev && dest.st_ino == status.st_ino)
        throw FileError("The new file " + destPath + " is the source file itself");
    std::string temporary;
    const int fd = openTemporaryFile(fso::GetParentFolderName(destPath), source.Name(), temporary);
    FileDescriptor output(fd, temporary);
    try {
        convertContent(input, output, directionOf(way), {.lineEnds = lineEnds, .host = host});
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits
        // of st_mode.
        output.setPermissions(status.st_mode & 07777);
        output.close();
        fso::RenameFile(temporary, destPath);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace korvane
