// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WrittenEntries: the files, links and folders a job has put in one destination folder in this
// run. A file system that folds letter case (vfat, exFAT, ext4 with casefold) takes
// "Readme.txt" and "readme.txt", or "Doc" and "doc", for one name: the second would replace the
// first, or be written into it. So before a job writes a name it asks what stands there: an entry
// this run put there fails the new one, which then has its own row and writes nothing, and the
// one written first stays; anything else stood there before the job (or is another program's)
// and is replaced only as NewFile::commit allows. An entry found is this run's when it is one
// the run put there (by identity: every spelling names the same file on a file system in the
// kernel), or when its name differs only in ASCII letter case from one the run wrote and the
// folder's listing has no entry of exactly that name (file systems through FUSE may give each
// spelling an identity of its own, and keep attributes a while; a file system that tells case
// apart lists both names). No other knowledge of how a file system folds names is needed. Of two
// spellings written at once by two threads, the one recorded second fails. Shared by the threads
// of a job.

#include "FileSystem.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace korvane {

class WrittenEntries {
public:
    // What stands under `name` in `folder` as the job begins that entry: nothing, or what was
    // there before the job. Throws FileError when it is an entry this run wrote. path is for
    // messages.
    std::optional<FileVersion> before(int folder, const std::string& name, const std::string& path) const;
    // Throws FileError when `found`, found under `name` in `folder`, is an entry this run wrote
    // (a folder found under a second spelling).
    void checkNotWritten(int folder, const FileVersion& found, const std::string& name) const;
    // Runs `place`, which puts an entry under `name` and returns its identity, and records the
    // entry; `known`, when given, is that identity, recorded before `place` runs. When `place`
    // fails because the name holds an entry of this run since (the other spelling's file, put in
    // place by a second thread), the failure says so.
    void put(int folder, const std::string& name, const std::string& path, const std::function<Identity()>& place,
             const std::optional<Identity>& known = std::nullopt);
    // Records an entry this run put under `name`.
    void add(const Identity& entry, const std::string& name);

private:
    void endPlacing(const std::string& foldedName);
    // The name this run wrote `found`, found under `name` in `folder`, as; nullopt when it is not
    // this run's.
    std::optional<std::string> writtenAs(int folder, const FileVersion& found, const std::string& name) const;
    // The spelling other than `name` this run wrote of a name that folds with it, when the folder
    // takes `name` for it: something stands under `name`, which the listing does not hold.
    std::optional<std::string> foldedSpelling(int folder, const std::string& name, const std::string& path) const;

    mutable std::mutex m_mutex;
    std::unordered_map<Identity, std::string, IdentityHash> m_names;
    std::unordered_map<std::string, std::string> m_folded; // in ASCII lower case -> as written
    std::unordered_set<std::string> m_placing;              // folded names whose first spelling is being put in place
    std::condition_variable m_placed;
};

// "目标文件系统把此名与本次已写入的 Readme.txt 视为同名, 未写入"
std::string sameNameAs(const std::string& written);

} // namespace korvane
