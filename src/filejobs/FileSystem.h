// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file layer: every file and folder operation the jobs use, over POSIX.
// Trees are read and written relative to open folders, by name: the cost of an operation does
// not grow with the depth of a tree, paths longer than PATH_MAX work, and a link or a folder
// swapped in during a job cannot redirect a read or a write. Path texts serve for display and
// for the files and folders a user names. Every failure throws FileError, whose what() is a
// description fit to show the user. Owns no state.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A FileError for the failed call just made: `what path: strerror(errno)`.
FileError errnoError(const std::string& what, const std::string& path);

// Permission bits (st_mode & 07777).
using Attributes = std::uint32_t;

// An open descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() noexcept;

private:
    int m_fd = -1;
};

// What makes a file or folder the one it is, whatever its names: device and inode.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    static Identity of(const struct stat& status) { return {status.st_dev, status.st_ino}; }
    bool operator==(const Identity&) const = default;
};

// A file as it stands at one moment: which file it is, and its size and its modification and
// change times, which every write moves on (a truncation, an append and a rewrite in place of
// the same length too), as does a change of its owner, bits or links.
struct FileVersion {
    Identity identity;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    static FileVersion of(const struct stat& status);
    bool operator==(const FileVersion& other) const;
};

// What stands under `name` in the open folder `folder` (a link is not followed); nullopt when
// nothing does. path is for messages.
std::optional<FileVersion> versionAt(int folder, const std::string& name, const std::string& path);

// Failures of a file another program wrote while a job had it in hand; what that program made
// stays as it made it.
namespace changed {
// The file a job rewrites, or the one a new file was to replace, is not what it was.
inline constexpr const char* File = "文件在转换过程中被其他程序修改, 未改动";
// The source of a conversion or copy changed while it was read.
inline constexpr const char* Source = "源文件在转换过程中被其他程序修改, 未写入";
} // namespace changed

// Throws FileError(`message`) when the open file `fd` is no longer in `version`: called after
// the last read of a file, so that no output is made from a file another program was writing.
void checkUnchanged(int fd, const FileVersion& version, const char* message);

struct IdentityHash {
    std::size_t operator()(const Identity& id) const noexcept
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15ull
                                          ^ static_cast<std::uint64_t>(id.device));
    }
};

// The effective user and group of this process, asked once.
uid_t effectiveUser();
gid_t effectiveGroup();

// The status of an open file or folder.
struct stat statusOf(int fd, const std::string& path);

enum class EntryKind {
    Regular,
    Folder,
    Link,    // a symbolic link, to whatever it points at
    Special, // a FIFO, socket or device: never opened
};

class File {
public:
    // GetFile: the regular file a path names (a link the path names is followed, so the file it
    // names is the one read or rewritten). Fails when there is none.
    explicit File(std::string path);
    // An entry a folder listing has just seen, by name in the open folder `folder`, which must
    // stay open while the File is used. path is for display.
    static File listed(int folder, std::string name, std::string path, EntryKind kind);

    const std::string& Path() const { return m_path; }
    // The last component of Path(): the name whose extension decides the file's type.
    std::string Name() const;
    // The open folder that holds the file, and the file's name in it.
    int folder() const { return m_folder; }
    const std::string& entryName() const { return m_entry; }
    EntryKind kind() const { return m_kind; }

    // Opens the file for reading and fills status. Never follows a link and never waits: a
    // link, FIFO or device found under the name (even one swapped in since the listing) fails.
    Fd openForReading(struct stat& status) const;
    // The text a link points at.
    std::string linkTarget() const;

private:
    File() = default;

    std::shared_ptr<const Fd> m_ownedFolder; // for a file named by path: its folder, opened here
    int m_folder = -1;
    std::string m_entry;
    std::string m_path;
    EntryKind m_kind = EntryKind::Regular;
};

class Folder {
public:
    // GetFolder: fails when no folder exists at path.
    explicit Folder(std::string path);
    // A folder a walk has just opened: not looked up again.
    static Folder listed(std::string path);

    const std::string& Path() const { return m_path; }

private:
    Folder() = default;

    std::string m_path;
};

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// The folder a path names, open for listing and for operations by name (a link is followed:
// the user named it).
Fd openFolder(const std::string& path);
// The folder `name` in the open folder `parent`, never through a link.
Fd openFolderAt(int parent, const std::string& name, const std::string& path);
// The same, made first when it is missing (with 0777 less the umask). A link or a file under the
// name fails: nothing is ever written through it.
Fd makeFolderAt(int parent, const std::string& name, const std::string& path);
// The entries of an open folder but "." and "..", sorted by name so every run walks the same
// order.
std::vector<FolderEntry> listFolder(int folder, const std::string& path);
// True when the open folder is `ancestor` or lies below it (following "..", so however the two
// were named).
bool isSameOrBelow(int folder, const Identity& ancestor);

