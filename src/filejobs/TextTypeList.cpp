#include "TextTypeList.h"

#include "FileSystem.h"
#include "JobHost.h"
#include "JobTexts.h"
#include "TextStream.h"
#include "clsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>

namespace korvane {
namespace {

constexpr int PreviewLines = 41;
// A line of the preview (or of the list file) is cut after this many bytes: a file without
// line ends must not fill memory, and nobody reads further in a preview anyway.
constexpr std::size_t LineLimit = 16 * 1024;

// True when the file is empty or its last byte ends a line, so appending starts a new line.
bool endsWithLineEnd(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char last = '\n';
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0 && ::pread(fd, &last, 1, size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last == '\n' || last == '\r';
}

// The list file holds one entry per line, the value after the first ":"; an extension holding
// a line end or a ":" would read back as a different entry.
bool fitsListFile(const std::string& extension)
{
    return extension.find_first_of("\r\n:") == std::string::npos;
}

} // namespace

bool KeyedList::Add(const std::string& key, const std::string& value)
{
    if (!m_index.emplace(key, m_entries.size()).second)
        return false;
    m_entries.emplace_back(key, value);
    return true;
}

const std::string* KeyedList::Item(const std::string& key) const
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

void TextTypeList::addBuiltIns()
{
    for (const char* key : {"ETXT", "EPRG", "EBAS", "EFRM", "ECLS", "EVBP", "ELST", "EHTM"})
        m_col.Add(key, "YES");
}

void TextTypeList::AddEname()
{
    if (!fso::FileExists(m_listFilePath)) {
        addBuiltIns();
        return;
    }
    try {
        TextReader reader(m_listFilePath);
        std::string_view read;
        while (reader.readLine(read, LineLimit)) {
            const std::string line = upperCased(std::string(read));
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                m_col.Add("E" + line, "NO");
            else
                m_col.Add("E" + line.substr(0, colon), line.substr(colon + 1));
        }
    } catch (const FileError&) {
        // Loading reports nothing: what was read so far is the list.
    }
}

std::string TextTypeList::EnameExists(const File& poSoufile)
{
    if (const std::string* value = m_col.Item(keyOf(poSoufile.Name())))
        return *value;
    m_host.showPreview(true);
    const bool text = See(poSoufile);
    m_host.showPreview(false);
    return text ? "YES" : "NO";
}

bool TextTypeList::See(const File& poSoufile)
{
    try {
        TextReader reader(poSoufile.Path());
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
        m_host.message(notice("打开文件" + poSoufile.Name() + "出现错误.", MessageIcon::Critical));
        return false;
    }
    return recordAnswer(upperCased(fso::GetExtensionName(poSoufile.Name())));
}

// The second stage of the prompt: make sure the list file can be written, ask, record the
// answer in the list and the list file. A missing list file is created only by an answer: an
// empty one would stand for a list without the built-in entries.
bool TextTypeList::recordAnswer(const std::string& extension)
{
    try {
        std::optional<TextWriter> listFile;
        if (fso::FileExists(m_listFilePath)) {
            const bool startsLine = endsWithLineEnd(m_listFilePath);
            listFile.emplace(m_listFilePath, TextWriter::Mode::Append);
            if (!startsLine) // a last line without its line end must not swallow the new one
                listFile->WriteLine({});
        } else {
            const std::string folder = fso::GetParentFolderName(m_listFilePath);
            clsFile::BuildFolder(folder.empty() ? "." : folder);
            if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
                throw FileError("Cannot write in " + folder);
        }
        Message ask = question("扩展名:" + extension + " 是文本文件吗?", Answer::No, MessageIcon::None);
        ask.topic = Topic::TextType;
        ask.extension = extension;
        const Answer answer = m_host.message(ask);
        const bool text = answer == Answer::Yes;
        m_col.Add("E" + extension, text ? "YES" : "NO");
        if (answer != Answer::Cancel && fitsListFile(extension)) {
            if (!listFile)
                listFile.emplace(m_listFilePath, TextWriter::Mode::Create);
            listFile->WriteLine(extension + (text ? ":YES" : ":NO"));
            listFile->Close();
        }
        return text;
    } catch (const FileError&) {
        m_host.message(notice(fso::GetParentFolderName(m_listFilePath) + "/TxtFile.TXT 有误", MessageIcon::Critical));
        return false;
    }
}

std::string defaultListFilePath()
{
    constexpr const char* FileName = "txtfile.txt";
    std::array<char, 4096> exe{};
    const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (length > 0) {
        const std::string folder = fso::GetParentFolderName(std::string(exe.data(), static_cast<std::size_t>(length)));
        if (!folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0)
            return fso::JoinPath(folder, FileName);
    }
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else
        config = fso::JoinPath(fso::HomeFolder(), ".config");
    return fso::JoinPath(fso::JoinPath(config, "Korvane/Korvane"), FileName);
}

} // namespace korvane
