// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Anonymous files in memory, so that a test or a fuzz run touches no disk and leaves nothing
// behind: one holding given bytes, more bytes appended to it, what it holds read back, and a
// path by which code that takes a path (readers, the text-type list) opens it.

#include "TestFileDescriptor.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace korvane::testing {

[[noreturn]] inline void memoryFileFailed(const char* what)
{
    std::fprintf(stderr, "memory file: %s\n", what);
    std::abort();
}

inline void appendTo(const FileDescriptor& file, std::string_view bytes)
{
    struct stat st {};
    if (::fstat(file.get(), &st) != 0
        || ::pwrite(file.get(), bytes.data(), bytes.size(), st.st_size) != static_cast<ssize_t>(bytes.size()))
        memoryFileFailed("cannot write");
}

// A file holding `bytes`, open for reading and writing at its start.
inline FileDescriptor memoryFile(std::string_view bytes = {})
{
    const int fd = ::memfd_create("korvane-test", MFD_CLOEXEC);
    if (fd < 0)
        memoryFileFailed("cannot make one");
    FileDescriptor file(fd, "memory");
    appendTo(file, bytes);
    return file;
}

inline std::string contentsOf(const FileDescriptor& file)
{
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        memoryFileFailed("cannot read");
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(file.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        memoryFileFailed("cannot read");
    return bytes;
}

inline std::string pathOf(const FileDescriptor& file)
{
    return "/proc/self/fd/" + std::to_string(file.get());
}

} // namespace korvane::testing
