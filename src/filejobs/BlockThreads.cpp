/*
 * Reads a file and writes output on helper threads so the caller's work overlaps the I/O.
 * ReadingThread fills a ring of three buffers ahead of the caller, who takes blocks one at a time
 * with next(). WritingThread alternates two buffers, writing one through the BlockOutput on its
 * thread. Each class shares a mutex and one condition variable with its thread. A failure there is
 * kept and rethrown on the caller's next call, and each destructor sets m_quit and joins.
 */
#include "BlockThreads.h"

#include "HelperThread.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace korvane {

ReadingThread::ReadingThread(const OpenFile& file, std::size_t blockSize)
    : m_file(file), m_blockSize(blockSize),
      m_buffers{allocateBuffer(blockSize), allocateBuffer(blockSize), allocateBuffer(blockSize)},
      m_taken(Buffers - 1), // as if the last buffer were in hand: reading starts with the first
      m_thread(startHelperThread([this] { run(); }))
{
}

ReadingThread::~ReadingThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::string_view ReadingThread::next()
{
    std::unique_lock lock(m_mutex);
    // An empty view means end of file. A read failure is thrown once; later calls then return the
    // empty view.
    m_changed.wait(lock, [this] { return m_ready > 0 || m_ended; });
    if (m_ready == 0) {
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        return {};
    }
    // The returned block stays untouched until the next call, because the reader fills only slots
    // that are neither in hand nor ready.
    m_taken = (m_taken + 1) % Buffers;
    --m_ready;
    lock.unlock();
    m_changed.notify_all(); // the block before is free to be read into
    return {m_buffers[m_taken].get(), m_sizes[m_taken]};
}

void ReadingThread::run()
{
    std::uint64_t offset = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // At most Buffers - 1 ready blocks, so the block in hand is never overwritten.
        m_changed.wait(lock, [this] { return m_quit || (!m_ended && m_ready < Buffers - 1); });
        if (m_quit)
            return;
        // Neither the block in hand nor a ready one: taking a block moves m_taken and m_ready
        // together, so the slot stays the same while the lock is let go.
        const int slot = (m_taken + 1 + m_ready) % Buffers;
        lock.unlock();
        ssize_t got = 0;
        // Retries reads cut short by a signal; 0 means end of file, below 0 a failure.
        do
            got = ::pread(m_file.get(), m_buffers[slot].get(), m_blockSize, static_cast<off_t>(offset));
        while (got < 0 && errno == EINTR);
        // The error is built before relocking, while errno still holds the read's failure.
        const std::exception_ptr failure = got < 0 ? std::make_exception_ptr(errnoError("Cannot read", m_file.name())) : nullptr;
        lock.lock();
        if (got > 0) {
            m_sizes[slot] = static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
            ++m_ready;
        } else {
            m_ended = true;
            m_failure = failure;
        }
        m_changed.notify_all();
    }
}

WritingThread::WritingThread(BlockOutput& output, std::size_t bufferSize)
    : m_output(output), m_buffers{allocateBuffer(bufferSize), allocateBuffer(bufferSize)}, m_thread(startHelperThread([this] { run(); }))
{
}

WritingThread::~WritingThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void WritingThread::hand(std::size_t size)
{
    std::unique_lock lock(m_mutex);
    waitUntilIdle(lock);
    // Hands the buffer m_next names, then flips m_next to the other one.
    m_block = {m_buffers[m_next].get(), size};
    m_next ^= 1;
    lock.unlock();
    m_changed.notify_all();
}

void WritingThread::drain()
{
    std::unique_lock lock(m_mutex);
    waitUntilIdle(lock);
}

void WritingThread::waitUntilIdle(std::unique_lock<std::mutex>& lock)
{
    // Idle means the thread has cleared m_block. A failure of the write before is thrown here, so
    // hand or drain reports it.
    m_changed.wait(lock, [this] { return !m_block.data(); });
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void WritingThread::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_block.data() || m_quit; });
        // Only an empty m_block ends the thread, so a block handed before m_quit is still written.
        if (!m_block.data())
            return;
        const std::string_view block = m_block;
        lock.unlock();
        try {
            m_output.source(block.data(), block.size());
        } catch (...) {
            lock.lock();
            // The failure is kept for the caller; m_block is cleared anyway so the waiting caller
            // wakes.
            m_failure = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        m_block = {};
        m_changed.notify_all();
    }
}

} // namespace korvane
