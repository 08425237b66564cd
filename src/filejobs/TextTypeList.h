#pragma once
// The text-type list: per file extension, whether files of that extension are text.
//   col:         the list; key "E" + upper-cased extension, value "YES" or "NO" (only exactly
//                "YES" means text)
//   AddEname:    load the list from the list file txtfile.txt, or the eight built-in entries
//   EnameExists: the value for a file's extension, asking the user when it is not listed
//   See:         show the file's first lines in the preview box Text5 and ask; record the answer
// Owns the list; touches no file but the list file (appended to only) and the file it previews
// (read only).

#include "CodePage.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane {

class File;
class JobHost;

// A keyed list of texts that keeps the order of adding.
class KeyedList {
public:
    // False, and nothing changes, when the key is already present.
    bool Add(const std::string& key, const std::string& value);
    // nullptr when the key is not present.
    const std::string* Item(const std::string& key) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

class TextTypeList {
public:
    // listFilePath: where txtfile.txt lives (see defaultListFilePath).
    TextTypeList(JobHost& host, std::string listFilePath);

    void AddEname();
    std::string EnameExists(const File& poSoufile);
    bool See(const File& poSoufile);

    const KeyedList& col() const { return m_col; }
    const std::string& listFilePath() const { return m_listFilePath; }
    // The code page the preview is decoded in; the system's by default.
    void setCodePage(const CodePage& codePage) { m_codePage = codePage; }

    // The key of a file name: "E" and the upper-cased extension.
    static std::string keyOf(const std::string& fileName);

private:
    void addBuiltIns();
    bool recordAnswer(const std::string& extension);

    JobHost& m_host;
    std::string m_listFilePath;
    KeyedList m_col;
    CodePage m_codePage;
};

// Where the list file lives: beside the running executable when that folder can be written,
// otherwise in the per-user configuration folder ($XDG_CONFIG_HOME, or ~/.config, then
// Korvane/Korvane), the folder the window's settings use too.
std::string defaultListFilePath();

// Letters a to z upper-cased, every other byte kept: extensions are bytes of file names.
std::string upperCased(std::string text);

} // namespace korvane
