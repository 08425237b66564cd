#include "ContentConversion.h"

#include "BlockThreads.h"
#include "ContentClass.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>

namespace korvane {
namespace {

// Files of more blocks than this are read and written on helper threads (BlockThreads.h).
constexpr off_t BlocksWrittenHere = 8;
// Such a file goes in blocks this many times larger, since every block handed between the
// threads costs a few thread switches; but never in blocks for which the converter's two output
// buffers could take more than MostOutputRoom.
constexpr std::size_t LongFileBlockFactor = 4;
constexpr std::size_t MostOutputRoom = 8 << 20;

// The reading and the writing thread of a long file.
struct HelperThreads {
    HelperThreads(const OpenFile& in, std::size_t blockSize, BlockOutput& output, std::size_t outputSize)
        : reader(in, blockSize), writer(output, outputSize)
    {
    }
    ReadingThread reader;
    WritingThread writer;
};

// Helper threads for a file of `size` bytes when it is long enough to gain from them and they
// can be started; otherwise none, and the file is converted on this thread alone.
std::unique_ptr<HelperThreads> helpersFor(off_t size, const OpenFile& in, BlockOutput& output,
                                          const BlockConverter& converter, const StreamSettings& settings)
{
    if (size / BlocksWrittenHere <= static_cast<off_t>(settings.blockSize))
        return nullptr;
    std::size_t blockSize = settings.blockSize * LongFileBlockFactor;
    if (2 * converter.maxOutputSize(blockSize) > MostOutputRoom)
        blockSize = settings.blockSize;
    try {
        return std::make_unique<HelperThreads>(in, blockSize, output, std::max<std::size_t>(converter.maxOutputSize(blockSize), 4));
    } catch (const std::system_error&) {
        return nullptr; // a limit on threads: this thread does it all
    }
}

// One pass over the whole of `in` through `converter` (the one place where a text meets the
// converter of its class), written to `output`. After each block is converted, and after the
// text's end, `goOn` may end the pass before those bytes are written: false is returned then.
// The output is in the caller's hands again when this returns or throws.
bool convertPass(const OpenFile& in, BlockOutput& output, BlockConverter& converter,
                 const StreamSettings& settings, const std::function<bool()>& goOn)
{
    struct stat status {};
    const off_t fileSize = ::fstat(in.get(), &status) == 0 ? status.st_size : 0;
    if (const std::unique_ptr<HelperThreads> helpers = helpersFor(fileSize, in, output, converter, settings)) {
        for (bool more = true; more;) {
            yieldOrStop(settings.host);
            const std::string_view block = helpers->reader.next();
            more = !block.empty();
            char* out = helpers->writer.buffer();
            const std::size_t converted = more ? converter.convert(block, out) : converter.finish(out);
            if (goOn && !goOn())
                return false;
            helpers->writer.hand(converted);
        }
        helpers->writer.drain();
        return true;
    }
    BlockInput input(in, settings.blockSize, 0);
    const Buffer converted = allocateBuffer(std::max<std::size_t>(converter.maxOutputSize(settings.blockSize), 4));
    for (bool more = true; more;) {
        yieldOrStop(settings.host);
        more = input.refill(0);
        const std::size_t size = more ? converter.convert({input.data(), input.size()}, converted.get())
                                      : converter.finish(converted.get());
        if (goOn && !goOn())
            return false;
        output.source(converted.get(), size);
    }
    return true;
}

void copyPass(const OpenFile& in, BlockOutput& output, const StreamSettings& settings)
{
    BlockInput input(in, settings.blockSize, 0);
    for (;;) {
        yieldOrStop(settings.host);
        if (!input.refill(0))
            return;
        output.source(input.data(), input.size());
    }
}

} // namespace

ContentResult convertContent(const OpenFile& in, const OpenFile& out, const JobConversion* conversion,
                             const StreamSettings& settings)
{
    BlockOutput output(out, settings.lineEnds);
    ContentResult result;
    // The whole text in the class it was found to be in.
    const auto convertAs = [&](EncodingClass encodingClass) {
        const std::unique_ptr<BlockConverter> converter = conversion->converterFor(encodingClass);
        convertPass(in, output, *converter, settings, {});
        if (!converter->valid())
            throw FileError(in.name() + " changed while it was read");
        result.fills = converter->fillCount();
    };
    if (!conversion) {
        copyPass(in, output, settings);
    } else if (!settings.outputRewritable) {
        const TextClass found = classifyContent(in, conversion->direction(), settings);
        result.encodingClass = found.encodingClass;
        result.firstNonStrictLine = found.firstNonStrictLine;
        convertAs(found.encodingClass);
    } else {
        // In table mode the strict pass writes the byte-wise conversion, which is what an
        // Undecodable text gets; phrase mode converts such a text again through the tables.
        const bool strictPassIsUndecodables = conversion->mode() == ConversionMode::Tables;
        const std::unique_ptr<BlockConverter> strict = conversion->converterFor(EncodingClass::Strict);
        std::optional<TextClass> found;
        const bool done = convertPass(in, output, *strict, settings, [&] {
            if (!strict->valid() && !found)
                found = classifyContent(in, conversion->direction(), settings);
            return !found || (strictPassIsUndecodables && found->encodingClass == EncodingClass::Undecodable);
        });
        if (found) {
            result.encodingClass = found->encodingClass;
            result.firstNonStrictLine = found->firstNonStrictLine;
        }
        if (done) {
            result.fills = strict->fillCount(); // phrase mode: a character the target lacks
        } else {
            output.discard();
            convertAs(found->encodingClass);
        }
    }
    output.finish();
    result.bytesWritten = output.written();
    return result;
}

ContentResult convertContent(const OpenFile& in, const OpenFile& out, std::optional<Direction> direction,
                             const StreamSettings& settings)
{
    if (!direction)
        return convertContent(in, out, static_cast<const JobConversion*>(nullptr), settings);
    const JobConversion tables(*direction, ConversionMode::Tables);
    return convertContent(in, out, &tables, settings);
}

} // namespace korvane
