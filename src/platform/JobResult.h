// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What became of a job, for every job: the file conversion job and the replace job fill the file
// counts, the database job the table and record counts. The front ends read it for their exit
// codes and summaries; the window shows the job's own report instead.

#include <cstddef>
#include <cstdint>

namespace korvane {

struct JobResult {
    bool refused = false; // a check or an answer (or a single file's type) stopped it before anything was changed
    bool stopped = false; // a stop request ended it part way

    // The file jobs.
    std::uint64_t filesHandled = 0;     // files converted, copied, rewritten, skipped or refused by type
    std::uint64_t filesFailed = 0;      // files (and folders of a walk) that failed, each with its row
    std::uint64_t filesUndecodable = 0; // text files in no encoding class, handled byte-wise, each with its row
    std::uint64_t filesUnsure = 0;      // text files whose encoding the detector could not tell for sure, flagged
    std::uint64_t filesInTarget = 0;    // conversion: text files already in the target encoding, copied

    // The database job.
    bool connectionLost = false;
    std::size_t tables = 0;         // tables visited
    std::size_t failures = 0;       // failures told (failure boxes shown, or counted once the
                                    // user chose not to be asked again)
    std::uint64_t failedRecords = 0;
    std::size_t failedTables = 0;   // given up as a whole
};

} // namespace korvane
