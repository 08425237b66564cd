// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentConversion.h"

#include "ConversionPass.h"
#include "FileEncoding.h"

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
    if (!conversion) {
        copyPass(in, output, settings);
        output.finish();
        result.bytesWritten = output.written();
        return result;
    }
    const Direction direction = conversion->direction();
    const EncodingFamily hint = sourceFamily(direction);
    // The whole text in the class the detection gave it; GB18030's four-byte codes, which its
    // class (GBK) does not hold, are copied as they are.
    const auto convertAs = [&] {
        if (isUtf16(result.encodingClass) || result.inTarget) // a copy is byte for byte
            output.keepLineEnds();
        if (result.inTarget) {
            copyPass(in, output, settings);
            return;
        }
        const PassResult pass = convertPass(in, output, *conversion, result.encodingClass, settings, {});
        result.keptInvalid = !pass.valid && result.encoding == TextEncoding::Gb18030;
        if (!pass.valid && !result.keptInvalid)
            throw FileError(in.name() + " changed while it was read");
        result.fills = pass.fills;
    };
    // A file the output may be written twice for is looked at by its start only, and converted in
    // the class that gives it as the whole is read; only a byte that does not fit that class has
    // the whole file looked at, and converted again. Otherwise the whole file decides first.
    const FileDetection first = detectContent(in, hint, settings, settings.outputRewritable ? DetectionPrefix : ~std::uint64_t{0});
    noteDetection(result, first.detection, direction);
    // A start that is ASCII, unknown (a UTF-16 text cut at an odd byte), unsure, GB18030 or in
    // the target says too little, or is not checked by a conversion pass: the whole file decides.
    const TextEncoding seen = result.encoding;
    const bool needsWhole = result.inTarget || result.unsure || seen == TextEncoding::Gb18030 || seen == TextEncoding::Ascii
        || seen == TextEncoding::Unknown;
    if (first.whole || needsWhole) {
        if (!first.whole)
            noteDetection(result, detectContent(in, hint, settings).detection, direction);
        convertAs();
    } else {
        if (isUtf16(result.encodingClass))
            output.keepLineEnds();
        // In table mode the strict pass writes the byte-wise conversion, which is what a text in no
        // encoding gets; phrase mode converts such a text again through the tables.
        const bool passIsByteWise = conversion->mode() == ConversionMode::Tables && result.encodingClass == EncodingClass::Strict;
        std::optional<Detection> whole;
        const PassResult pass = convertPass(in, output, *conversion, result.encodingClass, settings, [&](bool validSoFar) {
            if (!validSoFar && !whole)
                whole = detectContent(in, hint, settings).detection;
            return !whole || (passIsByteWise && whole->encoding == TextEncoding::Unknown);
        });
        if (whole)
            noteDetection(result, *whole, direction);
        if (pass.completed) {
            result.fills = pass.fills;
        } else {
            output.discard();
            convertAs();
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
