// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundClose.h"

#include "HelperThread.h"

#include <system_error>

namespace korvane {
namespace {

constexpr std::size_t Threads = 4;
constexpr std::size_t MostWaiting = 32;

} // namespace

BackgroundClose::~BackgroundClose()
{
    finish();
}

void BackgroundClose::close(Fd file)
{
    std::unique_lock lock(m_mutex);
    if (m_threads.empty()) {
        m_threads.reserve(Threads);
        try {
            for (std::size_t i = 0; i < Threads; ++i)
                m_threads.push_back(startHelperThread([this] { run(); }));
        } catch (const std::system_error&) {
            // A limit on threads: the ones started do the closing, or, with none, this thread.
        }
        if (m_threads.empty())
            return; // `file` is closed as it goes
    }
    m_changed.wait(lock, [this] { return m_waiting.size() < MostWaiting; });
    m_waiting.push_back(std::move(file));
    lock.unlock();
    m_changed.notify_all();
}

void BackgroundClose::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    m_finishing = false;
}

void BackgroundClose::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_finishing; });
        if (m_waiting.empty())
            return;
        Fd file = std::move(m_waiting.front());
        m_waiting.pop_front();
        lock.unlock();
        m_changed.notify_all(); // room for one more
        file = Fd();
        lock.lock();
    }
}

} // namespace korvane
