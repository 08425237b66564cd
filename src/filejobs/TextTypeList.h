// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text-type list (the main window's `col`, Workbench.h): per file extension, whether files of
// that extension are text. Key "E" + upper-cased extension, value "YES" or "NO" (only exactly
// "YES" means text).
//   AddEname:    load the list file txtfile.txt, then the eight built-in entries for the
//                extensions it does not name (so they are text unless the file says otherwise)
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
    bool add(const std::string& key, const std::string& value);
    // nullptr when the key is not present.
    const std::string* item(const std::string& key) const;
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

    // An answer that holds for this run over what the list says (the list itself is unchanged).
    void setForRun(const std::string& extension, bool text);

    const KeyedList& keyedList() const { return m_list; }
    const std::string& listFilePath() const { return m_listFilePath; }
    // The code page the preview is decoded in; the system's by default.
    void setCodePage(const CodePage& codePage) { m_codePage = codePage; }

    // The key of a file name: "E" and the upper-cased extension.
    static std::string keyOf(const std::string& fileName);

private:
    void loadListFile();
    void addBuiltIns();
    // path: the file asked about.
    bool recordAnswer(const std::string& extension, const std::string& path);

    JobHost& m_host;
    std::string m_listFilePath;
    KeyedList m_list;
    std::unordered_map<std::string, bool> m_forRun; // by upper-cased extension
    CodePage m_codePage;
};

// Where the list file of a program in programFolder lives: beside the program when a list file is
// already there or the program runs from its build folder (one whose parent holds
// CMakeCache.txt); otherwise, and always for a program installed under /usr or /opt, in the
// per-user configuration folder ($XDG_CONFIG_HOME, or ~/.config, then Korvane/Korvane), the
// folder the window's settings use too. So an installed program never writes into a system
// folder, also when run as root.
std::string listFilePathFor(const std::string& programFolder);
// The list file of the running program.
std::string defaultListFilePath();

// Letters a to z upper-cased, every other byte kept: extensions are bytes of file names.
std::string upperCased(std::string text);

} // namespace korvane
