// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleHost.h"

#include "JobVocabulary.h"
#include "TerminalText.h"

#include "TextTypeList.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <istream>
#include <ostream>

namespace korvane::cli {
namespace {

constexpr const char* Program = "korvane-cli: ";
constexpr const char* EraseLine = "\r\x1b[K";

// Gives the label printed after " -> " for an answer. StopAsking and Ok fall through to the same
// label.
const char* nameOf(Answer answer)
{
    switch (answer) {
    case Answer::Yes:
        return "是";
    case Answer::No:
        return "否";
    case Answer::Cancel:
        return "否 (未问, 不记录)";
    case Answer::StopAsking:
    case Answer::Ok:
        break;
    }
    return "确定";
}

// "12.3 MB", "1.25 GB": decimal units, as dd and ls --si give them.
std::string sizeText(double bytes)
{
    // Values below 1e9 are given in MB with one decimal. For example, 12345678 gives "12.3 MB" and
    // 1.25e9 gives "1.25 GB".
    char text[32];
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

// Columns of the terminal on standard error (80 when it does not say).
std::size_t terminalColumns()
{
    winsize size{};
    // The ioctl fails when standard error is not a terminal, for example when it is redirected to
    // a file, so 80 is used.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

ConsoleHost::ConsoleHost(std::ostream& out, std::ostream& messages, std::istream& terminal)
    : m_out(out), m_messages(messages), m_terminal(terminal)
{
}

std::string ConsoleHost::fieldText(Field field) const
{
    const auto found = m_fields.find(field);
    return found == m_fields.end() ? std::string() : found->second;
}

void ConsoleHost::setFieldText(Field field, const std::string& text)
{
    m_fields[field] = text;
}

void ConsoleHost::setStatus(const std::string& text)
{
    m_status = text;
}

void ConsoleHost::endJob(bool ran)
{
    printHeldRow();
    eraseProgressLine();
    // A failure that ended the job has been told in its message; its status line says it again.
    const bool told = !m_lastMessage.empty() && m_lastMessage.starts_with(m_status);
    if (ran && m_output.summary && !m_status.empty() && !told)
        m_out << terminalText(m_status) << '\n';
    m_out << std::flush;
}

RowId ConsoleHost::addRow(const std::string& text, const std::string&, const std::string& result,
                          const std::string& resultIcon)
{
    printHeldRow();
    // A new row is held rather than printed, so that updateRow can still fill in its result.
    // Adding the next row prints the one before. Ids count from 0.
    m_heldRow = HeldRow{m_rowCount, text, result, resultIcon};
    return m_rowCount++;
}

void ConsoleHost::updateRow(RowId row, const std::string& result, const std::string& resultIcon)
{
    // A held row is completed in place. A row already printed gets a new line named by its 1-based
    // number, so id 2 prints as "#3". Ids outside the range are ignored.
    if (m_heldRow && m_heldRow->id == row) {
        m_heldRow->result = result;
        m_heldRow->resultIcon = resultIcon;
    } else if (row >= 0 && row < m_rowCount) { // printed already: named by its number
        printRow("#" + std::to_string(row + 1), result, resultIcon);
    }
}

void ConsoleHost::printHeldRow()
{
    if (!m_heldRow)
        return;
    const HeldRow row = std::move(*m_heldRow);
    m_heldRow.reset();
    printRow(row.text, row.result, row.resultIcon);
}

void ConsoleHost::printRow(const std::string& text, const std::string& result, const std::string& resultIcon)
{
    // A refused file is always told on standard error, whatever the doneRows option says. The
    // subject is the text of Field::Text1.
    if (resultIcon == icons::Donot) { // the job's file refused by its type
        eraseProgressLine();
        printMessage(fieldText(Field::Text1), text);
        m_messages << '\n' << std::flush;
        return;
    }
    const bool problem = icons::isFailureOrWarning(resultIcon);
    // Rows without a failure or warning are printed only with the doneRows option and go to
    // standard output. Problem rows go to the messages stream and are flushed at once.
    if (!problem && !m_output.doneRows)
        return;
    eraseProgressLine();
    std::ostream& stream = problem ? m_messages : m_out;
    stream << terminalText(text) << '\t' << terminalText(result) << '\n';
    if (problem)
        stream << std::flush;
}

void ConsoleHost::printMessage(const std::string& subject, const std::string& text)
{
    // Standard output is flushed first, so its lines come before this message when both streams
    // share a terminal. The message ends without a newline, and the caller finishes the line.
    m_out << std::flush;
    m_messages << Program;
    if (!subject.empty())
        m_messages << terminalText(subject) << ": ";
    m_messages << terminalText(text, LineBreaks::FromCR);
    m_lastMessage = text;
}

void ConsoleHost::showProgress(const Progress& progress)
{
    if (!m_output.progressLine)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A change of total, or a byte count going backwards, marks a new file. The baseline for its
    // rate then restarts from here.
    if (progress.bytesTotal != m_fileBytesTotal || progress.bytesDone < m_fileBytesFirst) {
        m_fileBytesTotal = progress.bytesTotal;
        m_fileBytesFirst = progress.bytesDone;
        m_fileFirstShown = now;
    }
    // A short job shows nothing; a long one redraws its line a few times a second.
    if (progress.total == 0 || now - m_started < std::chrono::seconds(1)
        || now - m_progressDrawn < std::chrono::milliseconds(100))
        return;
    m_out << std::flush;
    // Each draw starts with a carriage return and an erase to the end of the line, so it
    // overwrites the previous one.
    m_messages << EraseLine << progressText(progress, now) << std::flush;
    m_progressShown = true;
    m_progressDrawn = now;
}

std::string ConsoleHost::progressText(const Progress& progress, std::chrono::steady_clock::time_point now)
{
    std::string line;
    // The database job's status line counts its records itself.
    if (m_workMode != WorkMode::Database)
        line = "已处理 " + std::to_string(progress.done) + "/" + std::to_string(progress.total) + " 个文件  ";
    if (progress.bytesTotal > 0) {
        line += sizeText(double(progress.bytesDone)) + " / " + sizeText(double(progress.bytesTotal));
        // The rate counts only bytes since the file's baseline, and it waits for 0.2 s to pass so
        // that early figures don't swing. For example, 50 MB in 2 s shows "25.0 MB/s".
        const double seconds = std::chrono::duration<double>(now - m_fileFirstShown).count();
        if (seconds > 0.2)
            line += ", " + sizeText(double(progress.bytesDone - m_fileBytesFirst) / seconds) + "/s";
        line += "  ";
    }
    // The line must never wrap, or erasing it would leave its first part behind.
    const std::size_t columns = terminalColumns() - 1;
    const std::size_t used = displayColumns(line);
    // When the counts alone fill the width, their tail is kept. Otherwise the status fills what is
    // left, trimmed to its last columns.
    if (used >= columns)
        return lastColumns(line, columns);
    return line + lastColumns(terminalText(m_status), columns - used);
}

void ConsoleHost::eraseProgressLine()
{
    // The erase is skipped when no line was drawn, so no stray escape reaches standard error.
    if (!m_progressShown)
        return;
    m_messages << EraseLine << std::flush;
    m_progressShown = false;
}

void ConsoleHost::showPreview(bool visible)
{
    // Hiding discards the preview. Showing it does nothing here, since the text comes from
    // setPreviewText.
    if (!visible)
        m_preview.clear();
}

void ConsoleHost::setPreviewText(const std::string& text)
{
    m_preview = text;
}

Answer ConsoleHost::message(const Message& message)
{
    // A notice that its row also carries is not printed. It simply returns Ok.
    if (message.alsoInRow && message.buttons != Buttons::YesNo)
        return Answer::Ok;
    // What the user's own options answer goes without saying.
    const std::optional<Answer> optionAnswer = answerByOption(message);
    // Answers given by options are returned without printing anything.
    if (optionAnswer)
        return *optionAnswer;
    // A question follows the rows before it; a failure told on the way leaves the row in hand
    // (a table's, which its outcome will complete) to be printed once, complete.
    if (message.buttons == Buttons::YesNo)
        printHeldRow();
    eraseProgressLine();
    printMessage(message.subject, message.text);
    // A failure box is only printed: the console never waits for a click, and every failure
    // keeps its own line.
    if (message.buttons != Buttons::YesNo) {
        m_messages << std::endl;
        return Answer::Ok;
    }
    // When asking is not allowed, a text-type question gets Cancel and any other question gets No.
    const Answer given = askingAllowed(message) ? askAtTerminal(message)
                       : message.topic == Topic::TextType ? Answer::Cancel
                                                          : Answer::No;
    m_messages << " -> " << nameOf(given) << std::endl;
    return given;
}

std::optional<Answer> ConsoleHost::answerByOption(const Message& message) const
{
    if (message.buttons != Buttons::YesNo)
        return std::nullopt;
    // The text list is checked first, so an extension in both lists gets Yes. Extensions are
    // compared upper-cased, as extensionList stores them.
    if (message.topic == Topic::TextType) {
        const std::string extension = upperCased(message.extension);
        if (m_policy.textExtensions.count(extension))
            return Answer::Yes;
        if (m_policy.notTextExtensions.count(extension))
            return Answer::No;
        return std::nullopt;
    }
    // Questions on any other topic are answered Yes only with the yes policy. Otherwise they are
    // asked, or left to the refusal rules.
    return m_policy.yes ? std::optional(Answer::Yes) : std::nullopt;
}

bool ConsoleHost::askingAllowed(const Message& message) const
{
    return message.topic == Topic::TextType ? m_policy.askAtTerminal : m_policy.askGeneralAtTerminal;
}

Answer ConsoleHost::askAtTerminal(const Message& message)
{
    // For text-type questions, the preview is shown between "----" lines before the prompt, so the
    // user can judge the file.
    if (message.topic == Topic::TextType && !m_preview.empty())
        m_messages << "\n----\n" << terminalText(m_preview, LineBreaks::FromCR) << "----\n";
    const bool yesByDefault = message.defaultButton == Answer::Yes;
    for (;;) {
        m_messages << (yesByDefault ? " [Y/n] " : " [y/N] ") << std::flush;
        std::string reply;
        // End of input or a failed read gives No, whatever the default is. An empty reply takes
        // the default, and anything else asks again.
        if (!std::getline(m_terminal, reply))
            return Answer::No;
        if (reply.empty())
            return yesByDefault ? Answer::Yes : Answer::No;
        if (reply == "y" || reply == "Y" || reply == "yes" || reply == "是")
            return Answer::Yes;
        if (reply == "n" || reply == "N" || reply == "no" || reply == "否")
            return Answer::No;
    }
}

// Splits on commas, strips one leading dot from each item and upper-cases it. For example,
// ".txt,md" gives {"MD", "TXT"}.
std::set<std::string> extensionList(const std::string& commaSeparated)
{
    std::set<std::string> extensions;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = commaSeparated.find(',', start);
        std::string item = commaSeparated.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty() && item.front() == '.')
            item.erase(0, 1);
        extensions.insert(upperCased(item));
        if (comma == std::string::npos)
            return extensions;
        start = comma + 1;
    }
}

} // namespace korvane::cli
