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
        // Whole blocks of lines at a time: no byte of a line end is a lead or trail byte, so a
        // block converts exactly as its lines would one by one.
        std::string block;
        while (true) {
            if (host)
                host->yield();
            if (!reader.readLines(block))
                break;
            convertByWay(way, block, block.data());
            writer.WriteLines(block);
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
