// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentConversion.h"

#include "ContentClass.h"
#include "ConversionPass.h"

namespace korvane {
namespace {

void copyPass(const OpenFile& in, BlockOutput& output, const StreamSettings& settings)
{
    BlockInput input(in, settings.blockSize, 0);
    PassProgress progress(in, settings.host);
    for (;;) {
        progress.yieldAt(input.read());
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
        const PassResult pass = convertPass(in, output, *conversion, encodingClass, settings, {});
        if (!pass.valid)
            throw FileError(in.name() + " changed while it was read");
        result.fills = pass.fills;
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
        std::optional<TextClass> found;
        const PassResult pass = convertPass(in, output, *conversion, EncodingClass::Strict, settings, [&](bool validSoFar) {
            if (!validSoFar && !found)
                found = classifyContent(in, conversion->direction(), settings);
            return !found || (strictPassIsUndecodables && found->encodingClass == EncodingClass::Undecodable);
        });
        if (found) {
            result.encodingClass = found->encodingClass;
            result.firstNonStrictLine = found->firstNonStrictLine;
        }
        if (pass.completed) {
            result.fills = pass.fills;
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
