#pragma once
// A scripted job host: fields set by the test, every report recorded, every message box
// recorded and answered from a script (or by a rule), so the jobs run without a window.

#include "JobHost.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

struct Row {
    std::string text;
    std::string smallIcon;
    std::string result;
    std::string resultIcon;
};

class FakeHost : public JobHost {
public:
    std::map<Field, std::string> fields;
    bool folderCase = true;
    WorkMode mode = WorkMode::File;

    std::vector<std::string> statuses;
    std::vector<Row> rows;
    std::vector<Message> messages;
    std::deque<Answer> answers;           // given in turn to Yes/No questions
    std::map<std::string, Answer> typeAnswers; // the text-type question, by extension
    std::vector<std::string> previews;    // the preview text at each question
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    bool previewVisible = false;
    std::function<void()> onEvents;       // runs where the window would handle events
    std::function<void(const std::string&)> onStatus; // runs at each status text

    std::string fieldText(Field field) const override
    {
        const auto found = fields.find(field);
        return found == fields.end() ? std::string() : found->second;
    }
    void setFieldText(Field field, const std::string& text) override { fields[field] = text; }
    bool wholeFolder() const override { return folderCase; }
    WorkMode workMode() const override { return mode; }

    void setStatus(const std::string& text) override
    {
        statuses.push_back(text);
        if (onStatus)
            onStatus(text);
    }
    RowId addRow(const std::string& text, const std::string& smallIcon, const std::string& result,
                 const std::string& resultIcon) override
    {
        rows.push_back({text, smallIcon, result, resultIcon});
        return static_cast<RowId>(rows.size() - 1);
    }
    void updateRow(RowId row, const std::string& result, const std::string& resultIcon) override
    {
        rows.at(static_cast<std::size_t>(row)).result = result;
        rows.at(static_cast<std::size_t>(row)).resultIcon = resultIcon;
    }
    void setProgress(std::uint64_t done, std::uint64_t total) override { progress.emplace_back(done, total); }

    Answer message(const Message& message) override
    {
        messages.push_back(message);
        if (message.buttons == Buttons::Ok)
            return Answer::Ok;
        if (message.topic == Topic::TextType) {
            previews.push_back(previewVisible ? preview : std::string("<hidden>"));
            const auto found = typeAnswers.find(message.extension);
            if (found != typeAnswers.end())
                return found->second;
        }
        if (answers.empty())
            throw std::logic_error("unexpected question: " + message.text);
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void showPreview(bool visible) override { previewVisible = visible; }
    void setPreviewText(const std::string& text) override { preview = text; }

    std::string preview;

    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const Message& m : messages)
            texts.push_back(m.text);
        return texts;
    }

protected:
    void processEvents() override
    {
        if (onEvents)
            onEvents();
    }
};

} // namespace korvane::test
