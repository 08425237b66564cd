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

    const std::string& Path() const { return m_path; }
    std::string Name() const;
    Folder ParentFolder() const;

    Attributes getAttributes() const;
    // 0 makes the file writable by its owner; other values are set as they are.
    void setAttributes(Attributes bits) const;

    // Byte-for-byte copy; with overwrite, a file already at destination is replaced.
    void Copy(const std::string& destination, bool overwrite = true) const;

private:
    std::string m_path;
};

class Folder {
public:
    // GetFolder: fails when no folder exists at path.
    explicit Folder(std::string path);

    const std::string& Path() const { return m_path; }
    // The entries directly in the folder, each listed once, sorted by name so every run walks
    // the same order. A link to a file is a file; a link to a folder is not walked into, so a
    // walk can neither loop nor leave the tree.
    std::vector<File> Files() const;
    std::vector<Folder> SubFolders() const;

private:
    std::string m_path;
};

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

} // namespace fso
} // namespace korvane
