// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvane-cli convert as a filter: standard input or output ("-") in place of a named file, as
// iconv works, with the conversion of the file form (the same content function, line ends and
// --crlf). Rows and the summary go to standard error, so standard output holds the text alone.

#include <string>

namespace korvane::cli {

struct FileJobOptions;

// source, dest: a path or "-" for standard input or output. A named destination is written
// unseen and put in place when complete, after the overwrite question when something stands
// there. Returns the exit code.
int runConvertFilter(const FileJobOptions& options, const std::string& source, const std::string& dest);

} // namespace korvane::cli
