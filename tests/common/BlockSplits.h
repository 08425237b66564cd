// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Feeding a text to a BlockConverter in blocks cut at chosen places, the way a job streams a
// file: a converter's result must not depend on where the blocks end.

#include "BlockConverter.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

// The text in blocks that end at the given cut points (ascending, within the text).
inline std::vector<std::string_view> blocks(std::string_view text, std::initializer_list<std::size_t> cuts)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        parts.push_back(text.substr(from, cut - from));
        from = cut;
    }
    parts.push_back(text.substr(from));
    return parts;
}

// Every split of the text into two blocks, and one byte at a time.
inline std::vector<std::vector<std::string_view>> everySplit(std::string_view text)
{
    std::vector<std::vector<std::string_view>> splits{blocks(text, {})};
    for (std::size_t cut = 1; cut < text.size(); ++cut)
        splits.push_back(blocks(text, {cut}));
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes.push_back(text.substr(i, 1));
    splits.push_back(bytes);
    return splits;
}

struct Converted {
    std::string bytes;
    std::uint64_t fills;
    std::uint64_t firstInvalid;
    bool withinBound; // no call wrote more than maxOutputSize() allowed
};

inline Converted convertInBlocks(BlockConverter& converter, const std::vector<std::string_view>& parts)
{
    std::string out;
    bool withinBound = true;
    const auto take = [&](std::size_t bound, auto write) {
        std::string buffer(bound, '\0');
        const std::size_t written = write(buffer.data());
        withinBound = withinBound && written <= bound;
        out.append(buffer.data(), written);
    };
    for (const std::string_view part : parts)
        take(converter.maxOutputSize(part.size()), [&](char* buffer) { return converter.convert(part, buffer); });
    take(converter.maxOutputSize(0), [&](char* buffer) { return converter.finish(buffer); });
    return {out, converter.fillCount(), converter.firstInvalidOffset(), withinBound};
}

} // namespace korvane::testing
