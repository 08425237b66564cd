// SPDX-License-Identifier: GPL-3.0-or-later
// The replace job's dry run: each text file is searched and replaced exactly as the job does, the
// result going to /dev/null, so that its row tells how many lines would change while the file,
// and its folder, are not written at all. The first changed lines can be shown as rows of their
// own (file:line, old → new).
#include "Workbench.h"

#include "ContentReplace.h"
#include "JobTexts.h"

#include <fcntl.h>

namespace korvane {

void Workbench::lookOverText(const File& poSoufile)
{
    const std::string& path = poSoufile.Path();
    struct stat original {};
    const Fd source = poSoufile.openForReading(original);
    const Fd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nowhere)
        throw errnoError("Cannot open", "/dev/null");
    const ContentResult result = replaceByClass({source.get(), path}, [&] { return OpenFile(nowhere.get(), "/dev/null"); },
                                                m_job.texts, {.lineEnds = m_job.lineEnds, .host = &m_host});
    if (!result.matched || result.notHeld != NotHeld::None) {
        rewrittenRow(path, result);
        return;
    }
    m_replacements += static_cast<std::int64_t>(result.linesChanged);
    m_host.addRow(path, icons::Happy, "试运行: 将改动 " + std::to_string(result.linesChanged) + " 行", icons::Ok2);
    const EncodedTexts* texts = textsFor(m_job.texts, result.encoding);
    if (m_replaceChoices.show > m_shownLines && texts && texts->find && texts->replacement)
        showChangedLines({source.get(), path}, *texts->find, *texts->replacement);
}

// Rows for the file's changed lines, up to the number the run shows: the file's path and the
// line's number, the line before and after (without its line end).
void Workbench::showChangedLines(const OpenFile& file, const TextSearcher& find, const std::string& replacement)
{
    std::string line;
    std::uint64_t number = 1;
    std::uint64_t offset = 0;
    std::vector<char> block(1 << 16);
    const auto lineDone = [&] {
        if (find.find(line.data(), line.size(), 0, line.size()) != std::string::npos) {
            std::string changed;
            std::size_t from = 0;
            for (std::size_t at; (at = find.find(line.data(), line.size(), from, line.size())) != std::string::npos; from = at + find.size())
                changed.append(line, from, at - from).append(replacement);
            changed.append(line, from, std::string::npos);
            m_host.addRow(file.name() + ":" + std::to_string(number), icons::Happy, line + " → " + changed, icons::Ok);
            ++m_shownLines;
        }
        line.clear();
        ++number;
    };
    bool lastWasCr = false;
    for (std::size_t got; m_shownLines < m_replaceChoices.show && (got = file.readAt(block.data(), block.size(), offset)) > 0;
         offset += got) {
        for (std::size_t i = 0; i < got && m_shownLines < m_replaceChoices.show; ++i) {
            const char ch = block[i];
            // A line ends at LF, CR LF or a lone CR.
            if (ch == '\n' && lastWasCr) {
                lastWasCr = false;
                continue;
            }
            lastWasCr = ch == '\r';
            if (ch == '\n' || ch == '\r')
                lineDone();
            else
                line += ch;
        }
    }
    if (!line.empty() && m_shownLines < m_replaceChoices.show)
        lineDone();
}

} // namespace korvane
