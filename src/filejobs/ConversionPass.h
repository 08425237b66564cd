// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One pass over a whole file through the job's converter of one encoding class, written to an
// output: the one place where a file's text meets a converter.
//
// A long file is worked on by two threads. Each block is cut after its last line end (the rest
// goes in front of the next block) and split at a line end near its middle: this thread reads
// the block and converts the first half, a helper thread converts the second half and writes
// blocks in order. No character or phrase runs across a line end, so a converter that starts
// after one converts exactly as one that went through everything before it: the halves of the
// second thread go through a converter of their own. Every task of the helper is taken over by
// this thread when it needs it done and the helper has not started it (HelperQueue.h), so a
// helper the system does not schedule delays nothing. Short files, UTF-16 text (whose line ends
// are no single bytes), and every file when no helper thread can be started, are converted and
// written block by block on this thread.

#include "ContentStream.h"
#include "JobConversion.h"

#include <cstdint>
#include <functional>

namespace korvane {

// Whether a file of `size` bytes, read in blocks of blockSize, is long enough to be worked on by
// two threads of its own.
bool isLongFile(std::uint64_t size, std::size_t blockSize = DefaultBlockSize);

struct PassResult {
    bool completed = false; // false: goOn ended the pass
    bool valid = true;      // every byte was valid in the class (BlockConverter::valid)
    std::uint64_t fills = 0;
};

// After blocks are converted, and after the text's end, goOn(validSoFar) may end the pass
// before those bytes are written; it is called on this thread. The output is in the caller's
// hands again when this returns or throws.
PassResult convertPass(const OpenFile& in, BlockOutput& output, const JobConversion& conversion,
                       EncodingClass encodingClass, const StreamSettings& settings,
                       const std::function<bool(bool validSoFar)>& goOn);

} // namespace korvane
