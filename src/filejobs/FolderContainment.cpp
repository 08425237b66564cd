// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderContainment.h"

#include "FolderTree.h"
#include "Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace korvane {

namespace fso {

namespace {

// A path as /proc/self/mountinfo writes it: a blank, tab, line end or backslash is a backslash
// and three octal digits.
std::string unescapeMountPath(const std::string& field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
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
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0 || (status.stx_mask & STATX_MNT_ID) == 0)
        return {};
    std::string path(PATH_MAX, '\0');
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
        if (!(fields >> id >> parent >> device >> root >> point) || id != status.stx_mnt_id)
            continue;
        root = unescapeMountPath(root);
        point = unescapeMountPath(point);
        if (!isSameOrInside(path, point))
            return {};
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
    if (::fstat(open.get(), &found) != 0 || found.st_dev != status.st_dev)
        return false;
    const std::string place = placeInFileSystem(open.get());
    const std::string folderPlace = placeInFileSystem(above.get());
    return !place.empty() && !folderPlace.empty() && isSameOrInside(place, folderPlace);
}

} // namespace fso

} // namespace korvane
