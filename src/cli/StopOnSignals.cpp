// SPDX-License-Identifier: GPL-3.0-or-later
#include "StopOnSignals.h"

#include "JobHost.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace korvane::cli {
namespace {

// What the signal handler may touch: the host whose job it stops, the signal that came, and the
// terminal settings to put back when the signal comes while a password is typed without echo.
std::atomic<JobHost*> g_stoppable{nullptr};
static_assert(std::atomic<JobHost*>::is_always_lock_free, "the signal handler reads it");
volatile std::sig_atomic_t g_signal = 0;
termios g_echoingTerminal{};
volatile std::sig_atomic_t g_echoOff = 0;

// Only sets flags: the job notices the request where it next yields.
extern "C" void requestStopOnSignal(int signal)
{
    g_signal = signal;
    if (g_echoOff) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_echoingTerminal);
        ::_exit(128 + signal);
    }
    if (JobHost* host = g_stoppable.load())
        host->requestStop();
}

} // namespace

StopOnSignals::StopOnSignals(JobHost& host, std::initializer_list<int> signals)
{
    g_signal = 0;
    g_stoppable.store(&host);
    struct sigaction action {};
    action.sa_handler = requestStopOnSignal;
    sigemptyset(&action.sa_mask);
    m_previous.reserve(signals.size());
    for (const int signal : signals) {
        m_previous.push_back({signal, {}});
        ::sigaction(signal, &action, &m_previous.back().second);
    }
}

StopOnSignals::~StopOnSignals()
{
    for (const auto& [signal, previous] : m_previous)
        ::sigaction(signal, &previous, nullptr);
    g_stoppable.store(nullptr);
}

int StopOnSignals::signal() const
{
    return g_signal;
}

EchoOff::EchoOff()
    : m_terminal(::tcgetattr(STDIN_FILENO, &g_echoingTerminal) == 0)
{
    if (!m_terminal)
        return;
    termios silent = g_echoingTerminal;
    silent.c_lflag &= ~tcflag_t(ECHO);
    g_echoOff = 1; // from here a signal puts the echo back before the program ends
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
}

EchoOff::~EchoOff()
{
    if (!m_terminal)
        return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_echoingTerminal);
    g_echoOff = 0;
}

} // namespace korvane::cli
