// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentConversion.h"

#include "ContentClass.h"
#include "HelperThread.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace korvane {
namespace {

// Files of more blocks than this are written on a second thread (WritingThread).
constexpr off_t BlocksWrittenHere = 8;

// Writes converted blocks to the output on a second thread while this one reads and converts
// the next, so that on two cores the two halves of the work overlap: two buffers, one filled
// here while the other is written there. Nothing else is shared: the thread touches the output
// only between hand() and the next hand() or drain() returning. Its constructor throws
// std::system_error when the thread cannot be started.
class WritingThread {
public:
    WritingThread(BlockOutput& output, std::size_t bufferSize)
        : m_output(output), m_buffers{allocateBuffer(bufferSize), allocateBuffer(bufferSize)}, m_thread(startHelperThread([this] { run(); }))
    {
    }
    // Lets the block in hand be written, then ends the thread.
    ~WritingThread()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    WritingThread(const WritingThread&) = delete;
    WritingThread& operator=(const WritingThread&) = delete;

    // The buffer to fill next, which the thread does not touch.
    char* buffer() { return m_buffers[m_next].get(); }
    // Hands the first `size` bytes of buffer() to the thread, once it has written the block
    // before (whose failure is thrown here).
    void hand(std::size_t size)
    {
        std::unique_lock lock(m_mutex);
        waitUntilIdle(lock);
        m_block = {m_buffers[m_next].get(), size};
        m_next ^= 1;
        lock.unlock();
        m_changed.notify_all();
    }
    // Waits until the block in hand is written; its failure is thrown here.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        waitUntilIdle(lock);
    }

private:
    void waitUntilIdle(std::unique_lock<std::mutex>& lock)
    {
        m_changed.wait(lock, [this] { return !m_block.data(); });
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_block.data() || m_quit; });
            if (!m_block.data())
                return;
            const std::string_view block = m_block;
            lock.unlock();
            try {
                m_output.source(block.data(), block.size());
            } catch (...) {
                lock.lock();
                m_failure = std::current_exception();
                lock.unlock();
            }
            lock.lock();
            m_block = {};
            m_changed.notify_all();
        }
    }

    BlockOutput& m_output;
    Buffer m_buffers[2];
    int m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string_view m_block; // handed to the thread and not written yet
    std::exception_ptr m_failure;
    bool m_quit = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

// One pass over the whole of `in` through `converter` (the one place where a text meets the
// converter of its class), written to `output`. After each block is converted, and after the
// text's end, `goOn` may end the pass before those bytes are written: false is returned then.
// The output is in the caller's hands again when this returns or throws.
bool convertPass(const OpenFile& in, BlockOutput& output, BlockConverter& converter,
                 const StreamSettings& settings, const std::function<bool()>& goOn)
{
    BlockInput input(in, settings.blockSize, 0);
    const std::size_t room = std::max<std::size_t>(converter.maxOutputSize(settings.blockSize), 4);
    Buffer converted;
    std::optional<WritingThread> writer;
    const std::optional<struct stat> status = statusIfOpen(in.get());
    if (status && status->st_size / BlocksWrittenHere > static_cast<off_t>(settings.blockSize)) {
        try {
            writer.emplace(output, room);
        } catch (const std::system_error&) {
            // A limit on threads: the file is written on this thread.
        }
    }
    if (!writer)
        converted = allocateBuffer(room);
    for (bool more = true; more;) {
        yieldOrStop(settings.host);
        more = input.refill(0);
        char* out = writer ? writer->buffer() : converted.get();
        const std::size_t size = more ? converter.convert({input.data(), input.size()}, out) : converter.finish(out);
        if (goOn && !goOn())
            return false;
        if (writer)
            writer->hand(size);
        else
            output.source(out, size);
    }
    if (writer)
        writer->drain();
    return true;
}

void copyPass(const OpenFile& in, BlockOutput& output, const StreamSettings& settings)
{
    BlockInput input(in, settings.blockSize, 0);
    for (;;) {
        yieldOrStop(settings.host);
        if (!input.refill(0))
            return;
        output.source(input.data(), input.size());
    }
}

} // namespace

ContentResult convertContent(const OpenFile& in, const OpenFile& out, const JobConversion* conversion,
                             const StreamSettings& settings)
{
    BlockOutput output(out, settings.lineEnds);
    ContentResult result;
    // The whole text in the class it was found to be in.
    const auto convertAs = [&](EncodingClass encodingClass) {
        const std::unique_ptr<BlockConverter> converter = conversion->converterFor(encodingClass);
        convertPass(in, output, *converter, settings, {});
        if (!converter->valid())
            throw FileError(in.name() + " changed while it was read");
        result.fills = converter->fillCount();
    };
    if (!conversion) {
        copyPass(in, output, settings);
    } else if (!settings.outputRewritable) {
        const TextClass found = classifyContent(in, conversion->direction(), settings);
        result.encodingClass = found.encodingClass;
        result.firstNonStrictLine = found.firstNonStrictLine;
        convertAs(found.encodingClass);
    } else {
        // In table mode the strict pass writes the byte-wise conversion, which is what an
        // Undecodable text gets; phrase mode converts such a text again through the tables.
        const bool strictPassIsUndecodables = conversion->mode() == ConversionMode::Tables;
        const std::unique_ptr<BlockConverter> strict = conversion->converterFor(EncodingClass::Strict);
        std::optional<TextClass> found;
        const bool done = convertPass(in, output, *strict, settings, [&] {
            if (!strict->valid() && !found)
                found = classifyContent(in, conversion->direction(), settings);
            return !found || (strictPassIsUndecodables && found->encodingClass == EncodingClass::Undecodable);
        });
        if (found) {
            result.encodingClass = found->encodingClass;
            result.firstNonStrictLine = found->firstNonStrictLine;
        }
        if (done) {
            result.fills = strict->fillCount(); // phrase mode: a character the target lacks
        } else {
            output.discard();
            convertAs(found->encodingClass);
        }
    }
    output.finish();
    result.bytesWritten = output.written();
    return result;
}

ContentResult convertContent(const OpenFile& in, const OpenFile& out, std::optional<Direction> direction,
                             const StreamSettings& settings)
{
    if (!direction)
        return convertContent(in, out, static_cast<const JobConversion*>(nullptr), settings);
    const JobConversion tables(*direction, ConversionMode::Tables);
    return convertContent(in, out, &tables, settings);
}

} // namespace korvane
