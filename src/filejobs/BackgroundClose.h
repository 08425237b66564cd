// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// BackgroundClose: closes the descriptors of files that are gone (replaced by a rename) on a few
// helper threads. A file's blocks are freed at its last close, and some file systems wait for
// the disk there (ext4 mounted with discard and without a journal discards them at once, some
// milliseconds a file); closing a few at a time overlaps those waits while the job goes on.
// Owns its threads: finish() (or the destructor) waits until every descriptor given is closed.
// Without threads (none could be started) each descriptor is closed at once.

#include "FileSystem.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

class BackgroundClose {
public:
    BackgroundClose() = default;
    ~BackgroundClose();
    BackgroundClose(const BackgroundClose&) = delete;
    BackgroundClose& operator=(const BackgroundClose&) = delete;

    // Takes the descriptor; waits while many are still to be closed, so descriptors stay few.
    void close(Fd file);
    // Waits until every descriptor given is closed, and ends the threads.
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Fd> m_waiting;
    bool m_finishing = false;
    std::vector<std::thread> m_threads; // started with the first descriptor
};

} // namespace korvane
