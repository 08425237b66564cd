#pragma once
// FileDescriptor: one open file, closed when it goes out of scope. Its name is what failure
// messages call it. Owns the descriptor and nothing else.

#include "FileSystem.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace korvane {

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes over fd, which must be open.
    FileDescriptor(int fd, std::string name);
    // Opens path for reading; throws FileError when it cannot.
    static FileDescriptor openForReading(const std::string& path);
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    const std::string& name() const { return m_name; }

    // The open file's status: device, inode, permission bits, owner.
    struct stat status() const;
    void setPermissions(Attributes bits) const;
    // False when the system does not allow it (only a privileged user may give a file away).
    bool setOwner(uid_t owner, gid_t group) const;
    // Closes now; throws when the system reports a failed write on closing.
    void close();

private:
    int m_fd = -1;
    std::string m_name;
};

// A FileError for the failed operation `what` on `name`, with the system's reason (errno).
FileError systemError(const std::string& what, const std::string& name);

} // namespace korvane
