// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paths.h"

#include "FileError.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace korvane {
namespace stdfs = std::filesystem;

// Leaves one byte of the buffer unused and builds the text from the returned length, since
// readlink writes no terminating NUL; a failure (-1) or an empty result gives "".
std::string runningProgramPath()
{
    std::array<char, 4096> exe{};
    const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    return length > 0 ? std::string(exe.data(), static_cast<std::size_t>(length)) : std::string();
}

namespace fso {

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as a file; an empty path is
    // false without a system call.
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
    // lstat does not follow the final link, so a dangling link still counts.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool specialExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string GetParentFolderName(const std::string& path)
{
    // Trailing slashes go first, so "/a/b/" is treated as "/a/b" and gives "/a"; "///" shrinks to
    // "/" and gives "".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos || p == "/")
        return {};
    if (slash == 0)
        return "/";
    std::string parent = p.substr(0, slash);
    // Drops doubled slashes before the last component: "/a//b" gives "/a", not "/a/".
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    return parent;
}

std::string GetExtensionName(const std::string& name)
{
    // Only the last component is searched, so "x.d/file" gives "" while "a.tar.gz" gives "gz" and
    // "file." gives "".
    const auto slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

void CreateFolder(const std::string& path)
{
    // The mode 0777 is reduced by the process umask.
    if (::mkdir(path.c_str(), 0777) != 0)
        throw errnoError("Cannot create the folder", path);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // A folder ending in "/" gets no second one: "/" and "x" give "/x".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> pathComponents(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" lets the text after the last slash be taken; start then passes the end and stops
    // the loop. "a//b/" gives "a", "b".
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
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code ec;
        const stdfs::path here = stdfs::current_path(ec);
        // When the working folder cannot be read, relative paths are taken against "/".
        absolute = joinPath(ec ? std::string("/") : here.string(), path);
    }
    std::vector<std::string> parts;
    for (std::string& part : pathComponents(absolute)) {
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
    stdfs::path resolved = stdfs::weakly_canonical(stdfs::absolute(path, ec), ec);
    if (ec)
        throw FileError("Cannot resolve the path " + path + ": " + ec.message());
    std::string text = resolved.string();
    // Trailing slashes are cut, except for a path that is just "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isSameOrInside(const std::string& path, const std::string& folder)
{
    // Every absolute path lies inside "/", which the boundary check below would not find.
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    // The next character must be "/", so "/ab" is not inside "/a".
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

bool canWriteIn(const std::string& folder)
{
    // access checks the real user and group IDs, not the effective ones.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string homeFolder()
{
    // An empty HOME is passed over like an unset one, falling back to the password database and
    // then to "/".
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

} // namespace fso

} // namespace korvane
