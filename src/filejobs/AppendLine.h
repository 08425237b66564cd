// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Appending a line to a list file a user keeps, whole or not at all.

#include <string>

namespace korvane {

namespace fso {

// Appends line and CR LF to the file in one write, on a line of its own (after a last line
// without its line end), creating the file when missing. Written whole or not at all: a write
// that falls short is cut back, so no torn line is left for a reader to misread. A FIFO or
// device under the name is not written to.
void appendLine(const std::string& path, const std::string& line);

} // namespace fso

} // namespace korvane
