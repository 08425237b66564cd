// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

uid_t effectiveUser()
{
    // The static is set on the first call only, thread-safely, so a later change of effective user
    // is not seen.
    static const uid_t user = ::geteuid();
    return user;
}

gid_t effectiveGroup()
{
    static const gid_t group = ::getegid();
    return group;
}

struct stat statusOf(int fd, const std::string& path)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw errnoError("Cannot read the attributes of", path);
    return status;
}

FileVersion FileVersion::of(const struct stat& status)
{
    return {Identity::of(status), status.st_size, status.st_mtim, status.st_ctim};
}

bool FileVersion::operator==(const FileVersion& other) const
{
    // timespec has no equality operator, so seconds and nanoseconds are compared one by one.
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return identity == other.identity && size == other.size && same(modified, other.modified) && same(changed, other.changed);
}

std::optional<FileVersion> versionAt(int folder, const std::string& name, const std::string& path)
{
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW describes a link itself, not what it points to.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return FileVersion::of(status);
    if (errno == ENOENT)
        return std::nullopt;
    // Any failure but ENOENT, such as EACCES, is thrown rather than taken as absence.
    throw errnoError("Cannot read the attributes of", path);
}

void checkUnchanged(int fd, const FileVersion& version, const char* message)
{
    struct stat status {};
    // A descriptor that fstat rejects counts as changed, and the given message is thrown with no
    // errno text.
    if (::fstat(fd, &status) != 0 || !(FileVersion::of(status) == version))
        throw FileError(message);
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    // stat follows links on both paths; if either fails the answer is false, not an error.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && Identity::of(sa) == Identity::of(sb);
}

} // namespace korvane
