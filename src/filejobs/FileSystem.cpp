#include "FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace korvane {
namespace stdfs = std::filesystem;

namespace {

FileError errnoError(const std::string& what, const std::string& path)
{
    return FileError(what + " " + path + ": " + std::strerror(errno));
}

FileError fsError(const std::string& what, const std::string& path, const std::error_code& ec)
{
    return FileError(what + " " + path + ": " + ec.message());
}

struct stat statOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw errnoError("Cannot read the attributes of", path);
    return st;
}

// Copies the bytes of the open file `in` to the open file `out`: in the kernel where it can,
// otherwise through a buffer.
void copyBytes(int in, int out, const std::string& from, const std::string& to)
{
    for (;;) {
        const ssize_t put = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (put > 0)
            continue;
        if (put == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throw errnoError("Cannot copy " + from + " to", to);
        break;
    }
    constexpr std::size_t BufferSize = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[BufferSize]);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), BufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw errnoError("Cannot read", from);
        if (got == 0)
            return;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, buffer.get() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                throw errnoError("Cannot write", to);
            done += put;
        }
    }
}

// Closes fd when it goes out of scope.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

File::File(std::string path) : m_path(std::move(path))
{
    if (!fso::FileExists(m_path))
        throw FileError("File not found: " + m_path);
}

File File::listed(std::string path)
{
    File file;
    file.m_path = std::move(path);
    return file;
}

std::string File::Name() const
{
    return stdfs::path(m_path).filename().string();
}

Folder File::ParentFolder() const
{
    const std::string parent = fso::GetParentFolderName(m_path);
    return Folder(parent.empty() ? std::string(".") : parent);
}

Attributes File::getAttributes() const
{
    return statOf(m_path).st_mode & 07777;
}

void File::setAttributes(Attributes bits) const
{
    const mode_t mode = bits == 0 ? ((statOf(m_path).st_mode & 07777) | S_IWUSR) : bits;
    if (::chmod(m_path.c_str(), mode) != 0)
        throw errnoError("Cannot set the attributes of", m_path);
}

void File::Copy(const std::string& destination, bool overwrite) const
{
    if (!overwrite && stdfs::exists(destination))
        throw FileError("File already exists: " + destination);
    FdCloser in{::open(m_path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        throw errnoError("Cannot open", m_path);
    std::string temporary;
    FdCloser out{openTemporaryFile(fso::GetParentFolderName(destination), Name(), temporary)};
    try {
        copyBytes(in.fd, out.fd, m_path, destination);
        if (::fchmod(out.fd, st.st_mode & 07777) != 0)
            throw errnoError("Cannot set the attributes of", destination);
        const int fd = out.fd;
        out.fd = -1;
        if (::close(fd) != 0)
            throw errnoError("Cannot write", destination);
        fso::RenameFile(temporary, destination);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

Folder::Folder(std::string path) : m_path(std::move(path))
{
    if (!fso::FolderExists(m_path))
        throw FileError("Folder not found: " + m_path);
}

Folder Folder::listed(std::string path)
{
    Folder folder;
    folder.m_path = std::move(path);
    return folder;
}

namespace {

// The entries of a listing, sorted by name so every run walks the same order.
template <typename Entry>
std::vector<Entry> entriesOf(const std::string& folder, std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end());
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (const std::string& name : names)
        entries.push_back(Entry::listed(fso::JoinPath(folder, name)));
    return entries;
}

} // namespace

FolderListing Folder::List() const
{
    std::error_code ec;
    stdfs::directory_iterator it(m_path, ec);
    if (ec)
        throw fsError("Cannot list the folder", m_path, ec);
    std::vector<std::string> fileNames;
    std::vector<std::string> folderNames;
    for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            throw fsError("Cannot list the folder", m_path, ec);
        // An entry whose type cannot be read vanished since the listing was taken.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && !typeError)
            fileNames.push_back(it->path().filename().string());
        else if (!it->is_symlink(typeError) && !typeError && it->is_directory(typeError) && !typeError)
            folderNames.push_back(it->path().filename().string());
    }
    FolderListing listing;
    listing.files = entriesOf<File>(m_path, fileNames);
    listing.subFolders = entriesOf<Folder>(m_path, folderNames);
    return listing;
}

std::vector<File> Folder::Files() const
{
    return List().files;
}

std::vector<Folder> Folder::SubFolders() const
{
    return List().subFolders;
}

int openTemporaryFile(const std::string& folder, const std::string& nameHint, std::string& path)
{
    // Keep the whole name within NAME_MAX, cutting the hint between UTF-8 characters.
    constexpr std::size_t MaxHint = 200;
    std::size_t length = std::min(nameHint.size(), MaxHint);
    while (length > 0 && length < nameHint.size() && (static_cast<unsigned char>(nameHint[length]) & 0xC0) == 0x80)
        --length;
    const std::string where = folder.empty() ? "." : folder;
    path = fso::JoinPath(where, "." + nameHint.substr(0, length) + ".korvane-XXXXXX");
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        throw errnoError("Cannot create a temporary file in", where);
    return fd;
}

std::string createTemporaryFile(const std::string& folder, const std::string& nameHint)
{
    std::string path;
    ::close(openTemporaryFile(folder, nameHint, path));
    return path;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

namespace fso {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetParentFolderName(const std::string& path)
{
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
    const auto slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

void CreateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        throw errnoError("Cannot create the folder", path);
}

void DeleteFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        throw errnoError("Cannot delete", path);
}

void RenameFile(const std::string& oldPath, const std::string& newPath)
{
    if (::rename(oldPath.c_str(), newPath.c_str()) != 0)
        throw errnoError("Cannot rename " + oldPath + " to", newPath);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ResolvePath(const std::string& path)
{
    std::error_code ec;
    stdfs::path resolved = stdfs::weakly_canonical(stdfs::absolute(path, ec), ec);
    if (ec)
        throw fsError("Cannot resolve the path", path, ec);
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

bool IsSameOrInside(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

} // namespace fso
} // namespace korvane
