// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ConsoleHost: the job host of korvane-cli. The command sets the fields; status texts and result
// rows are printed as lines on the output stream, message boxes on the message stream, each
// answered by the answer policy or, where the policy allows, at the terminal. For the file jobs
// (setFileJobOutput) a file is one line, its row; the status line is kept for the summary that
// printSummary gives at the end, and progress goes to a line on the message stream that is
// redrawn in place, when that stream is a terminal and the job runs longer than a second.

#include "JobHost.h"

#include <chrono>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane::cli {

struct AnswerPolicy {
    // Questions about continuing (Topic::General): Yes when set, otherwise No, unless
    // askGeneralAtTerminal.
    bool yes = false;
    bool askGeneralAtTerminal = false;
    // The text-type question, by the upper-cased extension it asks about ("" for none).
    std::set<std::string> textExtensions;
    std::set<std::string> notTextExtensions;
    // Text-type questions that neither list answers are asked at the terminal; otherwise they
    // get Cancel: not text, and nothing written to the list file.
    bool askAtTerminal = false;
};

class ConsoleHost : public JobHost {
public:
    ConsoleHost(std::ostream& out, std::ostream& messages, std::istream& terminal);

    AnswerPolicy& policy() { return m_policy; }
    // quiet: only the rows of failures (and of a stop) are printed.
    void setFileJobOutput(bool quiet, bool progressLine);
    // The last status text, on the output stream (file jobs).
    void printSummary();
    void setWholeFolder(bool wholeFolder) { m_wholeFolder = wholeFolder; }
    void setWorkMode(WorkMode mode) { m_workMode = mode; }

    std::string fieldText(Field field) const override;
    void setFieldText(Field field, const std::string& text) override;
    bool wholeFolder() const override { return m_wholeFolder; }
    WorkMode workMode() const override { return m_workMode; }

    void setStatus(const std::string& text) override;
    RowId addRow(const std::string& text, const std::string& smallIcon, const std::string& result,
                 const std::string& resultIcon) override;
    void updateRow(RowId row, const std::string& result, const std::string& resultIcon) override;
    void setProgress(std::uint64_t done, std::uint64_t total) override;

    Answer message(const Message& message) override;

    void showPreview(bool visible) override;
    void setPreviewText(const std::string& text) override;

protected:
    void processEvents() override {}

private:
    Answer answer(const Message& message);
    void eraseProgressLine();
    Answer askAtTerminal(const Message& message);

    std::ostream& m_out;
    std::ostream& m_messages;
    std::istream& m_terminal;
    AnswerPolicy m_policy;
    std::map<Field, std::string> m_fields;
    bool m_wholeFolder = false;
    WorkMode m_workMode = WorkMode::File;
    // Only the last row's text is kept: a job over 100,000 files must not hold every path.
    std::string m_lastRowText;
    RowId m_rowCount = 0;
    std::string m_preview;
    bool m_fileJobOutput = false;
    bool m_quiet = false;
    bool m_progressLine = false;
    bool m_progressShown = false;
    std::string m_lastStatus;
    std::chrono::steady_clock::time_point m_progressStart{};
    std::chrono::steady_clock::time_point m_progressDrawn{};
};

// Splits "txt,md" into upper-cased extensions.
std::set<std::string> extensionList(const std::string& commaSeparated);

} // namespace korvane::cli
