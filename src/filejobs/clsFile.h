// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// clsFile: the folder walker.
//   SourceFolder: the source folder as the job gives it (untrimmed)
//   DestFolder:   the destination folder as the job gives it
//   way:          the conversion direction of the current job (1 GB->BIG5, 2 BIG5->GB); kept for
//                 the design only: the jobs convert in the Direction they started with
//   BrowseFiles:  walk a folder, files first, then each subfolder depth first
//   MirrorFolder: the path under DestFolder that mirrors a path under SourceFolder
//   BuildFolder:  make sure a folder exists, creating missing ancestors outermost first
//   BeforBrowsefile / BeforBrowseChild: the announcements of each file and each subfolder
// Lists and creates folders; reads and writes no file.
//
// A walk goes by open folders: each folder is opened by name in its parent (never through a
// link), listed once, and its entries are handed on by name in it, with the mirror folder open
// beside it. So a walk costs the same per file at any depth, works below PATH_MAX, and nothing a
// link points at is walked or written into. One source and one mirror descriptor stay open per
// level of depth. Each mirror folder has the list of what this run wrote in it
// (WrittenEntries.h), so that no name is written twice where a file system folds names.

#include "FileSystem.h"
#include "WrittenEntries.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

namespace korvane {

class JobHost;

class clsFile {
public:
    // Why a folder is not entered.
    enum class Skip { DestinationFolder, WalkedBefore };

    // host (optional) is yielded to before each entry and each subfolder, and its stop request
    // ends a walk there (JobStopped).
    explicit clsFile(JobHost* host = nullptr) : m_host(host) {}

    std::string SourceFolder;
    std::string DestFolder;
    std::int32_t way = 0;

    // Announces every entry of pFld but its folders (regular files, links, special files, each
    // with its kind), then, with BrowseChild, walks each subfolder the same way; with AutoMirror
    // the walk keeps the mirror of each folder open under DestFolder, made before the subfolder
    // is announced; a mirror that this run has written already under another spelling of its
    // name fails, with its subtree. Each folder is listed once, when the walk reaches it: entries made in it
    // later are not announced, and names of files waiting for their rename (isTemporaryName)
    // never are. A folder the walk has already been through (reached again through a bind
    // mount) and the folder set by avoidFolder are not entered: WalkSkipped says so. A folder
    // that cannot be opened, listed or mirrored, and a mirror that is no real folder or is one
    // of the source's folders, go to WalkFailed and are skipped with their subtree; without a
    // WalkFailed listener the failure ends the walk and reaches the caller.
    bool BrowseFiles(const Folder& pFld, bool BrowseChild, bool AutoMirror);

    // The path of FullfileName relative to SourceFolder, put under DestFolder. Works on path
    // components (".", "//" and a trailing "/" do not count), so the result always lies inside
    // DestFolder. Throws FileError for a path that is not inside SourceFolder.
    std::string MirrorFolder(const std::string& FullfileName) const;

    // Throws FileError when a folder cannot be created (or a file stands in the way).
    static void BuildFolder(const std::string& FullPathName);

    // A folder the walk must never enter (the destination of a conversion).
    void avoidFolder(const Identity& folder) { m_avoid = folder; m_hasAvoid = true; }
    // While a file is announced in a mirroring walk: the open mirror of its folder, and the path
    // its mirror gets.
    int mirrorFolder() const;
    std::string mirrorPathOf(const File& file) const;
    // What this run wrote in that mirror folder; the entries put there are to be added to it.
    std::shared_ptr<WrittenEntries> mirrorEntries() const;
    // The entries (all but folders) listed so far: a walk counts as it goes.
    std::uint64_t entriesFound() const { return m_found; }

    std::function<void(const File&)> BeforBrowsefile;
    std::function<void(const Folder&)> BeforBrowseChild;
    std::function<void(const std::string& path, const FileError& failure)> WalkFailed;
    std::function<void(const std::string& path, Skip reason)> WalkSkipped;

private:
    struct Level;

    void walk(const std::string& root, bool BrowseChild, bool AutoMirror);
    bool enter(Level& parent, const std::string& name, bool AutoMirror, Level& child);
    void announceEntries(Level& level, bool BrowseChild);
    void failed(const std::string& path, const FileError& failure);

    JobHost* m_host;
    Identity m_avoid;
    bool m_hasAvoid = false;
    std::uint64_t m_found = 0;
    std::unordered_set<Identity, IdentityHash> m_walked; // folders walked, so none is walked twice
    const Level* m_current = nullptr; // the level whose entries are being announced
    // The paths of the folder being walked and of its mirror, for display.
    std::string m_path;
    std::string m_mirrorPath;
};

} // namespace korvane
