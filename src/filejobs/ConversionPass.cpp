// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConversionPass.h"

#include "HelperQueue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace korvane {
namespace {

// Files of at most this many blocks are converted and written on this thread alone.
constexpr std::uint64_t BlocksWithoutHelper = 8;
// Blocks in flight on two threads: one being read and converted here, up to two waiting for
// their second half or their turn to be written.
constexpr std::size_t BlocksInFlight = 3;

// A block of the file and its converted halves: input [0, split) goes through the first
// converter into out[0], [split, cut) through the second into out[1]; [cut, size) is kept for
// the next block.
struct Block {
    Buffer input;
    Buffer out[2];
    std::size_t size = 0;
    std::size_t split = 0;
    std::size_t cut = 0;
    std::size_t outSize[2] = {};
    bool secondValid = true; // the second converter, after this block's half
    HelperQueue::Ticket converted = 0; // the second half's task, 0 when there is none
    HelperQueue::Ticket written = 0;
};

// Index just after the last line end in data[0, size), or 0 when there is none.
std::size_t afterLastLineEnd(const char* data, std::size_t size)
{
    const void* lf = memrchr(data, '\n', size);
    const std::size_t afterLf = lf ? static_cast<const char*>(lf) - data + 1 : 0;
    const void* cr = memrchr(data + afterLf, '\r', size - afterLf);
    return cr ? static_cast<const char*>(cr) - data + 1 : afterLf;
}

// How much of each block this thread converts, in sixteenths; the helper converts the rest and
// writes. Moved a step towards the helper whenever it keeps up, and back when this thread has
// to wait for it or do its work, so that both threads finish their part of a block together,
// whatever else the machine is doing.
class Share {
public:
    void helperWasBehind(bool behind) { m_sixteenths = std::clamp(m_sixteenths + (behind ? 1 : -1), 4, 16); }
    // Where [0, cut) is split: just after the first line end from this thread's share on, or cut.
    std::size_t splitPoint(const char* data, std::size_t cut) const
    {
        const std::size_t from = cut / 16 * m_sixteenths;
        const std::size_t end = from + findLineEnd(data + from, cut - from);
        return end < cut ? end + 1 : cut;
    }

private:
    int m_sixteenths = 10;
};

} // namespace

bool isLongFile(std::uint64_t size, std::size_t blockSize)
{
    return size / BlocksWithoutHelper > blockSize;
}

PassResult convertPass(const OpenFile& in, BlockOutput& output, const JobConversion& conversion,
                       EncodingClass encodingClass, const StreamSettings& settings,
                       const std::function<bool(bool validSoFar)>& goOn)
{
    const std::size_t blockSize = settings.blockSize;
    const std::optional<struct stat> status = statusIfOpen(in.get());
    // UTF-16 has no line-end byte a block may be cut after: one converter takes the whole text.
    const bool isLong = status && isLongFile(static_cast<std::uint64_t>(status->st_size), blockSize) && !isUtf16(encodingClass);

    const std::unique_ptr<BlockConverter> first = conversion.converterFor(encodingClass);
    std::unique_ptr<BlockConverter> second;
    std::vector<Block> blocks(isLong ? BlocksInFlight : 1);
    HelperQueue queue(isLong); // after what its tasks use: it ends first
    const bool halves = queue.hasHelper();
    const std::size_t inputSize = halves ? 2 * blockSize : blockSize; // a kept end is shorter than a block
    for (Block& block : blocks) {
        block.input = allocateBuffer(inputSize);
        block.out[0] = allocateBuffer(first->maxOutputSize(inputSize) + first->maxOutputSize(0));
        if (halves)
            block.out[1] = allocateBuffer(first->maxOutputSize(inputSize));
    }
    if (halves)
        second = conversion.converterFor(encodingClass);

    Share share;
    bool helperBehind = false; // since the last block was split
    bool secondValid = true; // as of the last second half this thread saw converted
    // Lets a converted block be written once the text so far may go on.
    const auto release = [&](Block& block) {
        helperBehind |= queue.finishThrough(block.converted);
        if (block.converted)
            secondValid = block.secondValid;
        if (goOn && !goOn(first->valid() && secondValid))
            return false;
        block.written = queue.post([&output, &block] {
            output.source(block.out[0].get(), block.outSize[0]);
            output.source(block.out[1].get(), block.outSize[1]);
        });
        return true;
    };

    std::uint64_t offset = 0;
    std::size_t kept = 0;
    Block* previous = nullptr;
    Block* unreleased = nullptr; // converted here, its second half maybe not yet
    PassProgress progress(in, settings.host);
    for (std::size_t n = 0;; ++n) {
        progress.yieldAt(offset);
        Block& block = blocks[n % blocks.size()];
        helperBehind |= queue.finishThrough(block.written);
        if (kept > 0)
            std::memmove(block.input.get(), previous->input.get() + previous->cut, kept);
        const std::size_t got = in.readAt(block.input.get() + kept, blockSize, offset);
        offset += got;
        block.size = kept + got;
        const bool end = got == 0;
        const std::size_t afterLineEnd = halves && !end ? afterLastLineEnd(block.input.get(), block.size) : 0;
        // Without a line end the whole block goes on through the first converter, which carries
        // a cut character over to the next block.
        block.cut = afterLineEnd > 0 ? afterLineEnd : block.size;
        if (afterLineEnd > 0) {
            share.helperWasBehind(std::exchange(helperBehind, false));
            block.split = share.splitPoint(block.input.get(), block.cut);
        } else {
            block.split = block.cut;
        }
        block.outSize[1] = 0;
        block.converted = 0;
        if (block.split < block.cut) {
            block.converted = queue.post([&block, &second] {
                block.outSize[1] = second->convert({block.input.get() + block.split, block.cut - block.split}, block.out[1].get());
                block.secondValid = second->valid();
            });
        }
        block.outSize[0] = block.split > 0 ? first->convert({block.input.get(), block.split}, block.out[0].get()) : 0;
        if (end)
            block.outSize[0] += first->finish(block.out[0].get() + block.outSize[0]);
        if (unreleased && !release(*unreleased))
            return {};
        unreleased = nullptr;
        if (block.converted == 0 || end) {
            if (!release(block))
                return {};
        } else {
            unreleased = &block;
        }
        if (end)
            break;
        kept = block.size - block.cut;
        previous = &block;
    }
    queue.finishAll();
    return {true, first->valid() && (!second || second->valid()),
            first->fillCount() + (second ? second->fillCount() : 0)};
}

} // namespace korvane
