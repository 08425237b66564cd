// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewFile.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

namespace korvane {
namespace {

// A temporary name is a dot, the file's name, this marker and RandomLength characters from
// Alphabet; isTemporaryName recognises this shape.
constexpr std::string_view Marker = ".korvane-";
constexpr std::size_t RandomLength = 6;
constexpr std::string_view Alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// ".NAME.korvane-XXXXXX", NAME cut between UTF-8 characters so the whole stays within NAME_MAX.
std::string temporaryNameFor(const std::string& name)
{
    // One generator per thread: the walk's thread and the helper tasks take names at once.
    thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
    // At most 200 bytes of the name, moved back while the byte at the cut is a UTF-8 continuation
    // byte: a three-byte character at bytes 199 to 201 moves the cut to 199, keeping bytes 0 to
    // 198.
    constexpr std::size_t MaxHint = 200;
    std::size_t length = std::min(name.size(), MaxHint);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    std::string temporary = "." + name.substr(0, length) + std::string(Marker);
    for (std::size_t i = 0; i < RandomLength; ++i)
        temporary += Alphabet[random() % Alphabet.size()];
    return temporary;
}

// Tries each temporary name until `make` does not find it taken; returns the name used.
template <typename Make>
std::string underFreshTemporaryName(const std::string& name, const std::string& path, Make make)
{
    // A name found taken (EEXIST) moves on to the next random one, and any other error throws at
    // once; make must leave errno set when it returns false.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporaryNameFor(name);
        if (make(temporary))
            return temporary;
        if (errno != EEXIST)
            throw errnoError("Cannot create a new file for", path);
    }
    throw FileError("Cannot create a new file for " + path + ": no free temporary name");
}

// Compared without following links, so a link put under the name never matches the file's
// identity.
bool sameAs(int folder, const std::string& name, const Identity& identity)
{
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && Identity::of(status) == identity;
}

// Whether linkat(AT_EMPTY_PATH) may be used; without the capability it needs, the kernel says
// ENOENT and the file is linked through /proc instead.
std::atomic<bool> g_emptyPathLinks{true};

bool linkOpenFile(int fd, int folder, const std::string& name)
{
    // The first ENOENT or EPERM turns the flag off for every later call in the process; other
    // errors, such as EEXIST, return false with errno kept for the caller.
    if (g_emptyPathLinks.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        g_emptyPathLinks.store(false, std::memory_order_relaxed);
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file itself instead of
    // linking the entry.
    return ::linkat(AT_FDCWD, proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Renames `from` to `to` in `folder` only while nothing stands under `to`; false when something
// does.
bool renameIfFree(int folder, const std::string& from, const std::string& to, const std::string& path)
{
    // RENAME_NOREPLACE makes the check and the rename one step; EINVAL or ENOSYS mean the file
    // system or the kernel cannot do it.
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw errnoError("Cannot create", path);
    // A file system that cannot rename without replacing: looked at just before.
    if (versionAt(folder, to, path))
        return false;
    // Plain renameat replaces whatever stands under to, so only the look just before keeps an
    // existing entry.
    if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0)
        throw errnoError("Cannot create", path);
    return true;
}

// Throws changed::File unless the name holds `expected`.
void checkNameHolds(int folder, const std::string& name, const FileVersion& expected, const std::string& path)
{
    // A missing name counts as changed, as does any version other than expected.
    const std::optional<FileVersion> now = versionAt(folder, name, path);
    if (!now || !(*now == expected))
        throw FileError(changed::File);
}

// Attributes in these namespaces are ones the system sets; copyExtendedAttributes lets a refusal
// to set them pass.
bool isPrivilegedNamespace(const std::string& name)
{
    return name.starts_with("security.") || name.starts_with("trusted.");
}

} // namespace

Attributes creationMask()
{
    // The umask can only be read by setting it, so it is set to 0 and restored at once; the static
    // lambda runs once, on the first call.
    static const Attributes mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return static_cast<Attributes>(current);
    }();
    return mask;
}

bool isTemporaryName(std::string_view name)
{
    // A leading dot, at least one more character, the marker, then only Alphabet characters:
    // ".a.korvane-" followed by six such characters is 17 bytes, tail being 15.
    const std::size_t tail = Marker.size() + RandomLength;
    if (name.size() < tail + 2 || name.front() != '.' || name.substr(name.size() - tail, Marker.size()) != Marker)
        return false;
    return name.substr(name.size() - RandomLength).find_first_not_of(Alphabet) == std::string_view::npos;
}

NewFile::NewFile(int folder, std::string name, std::string path, Attributes mode)
    : m_folder(folder), m_name(std::move(name)), m_path(std::move(path))
{
    // Only permission bits are given at creation, and the umask still applies; setMode can set
    // exact bits later.
    const mode_t bits = static_cast<mode_t>(mode & 0777);
    // O_TMPFILE makes an unnamed file in the folder, so nothing shows under any name until commit.
    // A file system without it answers EOPNOTSUPP, EISDIR or EINVAL, and a named file is made
    // instead with O_EXCL.
    m_fd = Fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, bits));
    if (!m_fd) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw errnoError("Cannot create", m_path);
        m_temporaryName = underFreshTemporaryName(m_name, m_path, [&](const std::string& temporary) {
            m_fd = Fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits));
            return static_cast<bool>(m_fd);
        });
    }
    // This identity is what sameAs later compares to tell whether a temporary name still holds
    // this file.
    m_identity = Identity::of(statusOf(m_fd.get(), m_path));
}

