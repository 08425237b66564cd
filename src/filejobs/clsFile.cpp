#include "clsFile.h"

#include "FileSystem.h"
#include "JobHost.h"

#include <vector>

namespace korvane {
namespace {

// The components of a path that name something: empty ones (from "//" or a trailing "/") and
// "." are left out.
std::vector<std::string> componentsOf(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

} // namespace

bool clsFile::BrowseFiles(const Folder& pFld, bool BrowseChild, bool AutoMirror)
{
    walk(pFld.Path(), BrowseChild, AutoMirror);
    return true;
}

void clsFile::walk(const std::string& folder, bool BrowseChild, bool AutoMirror)
{
    FolderListing listing;
    try {
        listing = Folder(folder).List();
    } catch (const FileError& failure) {
        if (!WalkFailed)
            throw;
        WalkFailed(folder, failure);
        return;
    }
    for (const File& file : listing.files) {
        yield();
        if (BeforBrowsefile)
            BeforBrowsefile(file);
    }
    if (!BrowseChild)
        return;
    // The files' paths are not needed while the subtrees are walked: on a deep tree they would
    // add up to every level's listing at once.
    std::vector<File>().swap(listing.files);
    for (const Folder& child : listing.subFolders) {
        yield();
        if (AutoMirror) {
            try {
                const std::string mirror = MirrorFolder(child.Path());
                if (!fso::FolderExists(mirror))
                    BuildFolder(mirror);
            } catch (const FileError& failure) {
                if (!WalkFailed)
                    throw;
                WalkFailed(child.Path(), failure);
                continue;
            }
        }
        if (BeforBrowseChild)
            BeforBrowseChild(child);
        walk(child.Path(), BrowseChild, AutoMirror);
    }
}

void clsFile::yield()
{
    if (m_host)
        m_host->yield();
}

std::string clsFile::MirrorFolder(const std::string& FullfileName) const
{
    const std::vector<std::string> source = componentsOf(SourceFolder);
    const std::vector<std::string> full = componentsOf(FullfileName);
    bool inside = !SourceFolder.empty() && isAbsolute(SourceFolder) == isAbsolute(FullfileName)
        && full.size() >= source.size();
    for (std::size_t i = 0; inside && i < full.size(); ++i)
        inside = i < source.size() ? full[i] == source[i] : full[i] != "..";
    if (!inside)
        throw FileError("The path " + FullfileName + " does not lie inside the source folder " + SourceFolder);
    std::string mirror = DestFolder;
    for (std::size_t i = source.size(); i < full.size(); ++i)
        mirror = fso::JoinPath(mirror, full[i]);
    return mirror;
}

void clsFile::BuildFolder(const std::string& FullPathName)
{
    const std::string parent = fso::GetParentFolderName(FullPathName);
    if (!parent.empty() && !fso::FolderExists(parent))
        BuildFolder(parent);
    if (fso::FolderExists(FullPathName))
        return;
    try {
        fso::CreateFolder(FullPathName);
    } catch (const FileError&) {
        if (!fso::FolderExists(FullPathName)) // not made by someone else meanwhile
            throw;
    }
}

std::uint64_t countFiles(const Folder& folder, bool withSubFolders)
{
    FolderListing listing;
    try {
        listing = folder.List();
    } catch (const FileError&) {
        return 0;
    }
    std::uint64_t count = listing.files.size();
    std::vector<File>().swap(listing.files); // not kept while the subtrees are counted
    if (withSubFolders) {
        for (const Folder& child : listing.subFolders)
            count += countFiles(child, true);
    }
    return count;
}

} // namespace korvane
