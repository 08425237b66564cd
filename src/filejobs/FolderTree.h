// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files and folders reached by name relative to open folders: the regular files a job reads,
// the folders it lists, opens and makes, and whether one folder lies below another.

#include "FileIdentity.h"
#include "FileIo.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane {

enum class EntryKind {
    Regular,
    Folder,
    Link,    // a symbolic link, to whatever it points at
    Special, // a FIFO, socket or device: never opened
};

class File {
public:
    // GetFile: the regular file a path names (a link the path names is followed, so the file it
    // names is the one read or rewritten). Fails when there is none.
    explicit File(std::string path);
    // An entry a folder listing has just seen, by name in the open folder `folder`, which must
    // stay open while the File is used. path is for display.
    static File listed(int folder, std::string name, std::string path, EntryKind kind);

    const std::string& Path() const { return m_path; }
    // The last component of Path(): the name whose extension decides the file's type.
    std::string Name() const;
    // The open folder that holds the file, and the file's name in it.
    int folder() const { return m_folder; }
    const std::string& entryName() const { return m_entry; }
    EntryKind kind() const { return m_kind; }

    // Opens the file for reading and fills status. Never follows a link and never waits: a
    // link, FIFO or device found under the name (even one swapped in since the listing) fails.
    Fd openForReading(struct stat& status) const;
    // The text a link points at.
    std::string linkTarget() const;

private:
    File() = default;

    std::shared_ptr<const Fd> m_ownedFolder; // for a file named by path: its folder, opened here
    int m_folder = -1;
    std::string m_entry;
    std::string m_path;
    EntryKind m_kind = EntryKind::Regular;
};

class Folder {
public:
    // GetFolder: fails when no folder exists at path.
    explicit Folder(std::string path);
    // A folder a walk has just opened: not looked up again.
    static Folder listed(std::string path);

    const std::string& Path() const { return m_path; }

private:
    Folder() = default;

    std::string m_path;
};

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// The folder a path names, open for listing and for operations by name (a link is followed:
// the user named it).
Fd openFolder(const std::string& path);
// The folder `name` in the open folder `parent`, never through a link.
Fd openFolderAt(int parent, const std::string& name, const std::string& path);
// The same, made first when it is missing (with 0777 less the umask). A link or a file under the
// name fails: nothing is ever written through it.
Fd makeFolderAt(int parent, const std::string& name, const std::string& path);
// The entries of an open folder but "." and "..", sorted by name so every run walks the same
// order.
std::vector<FolderEntry> listFolder(int folder, const std::string& path);
// True when the open folder is `ancestor` or lies below it (following "..", so however the two
// were named).
bool isSameOrBelow(int folder, const Identity& ancestor);

} // namespace korvane
