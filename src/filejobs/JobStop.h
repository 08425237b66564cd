// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stopping a file job: wherever a job yields to the event loop it also honours a stop request.

#include "JobHost.h"

namespace korvane {

// Thrown where a job yields after a stop was requested. The job catches it at its top; what is
// on the way (a new file being written, open folders) cleans up as the stack unwinds.
struct JobStopped {};

// Yields to the event loop, then ends the job with JobStopped when a stop was requested.
inline void yieldOrStop(JobHost* host)
{
    if (!host)
        return;
    host->yield();
    if (host->stopRequested())
        throw JobStopped{};
}

} // namespace korvane
