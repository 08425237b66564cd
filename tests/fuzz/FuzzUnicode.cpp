// SPDX-License-Identifier: GPL-3.0-or-later
// Any UTF-16 code units, both directions: the length is kept, and a character only ever changes
// into another character when both have a double-byte code in their charts; everything else
// (ASCII, surrogates, characters outside the charts) stays as it was.
#include "CodeChart.h"
#include "FuzzCheck.h"
#include "UnicodeConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    for (const int way : {1, 2}) {
        const std::u16string result = korvane::convertUnicode(korvane::directionOf(way), text);
        FUZZ_CHECK(result.size() == text.size());
        const auto source = way == 1 ? korvane::Charset::GB2312 : korvane::Charset::BIG5;
        const auto target = way == 1 ? korvane::Charset::BIG5 : korvane::Charset::GB2312;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (result[i] == text[i])
                continue;
            FUZZ_CHECK(korvane::chartEncode(source, text[i]) != 0);
            FUZZ_CHECK(korvane::chartEncode(target, result[i]) != 0);
        }
    }
    FUZZ_CHECK(korvane::convertUnicode(korvane::directionOf(7), text) == text);
    return 0;
}
