// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperQueue.h"

#include "HelperThread.h"

#include <chrono>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

// m_thread is declared last and assigned only in the body, so every other member is initialised
// before run() starts on the helper.
HelperQueue::HelperQueue(bool withHelper, Tasks tasks) : m_tasks(tasks)
{
    if (!withHelper)
        return;
    try {
        m_thread = startHelperThread([this] { run(); });
    } catch (const std::system_error&) {
        // A limit on threads: the owner runs every task.
    }
}

HelperQueue::~HelperQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        // m_quit stops run() at its next check; waiting tasks are dropped, and a task already
        // running ends before join returns.
        m_quit = true;
        m_waiting.clear();
        changed();
    }
    if (m_thread.joinable())
        m_thread.join();
}

HelperQueue::Ticket HelperQueue::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_posted;
        m_waiting.push_back(std::move(task));
        // ended(0) marks every waiting task ended, this one included, so m_doneThrough moves past
        // it at once.
        if (m_failure) // it would run after a task that failed: dropped, as the rest
            ended(0);
        changed();
    }
    return m_posted;
}

bool HelperQueue::finishThrough(Ticket ticket)
{
    std::unique_lock lock(m_mutex);
    bool behind = false;
    // Whenever a task may start, the owner runs it itself; it waits only while the helper holds
    // the one task allowed to run, or while nothing is waiting.
    while (m_doneThrough < ticket) {
        behind = true;
        if (canStart())
            runNext(lock);
        else
            waitForChange(lock);
    }
    // exchange takes the failure out, so it is rethrown once; the tasks dropped with it already
    // count as done.
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return behind;
}

bool HelperQueue::isDone(Ticket ticket)
{
    const std::lock_guard lock(m_mutex);
    return m_doneThrough >= ticket;
}

void HelperQueue::runNext(std::unique_lock<std::mutex>& lock)
{
    const std::function<void()> task = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Tickets are taken in post order because tasks leave from the front; m_ended gets a false
    // slot for this ticket until it ends.
    const Ticket ticket = ++m_started;
    m_ended.push_back(false);
    ++m_running;
    // The lock is released while the task runs, so with TwoAtOnce the other thread may start the
    // next task meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
        task();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    --m_running;
    ended(ticket);
    // Only the first failure is kept, and ended(0) then drops every task still waiting, so none
    // runs after it.
    if (failure && !m_failure) {
        m_failure = failure;
        ended(0);
    }
    changed();
}

void HelperQueue::ended(Ticket ticket)
{
    if (ticket != 0) {
        // The slot is relative to m_doneThrough: with m_doneThrough 4, ticket 6 sets slot 1, and
        // the loop below moves on only once ticket 5's slot at the front is true.
        m_ended[ticket - m_doneThrough - 1] = true;
    } else {
        // Dropped tasks take the next tickets as if started and are marked ended at once.
        m_started += m_waiting.size();
        m_ended.insert(m_ended.end(), m_waiting.size(), true);
        m_waiting.clear();
    }
    while (!m_ended.empty() && m_ended.front()) {
        m_ended.pop_front();
        ++m_doneThrough;
    }
}

void HelperQueue::changed()
{
    // The counter lets waitForChange see a change without the lock; notify_all wakes both threads,
    // as either may be waiting.
    m_changes.fetch_add(1, std::memory_order_release);
    m_changed.notify_all();
}

void HelperQueue::waitForChange(std::unique_lock<std::mutex>& lock)
{
    // Tasks come every few tens of microseconds while a file is worked on; waking a sleeping
    // thread costs about as much again (a system call, and an interrupt to the other core).
    constexpr auto WatchTime = std::chrono::microseconds(30);
    // The counter is read before the lock is released, so a change made right after the unlock
    // still shows as a difference.
    const std::uint64_t seen = m_changes.load(std::memory_order_acquire);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + WatchTime;
    bool moved = false;
    while (!moved) {
        for (int i = 0; i < 64 && !moved; ++i) {
#if defined(__SSE2__)
            _mm_pause();
#endif
            moved = m_changes.load(std::memory_order_acquire) != seen;
        }
        if (std::chrono::steady_clock::now() > until)
            break;
    }
    lock.lock();
    // Checked again under the lock: changed() counts and notifies while holding the lock, so an
    // unchanged counter here means no notify can come before wait begins.
    if (!moved && m_changes.load(std::memory_order_relaxed) == seen)
        m_changed.wait(lock);
}

void HelperQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_quit && !canStart())
            waitForChange(lock);
        if (m_quit)
            return;
        runNext(lock);
    }
}

} // namespace korvane
