#pragma once
// The helper threads that let a long file's conversion overlap its reading and its writing on a
// second core: ReadingThread reads the next blocks while this thread converts one, WritingThread
// writes the converted block before. Each owns its few buffers, so memory stays bounded; a
// failure on a helper thread is thrown on the converting thread at its next call. A helper
// thread ends when its owner goes, a stop included. A constructor throws std::system_error when
// its thread cannot be started (HelperThread.h).

#include "ContentStream.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

namespace korvane {

// Reads a file block by block from its start (by offset, as BlockInput does), a few blocks ahead.
class ReadingThread {
public:
    ReadingThread(const OpenFile& file, std::size_t blockSize);
    ~ReadingThread();
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;

    // The next block of the file, valid until the next call; empty at the end of the file. The
    // block before is given back to be read into again.
    std::string_view next();

private:
    static constexpr int Buffers = 3; // one converted here, two read ahead
    void run();

    OpenFile m_file;
    std::size_t m_blockSize;
    Buffer m_buffers[Buffers];
    std::size_t m_sizes[Buffers] = {};
    int m_ready = 0;   // blocks read and not yet taken, from m_taken + 1 on
    int m_taken = -1;  // the buffer in the converting thread's hands
    bool m_ended = false; // the reader found the end (it is after the ready blocks)
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::exception_ptr m_failure;
    bool m_quit = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

// Writes converted blocks to the output: two buffers, one filled by the converting thread while
// the other is written. The thread touches the output only between hand() and the next hand() or
// drain() returning.
class WritingThread {
public:
    WritingThread(BlockOutput& output, std::size_t bufferSize);
    // Lets the block in hand be written, then ends the thread.
    ~WritingThread();
    WritingThread(const WritingThread&) = delete;
    WritingThread& operator=(const WritingThread&) = delete;

    // The buffer to fill next, which the thread does not touch.
    char* buffer() { return m_buffers[m_next].get(); }
    // Hands the first `size` bytes of buffer() to the thread, once it has written the block
    // before (whose failure is thrown here).
    void hand(std::size_t size);
    // Waits until the block in hand is written; its failure is thrown here.
    void drain();

private:
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);
    void run();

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

} // namespace korvane
