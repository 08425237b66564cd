#pragma once
// clsFile: the folder walker.
//   SourceFolder: the source folder as the job gives it (untrimmed)
//   DestFolder:   the destination folder as the job gives it
//   way:          the conversion direction of the current job (1 GB->BIG5, 2 BIG5->GB); kept only
//   BrowseFiles:  walk a folder, files first, then each subfolder depth first
//   MirrorFolder: the path under DestFolder that mirrors a path under SourceFolder
//   BuildFolder:  make sure a folder exists, creating missing ancestors outermost first
//   BeforBrowsefile / BeforBrowseChild: the announcements of each file and each subfolder
// Lists and creates folders; reads and writes no file.

#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

class File;
class FileError;
class Folder;
class JobHost;

class clsFile {
public:
    // host (optional) is yielded to before each file and each subfolder.
    explicit clsFile(JobHost* host = nullptr) : m_host(host) {}

    std::string SourceFolder;
    std::string DestFolder;
    std::int32_t way = 0;

    // Announces every file of pFld, then, with BrowseChild, walks each subfolder the same way;
    // with AutoMirror each subfolder's mirror folder exists before the subfolder is announced.
    // Each folder is listed once, when the walk reaches it: entries made in it later (such as
    // temporary files of the listener) are not announced. A link to a folder is not followed.
    // A folder that cannot be listed or mirrored goes to WalkFailed and is skipped; without a
    // WalkFailed listener the failure ends the walk and reaches the caller.
    bool BrowseFiles(const Folder& pFld, bool BrowseChild, bool AutoMirror);

    // The path of FullfileName relative to SourceFolder, put under DestFolder. Works on path
    // components (".", "//" and a trailing "/" do not count), so the result always lies inside
    // DestFolder. Throws FileError for a path that is not inside SourceFolder.
    std::string MirrorFolder(const std::string& FullfileName) const;

    // Throws FileError when a folder cannot be created (or a file stands in the way).
    static void BuildFolder(const std::string& FullPathName);

    std::function<void(const File&)> BeforBrowsefile;
    std::function<void(const Folder&)> BeforBrowseChild;
    std::function<void(const std::string& path, const FileError& failure)> WalkFailed;

private:
    void walk(const std::string& folder, bool BrowseChild, bool AutoMirror);
    void yield();

    JobHost* m_host;
};

// The number of files a walk of folder would announce (with subfolders: of the whole tree).
// Folders that cannot be listed count as empty.
std::uint64_t countFiles(const Folder& folder, bool withSubFolders);

} // namespace korvane
