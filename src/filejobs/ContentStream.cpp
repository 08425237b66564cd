// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentStream.h"

#include "HelperQueue.h"
#include "JobHost.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {
namespace {

// Supplies the content functions with reusable buffers, a once-only stream read as if it were a
// file, block-wise input that carries a line's unfinished tail forward, and an output that applies
// the line-end policy and writes through a fixed buffer. Buffers come from allocateBuffer and go
// back to a small per-thread list when a Buffer is destroyed, so later BlockInput and BlockOutput
// objects on that thread reuse them. Every output byte passes through append. Append either writes
// straight to the file or, after writeOn, hands full buffers to a helper queue while the other
// buffer fills. Finish and discard wait for those queued writes.
constexpr std::size_t OutputBufferSize = 128 * 1024;
// writeBehind: how much output is sent on to the disk at a time.
constexpr std::uint64_t WriteBehindStep = 8 << 20;

// The buffers kept for reuse on this thread: few, so that memory stays bounded.
struct KeptBuffers {
    // A buffer returned while eight are already kept is freed instead.
    static constexpr std::size_t Most = 8;
    std::vector<std::pair<std::size_t, char*>> buffers;
    // Frees the kept buffers when the thread ends.
    ~KeptBuffers()
    {
        for (const auto& kept : buffers)
            delete[] kept.second;
    }
};
thread_local KeptBuffers t_kept;

} // namespace

void BufferReturn::operator()(char* buffer) const
{
    // The size is stored with the pointer because allocateBuffer reuses only a buffer of exactly
    // the requested size.
    if (t_kept.buffers.size() < KeptBuffers::Most)
        t_kept.buffers.emplace_back(size, buffer);
    else
        delete[] buffer;
}

Buffer allocateBuffer(std::size_t size)
{
    std::vector<std::pair<std::size_t, char*>>& kept = t_kept.buffers;
    // The search starts from the most recently returned buffer. std::next(it).base() is the
    // forward iterator to the same element as it, so exactly that entry is erased.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->first == size) {
            char* buffer = it->second;
            kept.erase(std::next(it).base());
            return Buffer(buffer, {size});
        }
    }
    // A failed new becomes a FileError, so only the file in hand fails.
    try {
        return Buffer(new char[size], {size});
    } catch (const std::bad_alloc&) {
        throw FileError("Not enough memory for a buffer of " + std::to_string(size) + " bytes");
    }
}

void PassProgress::yieldAt(std::uint64_t read)
{
    // Only from the second block on: a file of one block is done before anyone could see it.
    const bool secondBlock = m_firstBlock > 0 && read > m_firstBlock;
    // A call with read 0 leaves m_firstBlock at 0, so the first call with bytes is the one
    // recorded as the first block.
    if (m_firstBlock == 0)
        m_firstBlock = read;
    if (m_host && secondBlock) {
        // The size is looked up once. A failed status or a non-regular file gives 0, which turns
        // off the byte reports without looking again.
        if (!m_size) {
            const std::optional<struct stat> status = statusIfOpen(m_file.get());
            m_size = status && S_ISREG(status->st_mode) ? static_cast<std::uint64_t>(status->st_size) : 0;
        }
        if (*m_size > 0)
            m_host->setFileBytes(std::min(read, *m_size), *m_size);
    }
    yieldOrStop(m_host);
}

ReadOnce::ReadOnce(int fd, std::string name, std::string readAhead, JobHost* host)
    : m_fd(fd), m_name(std::move(name)), m_ahead(std::move(readAhead)), m_host(host)
{
}

