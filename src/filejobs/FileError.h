// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one failure of the file layer, and the texts of its failures that users meet by name.

#include <stdexcept>
#include <string>

namespace korvane {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A FileError for the failed call just made: `what path: strerror(errno)`.
FileError errnoError(const std::string& what, const std::string& path);

// Failures of a file another program wrote while a job had it in hand; what that program made
// stays as it made it.
namespace changed {
// The file a job rewrites, or the one a new file was to replace, is not what it was.
inline constexpr const char* File = "文件在转换过程中被其他程序修改, 未改动";
// The source of a conversion or copy changed while it was read.
inline constexpr const char* Source = "源文件在转换过程中被其他程序修改, 未写入";
} // namespace changed

} // namespace korvane
