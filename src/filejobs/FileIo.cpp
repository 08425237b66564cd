// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileIo.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace korvane {

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        // Closes what this object held before taking over the other's descriptor; the self-check
        // keeps a self-move from closing its own descriptor.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Fd::release() noexcept
{
    // After this the object owns nothing and its destructor closes nothing; the caller must close
    // the returned descriptor.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

namespace {

// Copies [from, end) of `in` to the same offsets of `out`: in the kernel where it can, otherwise
// through a buffer.
void copyRange(int in, int out, std::uint64_t from, std::uint64_t end, const std::string& inPath, const std::string& outPath)
{
    while (from < end) {
        // Local offsets make copy_file_range use the same position in both files without moving
        // either file's own offset.
        auto inOffset = static_cast<loff_t>(from);
        auto outOffset = static_cast<loff_t>(from);
        const ssize_t put = ::copy_file_range(in, &inOffset, out, &outOffset, static_cast<std::size_t>(end - from), 0);
        if (put > 0) {
            from += static_cast<std::uint64_t>(put);
            continue;
        }
        // A zero before end means the source ended early, shorter than when its size was taken.
        if (put == 0)
            throw FileError(changed::Source);
        if (errno == EINTR)
            continue;
        // These errnos mean the kernel cannot copy between these files; the buffered loop below
        // goes on from where this one stopped.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throw errnoError("Cannot copy " + inPath + " to", outPath);
        break;
    }
    constexpr std::size_t BufferSize = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[BufferSize]);
    while (from < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(BufferSize, end - from));
        const std::size_t got = readAt(in, buffer.get(), want, from, inPath);
        // readAt returns 0 only at the end of the file, which here lies before end.
        if (got == 0)
            throw FileError(changed::Source);
        // pwrite may write less than asked, so the loop goes on at from + done until the block is
        // written.
        for (std::size_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(out, buffer.get() + done, got - done, static_cast<off_t>(from + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                throw errnoError("Cannot write", outPath);
            done += static_cast<std::size_t>(put);
        }
        from += got;
    }
}

} // namespace

void copyBytes(int in, std::uint64_t size, int out, const std::string& from, const std::string& to)
{
    // Only data regions are copied and holes are skipped: with size 10 MiB and data at 0–1 MiB and
    // 8–9 MiB, two ranges are copied and the output is then set to 10 MiB.
    std::uint64_t at = 0;
    while (at < size) {
        const off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        // ENXIO means no data lies at or after at, so the rest is skipped.
        if (data < 0 && errno == ENXIO) // only a hole is left
            break;
        if (data < 0) { // a file system that cannot tell: every byte is data
            copyRange(in, out, at, size, from, to);
            break;
        }
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        // The hole offset is capped at size, so no byte past size is copied.
        const std::uint64_t end = hole < 0 ? size : std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), size);
        // Data at or past size means nothing within size is left to copy.
        if (static_cast<std::uint64_t>(data) >= end)
            break;
        copyRange(in, out, static_cast<std::uint64_t>(data), end, from, to);
        at = end;
    }
    // Sets the output's length to size, which covers a trailing hole and cuts anything longer.
    if (::ftruncate(out, static_cast<off_t>(size)) != 0)
        throw errnoError("Cannot write", to);
}

Fd openToRead(const std::string& path)
{
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file)
        throw errnoError("Cannot open", path);
    return file;
}

Fd duplicate(int fd)
{
    // A failed dup is not thrown; the Fd then holds -1.
    return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

std::optional<struct stat> statusIfOpen(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return status;
}

std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        // A short count, or 0 at the end of the file, is returned as it is; only an interrupted
        // call is retried.
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw errnoError("Cannot read", path);
    }
}

std::size_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset, const std::string& path)
{
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw errnoError("Cannot read", path);
    }
}

void writeAll(int fd, std::string_view first, std::string_view second, const std::string& path)
{
    // The const_cast only fits iovec's type; writev reads from these buffers and does not write
    // them.
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
    iovec* part = parts;
    int count = 2;
    std::size_t left = first.size() + second.size();
    while (left > 0) {
        const ssize_t put = ::writev(fd, part, count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw errnoError("Cannot write", path);
        }
        auto done = static_cast<std::size_t>(put);
        left -= done;
        while (count > 0 && done >= part->iov_len) { // a short write: go on after what was taken
            done -= part->iov_len;
            ++part;
            --count;
        }
        // Trims the part writev stopped in: with parts of 5 and 10 bytes and 7 written, the first
        // is skipped and the second starts 2 bytes on with 8 left.
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
}

std::optional<std::size_t> copyInKernel(int in, std::uint64_t& offset, int out, std::size_t length,
                                        const std::string& path)
{
    for (;;) {
        auto from = static_cast<loff_t>(offset);
        // A null output offset makes the copy write at out's file position and move it; the input
        // position comes from offset and is written back there.
        const ssize_t copied = ::copy_file_range(in, &from, out, nullptr, length, 0);
        if (copied >= 0) {
            offset = static_cast<std::uint64_t>(from);
            return static_cast<std::size_t>(copied);
        }
        if (errno == EINTR)
            continue;
        // These errnos tell the caller to copy another way; a return of 0 means the input is at
        // its end.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            return std::nullopt;
        throw errnoError("Cannot write", path);
    }
}

// Only starts writing the range to disk and does not wait; its result is not checked.
void startWriteback(int fd, std::uint64_t offset, std::uint64_t length)
{
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

void truncateToEmpty(int fd, const std::string& path)
{
    // The seek also puts later writes at offset 0, not at the old end.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        throw errnoError("Cannot write", path);
}

void seekToStart(int fd, const std::string& path)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw errnoError("Cannot read", path);
}

void allowMostOpenFiles()
{
    // The lambda runs on the first call only: it raises the soft limit on open files to the hard
    // limit, and a failed setrlimit leaves the limit as it was.
    static const bool raised = [] {
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        return true;
    }();
    (void)raised;
}

} // namespace korvane
