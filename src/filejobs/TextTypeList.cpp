// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextTypeList.h"

#include "FileSystem.h"
#include "JobHost.h"
#include "JobTexts.h"
#include "TextStream.h"
#include "UserConfig.h"
#include "clsFile.h"


namespace korvane {
namespace {

constexpr int PreviewLines = 41;
// A line of the preview (or of the list file) is cut after this many bytes: a file without
// line ends must not fill memory, and nobody reads further in a preview anyway.
constexpr std::size_t LineLimit = 16 * 1024;

constexpr const char* BuiltIns[] = {"ETXT", "EPRG", "EBAS", "EFRM", "ECLS", "EVBP", "ELST", "EHTM"};

// The list file holds one entry per line, the value after the first ":"; an extension holding
// a line end or a ":" would read back as a different entry.
bool fitsListFile(const std::string& extension)
{
    return extension.find_first_of("\r\n:") == std::string::npos;
}

} // namespace

bool KeyedList::add(const std::string& key, const std::string& value)
{
    if (!m_index.emplace(key, m_entries.size()).second)
        return false;
    m_entries.emplace_back(key, value);
    return true;
}

const std::string* KeyedList::item(const std::string& key) const
{
    const auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_entries[found->second].second;
}

TextTypeList::TextTypeList(JobHost& host, std::string listFilePath)
    : m_host(host), m_listFilePath(std::move(listFilePath)), m_codePage(CodePage::system())
{
}

std::string upperCased(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string TextTypeList::keyOf(const std::string& fileName)
{
    return "E" + upperCased(fso::GetExtensionName(fileName));
}

// After the list file's entries: an extension the file names keeps the file's value.
void TextTypeList::addBuiltIns()
{
    for (const char* key : BuiltIns)
        m_list.add(key, "YES");
}

void TextTypeList::setForRun(const std::string& extension, bool text)
{
    m_forRun[upperCased(extension)] = text;
}

void TextTypeList::AddEname()
{
    // A FIFO or device under the name is never opened: reading it could hold the start for good.
    if (fso::specialExists(m_listFilePath))
        m_host.message(notice(m_listFilePath + " 不是普通文件, 未读取", MessageIcon::Critical));
    if (fso::FileExists(m_listFilePath))
        loadListFile();
    // The built-in types count as text in every run unless the list file says otherwise: a list
    // file holding only other answers must not turn every .txt file into a copy.
    addBuiltIns();
}

void TextTypeList::loadListFile()
{
    try {
        TextReader reader(m_listFilePath);
        std::string_view read;
        while (reader.readLine(read, LineLimit)) {
            const std::string line = upperCased(std::string(read));
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                m_list.add("E" + line, "NO");
            else
                m_list.add("E" + line.substr(0, colon), line.substr(colon + 1));
        }
    } catch (const FileError&) {
        // Loading reports nothing: what was read so far is the list.
    }
}

std::string TextTypeList::EnameExists(const File& poSoufile)
{
    if (const std::string* value = m_list.item(keyOf(poSoufile.Name()))) {
        const auto forRun = m_forRun.find(upperCased(fso::GetExtensionName(poSoufile.Name())));
        return forRun == m_forRun.end() ? *value : forRun->second ? "YES" : "NO";
    }
    m_host.showPreview(true);
    const bool text = See(poSoufile);
    m_host.showPreview(false);
    return text ? "YES" : "NO";
}

bool TextTypeList::See(const File& poSoufile)
{
    try {
        struct stat status {};
        const Fd file = poSoufile.openForReading(status);
        TextReader reader(file.get(), poSoufile.Path());
        m_host.setPreviewText({});
        m_host.showPreview(true);
        std::string preview;
        std::string_view line;
        for (int lines = 0; lines < PreviewLines && reader.readLine(line, LineLimit); ++lines) {
            preview.append(line);
            preview.append("\r\n");
        }
        reader.Close();
        m_host.setPreviewText(m_codePage.decode(preview));
    } catch (const FileError&) {
        Message failed = notice("打开文件" + poSoufile.Name() + "出现错误.", MessageIcon::Critical);
        failed.subject = poSoufile.Path();
        m_host.message(failed);
        return false;
    }
    return recordAnswer(upperCased(fso::GetExtensionName(poSoufile.Name())), poSoufile.Path());
}

// The second stage of the prompt: ask, then record the answer in the list and the list file.
// The answer holds for the run even when the list file cannot be written; a question nobody
// could answer (Cancel) is taken as No and recorded nowhere. The list file and its folder are
// made only by the first answer written to them.
bool TextTypeList::recordAnswer(const std::string& extension, const std::string& path)
{
    Message ask = question("扩展名:" + extension + " 是文本文件吗?", Answer::No, MessageIcon::None);
    ask.topic = Topic::TextType;
    ask.extension = extension;
    ask.subject = path;
    const Answer answer = m_host.message(ask);
    const bool text = answer == Answer::Yes;
    m_list.add("E" + extension, text ? "YES" : "NO");
    if (answer == Answer::Cancel || !fitsListFile(extension))
        return text;
    try {
        const std::string folder = fso::GetParentFolderName(m_listFilePath);
        if (!folder.empty() && !fso::FolderExists(folder))
            clsFile::BuildFolder(folder);
        fso::appendLine(m_listFilePath, extension + (text ? ":YES" : ":NO"));
    } catch (const FileError& failure) {
        m_host.message(notice(m_listFilePath + " 有误: " + failure.what(), MessageIcon::Critical));
    }
    return text;
}

std::string listFilePathFor(const std::string& programFolder)
{
    constexpr const char* FileName = "txtfile.txt";
    const std::string beside = fso::joinPath(programFolder, FileName);
    const bool installed = fso::isSameOrInside(programFolder, "/usr") || fso::isSameOrInside(programFolder, "/opt");
    const bool buildFolder = fso::FileExists(fso::joinPath(fso::GetParentFolderName(programFolder), "CMakeCache.txt"));
    if (!programFolder.empty() && !installed && (fso::FileExists(beside) || buildFolder))
        return beside;
    return fso::joinPath(userConfigFolder(), FileName);
}

std::string defaultListFilePath()
{
    return listFilePathFor(fso::GetParentFolderName(runningProgramPath()));
}

} // namespace korvane
