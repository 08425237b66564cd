// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperThread.h"

#include <atomic>
#include <system_error>

namespace korvane {
namespace {

std::atomic<bool> refused{false};

} // namespace

std::thread startHelperThread(std::function<void()> work)
{
    // While set, fails exactly as a refused thread does, so callers take their path without a
    // helper.
    if (refused.load(std::memory_order_relaxed))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread refused");
    return std::thread(std::move(work));
}

void refuseHelperThreads(bool refuse)
{
    refused.store(refuse, std::memory_order_relaxed);
}

} // namespace korvane
