#include "TextFileConversion.h"

#include "JobStop.h"
#include "TextStream.h"
#include "clsGB2BIG.h"

#include <span>

namespace korvane {

void convertText(int in, int out, int way, JobHost* host, const std::string& sourcePath, const std::string& path)
{
    TextReader reader(in, sourcePath);
    TextWriter writer(out, path);
    // Whole blocks of lines at a time, converted in the reader's buffer: no byte of a line end
    // is a lead or trail byte, so a block converts exactly as its lines would one by one.
    std::span<char> block;
    for (;;) {
        yieldOrStop(host);
        if (!reader.readLines(block))
            break;
        const std::string_view bytes(block.data(), block.size());
        convertByWay(way, bytes, block.data());
        writer.WriteLines(bytes);
    }
    writer.Close();
}

} // namespace korvane
