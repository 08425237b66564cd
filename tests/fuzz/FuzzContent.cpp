// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes through the content functions: converting or replacing block by block, at a block
// size the input chooses, gives what converting or replacing each line on its own gives, with
// line ends kept or all made CR LF. A conversion finds the class the classifier gives the whole
// text, and converts in it: byte-wise and the wider class against the plain references, UTF-8
// against its converter given each line whole.
//
// Byte 0 steers: bits 0-4 the block size (1 to 32), bit 5 CR LF after every line, bit 6 replace
// instead of convert, bit 7 the direction (convert). For a replace, byte 1 gives the find text's
// length (1 to 4, its low two bits), taken from the bytes after it; a find text that is not
// whole characters is passed over (the jobs encode whole characters). The rest is the file.
#include "ContentConversion.h"
#include "ContentReplace.h"
#include "FuzzCheck.h"
#include "ReferenceConverter.h"
#include "ReferenceLines.h"
#include "TestMemoryFile.h"
#include "FileEncoding.h"
#include "TextConverter.h"

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace korvane;
using korvane::testing::FileDescriptor;
using korvane::testing::memoryFile;
using korvane::testing::pathOf;

namespace {

// True when the text parses into whole characters, a byte of 0x81 or more taking the next.
bool wholeCharacters(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
        i += static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
    return i == text.size();
}

FileDescriptor openOutput(const FileDescriptor& file)
{
    const int fd = ::open(pathOf(file).c_str(), O_WRONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return FileDescriptor(fd, pathOf(file));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t control = data[0];
    const StreamSettings settings{.lineEnds = (control & 0x20) ? LineEnds::CrLf : LineEnds::AsRead,
                                  .blockSize = std::size_t{1} + (control & 0x1f)};
    const bool crlf = settings.lineEnds == LineEnds::CrLf;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    const FileDescriptor out = memoryFile();
    if ((control & 0x40) == 0) {
        const Direction direction = (control & 0x80) ? Direction::BigToGB : Direction::GBToBig;
        const FileDescriptor in = memoryFile(rest);
        const FileDescriptor input = FileDescriptor::openForReading(pathOf(in));
        const FileDescriptor output = openOutput(out);
        const ContentResult result = convertContent(input, output, direction, settings);
        const Detection detection = detectEncoding(rest, sourceFamily(direction));
        const std::optional<EncodingClass> found = conversionClass(detection.encoding, direction);
        std::uint64_t fills = 0;
        std::string expected;
        if (found && isUtf16(*found)) { // whole, its line ends as they are
            TextConverter converter(direction, *found);
            expected.resize(converter.maxOutputSize(rest.size()) + converter.maxOutputSize(0));
            std::size_t made = converter.convert(rest, expected.data());
            made += converter.finish(expected.data() + made);
            expected.resize(made);
        } else {
            expected = testing::byLines(rest, crlf, [&](const std::string& line) {
                if (!found) // already in the target: copied
                    return line;
                if (found == EncodingClass::Wider)
                    return testing::referenceConvertWider(direction, line, fills);
                if (found == EncodingClass::Utf8) {
                    TextConverter converter(direction, *found);
                    std::string converted(converter.maxOutputSize(line.size()), '\0');
                    converted.resize(converter.convert(line, converted.data()));
                    return converted;
                }
                return testing::referenceConvertText(direction, line, fills);
            });
        }
        FUZZ_CHECK(result.inTarget == !found);
        FUZZ_CHECK(!found || result.encodingClass == *found);
        FUZZ_CHECK(result.firstNonStrictLine == (detection.encoding == TextEncoding::Unknown ? detection.firstInvalidLine : 0));
        FUZZ_CHECK(result.fills == fills);
        FUZZ_CHECK(testing::contentsOf(out) == expected);
        FUZZ_CHECK(result.bytesWritten == expected.size());
        return 0;
    }

    const std::size_t findSize = std::size_t{1} + (static_cast<unsigned char>(rest[0]) & 3);
    if (rest.size() < 1 + findSize)
        return 0;
    const std::string find(rest.substr(1, findSize));
    if (!wholeCharacters(find))
        return 0;
    const std::string_view content = rest.substr(1 + findSize);
    const FileDescriptor in = memoryFile(content);
    const FileDescriptor input = FileDescriptor::openForReading(pathOf(in));
    FileDescriptor output;
    const TextSearcher searcher(find, TextSearcher::Characters::DoubleByte);
    const ContentResult result = replaceContent(input, [&]() -> const FileDescriptor& {
        FUZZ_CHECK(output.get() < 0); // opened once at most
        output = openOutput(out);
        return output;
    }, searcher, "<>", settings);

    std::uint64_t lines = 0;
    const std::string expected = testing::byLines(content, crlf, [&](const std::string& line) {
        bool changed = false;
        std::string replaced = testing::referenceReplaceLine(line, find, "<>", changed);
        lines += changed;
        return replaced;
    });
    FUZZ_CHECK(result.matched == (lines > 0));
    FUZZ_CHECK(result.linesChanged == lines);
    FUZZ_CHECK(testing::contentsOf(out) == (lines > 0 ? expected : std::string()));
    return 0;
}
