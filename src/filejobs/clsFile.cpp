// SPDX-License-Identifier: GPL-3.0-or-later
#include "clsFile.h"

#include "JobStop.h"
#include "NewFile.h"

#include <vector>

namespace korvane {
namespace {

// An empty path counts as relative. MirrorFolder needs both paths to agree on this, because a
// relative and an absolute path with the same components name different places.
bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

// Puts `name` after the folder path, which is cut back to `length` first.
void descend(std::string& path, std::size_t length, const std::string& name)
{
    // Cutting back to `length` first lets one string serve every sibling. For example, with a
    // parent of "/src" (length 4), "/src/old" becomes "/src/new". The slash test keeps a root of
    // "/" from becoming "//x".
    path.resize(length);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
}

} // namespace

// One folder of the walk: open, with its mirror, and the subfolders still to walk.
struct clsFile::Level {
    Fd source;
    Fd mirror;
    std::shared_ptr<WrittenEntries> written; // in the mirror, in this run
    std::vector<std::string> folders;
    // The index of the next subfolder in `folders` to enter. It is advanced before entering, so a
    // skipped or failed subfolder is not tried again.
    std::size_t next = 0;
    // m_path is shared by all levels and holds a deeper path once a child has been entered. These
    // lengths restore this folder's path for its next subfolder.
    std::size_t pathLength = 0;   // of m_path for this folder
    std::size_t mirrorLength = 0; // of m_mirrorPath
};

bool clsFile::BrowseFiles(const Folder& pFld, bool BrowseChild, bool AutoMirror)
{
    allowMostOpenFiles(); // a walk keeps two descriptors open per level of depth
    // The guard clears the per-walk state however the walk ends, including by a thrown failure or
    // stop. Clearing m_hasAvoid makes avoidFolder apply to one walk only.
    struct Reset {
        clsFile& walker;
        ~Reset()
        {
            walker.m_current = nullptr;
            walker.m_walked = {};
            walker.m_hasAvoid = false;
        }
    } reset{*this};
    // The count starts again for each walk. The result is always true: failures either go to
    // WalkFailed or propagate out.
    m_found = 0;
    walk(pFld.Path(), BrowseChild, AutoMirror);
    return true;
}

void clsFile::walk(const std::string& root, bool BrowseChild, bool AutoMirror)
{
    Level top;
    m_path = root;
    m_mirrorPath = DestFolder;
    try {
        top.source = openFolder(root);
        if (AutoMirror) {
            top.mirror = openFolder(DestFolder);
            top.written = std::make_shared<WrittenEntries>();
        }
        // The root is recorded so that a bind mount leading back to it is skipped as WalkedBefore.
        m_walked.insert(Identity::of(statusOf(top.source.get(), root)));
    } catch (const FileError& failure) {
        failed(root, failure);
        return;
    }
    top.pathLength = m_path.size();
    top.mirrorLength = m_mirrorPath.size();
    std::vector<Level> levels;
    levels.push_back(std::move(top));
    announceEntries(levels.back(), BrowseChild);
    // The levels form an explicit depth-first stack rather than recursion. `level` is not used
    // after push_back, which may move the vector's elements.
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.folders.size()) {
            levels.pop_back();
            continue;
        }
        // The name is moved out because it is never read again after this step.
        const std::string name = std::move(level.folders[level.next++]);
        yieldOrStop(m_host);
        Level child;
        if (enter(level, name, AutoMirror, child)) {
            levels.push_back(std::move(child));
            announceEntries(levels.back(), BrowseChild);
        }
    }
}

