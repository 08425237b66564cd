// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted host as the database job meets it: it answers every Yes/No question the test did
// not script with Yes.
// A connection prompt that hands over a fixed request, and the connect step taken with one.

#include "DatabaseJob.h"
#include "ScriptedHost.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

class DatabaseHost : public ScriptedHost {
public:
    DatabaseHost()
    {
        folderCase = false;
        mode = WorkMode::Database;
        otherwise = Answer::Yes;
    }
};

// A connection prompt that hands over a fixed request (none: the user cancelled).
class FixedPrompt : public ConnectionPrompt {
public:
    explicit FixedPrompt(std::optional<ConnectionRequest> request)
        : m_request(std::move(request))
    {
    }
    std::optional<ConnectionRequest> askConnection() override
    {
        ++asked;
        return m_request;
    }
    int asked = 0;

private:
    std::optional<ConnectionRequest> m_request;
};

// Texts the job showed, such as the failure boxes, as one text for a test's failure message.
inline QString joined(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list.join(QStringLiteral(" | "));
}

// The connect step with request, as the user would take it.
inline bool connectTo(DatabaseJob& job, DatabaseHost& host, const ConnectionRequest& request)
{
    FixedPrompt prompt(request);
    return job.connectStep(prompt, host);
}

} // namespace korvane::testing
