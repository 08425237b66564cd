// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// eData: the one database connection (cntData) of the program. Opening replaces it; releasing
// closes it. It keeps no password: the password goes from the request to the driver's open call
// and nowhere else.

#include "ConnectionRequest.h"
#include "Dialect.h"
#include "StatementTimer.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace korvane {

class DataEnvironment {
public:
    DataEnvironment();
    ~DataEnvironment();
    DataEnvironment(const DataEnvironment&) = delete;
    DataEnvironment& operator=(const DataEnvironment&) = delete;

    // Opens the connection the request describes; the request's password is wiped either way.
    // Throws DatabaseError with a description that never holds the password; the environment
    // is then closed.
    void open(ConnectionRequest& request);
    // Closes and drops the connection, if any.
    void release();

    // While a job runs: its stop request, which cancels a long statement of the job's where the
    // engine allows (StatementTimer::watchStop). Empty: none.
    void watchStop(std::function<bool()> stopRequested);

    bool isOpen() const;
    QSqlDatabase database() const;
    const Dialect& dialect() const { return *m_dialect; }
    // The connection string for Text4 (no password).
    const std::string& connectionText() const { return m_connectionText; }
    // The request's choices, kept for the jobs on this connection.
    bool legacyBytes() const { return m_legacyBytes; }
    bool phrases() const { return m_phrases; }
    const std::string& mappingsFile() const { return m_mappingsFile; }
    // The window sets them afresh before each job, from its own check box and mappings file.
    void setConversionChoices(bool phrases, std::string mappingsFile)
    {
        m_phrases = phrases;
        m_mappingsFile = std::move(mappingsFile);
    }

private:
    QString m_name;
    std::unique_ptr<Dialect> m_dialect;
    std::unique_ptr<StatementTimer> m_timer;
    std::string m_connectionText;
    bool m_legacyBytes = false;
    bool m_phrases = false;
    std::string m_mappingsFile;
};

} // namespace korvane
