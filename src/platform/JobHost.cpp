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

} // namespace korvane
