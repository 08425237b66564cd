// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileError.h"

#include <cerrno>
#include <cstring>

namespace korvane {

FileError errnoError(const std::string& what, const std::string& path)
{
    // Takes errno at the moment of the call, so nothing may reset it first.
    return FileError(what + " " + path + ": " + std::strerror(errno));
}

} // namespace korvane
