// SPDX-License-Identifier: GPL-3.0-or-later
// A mappings file and a text, split at the first zero byte: any file parses, its problems come
// in line order, and the text converts the same whole and in parts, in both directions: by the
// phrase converter (its valid UTF-8 start), and as bytes by the job's converter of every class
// in both modes, which never writes more than it promises.
#include "BlockSplits.h"
#include "FuzzCheck.h"
#include "JobConversion.h"
#include "PhraseConverter.h"
#include "UserMappings.h"
#include "Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace korvane;

void checkBlockConverters(const JobConversion& conversion, std::string_view bytes)
{
    std::vector<std::string_view> threes;
    for (std::size_t at = 0; at < bytes.size(); at += 3)
        threes.push_back(bytes.substr(at, 3));
    for (const auto encodingClass : {EncodingClass::Strict, EncodingClass::Wider, EncodingClass::Utf8, EncodingClass::Undecodable}) {
        const auto whole = conversion.converterFor(encodingClass);
        const auto inParts = conversion.converterFor(encodingClass);
        const testing::Converted one = testing::convertInBlocks(*whole, {bytes});
        const testing::Converted many = testing::convertInBlocks(*inParts, threes);
        FUZZ_CHECK(one.withinBound && many.withinBound);
        FUZZ_CHECK(one.bytes == many.bytes && one.fills == many.fills && one.firstInvalid == many.firstInvalid);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const auto mappings = UserMappings::parse(input.substr(0, split));
    std::size_t lastLine = 0;
    for (const auto& problem : mappings.problems()) {
        FUZZ_CHECK(problem.line > lastLine);
        lastLine = problem.line;
    }
    const std::string_view bytes = input.substr(std::min(split + 1, input.size()));
    std::u32string text;
    decodeUtf8(bytes, text); // its valid start
    for (const auto direction : {Direction::GBToBig, Direction::BigToGB}) {
        const PhraseConverter converter(direction, &mappings);
        std::u32string whole, parts, pending;
        converter.convert(text, whole);
        for (std::size_t at = 0; at < text.size(); at += 3) {
            pending.append(text, at, 3);
            pending.erase(0, converter.convertHead(pending, parts));
        }
        converter.convert(pending, parts);
        FUZZ_CHECK(whole == parts);
        for (const auto mode : {ConversionMode::Tables, ConversionMode::Phrases})
            checkBlockConverters(JobConversion(direction, mode, &mappings), bytes);
    }
    return 0;
}
