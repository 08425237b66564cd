#include "TextFileConversion.h"

#include "FileSystem.h"
#include "JobHost.h"
#include "TextStream.h"
#include "clsGB2BIG.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvane {

std::string createTemporaryFile(const std::string& folder, const std::string& nameHint)
{
    std::string pattern = fso::JoinPath(folder.empty() ? "." : folder, "." + nameHint + ".korvane-XXXXXX");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw FileError("Cannot create a temporary file in " + folder + ": " + std::strerror(errno));
    ::close(fd);
    return pattern;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

void convertTextFile(const File& source, const std::string& destPath, int way, JobHost* host)
{
    if (sameFile(source.Path(), destPath))
        throw FileError("The new file " + destPath + " is the source file itself");
    const Attributes bits = source.getAttributes();
    const std::string folder = fso::GetParentFolderName(destPath);
    const std::string temporary = createTemporaryFile(folder, File(source.Path()).Name());
    try {
        TextReader reader(source.Path());
        TextWriter writer(temporary, TextWriter::Mode::Create);
        std::string line;
        while (true) {
            if (host)
                host->yield();
            if (!reader.readLine(line))
                break;
            char* out = writer.lineBuffer(line.size());
            convertByWay(way, line, out);
            writer.endLine(line.size());
        }
        reader.Close();
        writer.Close();
        if (::chmod(temporary.c_str(), bits) != 0)
            throw FileError("Cannot set the attributes of " + destPath + ": " + std::strerror(errno));
        fso::RenameFile(temporary, destPath);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace korvane
