// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ends a statement that the server leaves unanswered for longer than the limit by shutting the
// connection's socket down: the driver call waiting for the answer then fails at once, and the
// job reports the lost connection instead of hanging on a frozen server (a stopped process
// keeps its socket, so neither TCP nor keep-alive ever notices). The transaction of the lost
// connection is then rolled back by the server, so the table stays as it was.
//
// One timer per connection, found through its driver; the statement helpers of Sql.h arm it
// around every call that waits for the server. Where the server greets every new connection
// (MariaDB), a statement that runs past the limit is given more time as long as a fresh
// connection to the same server is still greeted: a busy server goes on, a frozen one is cut.
//
// The same thread cancels a statement during which the user asks the job to stop (watchStop),
// through the engine's own cancel: the statement then fails at once and the job rolls the table
// back, instead of waiting for a statement that may run for minutes. Only a statement that
// began before the stop request is cancelled, never the job's own rollback after it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class QSqlDriver;

namespace korvane {

class StatementTimer {
public:
    // greets: probe the server with a fresh connection before cutting a long statement.
    // cancel: cancels the running statement (Dialect::canceller); may be empty.
    StatementTimer(const QSqlDriver* driver, int socket, std::chrono::seconds limit, bool greets = false,
                   std::function<void()> cancel = {});
    ~StatementTimer();
    StatementTimer(const StatementTimer&) = delete;
    StatementTimer& operator=(const StatementTimer&) = delete;

    void arm() noexcept;
    void disarm() noexcept;
    // While a job runs: its stop request, read from the timer's thread. Empty: none.
    void watchStop(std::function<bool()> stopRequested);
    // True once the timer has cut the connection.
    bool fired() const noexcept { return m_fired.load(); }
    std::chrono::seconds limit() const { return m_limit; }

    // The timer of the connection that driver belongs to, if it has one.
    static StatementTimer* of(const QSqlDriver* driver);

private:
    void watch();
    std::chrono::milliseconds period() const;

    const QSqlDriver* m_driver;
    int m_socket;
    std::chrono::seconds m_limit;
    bool m_greets;
    std::function<void()> m_cancel;
    std::function<bool()> m_stopRequested;   // guarded by m_mutex
    std::atomic<std::int64_t> m_deadline{0}; // steady-clock ticks; 0: no statement waiting
    std::atomic<bool> m_stopBeforeStatement{false}; // the stop came before the statement began
    std::int64_t m_cancelledDeadline = 0;    // the statement already cancelled
    std::atomic<bool> m_fired{false};
    bool m_quit = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace korvane
