#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

void copyBytes(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw errnoError("Cannot open", from);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        throw errnoError("Cannot create", to);
    }
    std::vector<char> buffer(1 << 20);
    std::string failure;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failure = "Cannot read " + from + ": " + std::strerror(errno);
            break;
        }
        if (got == 0)
            break;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                failure = "Cannot write " + to + ": " + std::strerror(errno);
                break;
            }
            done += put;
        }
        if (!failure.empty())
            break;
    }
    ::close(in);
    if (::close(out) != 0 && failure.empty())
        failure = "Cannot write " + to + ": " + std::strerror(errno);
    if (!failure.empty())
        throw FileError(failure);
}

} // namespace

File::File(std::string path) : m_path(std::move(path))
{
    if (!fso::FileExists(m_path))
        throw FileError("File not found: " + m_path);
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
    copyBytes(m_path, destination);
}

Folder::Folder(std::string path) : m_path(std::move(path))
{
    if (!fso::FolderExists(m_path))
        throw FileError("Folder not found: " + m_path);
}

namespace {

// One listing of a folder, sorted by name. Entries whose type cannot be read are skipped:
// they vanished since the listing was taken.
template <typename Entry, typename Accept>
std::vector<Entry> listFolder(const std::string& path, Accept accept)
{
    std::error_code ec;
    stdfs::directory_iterator it(path, ec);
    if (ec)
        throw fsError("Cannot list the folder", path, ec);
    std::vector<std::string> names;
    for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            throw fsError("Cannot list the folder", path, ec);
        std::error_code typeError;
        if (accept(*it, typeError) && !typeError)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        try {
            entries.emplace_back(fso::JoinPath(path, name));
        } catch (const FileError&) {
            // removed between the listing and now
        }
    }
    return entries;
}

} // namespace

std::vector<File> Folder::Files() const
{
    return listFolder<File>(m_path, [](const stdfs::directory_entry& e, std::error_code& ec) {
        return e.is_regular_file(ec);
    });
}

std::vector<Folder> Folder::SubFolders() const
{
    return listFolder<Folder>(m_path, [](const stdfs::directory_entry& e, std::error_code& ec) {
        return !e.is_symlink(ec) && e.is_directory(ec);
    });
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

} // namespace fso
} // namespace korvane
