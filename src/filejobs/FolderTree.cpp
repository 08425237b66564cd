// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderTree.h"

#include "Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvane {

namespace {

// Maps mode bits to the four kinds a walk tells apart; a FIFO, a socket and either kind of device
// all fall to Special.
EntryKind kindOf(mode_t mode)
{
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
    // Trailing slashes are dropped first, so "a/b/" gives "b"; a path without a slash, such as
    // "out", is returned whole, while "/" gives an empty name.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

File::File(std::string path) : m_path(std::move(path))
{
    if (!fso::FileExists(m_path))
        throw FileError("File not found: " + m_path);
    // The file behind a link: its own folder is opened, so the link stays as it is.
    struct stat status {};
    // lstat and not stat: only a name that is itself a link is resolved. When lstat fails, link
    // stays false and the path is used as given.
    const bool link = ::lstat(m_path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    const std::string real = link ? fso::resolvePath(m_path) : m_path;
    const std::string parent = fso::GetParentFolderName(real);
    // A path with no folder part gives an empty parent, so the current folder is opened. The
    // shared_ptr keeps that descriptor open across copies of the File, and m_folder borrows its
    // number.
    m_ownedFolder = std::make_shared<const Fd>(openFolder(parent.empty() ? "." : parent));
    m_folder = m_ownedFolder->get();
    m_entry = lastComponent(real);
}

File File::listed(int folder, std::string name, std::string path, EntryKind kind)
{
    // The private default constructor does no lookup and owns no folder, so the caller's
    // descriptor must stay open while this File or any copy of it is used.
    File file;
    file.m_folder = folder;
    file.m_entry = std::move(name);
    file.m_path = std::move(path);
    file.m_kind = kind;
    return file;
}

std::string File::Name() const
{
    return lastComponent(m_path);
}

Fd File::openForReading(struct stat& status) const
{
    // O_NONBLOCK: a FIFO put under the name since the listing must not hold the job.
    Fd fd(::openat(m_folder, m_entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // With O_NOFOLLOW, a link under the name makes openat fail with ELOOP, which gets its own
        // message rather than the general open failure.
        if (errno == ELOOP)
            throw FileError("Not a regular file (a symbolic link): " + m_path);
        throw errnoError("Cannot open", m_path);
    }
    // The kind is checked on the opened descriptor and not on the listing's d_type, so a name
    // swapped since the listing is judged by what was really opened.
    status = statusOf(fd.get(), m_path);
    if (!S_ISREG(status.st_mode))
        throw FileError("Not a regular file (a FIFO, socket or device): " + m_path);
    return fd;
}

std::string File::linkTarget() const
{
    std::string target(256, '\0');
    // readlinkat cuts a target that does not fit, so a full buffer is retried at twice the size: a
    // 300-byte target fills 256 bytes, then fits in 512.
    for (;;) {
        const ssize_t length = ::readlinkat(m_folder, m_entry.c_str(), target.data(), target.size());
        if (length < 0)
            throw errnoError("Cannot read the link", m_path);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

Folder::Folder(std::string path) : m_path(std::move(path))
{
    // Existence is only checked here; nothing is kept open, so the folder may change afterwards.
    if (!fso::FolderExists(m_path))
        throw FileError("Folder not found: " + m_path);
}

Folder Folder::listed(std::string path)
{
    Folder folder;
    folder.m_path = std::move(path);
    return folder;
}

Fd openFolder(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        throw errnoError("Cannot open the folder", path);
    return fd;
}

Fd openFolderAt(int parent, const std::string& name, const std::string& path)
{
    // O_NOFOLLOW makes a link under the name fail with ELOOP, and O_DIRECTORY makes a file fail
    // with ENOTDIR; each gets its own message.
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
    // EEXIST is accepted so an existing folder is reused; whether what stands there is a real
    // folder is then decided by openFolderAt.
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
        throw errnoError("Cannot create the folder", path);
    return openFolderAt(parent, name, path);
}

std::vector<FolderEntry> listFolder(int folder, const std::string& path)
{
    // A DIR of its own over a second descriptor: the folder's descriptor stays for openat.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success fdopendir takes over listing and closedir closes it; on failure listing is closed
    // here.
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        throw errnoError("Cannot list the folder", path);
    }
    std::vector<FolderEntry> entries;
    for (;;) {
        // errno is cleared before each readdir: a null result with errno still 0 is the end, any
        // other value a read error, checked after the loop.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        EntryKind kind = EntryKind::Special;
        switch (entry->d_type) {
        case DT_REG: kind = EntryKind::Regular; break;
        case DT_DIR: kind = EntryKind::Folder; break;
        case DT_LNK: kind = EntryKind::Link; break;
        // Some file systems leave d_type unknown; fstatat without following links then decides, so
        // a link is still reported as Link.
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
    // errno is saved before closedir, which may change it, and restored so errnoError reports the
    // readdir failure.
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0) {
        errno = failure;
        throw errnoError("Cannot list the folder", path);
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

// Walks upward through ".." one open folder at a time, comparing each identity with ancestor: for
// /a/b/c and ancestor /a it checks c, then b, then a, and returns true.
bool isSameOrBelow(int folder, const Identity& ancestor)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return false;
    Fd current;
    for (;;) {
        if (Identity::of(status) == ancestor)
            return true;
        // The first step opens ".." relative to the given descriptor, later steps relative to the
        // parent held in current, which stays open until the next step replaces it.
        Fd parent(::openat(current ? current.get() : folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        // A parent that cannot be opened or stat'ed also ends the walk with false.
        if (!parent || ::fstat(parent.get(), &above) != 0 || Identity::of(above) == Identity::of(status))
            return false; // the root: ".." is the folder itself
        current = std::move(parent);
        status = above;
    }
}

} // namespace korvane
