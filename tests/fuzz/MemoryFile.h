#pragma once
// An anonymous in-memory file with a path the readers and writers under test can open, so a
// fuzz run touches no disk and leaves nothing behind.

#include "FuzzCheck.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace korvane::testing {

class MemoryFile {
public:
    MemoryFile() : m_fd(::memfd_create("korvane-fuzz", MFD_CLOEXEC)) { FUZZ_CHECK(m_fd >= 0); }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

    void append(std::string_view bytes)
    {
        struct stat st {};
        FUZZ_CHECK(::fstat(m_fd, &st) == 0);
        FUZZ_CHECK(::pwrite(m_fd, bytes.data(), bytes.size(), st.st_size) == static_cast<ssize_t>(bytes.size()));
    }

    std::string contents() const
    {
        struct stat st {};
        FUZZ_CHECK(::fstat(m_fd, &st) == 0);
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        FUZZ_CHECK(::pread(m_fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
        return bytes;
    }

private:
    int m_fd;
};

} // namespace korvane::testing
