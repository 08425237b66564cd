// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileEncoding.h"

#include <algorithm>

namespace korvane {

EncodingFamily sourceFamily(Direction direction)
{
    return direction == Direction::GBToBig ? EncodingFamily::Gb : EncodingFamily::Big5;
}

std::optional<EncodingClass> conversionClass(TextEncoding encoding, Direction direction)
{
    const EncodingFamily family = familyOf(encoding);
    if ((family == EncodingFamily::Gb || family == EncodingFamily::Big5) && family != sourceFamily(direction))
        return std::nullopt;
    switch (encoding) {
    case TextEncoding::Ascii:
    case TextEncoding::Gb2312:
    case TextEncoding::Big5:
        return EncodingClass::Strict;
    case TextEncoding::Gbk:
    case TextEncoding::Gb18030:
    case TextEncoding::Big5Hkscs:
        return EncodingClass::Wider;
    case TextEncoding::Utf8:
        return EncodingClass::Utf8;
    case TextEncoding::Utf16LE:
        return EncodingClass::Utf16LE;
    case TextEncoding::Utf16BE:
        return EncodingClass::Utf16BE;
    case TextEncoding::Unknown:
        break;
    }
    return EncodingClass::Undecodable;
}

TextEncoding encodingOfClass(EncodingClass encodingClass, Direction direction)
{
    const bool gb = direction == Direction::GBToBig;
    switch (encodingClass) {
    case EncodingClass::Strict:
        return gb ? TextEncoding::Gb2312 : TextEncoding::Big5;
    case EncodingClass::Wider:
        return gb ? TextEncoding::Gbk : TextEncoding::Big5Hkscs;
    case EncodingClass::Utf8:
        return TextEncoding::Utf8;
    case EncodingClass::Utf16LE:
        return TextEncoding::Utf16LE;
    case EncodingClass::Utf16BE:
        return TextEncoding::Utf16BE;
    case EncodingClass::Undecodable:
        break;
    }
    return TextEncoding::Unknown;
}

FileDetection detectContent(const OpenFile& in, std::optional<EncodingFamily> hint, const StreamSettings& settings,
                            std::uint64_t limit)
{
    EncodingDetector detector(hint);
    BlockInput input(in, settings.blockSize, 0);
    PassProgress progress(in, settings.host);
    bool whole = false;
    while (!detector.decided()) {
        progress.yieldAt(input.read());
        if (input.read() >= limit)
            break;
        if (!input.refill(0)) {
            whole = true;
            break;
        }
        const std::string_view fresh = input.fresh();
        detector.feed(fresh.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(fresh.size(), limit - input.offset()))));
    }
    return {detector.finish(), whole || detector.decided()};
}

void noteDetection(ContentResult& result, const Detection& detection, Direction direction)
{
    result.encoding = detection.encoding;
    result.detected = true;
    result.unsure = !detection.sure;
    const std::optional<EncodingClass> found = conversionClass(detection.encoding, direction);
    result.inTarget = !found;
    result.encodingClass = found.value_or(EncodingClass::Strict);
    result.firstNonStrictLine = detection.encoding == TextEncoding::Unknown ? detection.firstInvalidLine : 0;
}

} // namespace korvane
