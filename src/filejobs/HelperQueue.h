// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HelperQueue: tasks started in the order they were posted, by a helper thread or by the owner:
// one at a time (the steps of one piece of work), or two at once, one on each thread (pieces
// that do not depend on each other). The owner, when it needs a task done, runs the waiting ones
// itself rather than wait for a helper the system has not scheduled (another program keeping the
// cores busy): it waits only for a task the helper is already running. Without a helper thread
// (refused, or not wanted) the owner runs every task. Used by one owner thread.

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

    enum class Tasks { OneAtATime, TwoAtOnce };
    // withHelper false, or a thread that cannot be started: the owner runs every task.
    explicit HelperQueue(bool withHelper, Tasks tasks = Tasks::OneAtATime);
    // Drops the tasks not started, waits for those running, ends the thread.
    ~HelperQueue();
    HelperQueue(const HelperQueue&) = delete;
    HelperQueue& operator=(const HelperQueue&) = delete;

    bool hasHelper() const { return m_thread.joinable(); }
    Ticket post(std::function<void()> task);
    // Returns once the task `ticket` and every one before it has run (running others meanwhile,
    // two at once); the first task that threw is rethrown here, and the tasks not started by
    // then are dropped. Returns whether the helper was behind: this thread had to wait for it,
    // or run a task itself.
    bool finishThrough(Ticket ticket);
    bool finishAll() { return finishThrough(m_posted); }
    // Whether the task `ticket` and every one before it has run.
    bool isDone(Ticket ticket);

private:
    void run();
    bool canStart() const { return !m_waiting.empty() && (m_running == 0 || m_tasks == Tasks::TwoAtOnce); }
    // Runs the next task, the lock released meanwhile; canStart() must hold.
    void runNext(std::unique_lock<std::mutex>& lock);
    // Marks tasks ended (`ticket`, or every one not started when it is 0).
    void ended(Ticket ticket);
    // Waits for a change of the queue: briefly by watching it, then asleep.
    void waitForChange(std::unique_lock<std::mutex>& lock);
    // Tells waiters the queue changed; called with the lock held.
    void changed();

    std::atomic<std::uint64_t> m_changes{0}; // changes so far, watched without the lock
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const Tasks m_tasks;
    std::deque<std::function<void()>> m_waiting; // tasks m_started + 1 to m_posted
    Ticket m_posted = 0;
    Ticket m_started = 0;
    Ticket m_doneThrough = 0;  // every task up to this one has ended (run, or dropped after a failure)
    std::deque<bool> m_ended;  // whether each task from m_doneThrough + 1 to m_started has ended
    int m_running = 0;         // tasks being run, by either thread
    std::exception_ptr m_failure;
    bool m_quit = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

} // namespace korvane