// Opens the subfolder `name` of parent (and its mirror) into child and announces it; false when
// it is skipped or failed.
bool clsFile::enter(Level& parent, const std::string& name, bool AutoMirror, Level& child)
{
    descend(m_path, parent.pathLength, name);
    if (AutoMirror)
        descend(m_mirrorPath, parent.mirrorLength, name);
    // The flag decides which path a failure names. Before the mirror is made, a failure belongs to
    // the source path; from then on, it belongs to the mirror path.
    bool mirroring = false;
    try {
        child.source = openFolderAt(parent.source.get(), name, m_path);
        const Identity identity = Identity::of(statusOf(child.source.get(), m_path));
        // The comparison is by identity, so the avoided folder is skipped whichever path reaches
        // it.
        if (m_hasAvoid && identity == m_avoid) {
            if (WalkSkipped)
                WalkSkipped(m_path, Skip::DestinationFolder);
            return false;
        }
        if (!m_walked.insert(identity).second) {
            if (WalkSkipped)
                WalkSkipped(m_path, Skip::WalkedBefore);
            return false;
        }
        if (AutoMirror) {
            mirroring = true;
            child.mirror = makeFolderAt(parent.mirror.get(), name, m_mirrorPath);
            const FileVersion mirror = FileVersion::of(statusOf(child.mirror.get(), m_mirrorPath));
            // A mirror whose identity is a source folder already walked is refused, because
            // writing into it would change the source during the walk.
            if (m_walked.count(mirror.identity))
                throw FileError("Its mirror is a folder of the source, nothing is written there: " + m_mirrorPath);
            // The check comes before the add. If "Doc" and then "doc" are mirrored into one parent
            // on a case-folding file system, the second finds the first's folder and fails with
            // its subtree.
            parent.written->checkNotWritten(parent.mirror.get(), mirror, name);
            parent.written->add(mirror.identity, name);
            // Each mirror folder gets its own list, since names clash only within one folder.
            child.written = std::make_shared<WrittenEntries>();
        }
    } catch (const FileError& failure) {
        failed(mirroring ? m_mirrorPath : m_path, failure);
        return false;
    }
    child.pathLength = m_path.size();
    child.mirrorLength = m_mirrorPath.size();
    // A subfolder is announced only after its mirror exists and just before its entries are
    // listed.
    if (BeforBrowseChild)
        BeforBrowseChild(Folder::listed(m_path));
    return true;
}

// Lists the level's folder, announces its entries but folders, and keeps the subfolders' names.
void clsFile::announceEntries(Level& level, bool BrowseChild)
{
    std::vector<FolderEntry> entries;
    try {
        entries = listFolder(level.source.get(), m_path);
    } catch (const FileError& failure) {
        failed(m_path, failure);
        // After a listing failure, `folders` stays empty, so the walk pops this level on its next
        // turn.
        return;
    }
    // The whole folder is counted before anything in it is announced, so entriesFound already
    // covers it while its files are handled. Each qualifying entry adds 1.
    for (const FolderEntry& entry : entries)
        m_found += entry.kind != EntryKind::Folder && !isTemporaryName(entry.name);
    // m_current is what lets mirrorFolder, mirrorPathOf and mirrorEntries answer during the
    // announcements below.
    m_current = &level;
    for (FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::Folder) {
            if (BrowseChild)
                level.folders.push_back(std::move(entry.name));
            continue;
        }
        if (isTemporaryName(entry.name))
            continue;
        yieldOrStop(m_host);
        std::string path = m_path;
        descend(path, path.size(), entry.name);
        if (BeforBrowsefile)
            BeforBrowsefile(File::listed(level.source.get(), std::move(entry.name), std::move(path), entry.kind));
    }
    m_current = nullptr;
}

void clsFile::failed(const std::string& path, const FileError& failure)
{
    if (!WalkFailed)
        throw failure;
    WalkFailed(path, failure);
}

int clsFile::mirrorFolder() const
{
    // Outside an announcement, this returns -1.
    return m_current ? m_current->mirror.get() : -1;
}

std::shared_ptr<WrittenEntries> clsFile::mirrorEntries() const
{
    return m_current ? m_current->written : nullptr;
}

std::string clsFile::mirrorPathOf(const File& file) const
{
    // enter left m_mirrorPath at the mirror of the folder being announced.
    std::string path = m_mirrorPath;
    descend(path, path.size(), file.entryName());
    return path;
}

std::string clsFile::MirrorFolder(const std::string& FullfileName) const
{
    const std::vector<std::string> source = fso::pathComponents(SourceFolder);
    const std::vector<std::string> full = fso::pathComponents(FullfileName);
    bool inside = !SourceFolder.empty() && isAbsolute(SourceFolder) == isAbsolute(FullfileName)
        && full.size() >= source.size();
    for (std::size_t i = 0; inside && i < full.size(); ++i)
        inside = i < source.size() ? full[i] == source[i] : full[i] != "..";
    if (!inside)
        throw FileError("The path " + FullfileName + " does not lie inside the source folder " + SourceFolder);
    std::string mirror = DestFolder;
    for (std::size_t i = source.size(); i < full.size(); ++i)
        mirror = fso::joinPath(mirror, full[i]);
    return mirror;
}

void clsFile::BuildFolder(const std::string& FullPathName)
{
    const std::string parent = fso::GetParentFolderName(FullPathName);
    // The recursion creates the outermost missing ancestor first.
    if (!parent.empty() && !fso::FolderExists(parent))
        BuildFolder(parent);
    if (fso::FolderExists(FullPathName))
        return;
    try {
        fso::CreateFolder(FullPathName);
    } catch (const FileError&) {
        // A creation failure is ignored only if the folder now exists, such as when another thread
        // made it between the check and the create.
        if (!fso::FolderExists(FullPathName)) // not made by someone else meanwhile
            throw;
    }
}

} // namespace korvane
