// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ConsoleHost: the job host of korvane-cli, and the console's conventions for every command. The
// command sets the fields; message boxes are answered by the answer policy or, where the policy
// allows, at the terminal. What it prints:
//   - A row, once, with its final result ("TEXT<TAB>RESULT"; a row the job updates is printed
//     when the next row comes, a question is asked or the job ends). Rows of failures and warnings
//     (icons::isFailureOrWarning) go to the message stream, always, also when quiet; the other
//     rows to the output stream, unless the output says otherwise.
//   - A message box, or a row refusing the job's file by its type (icons::Donot), as a message
//     that stands alone on the message stream: "korvane-cli: FILE: TEXT", naming the file it is
//     about; a question answered without asking adds " -> " and the answer (none is printed of
//     one the command line's options answer: the user said so). A failure box whose failure
//     the job also gives a row (Message::alsoInRow) is that row only: every failure is told once.
//   - Status lines: the last one is the job's summary (endJob, on the output stream); the ones
//     before are progress. Progress is shown on one line of the message stream, redrawn in place,
//     when that stream is a terminal and the job runs longer than a second: files done of those
//     found so far, the bytes of the file in hand and its rate, and the status line.
// The message stream is standard error, the output stream standard output (standard error too
// for the filter, whose standard output is the text).

#include "JobHost.h"

#include <chrono>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>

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

// What a command prints besides its failures, warnings and messages, which are always printed.
struct ConsoleOutput {
    bool doneRows = true;      // the rows of what was done as asked
    bool summary = true;       // the job's last status line, when it ran
    bool progressLine = false; // the message stream is a terminal that shows a progress line
};

class ConsoleHost : public JobHost {
public:
    ConsoleHost(std::ostream& out, std::ostream& messages, std::istream& terminal);

    AnswerPolicy& policy() { return m_policy; }
    void setOutput(const ConsoleOutput& output) { m_output = output; }
    // Prints the row still held and clears the progress line; then, when the job ran (it was
    // not refused before it began) and the summary is wanted, its last status line, unless a
    // message has just said the same.
    void endJob(bool ran);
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

    Answer message(const Message& message) override;

    void showPreview(bool visible) override;
    void setPreviewText(const std::string& text) override;

protected:
    void processEvents() override {}
    void showProgress(const Progress& progress) override;

private:
    struct HeldRow {
        RowId id;
        std::string text, result, resultIcon;
    };
    void printHeldRow();
    void printRow(const std::string& text, const std::string& result, const std::string& resultIcon);
    // "korvane-cli: SUBJECT: TEXT", without a line end.
    void printMessage(const std::string& subject, const std::string& text);
    // The answer the command line's options (--yes, --text, --not-text) give, if any.
    std::optional<Answer> answerByOption(const Message& message) const;
    bool askingAllowed(const Message& message) const;
    Answer askAtTerminal(const Message& message);
    std::string progressText(const Progress& progress, std::chrono::steady_clock::time_point now);
    void eraseProgressLine();

    std::ostream& m_out;
    std::ostream& m_messages;
    std::istream& m_terminal;
    AnswerPolicy m_policy;
    ConsoleOutput m_output;
    std::map<Field, std::string> m_fields;
    bool m_wholeFolder = false;
    WorkMode m_workMode = WorkMode::File;
    // Only the last row is kept: a job over 100,000 files must not hold every path.
    std::optional<HeldRow> m_heldRow;
    RowId m_rowCount = 0;
    std::string m_preview;
    std::string m_status;
    std::string m_lastMessage;
    // The progress line.
    bool m_progressShown = false;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_progressDrawn{};
    // The file in hand, for its rate: its bytes and the time when they were first shown.
    std::uint64_t m_fileBytesTotal = 0;
    std::uint64_t m_fileBytesFirst = 0;
    std::chrono::steady_clock::time_point m_fileFirstShown{};
};

// Splits "txt,md" into upper-cased extensions.
std::set<std::string> extensionList(const std::string& commaSeparated);

} // namespace korvane::cli
