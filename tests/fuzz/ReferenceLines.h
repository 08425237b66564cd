#pragma once
// The plain line split the byte readers must agree with: a line ends at LF, CR LF or a lone CR,
// the line end is not part of the line, and the last line may lack its line end.

#include <string>
#include <string_view>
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

} // namespace korvane::testing
