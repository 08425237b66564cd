// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The job host of the tests: the fields a job reads are set by the test, every report (status
// line, row, progress, preview) and every message box is recorded, and each question is
// answered from the test's script, so every job runs without a window.

#include "JobHost.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

struct ShownRow {
    std::string text;
    std::string smallIcon;
    std::string result;
    std::string resultIcon;
};

class ScriptedHost : public JobHost {
public:
    // What the job reads.
    std::map<Field, std::string> fields;
    bool folderCase = true; // chkAll
    WorkMode mode = WorkMode::File;

    // The script. Yes/No questions take the answers in turn; once they are used up, a further
    // question gets `otherwise`, or, when that is empty, is unexpected and throws. The
    // text-type question takes the answer given for its extension first.
    std::deque<Answer> answers;
    std::optional<Answer> otherwise;
    std::map<std::string, Answer> typeAnswers;
    Answer failureAnswer = Answer::Ok; // to failure boxes that offer to stop asking

    // What the job showed.
    std::vector<std::string> statuses;
    std::vector<ShownRow> rows;
    std::vector<Message> messages;
    std::vector<std::string> previews; // the preview text at each text-type question
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;  // setProgress: items done, total
    std::vector<std::pair<std::uint64_t, std::uint64_t>> fileBytes; // bytes of the file in hand, as shown
    std::string preview;
    bool previewVisible = false;
    int yields = 0; // times the job let the window handle events

    // Run inside the job: where the window would handle events, and after each status line.
    std::function<void()> onYield;
    std::function<void(const std::string&)> onStatus;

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
    void showProgress(const Progress& shown) override
    {
        // setProgress clears the bytes of the file in hand.
        if (shown.bytesTotal == 0)
            progress.emplace_back(shown.done, shown.total);
        else
            fileBytes.emplace_back(shown.bytesDone, shown.bytesTotal);
    }

    Answer message(const Message& message) override
    {
        messages.push_back(message);
        if (message.buttons == Buttons::Ok)
            return Answer::Ok;
        if (message.buttons == Buttons::OkOrStopAsking)
            return failureAnswer;
        if (message.topic == Topic::TextType) {
            previews.push_back(previewVisible ? preview : std::string("<hidden>"));
            const auto found = typeAnswers.find(message.extension);
            if (found != typeAnswers.end())
                return found->second;
        }
        if (!answers.empty()) {
            const Answer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (otherwise)
            return *otherwise;
        throw std::logic_error("unexpected question: " + message.text);
    }

    void showPreview(bool visible) override { previewVisible = visible; }
    void setPreviewText(const std::string& text) override { preview = text; }

    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const Message& message : messages)
            texts.push_back(message.text);
        return texts;
    }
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

} // namespace korvane::testing