NewFile::~NewFile()
{
    // An uncommitted file vanishes: an unnamed one goes with its descriptor, a named one is
    // unlinked here.
    removeTemporaryName();
}

void NewFile::removeTemporaryName()
{
    // Only while it still names this file: another program may have taken the name since.
    if (!m_temporaryName.empty() && sameAs(m_folder, m_temporaryName, m_identity))
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
    m_temporaryName.clear();
}

bool NewFile::setOwner(uid_t owner, gid_t group)
{
    // EPERM, when the process may not give the file away, returns false instead of failing the
    // file.
    if (::fchown(m_fd.get(), owner, group) == 0)
        return true;
    if (errno == EPERM)
        return false;
    throw errnoError("Cannot set the owner of", m_path);
}

void NewFile::setMode(Attributes bits)
{
    // 07777 also keeps the setuid, setgid and sticky bits, which the 0777 at creation drops.
    if (::fchmod(m_fd.get(), static_cast<mode_t>(bits & 07777)) != 0)
        throw errnoError("Cannot set the attributes of", m_path);
}

void NewFile::copyExtendedAttributes(int from, const std::string& fromPath)
{
    // The first call asks only for the size of the name list; ENOTSUP or ENOSYS means there is
    // nothing to copy.
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
        return;
    std::string names(static_cast<std::size_t>(std::max<ssize_t>(size, 0)), '\0');
    if (size < 0 || (size > 0 && (size = ::flistxattr(from, names.data(), names.size())) < 0))
        throw errnoError("Cannot read the extended attributes of", fromPath);
    names.resize(static_cast<std::size_t>(size));
    std::string value;
    // The list holds names each ended by a NUL; the step moves past the next NUL, and past the
    // last one the loop ends.
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        // Each value is sized by a first call and read by a second; a failure of either throws.
        ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length >= 0) {
            value.resize(static_cast<std::size_t>(length));
            length = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        }
        if (length < 0)
            throw errnoError("Cannot read the extended attribute " + name + " of", fromPath);
        if (::fsetxattr(m_fd.get(), name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) {
            // Labels only the system may set (a security module's) are the system's to give.
            if (isPrivilegedNamespace(name) && (errno == EPERM || errno == ENOTSUP))
                continue;
            throw errnoError("Cannot keep the extended attribute " + name + " of", m_path);
        }
    }
}

