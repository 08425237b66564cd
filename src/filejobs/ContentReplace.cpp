#include "ContentReplace.h"

#include <algorithm>
#include <optional>

namespace korvane {
namespace {

bool holdsLineEnd(const char* data, std::size_t size)
{
    return findLineEnd(data, size) < size;
}

} // namespace

ContentResult replaceContent(const OpenFile& in, const OutputOpener& openOutput,
                             const TextSearcher& searcher, std::string_view replacement,
                             const StreamSettings& settings, const ChangedLinesListener& onChangedLines)
{
    const std::size_t m = searcher.size();
    const std::size_t window = std::max<std::size_t>(m, 1); // bytes a match needs in view
    BlockInput input(in, settings.blockSize, window);
    std::optional<BlockOutput> output;
    ContentResult result;
    bool lineCounted = false; // the current line has had a replacement already
    std::size_t keep = 0;
    for (bool more = true; more;) {
        yieldOrStop(settings.host);
        more = input.refill(keep);
        const char* data = input.data();
        const std::size_t size = input.size();
        // While more may follow, a match is looked for only where it can be seen whole; the
        // rest is kept for the next block, cut at a character start.
        std::size_t end = size;
        if (more) {
            end = size >= window ? size - (window - 1) : 0;
            if (end > 0 && !searcher.startsCharacter(data, 0, end))
                --end;
        }
        const std::uint64_t linesBefore = result.linesChanged;
        std::size_t from = 0;
        for (std::size_t at; (at = searcher.find(data, size, from, end)) != std::string_view::npos; from = at + m) {
            if (!output) {
                output.emplace(openOutput(), settings.lineEnds);
                output->sourceFromFile(in, input.offset());
            }
            if (!lineCounted || holdsLineEnd(data + from, at - from))
                ++result.linesChanged;
            lineCounted = true;
            output->source(data + from, at - from);
            output->replaced(replacement);
        }
        const std::size_t done = std::max(from, end);
        if (output)
            output->source(data + from, done - from);
        if (lineCounted && holdsLineEnd(data + from, done - from))
            lineCounted = false;
        keep = size - done;
        if (onChangedLines && result.linesChanged != linesBefore)
            onChangedLines(result.linesChanged);
    }
    if (output) {
        output->finish();
        result.bytesWritten = output->written();
        result.matched = true;
    }
    return result;
}

} // namespace korvane
