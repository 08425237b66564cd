#include "JobHost.h"

namespace korvane {

void JobHost::yield()
{
    constexpr auto interval = std::chrono::milliseconds(15);
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastYield < interval)
        return;
    processEvents();
    m_lastYield = std::chrono::steady_clock::now();
}

} // namespace korvane
