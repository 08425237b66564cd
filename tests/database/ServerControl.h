// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stops a test server hard in the middle of a job and brings it back on the same data: the
// PostgreSQL server by an immediate shutdown (its processes quit at once, as in a crash), the
// MariaDB server by SIGKILL. Only for throwaway servers that no other test shares.

#include "ConnectionRequest.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace korvane::testing {

// A new connection named name, opened as request says; throws when the server cannot be reached.
QSqlDatabase openConnection(const ConnectionRequest& request, const QString& name);

class ServerControl {
public:
    // Finds the server that request reaches: its data folder and how it was started.
    explicit ServerControl(const ConnectionRequest& request);

    // Sends the stop and returns without waiting for the server to go.
    void stopHard();
    // Starts the server again on its data and returns once it accepts connections.
    void restart();
    // MariaDB: the server's process.
    qint64 serverPid() const { return m_pid; }

private:
    void waitUntilReachable();

    ConnectionRequest m_request;
    QString m_dataDir;
    QStringList m_command; // PostgreSQL: pg_ctl for its data; MariaDB: the server's command line
    qint64 m_pid = 0;      // MariaDB: the server's process
};

} // namespace korvane::testing
