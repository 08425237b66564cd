#include "StatementTimer.h"

#include <sys/socket.h>

#include <map>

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

} // namespace

StatementTimer::StatementTimer(const QSqlDriver* driver, int socket, std::chrono::seconds limit)
    : m_driver(driver)
    , m_socket(socket)
    , m_limit(limit)
{
    {
        const std::lock_guard lock(registryMutex);
        registry()[driver] = this;
    }
    m_thread = std::thread([this] { watch(); });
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

void StatementTimer::arm() noexcept
{
    m_deadline.store(now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_limit).count());
}

void StatementTimer::disarm() noexcept
{
    m_deadline.store(0);
}

void StatementTimer::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // Checking a few times a second is plenty against a limit of seconds.
        m_wake.wait_for(lock, std::chrono::milliseconds(200));
        const std::int64_t deadline = m_deadline.load();
        if (deadline != 0 && now() > deadline && !m_fired.load()) {
            m_fired.store(true);
            ::shutdown(m_socket, SHUT_RDWR);
        }
    }
}

} // namespace korvane
