// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which file a file is (device and inode), the version it stands in, its status and the ids it
// is compared against: what tells a file from another, and a file from itself changed.

#include "FileError.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvane {

// Permission bits (st_mode & 07777).
using Attributes = std::uint32_t;

// What makes a file or folder the one it is, whatever its names: device and inode.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    static Identity of(const struct stat& status) { return {status.st_dev, status.st_ino}; }
    bool operator==(const Identity&) const = default;
};

// A file as it stands at one moment: which file it is, and its size and its modification and
// change times, which every write moves on (a truncation, an append and a rewrite in place of
// the same length too), as does a change of its owner, bits or links.
struct FileVersion {
    Identity identity;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    static FileVersion of(const struct stat& status);
    bool operator==(const FileVersion& other) const;
};

// What stands under `name` in the open folder `folder` (a link is not followed); nullopt when
// nothing does. path is for messages.
std::optional<FileVersion> versionAt(int folder, const std::string& name, const std::string& path);

// Throws FileError(`message`) when the open file `fd` is no longer in `version`: called after
// the last read of a file, so that no output is made from a file another program was writing.
void checkUnchanged(int fd, const FileVersion& version, const char* message);

struct IdentityHash {
    std::size_t operator()(const Identity& id) const noexcept
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15ull
                                          ^ static_cast<std::uint64_t>(id.device));
    }
};

// The effective user and group of this process, asked once.
uid_t effectiveUser();
gid_t effectiveGroup();

// The status of an open file or folder.
struct stat statusOf(int fd, const std::string& path);

// True when both paths name the same existing file (after links, "." and "..").
bool sameFile(const std::string& a, const std::string& b);

} // namespace korvane
