// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvane {
namespace stdfs = std::filesystem;

// Builds the message from errno as it stands at the call, so it must run before anything else can
// change errno; for example, "Cannot open", "/a/b" and ENOENT give "Cannot open /a/b: No such file
// or directory".
FileError errnoError(const std::string& what, const std::string& path)
{
    return FileError(what + " " + path + ": " + std::strerror(errno));
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    // The self-check matters: without it a self-move would close m_fd and then take back the same,
    // now closed, number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

// Closes only a held descriptor; a default-built, moved-from or released Fd holds -1 and closes
// nothing.
Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The caller now owns the number and must close it; this Fd holds -1 afterwards, so its destructor
// does nothing.
int Fd::release() noexcept
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

uid_t effectiveUser()
{
    // Read once, on the first call, and kept for every later call, so a later change of the
    // process's effective user is not seen here.
    static const uid_t user = ::geteuid();
    return user;
}

gid_t effectiveGroup()
{
    // Read once, on the first call, like effectiveUser.
    static const gid_t group = ::getegid();
    return group;
}

struct stat statusOf(int fd, const std::string& path)
{
    // Throws on failure rather than handing back a zeroed status that could pass for a real one.
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw errnoError("Cannot read the attributes of", path);
    return status;
}

FileVersion FileVersion::of(const struct stat& status)
{
    // Size, modification time and status-change time go with the identity, so writing data,
    // truncating or changing attributes makes the version differ.
    return {Identity::of(status), status.st_size, status.st_mtim, status.st_ctim};
}

bool FileVersion::operator==(const FileVersion& other) const
{
    // timespec has no ==, so seconds and nanoseconds are compared one by one; two changes within
    // the same second still differ where the file system keeps nanoseconds.
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return identity == other.identity && size == other.size && same(modified, other.modified) && same(changed, other.changed);
}

std::optional<FileVersion> versionAt(int folder, const std::string& name, const std::string& path)
{
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link's own version is taken and not its
    // target's.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return FileVersion::of(status);
    // Only a missing name gives nullopt; any other failure throws.
    if (errno == ENOENT)
        return std::nullopt;
    throw errnoError("Cannot read the attributes of", path);
}

void checkUnchanged(int fd, const FileVersion& version, const char* message)
{
    struct stat status {};
    // A failing fstat counts as a change, so both cases throw the same caller-given message.
    if (::fstat(fd, &status) != 0 || !(FileVersion::of(status) == version))
        throw FileError(message);
}

namespace {

EntryKind kindOf(mode_t mode)
{
    // Anything that is not a regular file, folder or link (FIFO, socket, device) is Special.
    if (S_ISREG(mode))
        return EntryKind::Regular;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Special;
}

std::string lastComponent(const std::string& path)
{
    std::string p = path;
    // Trailing slashes go first, though a lone "/" is kept: "/a/b/" gives "b", "/" gives "/",
    // "name" gives "name".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

File::File(std::string path) : m_path(std::move(path))
{
    // FileExists follows links, so a link to a regular file passes and a dangling link fails here.
    if (!fso::FileExists(m_path))
        throw FileError("File not found: " + m_path);
    // The file behind a link: its own folder is opened, so the link stays as it is.
    struct stat status {};
    // lstat sees the entry itself, which the stat in FileExists did not.
    const bool link = ::lstat(m_path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    // For a link the real file's path is used, so m_folder becomes the target's folder and m_entry
    // the target's name; the later O_NOFOLLOW opens then reach the target and never the link.
    const std::string real = link ? fso::resolvePath(m_path) : m_path;
    const std::string parent = fso::GetParentFolderName(real);
    // Shared ownership keeps the folder open for every copy of this File; a bare name has no
    // parent and means the current folder.
    m_ownedFolder = std::make_shared<const Fd>(openFolder(parent.empty() ? "." : parent));
    // The raw number every *at call below uses; for a listed File it is owned by the caller.
    m_folder = m_ownedFolder->get();
    m_entry = lastComponent(real);
}

File File::listed(int folder, std::string name, std::string path, EntryKind kind)
{
    // A listed File owns no folder descriptor, so the caller must keep `folder` open while the
    // File is in use.
    File file;
    file.m_folder = folder;
    file.m_entry = std::move(name);
    file.m_path = std::move(path);
    file.m_kind = kind;
    return file;
}

std::string File::Name() const
{
    // Taken from the display path, not from m_entry, which for a link is the target's name.
    return lastComponent(m_path);
}

Fd File::openForReading(struct stat& status) const
{
    // O_NONBLOCK: a FIFO put under the name since the listing must not hold the job.
    Fd fd(::openat(m_folder, m_entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // With O_NOFOLLOW a link at the name fails with ELOOP, which is why ELOOP is reported as a
    // link.
    if (!fd) {
        if (errno == ELOOP)
            throw FileError("Not a regular file (a symbolic link): " + m_path);
        throw errnoError("Cannot open", m_path);
    }
    // The kind is judged on the open descriptor, so a name replaced since the listing is judged as
    // it is now.
    status = statusOf(fd.get(), m_path);
    if (!S_ISREG(status.st_mode))
        throw FileError("Not a regular file (a FIFO, socket or device): " + m_path);
    return fd;
}

std::string File::linkTarget() const
{
    // readlinkat writes no terminating NUL and does not report a cut, so a result that fills the
    // buffer is treated as possibly cut and the buffer doubles: a 300-byte target fills 256 bytes,
    // then fits in 512.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(m_folder, m_entry.c_str(), target.data(), target.size());
        if (length < 0)
            throw errnoError("Cannot read the link", m_path);
        if (static_cast<std::size_t>(length) < target.size()) {
            // Cuts the string down to the bytes the call wrote.
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

Folder::Folder(std::string path) : m_path(std::move(path))
{
    // Only checks that the path names a folder, following links; nothing is opened or kept.
    if (!fso::FolderExists(m_path))
        throw FileError("Folder not found: " + m_path);
}

Folder Folder::listed(std::string path)
{
    // No existence check: for folders already found by listing.
    Folder folder;
    folder.m_path = std::move(path);
    return folder;
}

Fd openFolder(const std::string& path)
{
    // Follows links, unlike openFolderAt, since the user named this path.
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        throw errnoError("Cannot open the folder", path);
    return fd;
}

Fd openFolderAt(int parent, const std::string& name, const std::string& path)
{
    // O_NOFOLLOW rejects a link at the name with ELOOP; ENOTDIR means an entry of another kind.
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ELOOP)
            throw FileError("Not a real folder (a symbolic link), nothing is written through it: " + path);
        if (errno == ENOTDIR)
            throw FileError("Not a folder: " + path);
        throw errnoError("Cannot open the folder", path);
    }
    return fd;
}

Fd makeFolderAt(int parent, const std::string& name, const std::string& path)
{
    // An existing entry is accepted here; openFolderAt then fails unless it is a real folder. The
    // 0777 mode is cut by the umask.
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
        throw errnoError("Cannot create the folder", path);
    return openFolderAt(parent, name, path);
}

std::vector<FolderEntry> listFolder(int folder, const std::string& path)
{
    // A DIR of its own over a second descriptor: the folder's descriptor stays for openat.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fdopendir takes over `listing`, which closedir closes later; only when fdopendir fails is it
    // closed by hand.
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        throw errnoError("Cannot list the folder", path);
    }
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, so errno is cleared before each
        // call and read afterwards to tell them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        // Skips exactly "." and ".."; a name such as "..x" is kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        EntryKind kind = EntryKind::Special;
        switch (entry->d_type) {
        case DT_REG: kind = EntryKind::Regular; break;
        case DT_DIR: kind = EntryKind::Folder; break;
        case DT_LNK: kind = EntryKind::Link; break;
        // Some file systems leave d_type unset; the entry is then looked up without following a
        // link.
        case DT_UNKNOWN: {
            struct stat status {};
            if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing was read
            kind = kindOf(status.st_mode);
            break;
        }
        default: break;
        }
        entries.push_back({name, kind});
    }
    // Saved before closedir, which may change errno.
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0) {
        errno = failure;
        throw errnoError("Cannot list the folder", path);
    }
    // Sorted by the bytes of the names, so the order does not depend on the file system's own
    // order.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

bool isSameOrBelow(int folder, const Identity& ancestor)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return false;
    // Holds the descriptor reached so far; the caller's `folder` is only read, never closed.
    Fd current;
    for (;;) {
        if (Identity::of(status) == ancestor)
            return true;
        // Opens ".." of the current level, starting from the caller's folder.
        Fd parent(::openat(current ? current.get() : folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        // Stops at the root, where ".." has the folder's own identity, or when ".." cannot be
        // opened or read.
        if (!parent || ::fstat(parent.get(), &above) != 0 || Identity::of(above) == Identity::of(status))
            return false; // the root: ".." is the folder itself
        // Moving in closes the descriptor of the level below.
        current = std::move(parent);
        status = above;
    }
}

namespace {

// Copies [from, end) of `in` to the same offsets of `out`: in the kernel where it can, otherwise
// through a buffer.
void copyRange(int in, int out, std::uint64_t from, std::uint64_t end, const std::string& inPath, const std::string& outPath)
{
    while (from < end) {
        auto inOffset = static_cast<loff_t>(from);
        auto outOffset = static_cast<loff_t>(from);
        // Explicit offsets on both sides leave both files' positions untouched and put each byte
        // at the offset it had in the source.
        const ssize_t put = ::copy_file_range(in, &inOffset, out, &outOffset, static_cast<std::size_t>(end - from), 0);
        if (put > 0) {
            from += static_cast<std::uint64_t>(put);
            continue;
        }
        // Zero before `end` means the source is now shorter than the size the copy was planned
        // for.
        if (put == 0)
            throw FileError(changed::Source);
        if (errno == EINTR)
            continue;
        // These errors mean the kernel cannot copy between these files; the buffered loop goes on
        // from where the kernel stopped.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throw errnoError("Cannot copy " + inPath + " to", outPath);
        break;
    }
    constexpr std::size_t BufferSize = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[BufferSize]);
    while (from < end) {
        // At most 1 MiB per round, less for the last stretch.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(BufferSize, end - from));
        const std::size_t got = readAt(in, buffer.get(), want, from, inPath);
        if (got == 0)
            throw FileError(changed::Source);
        // pwrite may take only part of a buffer, so it is called again from the first byte not yet
        // written.
        for (std::size_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(out, buffer.get() + done, got - done, static_cast<off_t>(from + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                throw errnoError("Cannot write", outPath);
            done += static_cast<std::size_t>(put);
        }
        from += got;
    }
}

} // namespace

void copyBytes(int in, std::uint64_t size, int out, const std::string& from, const std::string& to)
{
    std::uint64_t at = 0;
    while (at < size) {
        // Finds the first byte of data at or after `at`; ENXIO means there is none before the end
        // of the file.
        const off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) // only a hole is left
            break;
        if (data < 0) { // a file system that cannot tell: every byte is data
            copyRange(in, out, at, size, from, to);
            break;
        }
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        // Capped at `size`, so bytes added after the size was read are not copied. For a 10 MiB
        // file with data in [0, 1 MiB) and [8 MiB, 9 MiB), those two stretches are copied and
        // SEEK_DATA from 9 MiB gives ENXIO.
        const std::uint64_t end = hole < 0 ? size : std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), size);
        if (static_cast<std::uint64_t>(data) >= end)
            break;
        copyRange(in, out, static_cast<std::uint64_t>(data), end, from, to);
        at = end;
    }
    // Sets the planned size, which leaves every skipped stretch, a trailing one included, as a
    // hole in `out`.
    if (::ftruncate(out, static_cast<off_t>(size)) != 0)
        throw errnoError("Cannot write", to);
}

Fd openToRead(const std::string& path)
{
    // No O_NONBLOCK, so opening a FIFO waits for a writer.
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file)
        throw errnoError("Cannot open", path);
    return file;
}

Fd duplicate(int fd)
{
    // The lowest free number, marked close-on-exec; on failure -1, which makes the Fd empty with
    // errno left set.
    return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

std::optional<struct stat> statusIfOpen(int fd)
{
    struct stat status {};
    // Any fstat failure gives nullopt, not only a closed descriptor.
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return status;
}

std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path)
{
    for (;;) {
        // A short read is returned as it is; the loop repeats only on EINTR, and the caller reads
        // again for more.
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw errnoError("Cannot read", path);
    }
}

std::size_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset, const std::string& path)
{
    for (;;) {
        // pread leaves the position alone, so this can run alongside readSome on the same
        // descriptor.
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw errnoError("Cannot read", path);
    }
}

void writeAll(int fd, std::string_view first, std::string_view second, const std::string& path)
{
    // iovec's base is not const, though writev only reads from it.
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
    iovec* part = parts;
    int count = 2;
    std::size_t left = first.size() + second.size();
    // With both parts empty no call is made.
    while (left > 0) {
        const ssize_t put = ::writev(fd, part, count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw errnoError("Cannot write", path);
        }
        auto done = static_cast<std::size_t>(put);
        left -= done;
        // The parts writev fully took are dropped and the next one is advanced: with a first part
        // of 5 bytes, a second of 10 and 7 taken, the first goes and the second starts 2 bytes in,
        // with 8 left.
        while (count > 0 && done >= part->iov_len) { // a short write: go on after what was taken
            done -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
}

std::optional<std::size_t> copyInKernel(int in, std::uint64_t& offset, int out, std::size_t length,
                                        const std::string& path)
{
    for (;;) {
        auto from = static_cast<loff_t>(offset);
        // A null out offset makes the kernel write at out's position and move it on; `from` is
        // moved by the kernel and written back to `offset`.
        const ssize_t copied = ::copy_file_range(in, &from, out, nullptr, length, 0);
        if (copied >= 0) {
            offset = static_cast<std::uint64_t>(from);
            return static_cast<std::size_t>(copied);
        }
        if (errno == EINTR)
            continue;
        // These errors mean this kind of copy cannot be made here, and the caller is told so.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            return std::nullopt;
        throw errnoError("Cannot write", path);
    }
}

void startWriteback(int fd, std::uint64_t offset, std::uint64_t length)
{
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

void truncateToEmpty(int fd, const std::string& path)
{
    // ftruncate does not move the position, so lseek follows it; lseek returns the new offset,
    // which must be 0.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        throw errnoError("Cannot write", path);
}

void seekToStart(int fd, const std::string& path)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw errnoError("Cannot read", path);
}

std::string runningProgramPath()
{
    std::array<char, 4096> exe{};
    // One byte is kept free in the buffer; readlink writes no NUL, so the length builds the
    // string, and a failure gives an empty one.
    const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    return length > 0 ? std::string(exe.data(), static_cast<std::size_t>(length)) : std::string();
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    // stat follows links, so a link and its target count as the same file; false when either
    // cannot be read.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && Identity::of(sa) == Identity::of(sb);
}

void allowMostOpenFiles()
{
    // A function-local static runs its initializer once per process; a failing setrlimit is
    // ignored and the lambda returns true whatever happens.
    static const bool raised = [] {
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        return true;
    }();
    (void)raised;
}

namespace fso {

bool FileExists(const std::string& path)
{
    struct stat st {};
    // An empty path gives false without a system call; links are followed.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryExists(const std::string& path)
{
    struct stat st {};
    // lstat: a dangling link counts as an existing entry.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool specialExists(const std::string& path)
{
    struct stat st {};
    // True for a FIFO, socket or device (after following links); false for a missing path.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string GetParentFolderName(const std::string& path)
{
    // "/a/b/" gives "/a", "/a" gives "/", "a//b" gives "a", while "a" and "/" give an empty
    // string.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos || p == "/")
        return {};
    if (slash == 0)
        return "/";
    std::string parent = p.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    return parent;
}

std::string GetExtensionName(const std::string& name)
{
    // Only the last component counts, after its last dot: "x.d/file" gives "", "a.tar.gz" gives
    // "gz", ".bashrc" gives "bashrc".
    const auto slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

void CreateFolder(const std::string& path)
{
    // Unlike makeFolderAt, an existing entry is a failure here.
    if (::mkdir(path.c_str(), 0777) != 0)
        throw errnoError("Cannot create the folder", path);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // A slash is added only when the folder lacks one; an empty folder gives the name alone.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> pathComponents(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Runs while start <= size so the text after the last slash is taken too; "/a//./b/" gives "a"
    // and "b", with ".." kept.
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

std::string normalPath(const std::string& path)
{
    std::string absolute = path;
    // Works on the text only, no links resolved; a relative path is joined to the current folder,
    // or to "/" when that cannot be read.
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code ec;
        const stdfs::path here = stdfs::current_path(ec);
        absolute = joinPath(ec ? std::string("/") : here.string(), path);
    }
    std::vector<std::string> parts;
    for (std::string& part : pathComponents(absolute)) {
        // A ".." drops the part before it, and one above the root is dropped: in /home, "a/../b"
        // gives "/home/b" and "/../x" gives "/x".
        if (part != "..")
            parts.push_back(std::move(part));
        else if (!parts.empty())
            parts.pop_back();
    }
    std::string normal;
    for (const std::string& part : parts)
        normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

std::string resolvePath(const std::string& path)
{
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest as
    // written.
    stdfs::path resolved = stdfs::weakly_canonical(stdfs::absolute(path, ec), ec);
    if (ec)
        throw FileError("Cannot resolve the path " + path + ": " + ec.message());
    std::string text = resolved.string();
    // Trailing slashes are removed so that isSameOrInside compares like texts.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isSameOrInside(const std::string& path, const std::string& folder)
{
    // Text only: the folder must end at a component boundary, so "/ab" is not inside "/a" but
    // "/a/b" is; under "/" every absolute path is.
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

namespace {

// A path as /proc/self/mountinfo writes it: a blank, tab, line end or backslash is a backslash
// and three octal digits.
std::string unescapeMountPath(const std::string& field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The three characters after a backslash are read as octal: "\040" gives a blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// Where an open folder lies in its file system: the path of its mount's root there, then the
// folder's path below the mount point. Every mount of one file system, bind mounts included,
// gives a folder the same place. Empty when the kernel does not tell.
std::string placeInFileSystem(int folder)
{
    struct statx status {};
    // An empty result means the kernel does not report the mount id.
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0 || (status.stx_mask & STATX_MNT_ID) == 0)
        return {};
    std::string path(PATH_MAX, '\0');
    // The /proc/self/fd link gives the folder's path as this process sees it.
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path.front() != '/')
        return {};
    path.resize(static_cast<std::size_t>(length));
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::uint64_t id = 0;
        std::string parent, device, root, point;
        // The first five fields of a mountinfo line: mount id, parent id, device, the mount's root
        // in its file system, and the mount point.
        if (!(fields >> id >> parent >> device >> root >> point) || id != status.stx_mnt_id)
            continue;
        root = unescapeMountPath(root);
        point = unescapeMountPath(point);
        if (!isSameOrInside(path, point))
            return {};
        // With root "/srv" mounted at "/mnt/x", the folder "/mnt/x/y" gives "/srv/y" and "/mnt/x"
        // itself gives "/srv"; with root "/" at point "/", "/a" stays "/a".
        const std::string below = point == "/" ? path : path.substr(point.size());
        if (root == "/")
            return below.empty() ? root : below;
        return below == "/" ? root : root + below;
    }
    return {};
}

} // namespace

bool isBelowFolder(const std::string& path, const std::string& folder)
{
    const Fd above(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!above || ::fstat(above.get(), &status) != 0)
        return false;
    std::string existing = path;
    Fd open(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Climbs to the nearest existing ancestor, so a path not yet created is judged by where it
    // would be made.
    while (!open && !existing.empty()) {
        existing = GetParentFolderName(existing);
        if (!existing.empty())
            open = Fd(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!open)
        return false;
    if (isSameOrBelow(open.get(), Identity::of(status)))
        return true;
    // ".." leads out of a bind mount to the folder the mount stands in, so a bind mount of one
    // of the folder's subfolders is found by where both lie in their file system.
    struct stat found {};
    // Different devices mean different file systems, where no bind mount of the folder's
    // subfolders can be.
    if (::fstat(open.get(), &found) != 0 || found.st_dev != status.st_dev)
        return false;
    const std::string place = placeInFileSystem(open.get());
    const std::string folderPlace = placeInFileSystem(above.get());
    return !place.empty() && !folderPlace.empty() && isSameOrInside(place, folderPlace);
}

void appendLine(const std::string& path, const std::string& line)
{
    // Checked before opening, so a FIFO under this name is never opened.
    if (specialExists(path))
        throw FileError("Not a regular file, nothing is written to it: " + path);
    // O_NONBLOCK keeps the open from waiting if a FIFO appears under the name after the check;
    // fstat then rejects it.
    const Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd)
        throw errnoError("Cannot open", path);
    const struct stat status = statusOf(fd.get(), path);
    if (!S_ISREG(status.st_mode))
        throw FileError("Not a regular file, nothing is written to it: " + path);
    // An empty file counts as ending in a line end, so nothing is put before the first line.
    char last = '\n';
    if (status.st_size > 0 && ::pread(fd.get(), &last, 1, status.st_size - 1) != 1)
        throw errnoError("Cannot read", path);
    // A last line without its line end must not swallow the new one.
    const std::string bytes = (last == '\n' || last == '\r' ? "" : "\r\n") + line + "\r\n";
    const ssize_t put = ::write(fd.get(), bytes.data(), bytes.size());
    if (put != static_cast<ssize_t>(bytes.size())) {
        // A short write without an errno is reported as ENOSPC; any bytes that did land are cut
        // back to the old size, so no half entry remains.
        const int failure = put < 0 ? errno : ENOSPC;
        if (put > 0 && ::ftruncate(fd.get(), status.st_size) != 0)
            throw errnoError("Cannot cut back a partial entry of", path);
        errno = failure;
        throw errnoError("Cannot write", path);
    }
}

bool canWriteIn(const std::string& folder)
{
    // access checks the real user and group, not the effective ones.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string homeFolder()
{
    // HOME when set and not empty, then the password database entry, then "/".
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

} // namespace fso
} // namespace korvane
