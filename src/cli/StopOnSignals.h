// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Signals on the console: a signal asks the running job to stop as the window's stop control
// does, and a terminal whose echo is off for a password gets its echo back. The state a signal
// handler reads is this file's own; nothing else installs these handlers.

#include <signal.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace korvane {
class JobHost;
} // namespace korvane

namespace korvane::cli {

// For as long as it lives, each of `signals` asks host's job to stop (JobHost's stop request);
// the handlers found before are put back when it goes. No SA_RESTART: a read at the terminal
// returns, so a question waiting there gives up (and is answered No) at once instead of holding
// the stop up. The file jobs stop on SIGINT, SIGTERM and SIGHUP; the database command passes
// its own set. Only one may live at a time.
class StopOnSignals {
public:
    explicit StopOnSignals(JobHost& host, std::initializer_list<int> signals = {SIGINT, SIGTERM, SIGHUP});
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // The signal that asked for the stop, 0 when none came.
    int signal() const;

private:
    std::vector<std::pair<int, struct sigaction>> m_previous;
};

// Standard input's terminal without echo for as long as it lives, for a password typed at it;
// nothing when standard input is not a terminal. A signal that StopOnSignals catches meanwhile
// puts the echo back and ends the program at once with 128 + its number, so the terminal is
// never left silent.
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool m_terminal = false;
};

} // namespace korvane::cli
