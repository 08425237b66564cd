#include "ContentConversion.h"

#include "ContentClass.h"

#include <algorithm>
#include <functional>

namespace korvane {
namespace {

// One pass over the whole of `in` through `converter` (the one place where a text meets the
// converter of its class), written to `output`. After each block is converted, and after the
// text's end, `goOn` may end the pass before those bytes are written: false is returned then.
bool convertPass(const OpenFile& in, BlockOutput& output, TextConverter& converter,
                 const StreamSettings& settings, const std::function<bool()>& goOn)
{
    BlockInput input(in, settings.blockSize, 0);
    const std::unique_ptr<char[]> converted = allocateBuffer(std::max<std::size_t>(converter.maxOutputSize(settings.blockSize), 4));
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

ContentResult convertContent(const OpenFile& in, const OpenFile& out,
                             std::optional<Direction> direction, const StreamSettings& settings)
{
    BlockOutput output(out, settings.lineEnds);
    ContentResult result;
    if (!direction) {
        copyPass(in, output, settings);
    } else {
        TextConverter strict(*direction, EncodingClass::Strict);
        std::optional<TextClass> found;
        const bool done = convertPass(in, output, strict, settings, [&] {
            if (!strict.valid() && !found)
                found = classifyContent(in, *direction, settings);
            return !found || found->encodingClass == EncodingClass::Undecodable;
        });
        if (found) {
            result.encodingClass = found->encodingClass;
            result.firstNonStrictLine = found->firstNonStrictLine;
        }
        if (!done) {
            output.discard();
            TextConverter converter(*direction, found->encodingClass);
            convertPass(in, output, converter, settings, {});
            if (!converter.valid())
                throw FileError(in.name() + " changed while it was read");
            result.fills = converter.fillCount();
        }
    }
    output.finish();
    result.bytesWritten = output.written();
    return result;
}

} // namespace korvane
