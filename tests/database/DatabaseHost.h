#pragma once
// A JobHost for tests: records what a job shows (status lines, rows, boxes, fields, the
// direction buttons) and answers questions from a script.

#include "DatabaseJob.h"
#include "JobHost.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

struct ShownRow {
    std::string text, smallIcon, result, resultIcon;
};

class ScriptedHost : public JobHost, public DirectionButtons {
public:
    std::string fields[4];
    std::vector<std::string> statuses;
    std::vector<ShownRow> rows;
    std::vector<Message> messages;
    std::deque<Answer> answers; // for Yes/No questions; Yes when empty
    Answer failureAnswer = Answer::Ok; // for failure boxes that offer to stop asking
    bool directionEnabled = false;
    int yields = 0;
    std::function<void()> onYield;  // runs inside the job at its yields
    std::function<void()> onStatus; // runs inside the job after each status line

    std::string fieldText(Field field) const override { return fields[int(field)]; }
    void setFieldText(Field field, const std::string& text) override { fields[int(field)] = text; }
    bool wholeFolder() const override { return false; }
    WorkMode workMode() const override { return WorkMode::Database; }

    void setStatus(const std::string& text) override
    {
        statuses.push_back(text);
        if (onStatus)
            onStatus();
    }
    RowId addRow(const std::string& text, const std::string& smallIcon, const std::string& result,
                 const std::string& resultIcon) override
    {
        rows.push_back({text, smallIcon, result, resultIcon});
        return RowId(rows.size() - 1);
    }
    void updateRow(RowId row, const std::string& result, const std::string& resultIcon) override
    {
        rows.at(std::size_t(row)).result = result;
        rows.at(std::size_t(row)).resultIcon = resultIcon;
    }
    void setProgress(std::uint64_t, std::uint64_t) override {}

    Answer message(const Message& message) override
    {
        messages.push_back(message);
        if (message.buttons == Buttons::Ok)
            return Answer::Ok;
        if (message.buttons == Buttons::OkOrStopAsking)
            return failureAnswer;
        if (answers.empty())
            return Answer::Yes;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void showPreview(bool) override {}
    void setPreviewText(const std::string&) override {}

    void setDirectionButtonsEnabled(bool enabled) override { directionEnabled = enabled; }

    std::vector<std::string> messagesTitled(const std::string& title) const
    {
        std::vector<std::string> texts;
        for (const Message& message : messages) {
            if (message.title == title)
                texts.push_back(message.text);
        }
        return texts;
    }

protected:
    void processEvents() override
    {
        ++yields;
        if (onYield)
            onYield();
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

// The connect step with request, as the user would take it.
inline bool connectTo(DatabaseJob& job, ScriptedHost& host, const ConnectionRequest& request)
{
    FixedPrompt prompt(request);
    return job.connectStep(prompt, host, host);
}

} // namespace korvane::testing