std::size_t ReadOnce::readAt(char* buffer, std::size_t size, std::uint64_t offset)
{
    // Offsets must follow on exactly: after reads of 10 and 6 bytes, the next offset must be 16.
    if (offset != m_next)
        throw FileError("Cannot read " + m_name + " again: it is a stream");
    std::size_t got = 0;
    if (offset < m_ahead.size()) {
        // With 10 bytes read ahead, offset 4 and size 100 give 6 bytes. The fd is read only at the
        // next call, so a call may return fewer than size bytes before the end.
        got = std::min<std::size_t>(size, m_ahead.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, m_ahead.data() + offset, got);
    } else {
        if (!m_ahead.empty())
            std::string().swap(m_ahead); // its memory is not needed again
        ssize_t read;
        // A read interrupted by a signal is retried after a stop check.
        while ((read = ::read(m_fd, buffer, size)) < 0) {
            if (errno != EINTR)
                throw errnoError("Cannot read", m_name);
            yieldOrStop(m_host); // a signal asking for a stop while the stream is silent
        }
        got = static_cast<std::size_t>(read);
    }
    m_next += got;
    return got;
}

std::size_t OpenFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) const
{
    return m_stream ? m_stream->readAt(buffer, size, offset) : korvane::readAt(m_fd, buffer, size, offset, m_name);
}

std::size_t findLineEnd(const char* data, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each 16-byte chunk is compared with CR and LF, and movemask gives one bit per byte. A mask
    // of 0b1000 returns i + 3. The byte loop below handles a tail shorter than 16.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < size && data[i] != '\r' && data[i] != '\n')
        ++i;
    return i;
}

BlockInput::BlockInput(const OpenFile& file, std::size_t blockSize, std::size_t keepLimit)
    : m_file(file), m_blockSize(blockSize), m_buffer(allocateBuffer(blockSize + keepLimit))
{
}

bool BlockInput::refill(std::size_t keep)
{
    // With m_size 100 and keep 30, bytes 70..99 move to the front and m_offset grows by 70. The
    // next read starts at m_offset + 30, the old read(). memmove is used because the two ranges
    // may overlap.
    if (keep > 0)
        std::memmove(m_buffer.get(), m_buffer.get() + m_size - keep, keep);
    m_offset += m_size - keep;
    m_size = keep;
    m_kept = keep;
    const std::size_t got = m_file.readAt(m_buffer.get() + keep, m_blockSize, m_offset + keep);
    m_size += got;
    return got > 0;
}

BlockOutput::BlockOutput(const OpenFile& file, LineEnds lineEnds, bool writeBehind)
    : m_file(file), m_lineEnds(lineEnds), m_buffer(allocateBuffer(OutputBufferSize)), m_writeBehind(writeBehind)
{
}

void BlockOutput::wrote(std::uint64_t bytes)
{
    m_written += bytes;
    // Each time 8 MiB have built up since the last start, writeback of exactly that range is
    // started.
    if (m_writeBehind && m_written - m_sentOn >= WriteBehindStep) {
        startWriteback(m_file.get(), m_sentOn, m_written - m_sentOn);
        m_sentOn = m_written;
    }
}

void BlockOutput::source(const char* data, std::size_t size)
{
    if (m_lineEnds == LineEnds::AsRead) {
        append(data, size);
        return;
    }
    if (size == 0)
        return;
    std::size_t i = 0;
    // A CR that ended the previous call has already been written as CR LF, so its LF is dropped.
    if (m_afterCR && data[0] == '\n')
        i = 1; // the LF of a CR LF whose CR came with the previous bytes
    m_afterCR = false;
    while (i < size) {
        // "a\r\nb" gives "a", CR LF, then "b" with the line left open. A lone CR or LF also
        // becomes CR LF.
        const std::size_t end = i + findLineEnd(data + i, size - i);
        append(data + i, end - i);
        if (end == size) {
            m_lineOpen = true;
            return;
        }
        append("\r\n", 2);
        m_lineOpen = false;
        if (data[end] == '\r' && end + 1 == size)
            m_afterCR = true;
        i = end + (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1);
    }
}

void BlockOutput::replaced(std::string_view text)
{
    // The text contains no line end, so it only keeps the line open.
    append(text.data(), text.size());
    m_afterCR = false;
    m_lineOpen = true;
}