// Starts writing the data out without waiting, so a later fsync has less left to wait for.
void NewFile::startWriteback()
{
    // Only a hint: a failure to write shows in the flush.
    ::sync_file_range(m_fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void NewFile::flush()
{
    if (::fsync(m_fd.get()) != 0)
        throw errnoError("Cannot write", m_path);
    // m_flushed lets replaceName skip a second fsync.
    m_flushed = true;
}

std::vector<std::string> NewFile::flushTogether(const std::vector<NewFile*>& files)
{
    // One message per file, empty where the flush succeeded; a file whose fstat fails is never
    // flushed.
    std::vector<std::string> failures(files.size());
    std::vector<dev_t> devices(files.size());
    std::vector<bool> flushed(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat status {};
        if (::fstat(files[i]->m_fd.get(), &status) == 0)
            devices[i] = status.st_dev;
        else
            failures[i] = errnoError("Cannot write", files[i]->m_path).what();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (flushed[i] || !failures[i].empty())
            continue;
        // A file alone is cheaper flushed by itself: the file system may hold others' changes.
        std::size_t group = 0;
        // Counts the files from i on that share i's device: three files on one device and one on
        // another give one syncfs for the three and an fsync for the lone file.
        for (std::size_t k = i; k < files.size(); ++k)
            group += devices[k] == devices[i] && failures[k].empty() ? 1 : 0;
        // When syncfs fails, together is false and each file of the group falls back to its own
        // fsync, its failure recorded for it alone.
        const bool together = group > 1 && ::syncfs(files[i]->m_fd.get()) == 0;
        for (std::size_t k = i; k < files.size(); ++k) {
            if (devices[k] != devices[i] || flushed[k] || !failures[k].empty())
                continue;
            flushed[k] = true;
            try {
                if (together)
                    files[k]->m_flushed = true;
                else
                    files[k]->flush();
            } catch (const FileError& failure) {
                failures[k] = failure.what();
            }
        }
    }
    return failures;
}

void NewFile::commit(const std::optional<FileVersion>& expected)
{
    // m_fd is reset after a commit succeeds, so a second commit is refused.
    if (!m_fd)
        throw FileError("Cannot write " + m_path + ": already put in place");
    try {
        // With an expected version the name is replaced only while it holds that version; without
        // one the file goes only under a free name.
        if (expected)
            replaceName(*expected);
        else
            takeFreeName();
    } catch (...) {
        removeTemporaryName(); // at once: a failed commit leaves nothing behind
        throw;
    }
    m_fd = Fd();
}

// Puts the file under its name while nothing stands there, without replacing anything.
void NewFile::takeFreeName()
{
    // An O_TMPFILE file has no name yet and is linked straight under its own; linkat never
    // replaces, so EEXIST means something now stands under the name.
    if (m_temporaryName.empty()) {
        if (linkOpenFile(m_fd.get(), m_folder, m_name))
            return;
        if (errno == EEXIST)
            throw FileError(changed::File);
        throw errnoError("Cannot create", m_path);
    }
    // The temporary name must still hold this file before it is renamed; otherwise it is left to
    // its new holder.
    checkTemporaryName();
    if (!renameIfFree(m_folder, m_temporaryName, m_name, m_path))
        throw FileError(changed::File);
    m_temporaryName.clear();
}

// Puts the file over what stands under its name, by one rename.
void NewFile::replaceName(const FileVersion& expected)
{
    // The new file is flushed before the rename, so the name never switches to data not yet
    // written.
    if (!m_flushed)
        flush();
    // renameat needs a name to move from, so an unnamed O_TMPFILE file is first linked under a
    // temporary name.
    if (m_temporaryName.empty())
        m_temporaryName = linkUnderTemporaryName();
    checkTemporaryName();
    checkNameHolds(m_folder, m_name, expected, m_path);
    // A backup is made only when m_backupName is set; false from linkBackup means the backup
    // already is this file, so nothing is undone on failure.
    const bool backupMade = !m_backupName.empty() && linkBackup();
    if (::renameat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str()) != 0) {
        const FileError failure = errnoError("Cannot replace", m_path);
        // On a failed rename, a backup made just now is removed, leaving the folder as before.
        if (backupMade)
            ::unlinkat(m_folder, m_backupName.c_str(), 0);
        throw failure;
    }
    m_temporaryName.clear();
}

bool NewFile::linkBackup()
{
    // The backup's path for messages: m_path with its last m_name.size() bytes replaced by the
    // backup name, so "dir/a.txt" with backup "a.txt.bak" gives "dir/a.txt.bak".
    const std::string backupPath = m_path.substr(0, m_path.size() - m_name.size()) + m_backupName;
    // A hard link keeps the current file under the backup name without copying its data.
    if (::linkat(m_folder, m_name.c_str(), m_folder, m_backupName.c_str(), 0) == 0)
        return true;
    if (errno != EEXIST)
        throw errnoError("Cannot keep the original as", backupPath);
    struct stat existing {};
    struct stat current {};
    if (::fstatat(m_folder, m_backupName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstatat(m_folder, m_name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0)
        throw errnoError("Cannot keep the original as", backupPath);
    // Anything other than a regular file under the backup name stops the replace, so a folder or
    // link there is never overwritten.
    if (!S_ISREG(existing.st_mode))
        throw FileError(backupPath + " exists and is not a regular file; " + m_path + " is left as it was");
    if (Identity::of(existing) == Identity::of(current))
        return false; // the backup is this very file already
    // The old backup is replaced by one rename, so the name never stands empty.
    const std::string temporary = underFreshTemporaryName(m_backupName, backupPath, [&](const std::string& name) {
        return ::linkat(m_folder, m_name.c_str(), m_folder, name.c_str(), 0) == 0;
    });
    // Renaming the fresh link over the old backup swaps it in one step; on failure the fresh link
    // is removed.
    if (::renameat(m_folder, temporary.c_str(), m_folder, m_backupName.c_str()) != 0) {
        const FileError failure = errnoError("Cannot keep the original as", backupPath);
        ::unlinkat(m_folder, temporary.c_str(), 0);
        throw failure;
    }
    return true;
}

void NewFile::checkTemporaryName()
{
    if (!sameAs(m_folder, m_temporaryName, m_identity)) {
        m_temporaryName.clear(); // not ours any more: left to whoever took it
        throw FileError("Cannot write " + m_path + ": another program took its new file's place");
    }
}

std::string NewFile::linkUnderTemporaryName()
{
    // Goes through linkOpenFile, so the link is made with or without AT_EMPTY_PATH.
    return underFreshTemporaryName(m_name, m_path, [&](const std::string& temporary) {
        return linkOpenFile(m_fd.get(), m_folder, temporary);
    });
}

// A link is made under a temporary name and renamed into place by the same rules as a file's
// commit: a free name only when expected is empty, otherwise only over the expected version.
Identity placeLink(int folder, const std::string& name, const std::string& target, const std::string& path,
                   const std::optional<FileVersion>& expected)
{
    const std::string temporary = underFreshTemporaryName(name, path, [&](const std::string& candidate) {
        return ::symlinkat(target.c_str(), folder, candidate.c_str()) == 0;
    });
    // Any failure after symlinkat removes the temporary link, so nothing is left behind.
    try {
        // The version read back gives the identity returned; none means the temporary name was
        // taken away right after symlinkat.
        const std::optional<FileVersion> made = versionAt(folder, temporary, path);
        if (!made)
            throw FileError("Cannot create the link " + path + ": another program took its place");
        if (!expected) {
            if (!renameIfFree(folder, temporary, name, path))
                throw FileError(changed::File);
        } else {
            checkNameHolds(folder, name, *expected, path);
            if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
                throw errnoError("Cannot replace", path);
        }
        return made->identity;
    } catch (...) {
        ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
}

} // namespace korvane
