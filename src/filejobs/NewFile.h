// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// NewFile: a new file, written unseen and put in place under its name only when complete.
//
// The file is created unnamed (O_TMPFILE) in the folder where it goes, so while it is written
// no other job or program sees it and no walk can announce it. commit() puts it under its name,
// and only while the name holds what the caller saw there when it began: nothing (the name is
// then taken without replacing anything, so a file another program, or this job under another
// spelling of the name, made meanwhile stays), or one version of a file (FileVersion: the same
// file, size and times, so a file another program wrote, truncated or replaced meanwhile
// stays). A name that is taken is replaced by one rename, through a temporary name
// ".NAME.korvane-XXXXXX" that every walk skips and a user recognises: the new file is first
// flushed to disk (a power cut cannot leave an empty file under a real name), and just before
// the rename the temporary name must still hold this file and the name what the caller saw.
// The flush may be done beforehand (flush()), for many files together. A NewFile not committed
// is removed when it goes, so a failure or a stop leaves nothing behind. Where the file system
// has no unnamed files the file is written under the temporary name from the start.
//
// Failure messages name the file's final path, never the temporary one; a name that no longer
// holds what the caller saw fails with changed::File (FileSystem.h).

#include "FileSystem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class NewFile {
public:
    // folder: the open folder the file goes into; name: its final name there; path: its final
    // path, for messages. mode: its permission bits, less the umask.
    NewFile(int folder, std::string name, std::string path, Attributes mode);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    // Which file it is, under its temporary name and its name alike.
    const Identity& identity() const { return m_identity; }

    // Gives the file an owner; false when the system does not allow it (only a privileged user
    // may give a file away).
    bool setOwner(uid_t owner, gid_t group);
    // Exactly these permission bits (no umask), set-user-ID ones included.
    void setMode(Attributes bits);
    // The extended attributes of the open file `from`, POSIX ACLs among them.
    void copyExtendedAttributes(int from, const std::string& fromPath);

    // Starts writing the file's data to disk without waiting, so that flushing it later, or
    // flushing a batch of files at once, waits less.
    void startWriteback();
    // Flushes the complete file to disk now, which commit() then need not do.
    void flush();
    // Flushes complete files to disk together, by one flush of each file system they are on
    // (which writes out its other changes too): a batch costs about what one file costs. A file
    // alone on its file system, and the files of a file system whose flush fails (so that each
    // failure is its own file's), are flushed one by one. Gives each file's failure message,
    // empty for a file now flushed.
    static std::vector<std::string> flushTogether(const std::vector<NewFile*>& files);

    // Puts the file in place under its name (see above). expected: what the name must still
    // hold (nullopt: nothing), or commit fails and what is there stays.
    void commit(const std::optional<FileVersion>& expected);
    // When the commit replaces a file, that file itself (not a copy) stays under backupName in
    // the same folder, as the backup of a rewrite: a hard link made just before the rename. A
    // backup of that name already there is replaced only when it is a regular file; anything
    // else there fails the commit, which then leaves the file as it was.
    void keepReplacedAs(std::string backupName) { m_backupName = std::move(backupName); }

private:
    void takeFreeName();
    void replaceName(const FileVersion& expected);
    void checkTemporaryName();
    std::string linkUnderTemporaryName();
    void removeTemporaryName();
    // Links the file that stands under the name as the backup; false when it already is.
    bool linkBackup();

    int m_folder;
    std::string m_name;
    std::string m_path;
    Fd m_fd;
    std::string m_temporaryName; // set while the file bears a temporary name
    Identity m_identity;
    bool m_flushed = false;      // flush() was done, on the complete file
    std::string m_backupName;    // keepReplacedAs
};

// True for the names NewFile gives files while they wait for their rename.
bool isTemporaryName(std::string_view name);

// Makes `name` in `folder` a symbolic link to target, only while the name holds `expected`
// (nullopt: nothing), as NewFile::commit; what stands there is replaced by one rename (a folder
// is not replaced). path is for messages. Returns the link's identity.
Identity placeLink(int folder, const std::string& name, const std::string& target, const std::string& path,
                   const std::optional<FileVersion>& expected);

// The process's file creation mask. The first call sets it for a moment to read it: make that
// call before a second thread may create files.
Attributes creationMask();

} // namespace korvane
