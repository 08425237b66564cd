// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plain line-by-line definitions that the block-wise readers and content functions must
// agree with: a line ends at LF, CR LF or a lone CR, the line end is not part of the line, and
// the last line may lack its line end.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::testing {

inline std::vector<std::string> referenceLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The lines, each with the line end it had ("" for a last line without one).
inline std::vector<std::pair<std::string, std::string>> linesWithEnds(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        const std::size_t endSize = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        lines.emplace_back(text.substr(start, i - start), text.substr(i, endSize));
        i += endSize - 1;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start), "");
    return lines;
}

// Each line changed on its own by `change`, then ended as it was or, with crlf, by CR LF.
template <typename Change>
std::string byLines(std::string_view text, bool crlf, Change change)
{
    std::string out;
    for (const auto& [line, end] : linesWithEnds(text))
        out += change(line) + (crlf ? std::string("\r\n") : end);
    return out;
}

// The replace job on one line: every occurrence of find that starts a character (a byte of
// 0x81 or more starts a two-byte character) replaced, scanning from the left without overlaps.
// Sets changed when there was one.
inline std::string referenceReplaceLine(const std::string& line, const std::string& find, const std::string& with,
                                        bool& changed)
{
    std::string out;
    std::size_t i = 0;
    changed = false;
    while (i < line.size()) {
        if (!find.empty() && line.compare(i, find.size(), find) == 0) {
            out += with;
            i += find.size();
            changed = true;
        } else {
            const std::size_t width = static_cast<unsigned char>(line[i]) >= 0x81 ? 2 : 1;
            out += line.substr(i, width);
            i += width;
        }
    }
    return out;
}

} // namespace korvane::testing
