// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An open file owned by a test: closed when it goes, handed to the content functions by view.

#include "ContentStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace korvane::testing {

class FileDescriptor {
public:
    // A default-made one holds -1, which the destructor skips, so it owns nothing.
    FileDescriptor() = default;
    FileDescriptor(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
    static FileDescriptor openForReading(const std::string& path)
    {
        // O_CLOEXEC keeps the descriptor out of processes the tests start; on failure it throws
        // what errnoError builds from the path.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw errnoError("Cannot open", path);
        return FileDescriptor(fd, path);
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The moved-from object is left at -1, so only one of the two closes the descriptor.
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_name(std::move(other.m_name))
    {
    }
    // Swapping hands this object's old descriptor to other, which closes it when destroyed.
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        std::swap(m_name, other.m_name);
        return *this;
    }

    int get() const { return m_fd; }
    // The view carries descriptor and name while this object keeps closing it, so it must outlive
    // the view.
    operator OpenFile() const { return {m_fd, m_name}; }

private:
    int m_fd = -1;
    std::string m_name;
};

} // namespace korvane::testing
