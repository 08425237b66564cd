#pragma once
// The helper threads that let conversion overlap reading and writing on a second core:
// ReadingThread reads a long file's next blocks while this thread converts one, WritingThread
// writes the converted block before, and HandOffThread runs any one task at a time (a tree's
// converted file is written and put in place there while the next is converted). Each owns its
// few buffers, so memory stays bounded; a failure on a helper thread is thrown on the owner's
// thread at its next call. A helper thread ends when its owner goes, a stop included.

#include "ContentStream.h"

#include <condition_variable>
#include <exception>
#include <functional>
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

// Runs the tasks handed to it one at a time, in order, on its own thread.
class HandOffThread {
public:
    HandOffThread();
    // Lets the task in hand finish, then ends the thread.
    ~HandOffThread();
    HandOffThread(const HandOffThread&) = delete;
    HandOffThread& operator=(const HandOffThread&) = delete;

    // Waits until the task before is done (its failure is thrown here, and this task is then
    // not started), then starts this one.
    void hand(std::function<void()> task);
    // Waits until the task in hand is done; its failure is thrown here.
    void wait();

private:
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_task; // handed to the thread and not done yet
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
    WritingThread(const WritingThread&) = delete;
    WritingThread& operator=(const WritingThread&) = delete;

    // The buffer to fill next, which the thread does not touch.
    char* buffer() { return m_buffers[m_next].get(); }
    // Hands the first `size` bytes of buffer() to the thread, once it has written the block
    // before (whose failure is thrown here).
    void hand(std::size_t size);
    // Waits until the block in hand is written; its failure is thrown here.
    void drain() { m_thread.wait(); }

private:
    BlockOutput& m_output;
    Buffer m_buffers[2];
    int m_next = 0;
    HandOffThread m_thread; // last: it goes first, so the block in hand is written into a live output
};

} // namespace korvane
