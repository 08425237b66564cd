// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvane-cli convert as a filter: standard input or output ("-") in place of a named file, as
// iconv works, with the conversion of the file form (the same content functions, line ends and
// --crlf). A file is read as the file form reads it; a stream (a pipe, a terminal, a device) is
// converted as it comes, in bounded memory and with no temporary file, in the encoding class its
// first bytes decide. Rows and the summary go to standard error, so standard output holds the
// text alone.

#include <string>

namespace korvane::cli {

struct FileJobOptions;

// source, dest: a path or "-" for standard input or output. A named destination is written
// unseen and put in place when complete, after the overwrite question when something stands
// there. Returns the exit code.
int runConvertFilter(const FileJobOptions& options, const std::string& source, const std::string& dest);

} // namespace korvane::cli
