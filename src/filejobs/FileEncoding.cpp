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
    // Only a GB or BIG5 family that is not the source is the target family; ASCII, UTF and Unknown
    // go on to the switch. Example: Big5 text under GBToBig has family Big5, not Gb, so it gets
    // nullopt and is copied as it is.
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
    // Unknown has no class of its own and falls through to Undecodable below.
    case TextEncoding::Unknown:
        break;
    }
    return EncodingClass::Undecodable;
}

TextEncoding encodingOfClass(EncodingClass encodingClass, Direction direction)
{
    const bool gb = direction == Direction::GBToBig;
    // This is not the inverse of conversionClass for every encoding: Wider gives GBK though
    // GB18030 is Wider too, and Strict gives GB2312 or BIG5 though ASCII is Strict as well.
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
    // The limit counts from the first byte of 0x80 or more: ASCII alone tells nothing.
    std::optional<std::uint64_t> end;
    bool whole = false;
    while (!detector.decided()) {
        progress.yieldAt(input.read());
        // Reached once a cut block has been fed, since what was read then lies past end; whole
        // stays false.
        if (end && input.read() >= *end)
            break;
        // A failed refill is taken as the end of the file, so the whole file has reached the
        // detector.
        if (!input.refill(0)) {
            whole = true;
            break;
        }
        std::string_view fresh = input.fresh();
        if (!end) {
            const auto high = std::find_if(fresh.begin(), fresh.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            if (high != fresh.end())
                end = input.offset() + static_cast<std::uint64_t>(high - fresh.begin()) + std::min(limit, ~std::uint64_t{0} / 2);
        }
        if (end && input.read() > *end) {
            // Cut after a byte below 0x80, which no multi-byte character holds, so that the start
            // ends between characters: the last one before the limit, else the first after it.
            const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
            const std::string_view before = fresh.substr(0, static_cast<std::size_t>(*end - input.offset()));
            const auto last = std::find_if(before.rbegin(), before.rend(), isAscii);
            const auto next = std::find_if(fresh.begin() + static_cast<std::ptrdiff_t>(before.size()), fresh.end(), isAscii);
            // rend() - last counts the bytes up to and including that ASCII byte: for a 4-byte
            // before of 'a', 'b', 0xC4, 0xE3 it is 2, keeping "ab".
            if (last != before.rend())
                fresh = before.substr(0, static_cast<std::size_t>(before.rend() - last));
            else if (next != fresh.end())
                fresh = fresh.substr(0, static_cast<std::size_t>(next - fresh.begin()) + 1);
            else
                *end = input.read() + 1; // no such byte in this block: on to the next
        }
        // When the block held no ASCII byte, end was moved one past it, so the whole block is fed
        // here and the search goes on in the next block.
        detector.feed(fresh);
    }
    const bool decided = detector.decided(); // before the end of the text is judged
    // whole is false only when the limit stopped reading before the detector decided.
    return {detector.finish(), whole || decided};
}

void noteDetection(ContentResult& result, const Detection& detection, Direction direction)
{
    result.encoding = detection.encoding;
    result.detected = true;
    result.unsure = !detection.sure;
    const std::optional<EncodingClass> found = conversionClass(detection.encoding, direction);
    // A text already in the target family has no class, is marked inTarget, and is recorded as
    // Strict.
    result.inTarget = !found;
    result.encodingClass = found.value_or(EncodingClass::Strict);
    // Only an Unknown detection keeps its first invalid line; every other encoding stores 0.
    result.firstNonStrictLine = detection.encoding == TextEncoding::Unknown ? detection.firstInvalidLine : 0;
}

} // namespace korvane
