#pragma once
// Files in memory for the content functions' tests: one holding given bytes, and reading back
// what was written to one.

#include "TestFileDescriptor.h"

#include <QtGlobal>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace korvane::testing {

// An anonymous file in memory holding `bytes`, open at its start.
inline FileDescriptor memoryFile(std::string_view bytes = {})
{
    const int fd = ::memfd_create("korvane-test", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())
        || ::lseek(fd, 0, SEEK_SET) != 0)
        qFatal("cannot make a memory file");
    return FileDescriptor(fd, "memory");
}

inline std::string contentsOf(const FileDescriptor& file)
{
    const off_t size = ::lseek(file.get(), 0, SEEK_END);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (::pread(file.get(), bytes.data(), bytes.size(), 0) != size)
        qFatal("cannot read a memory file");
    return bytes;
}

} // namespace korvane::testing
