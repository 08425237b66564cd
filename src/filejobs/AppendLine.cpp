// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppendLine.h"

#include "FileIdentity.h"
#include "FileIo.h"
#include "Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

namespace fso {

void appendLine(const std::string& path, const std::string& line)
{
    // Checked before opening, so a FIFO or device under the name is refused without being opened.
    if (specialExists(path))
        throw FileError("Not a regular file, nothing is written to it: " + path);
    // O_NONBLOCK keeps the open from blocking on a FIFO that appears after the check. O_APPEND
    // puts the write at the end, and O_CREAT makes a missing file.
    const Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd)
        throw errnoError("Cannot open", path);
    const struct stat status = statusOf(fd.get(), path);
    if (!S_ISREG(status.st_mode))
        throw FileError("Not a regular file, nothing is written to it: " + path);
    char last = '\n';
    // Reads the last byte; an empty file counts as ending in a line end.
    if (status.st_size > 0 && ::pread(fd.get(), &last, 1, status.st_size - 1) != 1)
        throw errnoError("Cannot read", path);
    // A last line without its line end must not swallow the new one.
    const std::string bytes = (last == '\n' || last == '\r' ? "" : "\r\n") + line + "\r\n";
    const ssize_t put = ::write(fd.get(), bytes.data(), bytes.size());
    if (put != static_cast<ssize_t>(bytes.size())) {
        const int failure = put < 0 ? errno : ENOSPC;
        // A short write is cut back to the size before it. A put of 0 wrote nothing and is
        // reported as ENOSPC.
        if (put > 0 && ::ftruncate(fd.get(), status.st_size) != 0)
            throw errnoError("Cannot cut back a partial entry of", path);
        errno = failure;
        throw errnoError("Cannot write", path);
    }
}

} // namespace fso

} // namespace korvane
