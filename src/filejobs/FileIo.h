// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Open descriptors and the reads, writes and copies made through them.

#include "FileError.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// An open descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() noexcept;

private:
    int m_fd = -1;
};

// Copies the first `size` bytes of the open file `in` (read from its start) to the new, empty
// file `out`, keeping holes: only the stretches that hold data are copied, as cp copies a
// sparse file, and the file's size is set at the end.
void copyBytes(int in, std::uint64_t size, int out, const std::string& from, const std::string& to);

// The reads and writes of open files. `path` names the file in failure messages ("Cannot read
// PATH: reason", "Cannot write PATH: reason"); an interrupted call is made again.

// The file a path names, open for reading as a stream whatever its kind (a FIFO or a device
// too: the user named it); a link is followed.
Fd openToRead(const std::string& path);
// A second descriptor of an open file or folder; an empty Fd, with errno set, when the process
// has none left.
Fd duplicate(int fd);
// The status of a descriptor; nullopt when it is not open (a closed standard stream).
std::optional<struct stat> statusIfOpen(int fd);
// Reads at most size bytes at the file's position; 0 at its end.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path);
// Reads at most size bytes at offset, leaving the file's position alone; 0 at its end.
std::size_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset, const std::string& path);
// Writes all of first, then all of second, at the file's position (in one call where it can).
void writeAll(int fd, std::string_view first, std::string_view second, const std::string& path);
inline void writeAll(int fd, std::string_view data, const std::string& path) { writeAll(fd, data, {}, path); }
// Copies at most length bytes of `in`, from offset on (which it moves on), to out at its
// position, without passing them through this process. Returns how many; 0 at the end of `in`;
// nullopt when the system cannot copy between these two files this way (between file systems,
// to a file opened to append, on old kernels). A failure is a failure to write `path`.
std::optional<std::size_t> copyInKernel(int in, std::uint64_t& offset, int out, std::size_t length,
                                        const std::string& path);
// Asks the system to start writing these bytes of the file to disk, without waiting: only a
// hint, so a failure shows when the file is flushed.
void startWriteback(int fd, std::uint64_t offset, std::uint64_t length);
// Empties the file and moves its position to its start.
void truncateToEmpty(int fd, const std::string& path);
// Moves the file's position to its start; a failure is a failure to read.
void seekToStart(int fd, const std::string& path);
// Raises this process's limit of open descriptors to the most the system lets it have, once.
void allowMostOpenFiles();

} // namespace korvane
