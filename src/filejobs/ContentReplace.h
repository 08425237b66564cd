#pragma once
// Replaces a text in the bytes of one open file, writing the result to another, block by block:
// matches are searched in whole blocks, and unchanged stretches are copied without being split
// into lines. The output is opened only at the first match, so a file without one costs no
// write at all; what came before that match is copied then, in the kernel where it can be.

#include "ContentStream.h"
#include "TextSearcher.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace korvane {

// Opens the output at the first match; called at most once.
using OutputOpener = std::function<OpenFile()>;
// Told the number of changed lines so far, once per block in which it grew.
using ChangedLinesListener = std::function<void(std::uint64_t)>;

// Every occurrence of the searcher's text is replaced, scanning from the left without overlaps
// and without searching the inserted text again; the replacement is written as it is. A line
// (bytes between line ends) with at least one replacement counts once in linesChanged.
// Reads `in` from offset 0 to its end. matched is false, and nothing was opened or written,
// when the text does not occur. Throws FileError on a read or write failure, JobStopped on a
// stop request.
ContentResult replaceContent(const OpenFile& in, const OutputOpener& openOutput,
                             const TextSearcher& searcher, std::string_view replacement,
                             const StreamSettings& settings, const ChangedLinesListener& onChangedLines = {});

} // namespace korvane
