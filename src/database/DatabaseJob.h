// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database mode's two actions: the connect step (cmdopenData) and the conversion job
// StartConData. Owns the connection (eData), which stays open across jobs until the next
// connect. Reaches the window only through JobHost (Text4: JobHost.h).
//
// Legacy names:
//   cmdopenData: the button whose click runs connectStep
//   StartConData: the job, run by a direction button in database mode
//   eData / cntData: the connection held here

#include "ConnectionRequest.h"
#include "DataEnvironment.h"
#include "JobResult.h"

#include <cstddef>
#include <string>

namespace korvane {

class JobHost;

// How one run of the job goes beyond converting.
struct RunChoices {
    // Read everything as the job does, write nothing: each table's row says how many values in
    // which columns would change and how many records would fail; the first `show` changes get
    // rows of their own.
    bool dryRun = false;
    std::size_t show = 0;
    // Keep an undo journal (UndoJournal.h) at journalPath, or in the default place when empty.
    bool journal = true;
    std::string journalPath{};
};

class DatabaseJob {
public:
    // The click on cmdopenData: closes the connection, asks for a new one and opens it.
    // Returns true when a connection is open afterwards: the window enables its direction
    // buttons by that. A cancelled prompt is the user's choice: no box, only the status line;
    // a connection that fails gets the box "连接失败": one sentence, then the engine's words.
    // Refused (false, nothing changes) while a job runs.
    bool connectStep(ConnectionPrompt& prompt, JobHost& host);

    // Converts every text value of every user table in direction way (1 GB->BIG5, 2 BIG5->GB,
    // anything else writes the texts back unchanged), by the connection's choices: by phrases or
    // one character at a time, with the user's mappings file read at the start, and with
    // legacyBytes, values stored as raw GB2312/BIG5 bytes too. A mappings file that cannot be
    // read ends the job before anything is written. Returns at once while a job runs. Each
    // table is one transaction, locked against other writers while it is converted (waiting at
    // most the connection's time-out for their locks): a stop request (JobHost::requestStop)
    // rolls back the table in progress and ends the job; tables finished before stay converted.
    // A table whose engine has no transactions cannot be rolled back: the question names it,
    // and a stop or failure there leaves the records written before it, counted on its row. A
    // lost connection ends the job the same way. The result is refused when the guard (no
    // connection, a job running) or the question stopped the job.
    // choices: a dry run, the undo journal (RunChoices).
    JobResult StartConData(int way, JobHost& host, const RunChoices& choices = {});

    // Puts back the old values a journal holds (JournalUndo.h), after a question; returns at once
    // while a job runs. A record that changed since the run is reported and left as it is.
    JobResult undo(const std::string& journalPath, JobHost& host);

    // Replaces the connection's phrase mode and mappings file (an empty path: none) for the
    // jobs from now on; the window sets them before each job. Ignored without a connection.
    void setConversionChoices(bool phrases, std::string mappingsFile)
    {
        m_data.setConversionChoices(phrases, std::move(mappingsFile));
    }

    // True while StartConData runs (the job yields to the event loop, so clicks arrive).
    bool busy() const { return m_busy; }
    bool isConnected() const { return m_data.isOpen(); }

private:
    DataEnvironment m_data;
    bool m_busy = false;
};

} // namespace korvane
