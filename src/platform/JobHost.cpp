// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobHost.h"

#include <algorithm>

namespace korvane {

void JobHost::yield()
{
    // Reading the clock costs more than handling a short line: it is read only every so many
    // calls, that number adapting so the clock is read about once a millisecond. It stays small,
    // so a job whose calls suddenly come far apart is noticed late only once and briefly.
    constexpr std::uint32_t MaxCallsPerClockRead = 64;
    constexpr auto interval = std::chrono::milliseconds(15);
    if (m_callsToNextClockRead > 0) {
        --m_callsToNextClockRead;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto sinceRead = now - m_lastClockRead;
    m_lastClockRead = now;
    if (sinceRead < std::chrono::milliseconds(1))
        m_callsPerClockRead = std::min(m_callsPerClockRead * 2, MaxCallsPerClockRead);
    else if (sinceRead > std::chrono::milliseconds(4))
        m_callsPerClockRead = 1;
    m_callsToNextClockRead = m_callsPerClockRead - 1;
    if (now - m_lastYield < interval)
        return;
    processEvents();
    m_lastYield = m_lastClockRead = std::chrono::steady_clock::now();
}

void JobHost::setProgress(std::uint64_t done, std::uint64_t total)
{
    m_progress = Progress{done, total, 0, 0};
    showProgress(m_progress);
}

void JobHost::setFileBytes(std::uint64_t done, std::uint64_t total)
{
    m_progress.bytesDone = done;
    m_progress.bytesTotal = total;
    // A block takes far longer than reading the clock.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_bytesShown < std::chrono::milliseconds(15))
        return;
    m_bytesShown = now;
    showProgress(m_progress);
}

} // namespace korvane