void BlockOutput::sourceFromFile(const OpenFile& input, std::uint64_t length)
{
    // The kernel copy writes to the file directly, so it is tried only when bytes pass through
    // unchanged and nothing is buffered ahead of them.
    std::uint64_t done = m_lineEnds == LineEnds::AsRead && m_used == 0 ? copyInKernel(input, length) : 0;
    if (done == length)
        return;
    const Buffer scratch = allocateBuffer(DefaultBlockSize);
    while (done < length) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(DefaultBlockSize, length - done));
        const std::size_t got = readAt(input.get(), scratch.get(), want, done, input.name());
        if (got == 0)
            throw FileError(input.name() + " became shorter while it was read");
        source(scratch.get(), got);
        done += got;
    }
}

// Copies the first `length` bytes of input to the output without passing them through this
// process. Returns how many bytes were copied before the system said it cannot copy this way
// (between file systems, or on old kernels), 0 at the least.
std::uint64_t BlockOutput::copyInKernel(const OpenFile& input, std::uint64_t length)
{
    std::uint64_t from = 0;
    while (from < length) {
        const std::optional<std::size_t> copied
            = korvane::copyInKernel(input.get(), from, m_file.get(), static_cast<std::size_t>(length - from), m_file.name());
        if (!copied)
            break;
        if (*copied == 0)
            throw FileError(input.name() + " became shorter while it was read");
        wrote(*copied);
    }
    return from;
}

void BlockOutput::finish()
{
    // A CR LF is added only if bytes came after the last line end, so an empty file stays empty.
    if (m_lineEnds == LineEnds::CrLf && m_lineOpen) {
        append("\r\n", 2);
        m_lineOpen = false;
    }
    flush();
    drain();
}

void BlockOutput::writeOn(HelperQueue& writer)
{
    m_writer = &writer;
    m_writing = allocateBuffer(OutputBufferSize);
}

void BlockOutput::drain()
{
    if (m_writer)
        m_writer->finishThrough(m_lastWrite);
}

void BlockOutput::discard()
{
    drain();
    // Pending writes are drained first, so no queued task writes into the file after it is
    // emptied.
    truncateToEmpty(m_file.get(), m_file.name());
    m_used = 0;
    m_written = 0;
    m_sentOn = 0;
    m_afterCR = false;
    m_lineOpen = false;
}

void BlockOutput::append(const char* data, std::size_t size)
{
    // Each pass of the loop fills the buffer to exactly full, then flushes it.
    if (m_writer) { // the caller's bytes may change once this returns: every byte is buffered
        while (m_used + size > OutputBufferSize) {
            const std::size_t part = OutputBufferSize - m_used;
            std::memcpy(m_buffer.get() + m_used, data, part);
            m_used += part;
            flush();
            data += part;
            size -= part;
        }
    } else if (size >= OutputBufferSize / 2) { // a long stretch goes out from where it is, with what is buffered
        writeOut(m_buffer.get(), m_used, data, size);
        m_used = 0;
        return;
    }
    if (m_used + size > OutputBufferSize)
        flush();
    if (size > 0) // an empty view may hold no pointer at all
        std::memcpy(m_buffer.get() + m_used, data, size);
    m_used += size;
}

void BlockOutput::flush()
{
    if (m_writer) {
        // Waiting for the previous task frees m_writing before the swap. The task gets its pointer
        // and size by value because m_used is reset right after.
        m_writer->finishThrough(m_lastWrite); // the other buffer is free again
        std::swap(m_buffer, m_writing);
        m_lastWrite = m_writer->post([this, data = m_writing.get(), size = m_used] { writeOut(data, size, nullptr, 0); });
    } else {
        writeOut(m_buffer.get(), m_used, nullptr, 0);
    }
    m_used = 0;
}

void BlockOutput::writeOut(const char* first, std::size_t firstSize, const char* second, std::size_t secondSize)
{
    writeAll(m_file.get(), {first, firstSize}, {second, secondSize}, m_file.name());
    // Counting here drives write-behind for both direct and queued writes.
    wrote(firstSize + secondSize);
}

} // namespace korvane
