// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleHost.h"

#include "JobVocabulary.h"
#include "TerminalText.h"

#include "TextTypeList.h"

#include <istream>
#include <ostream>

namespace korvane::cli {
namespace {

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

void ConsoleHost::setFileJobOutput(bool quiet, bool progressLine)
{
    m_fileJobOutput = true;
    m_quiet = quiet;
    m_progressLine = progressLine;
}

void ConsoleHost::setStatus(const std::string& text)
{
    if (m_fileJobOutput) {
        m_lastStatus = text;
        return;
    }
    m_out << terminalText(text) << '\n';
}

void ConsoleHost::printSummary()
{
    eraseProgressLine();
    if (!m_lastStatus.empty())
        m_out << terminalText(m_lastStatus) << '\n' << std::flush;
}

RowId ConsoleHost::addRow(const std::string& text, const std::string&, const std::string& result,
                          const std::string& resultIcon)
{
    m_lastRowText = text;
    if (!m_quiet || resultIcon == icons::Error || resultIcon == icons::Stop) {
        eraseProgressLine();
        m_out << terminalText(text) << '\t' << terminalText(result) << '\n';
    }
    return m_rowCount++;
}

void ConsoleHost::updateRow(RowId row, const std::string& result, const std::string&)
{
    // Jobs update the row they added last; an older row is named by its number.
    const std::string text = row == m_rowCount - 1 ? m_lastRowText : "#" + std::to_string(row + 1);
    if (row >= 0 && row < m_rowCount)
        m_out << terminalText(text) << '\t' << terminalText(result) << '\n';
}

void ConsoleHost::setProgress(std::uint64_t done, std::uint64_t total)
{
    if (!m_progressLine)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (total == 0 || done == 0) { // a job starts or ends
        eraseProgressLine();
        m_progressStart = now;
        return;
    }
    if (now - m_progressStart < std::chrono::seconds(1) || now - m_progressDrawn < std::chrono::milliseconds(100))
        return;
    m_out << std::flush;
    m_messages << "\r\x1b[K已处理 " << done << '/' << total << " 个文件" << std::flush;
    m_progressShown = true;
    m_progressDrawn = now;
}

void ConsoleHost::eraseProgressLine()
{
    if (!m_progressShown)
        return;
    m_messages << "\r\x1b[K" << std::flush;
    m_progressShown = false;
}

void ConsoleHost::showPreview(bool visible)
{
    if (!visible)
        m_preview.clear();
}

void ConsoleHost::setPreviewText(const std::string& text)
{
    m_preview = text;
}

Answer ConsoleHost::message(const Message& message)
{
    eraseProgressLine();
    m_messages << '[' << terminalText(message.title.empty() ? "Korvane" : message.title) << "] "
               << terminalText(message.text, LineBreaks::FromCR);
    // A failure box is only printed: the console never waits for a click, and every failure
    // keeps its own line.
    if (message.buttons != Buttons::YesNo) {
        m_messages << std::endl;
        return Answer::Ok;
    }
    const Answer given = answer(message);
    m_messages << " -> " << nameOf(given) << std::endl;
    return given;
}

Answer ConsoleHost::answer(const Message& message)
{
    if (message.topic == Topic::TextType) {
        const std::string extension = upperCased(message.extension);
        if (m_policy.textExtensions.count(extension))
            return Answer::Yes;
        if (m_policy.notTextExtensions.count(extension))
            return Answer::No;
        return m_policy.askAtTerminal ? askAtTerminal(message) : Answer::Cancel;
    }
    if (m_policy.yes)
        return Answer::Yes;
    return m_policy.askGeneralAtTerminal ? askAtTerminal(message) : Answer::No;
}

Answer ConsoleHost::askAtTerminal(const Message& message)
{
    if (message.topic == Topic::TextType && !m_preview.empty())
        m_messages << "\n----\n" << terminalText(m_preview, LineBreaks::FromCR) << "----\n";
    const bool yesByDefault = message.defaultButton == Answer::Yes;
    for (;;) {
        m_messages << (yesByDefault ? " [Y/n] " : " [y/N] ") << std::flush;
        std::string reply;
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
