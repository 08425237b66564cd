// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes through the byte line reader: readLine gives the plain split, and a cut readLine
// gives its lines cut.
//
// The first input byte steers the run, the rest is the file. With its top bit set a filler of
// about 4 KiB goes before the rest, and the file is written only after the reader opened it (so
// its buffer is sized for an empty file): the buffer then ends within the first 64 bytes of the
// rest, and small inputs reach the refills, the long-line gathering and the buffer growth.
#include "FuzzCheck.h"
#include "ReferenceLines.h"
#include "TestMemoryFile.h"
#include "TextStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using korvane::TextReader;
using korvane::testing::FileDescriptor;
using korvane::testing::memoryFile;

namespace {

constexpr std::size_t SmallFileBuffer = 4096; // a reader's buffer for a file that was empty

// The filler runs to 1..64 bytes before the end of the first buffer; one long line, or ending
// in an LF so the rest starts a line of its own.
std::string fillerFor(std::uint8_t control)
{
    if ((control & 0x80) == 0)
        return {};
    std::string filler(SmallFileBuffer - 1 - (control & 0x3f), 'x');
    if (control & 0x40)
        filler.back() = '\n';
    return filler;
}

std::unique_ptr<TextReader> openBeforeWriting(const FileDescriptor& file, std::string_view content)
{
    auto reader = std::make_unique<TextReader>(korvane::testing::pathOf(file));
    korvane::testing::appendTo(file, content);
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t control = size > 0 ? data[0] : 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + (size > 0), size - (size > 0));
    const std::string content = fillerFor(control) + std::string(rest);
    const std::vector<std::string> expected = korvane::testing::referenceLines(content);

    { // readLine into a string
        const FileDescriptor file = memoryFile();
        const auto reader = openBeforeWriting(file, content);
        std::vector<std::string> lines;
        std::string line;
        while (reader->readLine(line))
            lines.push_back(line);
        FUZZ_CHECK(lines == expected);
        FUZZ_CHECK(!reader->readLine(line));
    }

    { // AtEndOfStream and a readLine that keeps at most maxLength bytes
        const std::size_t maxLength = (control & 0x3f) == 0x3f ? std::string_view::npos : control & 0x3f;
        const FileDescriptor file = memoryFile();
        const auto reader = openBeforeWriting(file, content);
        std::vector<std::string> lines;
        while (!reader->AtEndOfStream()) {
            std::string_view line;
            FUZZ_CHECK(reader->readLine(line, maxLength));
            lines.emplace_back(line);
        }
        FUZZ_CHECK(lines.size() == expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            FUZZ_CHECK(lines[i] == expected[i].substr(0, maxLength));
    }

    return 0;
}
