// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HelperQueue: tasks run in the order they were posted, one at a time, by a helper thread or by
// the owner. The owner, when it needs a task done, runs the waiting ones itself rather than wait
// for a helper the system has not scheduled (another program keeping the cores busy): it waits
// only for a task the helper is already running. Without a helper thread (refused, or not
// wanted) the owner runs every task. Used by one owner thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

class HelperQueue {
public:
    using Ticket = std::uint64_t; // the n-th task posted is ticket n; 0 is no task

    // withHelper false, or a thread that cannot be started: the owner runs every task.
    explicit HelperQueue(bool withHelper);
    // Drops the tasks not started, waits for the one running, ends the thread.
    ~HelperQueue();
    HelperQueue(const HelperQueue&) = delete;
    HelperQueue& operator=(const HelperQueue&) = delete;

    bool hasHelper() const { return m_thread.joinable(); }
    Ticket post(std::function<void()> task);
    // Returns once the task `ticket` and every one before it has run; the first task that threw
    // is rethrown here, and the tasks after it are dropped. Returns whether the helper was behind:
    // this thread had to wait for it, or run a task itself.
    bool finishThrough(Ticket ticket);
    void finishAll() { finishThrough(m_posted); }

private:
    void run();
    // Runs the next task, the lock released meanwhile; the queue must not be empty.
    void runNext(std::unique_lock<std::mutex>& lock);
    // Waits for a change of the queue: briefly by watching it, then asleep.
    void waitForChange(std::unique_lock<std::mutex>& lock);
    void changed();

    std::atomic<std::uint64_t> m_changes{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_waiting;
    Ticket m_posted = 0;
    Ticket m_done = 0;     // tasks run, or dropped after a failure
    bool m_running = false; // a task is being run, by either thread
    std::exception_ptr m_failure;
    bool m_quit = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

} // namespace korvane
