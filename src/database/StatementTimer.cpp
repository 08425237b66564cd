// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementTimer.h"

#include "DatabaseError.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <system_error>

namespace korvane {
namespace {

std::mutex registryMutex;

std::map<const QSqlDriver*, StatementTimer*>& registry()
{
    static std::map<const QSqlDriver*, StatementTimer*> timers;
    return timers;
}

std::int64_t now()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Connects afresh to the peer of socket and waits for the server's first bytes, all within
// limit. True when the server greeted.
bool serverGreets(int socket, std::chrono::milliseconds limit)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    const int probe = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const int waitMs = int(limit.count());
    bool greeted = false;
    if (::connect(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EINPROGRESS) {
        pollfd ready{probe, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) == 1 && (ready.revents & POLLIN)) {
            char byte = 0;
            greeted = ::recv(probe, &byte, 1, 0) == 1;
        }
    }
    ::close(probe);
    return greeted;
}

} // namespace

StatementTimer::StatementTimer(const QSqlDriver* driver, int socket, std::chrono::seconds limit, bool greets,
                               std::function<void()> cancel)
    : m_driver(driver)
    , m_socket(socket)
    , m_limit(limit)
    , m_greets(greets)
    , m_cancel(std::move(cancel))
{
    {
        const std::lock_guard lock(registryMutex);
        registry()[driver] = this;
    }
    try {
        m_thread = std::thread([this] { watch(); });
    } catch (const std::system_error& failure) {
        // No watch without its thread: the connection is refused rather than left unguarded,
        // and the registry must not keep this half-made timer.
        const std::lock_guard lock(registryMutex);
        registry().erase(driver);
        throw DatabaseError(QStringLiteral("无法启动连接的计时线程: %1").arg(QString::fromLocal8Bit(failure.what())));
    }
}

StatementTimer::~StatementTimer()
{
    {
        const std::lock_guard lock(registryMutex);
        registry().erase(m_driver);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

StatementTimer* StatementTimer::of(const QSqlDriver* driver)
{
    const std::lock_guard lock(registryMutex);
    const auto found = registry().find(driver);
    return found == registry().end() ? nullptr : found->second;
}

// With a probe, half the limit waiting for the statement and half for the probe's greeting, so
// that a frozen server is given up within the limit.
std::chrono::milliseconds StatementTimer::period() const
{
    return m_greets ? std::chrono::milliseconds(m_limit) / 2 : std::chrono::milliseconds(m_limit);
}

void StatementTimer::watchStop(std::function<bool()> stopRequested)
{
    const std::lock_guard lock(m_mutex);
    m_stopRequested = std::move(stopRequested);
}

void StatementTimer::arm() noexcept
{
    // Only the job's thread calls arm() and watchStop(), which alone changes m_stopRequested:
    // reading it here needs no lock.
    m_stopBeforeStatement.store(m_stopRequested && m_stopRequested());
    m_deadline.store(now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period()).count());
}

void StatementTimer::disarm() noexcept
{
    m_deadline.store(0);
}

void StatementTimer::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // Checking a few times a second is plenty against a limit of seconds, and soon enough
        // for a stop.
        m_wake.wait_for(lock, std::chrono::milliseconds(100));
        const std::int64_t deadline = m_deadline.load();
        if (deadline != 0 && deadline != m_cancelledDeadline && m_cancel && m_stopRequested
            && !m_stopBeforeStatement.load() && m_stopRequested()) {
            m_cancelledDeadline = deadline;
            m_cancel();
            continue;
        }
        if (deadline == 0 || now() <= deadline || m_fired.load())
            continue;
        if (m_greets) {
            lock.unlock();
            const bool alive = serverGreets(m_socket, period());
            lock.lock();
            std::int64_t expected = deadline;
            const std::int64_t later = now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period()).count();
            // Still the same statement: it gets another period.
            if (alive && m_deadline.compare_exchange_strong(expected, later))
                continue;
            if (alive || m_deadline.load() != deadline)
                continue;
        }
        m_fired.store(true);
        ::shutdown(m_socket, SHUT_RDWR);
    }
}

} // namespace korvane
