// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, both directions: the classifier and the streaming converters of every class give
// the same results whether the text comes whole or cut into blocks (the first input byte picks
// the cuts and the vector width), never write more than they promise, and the fused strict pass agrees with the plain
// byte-by-byte conversion and strictness walk.
#include "FuzzCheck.h"
#include "PairKernel.h"
#include "ReferenceConverter.h"
#include "TextClassifier.h"
#include "TextConverter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace korvane;

struct Result {
    std::string bytes;
    std::uint64_t fills, firstInvalid;
};

Result convertIn(Direction direction, EncodingClass encodingClass, const std::vector<std::string_view>& blocks)
{
    TextConverter converter(direction, encodingClass);
    Result result;
    for (const std::string_view block : blocks) {
        const std::size_t room = converter.maxOutputSize(block.size());
        std::string out(room + 8, '\x5A');
        const std::size_t written = converter.convert(block, out.data());
        FUZZ_CHECK(written <= room);
        result.bytes.append(out.data(), written);
    }
    char tail[8];
    const std::size_t written = converter.finish(tail);
    FUZZ_CHECK(written <= 3);
    result.bytes.append(tail, written);
    result.fills = converter.fillCount();
    result.firstInvalid = converter.firstInvalidOffset();
    return result;
}

struct Classified {
    EncodingClass encodingClass;
    std::uint64_t offset, line;
};

Classified classifyIn(Direction direction, const std::vector<std::string_view>& blocks)
{
    TextClassifier classifier(direction);
    for (const std::string_view block : blocks)
        classifier.feed(block);
    const EncodingClass encodingClass = classifier.finish();
    return {encodingClass, classifier.firstNonStrictOffset(), classifier.firstNonStrictLine()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned step = data[0] % 37 + 1;
    using korvane::kernel::VectorWidth;
    const VectorWidth widths[] = {VectorWidth::Sse2, VectorWidth::Avx2, VectorWidth::Avx512};
    korvane::kernel::forceVectorWidth(widths[data[0] / 37 % 3]); // stays as it was where the CPU lacks it
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string_view> whole{text};
    std::vector<std::string_view> cut;
    for (std::size_t at = 0; at < text.size(); at += step)
        cut.push_back(text.substr(at, step));

    for (const auto direction : {Direction::GBToBig, Direction::BigToGB}) {
        const Classified a = classifyIn(direction, whole);
        const Classified b = classifyIn(direction, cut);
        FUZZ_CHECK(a.encodingClass == b.encodingClass && a.offset == b.offset && a.line == b.line);
        const std::uint64_t nonStrict = testing::referenceFirstNonStrict(direction, text);
        FUZZ_CHECK((a.encodingClass == EncodingClass::Strict) == (nonStrict == testing::NoInvalid));
        FUZZ_CHECK(isStrictText(direction, text) == (a.encodingClass == EncodingClass::Strict));

        for (const auto encodingClass :
             {EncodingClass::Strict, EncodingClass::Wider, EncodingClass::Utf8, EncodingClass::Undecodable}) {
            const Result x = convertIn(direction, encodingClass, whole);
            const Result y = convertIn(direction, encodingClass, cut);
            FUZZ_CHECK(x.bytes == y.bytes && x.fills == y.fills && x.firstInvalid == y.firstInvalid);
            if (encodingClass == EncodingClass::Strict || encodingClass == EncodingClass::Undecodable)
                FUZZ_CHECK(x.bytes == testing::referenceConvertText(direction, text));
            if (encodingClass == EncodingClass::Strict)
                FUZZ_CHECK(x.firstInvalid == (nonStrict == testing::NoInvalid ? TextConverter::NoOffset : nonStrict));
            if (encodingClass == EncodingClass::Wider)
                FUZZ_CHECK(x.bytes.size() == text.size());
            // A text of the class converts without a byte judged invalid.
            if (encodingClass == a.encodingClass && encodingClass != EncodingClass::Undecodable)
                FUZZ_CHECK(x.firstInvalid == TextConverter::NoOffset);
        }
    }
    return 0;
}
