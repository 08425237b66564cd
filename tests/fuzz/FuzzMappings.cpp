// A mappings file and a text, split at the first zero byte: any file parses, its problems come
// in line order, and the text converts the same whole and in parts, in both directions.
#include "FuzzCheck.h"
#include "PhraseConverter.h"
#include "UserMappings.h"
#include "Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const auto mappings = korvane::UserMappings::parse(input.substr(0, split));
    std::size_t lastLine = 0;
    for (const auto& problem : mappings.problems()) {
        FUZZ_CHECK(problem.line > lastLine);
        lastLine = problem.line;
    }
    std::u32string text;
    korvane::decodeUtf8(input.substr(std::min(split + 1, input.size())), text); // its valid start
    for (const auto direction : {korvane::Direction::GBToBig, korvane::Direction::BigToGB}) {
        const korvane::PhraseConverter converter(direction, &mappings);
        std::u32string whole, parts, pending;
        converter.convert(text, whole);
        for (std::size_t at = 0; at < text.size(); at += 3) {
            pending.append(text, at, 3);
            pending.erase(0, converter.convertHead(pending, parts));
        }
        converter.convert(pending, parts);
        FUZZ_CHECK(whole == parts);
    }
    return 0;
}
