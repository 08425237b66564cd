/*
 * Owns one POSIX file descriptor and acts on the open file through it, never through its path
 * again, so status, permission and owner changes reach the file that was opened even if its name
 * moves. Ownership moves but is never copied: a moved-from object holds -1, which the destructor
 * and close() skip. Each failure becomes a FileError built by systemError from the stored name and
 * errno. close() is the one place a closing failure is reported; the destructor closes silently.
 */
#include "FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane {

// strerror(errno) is read here, so no call that can set errno may run between the failed call and
// this one.
FileError systemError(const std::string& what, const std::string& name)
{
    return FileError(what + " " + name + ": " + std::strerror(errno));
}

FileDescriptor::FileDescriptor(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}

FileDescriptor FileDescriptor::openForReading(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor out of any program this process execs.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw systemError("Cannot open", path);
    return FileDescriptor(fd, path);
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd); // abandoned after a failure: its own failure adds nothing
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_name(std::move(other.m_name))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
    }
    return *this;
}

struct stat FileDescriptor::status() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throw systemError("Cannot read the attributes of", m_name);
    return st;
}

void FileDescriptor::setPermissions(Attributes bits) const
{
    if (::fchmod(m_fd, bits) != 0)
        throw systemError("Cannot set the attributes of", m_name);
}

bool FileDescriptor::setOwner(uid_t owner, gid_t group) const
{
    // EPERM alone is the expected refusal and gives false; any other errno throws.
    if (::fchown(m_fd, owner, group) == 0)
        return true;
    if (errno == EPERM)
        return false;
    throw systemError("Cannot set the owner of", m_name);
}

void FileDescriptor::close()
{
    if (m_fd < 0)
        return;
    // The descriptor is gone whatever close reports, so it is never closed twice.
    if (::close(std::exchange(m_fd, -1)) != 0)
        throw systemError("Cannot write", m_name);
}

} // namespace korvane
