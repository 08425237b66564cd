// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting the file jobs' helper threads. A thread may be refused (a process or cgroup limit on
// threads): std::system_error is thrown then, and every caller does the work on its own thread
// instead, so a refusal never fails a file or a job.

#include <functional>
#include <thread>

namespace korvane {

// A thread running `work`; std::system_error when it cannot be started.
std::thread startHelperThread(std::function<void()> work);

// Test switch: while set, every startHelperThread is refused as under a limit on threads.
void refuseHelperThreads(bool refuse);

} // namespace korvane
