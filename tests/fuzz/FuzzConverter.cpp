// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, both directions: the result keeps the length, agrees with the plain byte-by-byte
// conversion, and converting in place gives the same bytes.
#include "FuzzCheck.h"
#include "ReferenceConverter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto direction : {korvane::Direction::GBToBig, korvane::Direction::BigToGB}) {
        const std::string expected = korvane::testing::referenceConvert(direction, input);
        std::string fresh(size, '\0');
        korvane::clsGB2BIG::convert(direction, input, fresh.data());
        FUZZ_CHECK(fresh == expected);
        std::string inPlace(input);
        korvane::clsGB2BIG::convert(direction, inPlace, inPlace.data());
        FUZZ_CHECK(inPlace == expected);
    }
    return 0;
}
