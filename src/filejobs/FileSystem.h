#pragma once
// The file layer: every file and folder operation the jobs use, over std::filesystem and POSIX.
// Paths are POSIX paths ("/" separator). Every failure throws FileError, whose what() is a
// description fit to show the user. Owns no state.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Permission bits (st_mode & 07777).
using Attributes = std::uint32_t;

class Folder;

class File {
public:
    // GetFile: fails when no file exists at path.
    explicit File(std::string path);
    // A file a folder listing has just seen: not looked up again.
    static File listed(std::string path);

    const std::string& Path() const { return m_path; }
    std::string Name() const;
    Folder ParentFolder() const;

    Attributes getAttributes() const;
    // 0 makes the file writable by its owner; other values are set as they are.
    void setAttributes(Attributes bits) const;

    // Byte-for-byte copy with the same permission bits. The copy is written as a temporary file
    // beside destination and renamed into place when complete, so a file already there is
    // replaced in one step (with overwrite) and no partial copy is ever left.
    void Copy(const std::string& destination, bool overwrite = true) const;

private:
    File() = default;

    std::string m_path;
};

struct FolderListing;

class Folder {
public:
    // GetFolder: fails when no folder exists at path.
    explicit Folder(std::string path);
    // A folder a folder listing has just seen: not looked up again.
    static Folder listed(std::string path);

    const std::string& Path() const { return m_path; }
    // The entries directly in the folder, each listed once, sorted by name so every run walks
    // the same order. A link to a file is a file; a link to a folder is not walked into, so a
    // walk can neither loop nor leave the tree.
    std::vector<File> Files() const;
    std::vector<Folder> SubFolders() const;
    // Files and subfolders from one listing of the folder.
    FolderListing List() const;

private:
    Folder() = default;

    std::string m_path;
};

struct FolderListing {
    std::vector<File> files;
    std::vector<Folder> subFolders;
};

// A new file in `folder` with a name no file has, created empty and readable only by its
// owner. The name starts with "." and nameHint (shortened to fit). Returns its path.
std::string createTemporaryFile(const std::string& folder, const std::string& nameHint);
// The same, left open for writing: returns the descriptor and sets path.
int openTemporaryFile(const std::string& folder, const std::string& nameHint, std::string& path);

// True when both paths name the same existing file (after links, "." and "..").
bool sameFile(const std::string& a, const std::string& b);

namespace fso {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// "/a/b" gives "/a", "/a" gives "/", a bare name and "/" give "".
std::string GetParentFolderName(const std::string& path);
// The text after the last "." of the last component; "" when there is none.
std::string GetExtensionName(const std::string& name);
// Creates one folder whose parent exists.
void CreateFolder(const std::string& path);
void DeleteFile(const std::string& path);
// Renames in one step; a file already at newPath is replaced atomically.
void RenameFile(const std::string& oldPath, const std::string& newPath);
// Joins a folder path and a name with one "/".
std::string JoinPath(const std::string& folder, const std::string& name);
// The absolute path with ".", ".." and symbolic links resolved as far as the path exists.
std::string ResolvePath(const std::string& path);
// True when `path` is `folder` or lies inside it; both must be resolved paths.
bool IsSameOrInside(const std::string& path, const std::string& folder);
// The user's home folder: where a destination given as a bare name goes.
std::string HomeFolder();

} // namespace fso
} // namespace korvane