// Copies the first `size` bytes of the open file `in` (read from its start) to the new, empty
// file `out`, keeping holes: only the stretches that hold data are copied, as cp copies a
// sparse file, and the file's size is set at the end.
void copyBytes(int in, std::uint64_t size, int out, const std::string& from, const std::string& to);

// The reads and writes of open files. `path` names the file in failure messages ("Cannot read
// PATH: reason", "Cannot write PATH: reason"); an interrupted call is made again.

// The file a path names, open for reading as a stream whatever its kind (a FIFO or a device
// too: the user named it); a link is followed.
Fd openToRead(const std::string& path);
// A second descriptor of an open file or folder; an empty Fd, with errno set, when the process
// has none left.
Fd duplicate(int fd);
// The status of a descriptor; nullopt when it is not open (a closed standard stream).
std::optional<struct stat> statusIfOpen(int fd);
// Reads at most size bytes at the file's position; 0 at its end.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path);
// Reads at most size bytes at offset, leaving the file's position alone; 0 at its end.
std::size_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset, const std::string& path);
// Writes all of first, then all of second, at the file's position (in one call where it can).
void writeAll(int fd, std::string_view first, std::string_view second, const std::string& path);
inline void writeAll(int fd, std::string_view data, const std::string& path) { writeAll(fd, data, {}, path); }
// Copies at most length bytes of `in`, from offset on (which it moves on), to out at its
// position, without passing them through this process. Returns how many; 0 at the end of `in`;
// nullopt when the system cannot copy between these two files this way (between file systems,
// to a file opened to append, on old kernels). A failure is a failure to write `path`.
std::optional<std::size_t> copyInKernel(int in, std::uint64_t& offset, int out, std::size_t length,
                                        const std::string& path);
// Asks the system to start writing these bytes of the file to disk, without waiting: only a
// hint, so a failure shows when the file is flushed.
void startWriteback(int fd, std::uint64_t offset, std::uint64_t length);
// Empties the file and moves its position to its start.
void truncateToEmpty(int fd, const std::string& path);
// Moves the file's position to its start; a failure is a failure to read.
void seekToStart(int fd, const std::string& path);
// The path of the running program's file; empty when the system does not tell it.
std::string runningProgramPath();
// Raises this process's limit of open descriptors to the most the system lets it have, once.
void allowMostOpenFiles();

// True when both paths name the same existing file (after links, "." and "..").
bool sameFile(const std::string& a, const std::string& b);

namespace fso {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// True when anything stands under the path, a link (even a dangling one) included.
bool entryExists(const std::string& path);
// True when something that is neither a file nor a folder (a FIFO, socket or device) is there.
bool specialExists(const std::string& path);
// "/a/b" gives "/a", "/a" gives "/", a bare name and "/" give "".
std::string GetParentFolderName(const std::string& path);
// The text after the last "." of the last component; "" when there is none.
std::string GetExtensionName(const std::string& name);
// Creates one folder whose parent exists.
void CreateFolder(const std::string& path);
// Joins a folder path and a name with one "/".
std::string joinPath(const std::string& folder, const std::string& name);
// The components of a path that name something: empty ones (from "//" or a trailing "/") and
// "." are left out.
std::vector<std::string> pathComponents(const std::string& path);
// The path made absolute against the working folder, with "." and empty components dropped and
// each ".." taking away the component before it: what the path means as typed in a shell.
std::string normalPath(const std::string& path);
// The absolute path with ".", ".." and symbolic links resolved as far as the path exists.
std::string resolvePath(const std::string& path);
// True when `path` is `folder` or lies inside it, component by component; both must be normal
// or resolved paths.
bool isSameOrInside(const std::string& path, const std::string& folder);
// True when the folder at `path`, or the nearest existing folder above it, is the folder at
// `folder` or lies below it, compared by identity (so a second spelling, a link or a folder
// that differs only in letter case on such a file system is caught) and by where both lie in
// their file system (so is a bind mount of the folder or of one of its subfolders).
bool isBelowFolder(const std::string& path, const std::string& folder);
// Appends line and CR LF to the file in one write, on a line of its own (after a last line
// without its line end), creating the file when missing. Written whole or not at all: a write
// that falls short is cut back, so no torn line is left for a reader to misread. A FIFO or
// device under the name is not written to.
void appendLine(const std::string& path, const std::string& line);
// True when this process may make files in the folder.
bool canWriteIn(const std::string& folder);
// The user's home folder: where a destination given as a bare name goes.
std::string homeFolder();

} // namespace fso
} // namespace korvane
