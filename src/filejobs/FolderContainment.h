// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a path lies in a folder however either is reached: by identity through "..", and by
// the place both have in their file system, which sees through bind mounts.

#include <string>

namespace korvane {

namespace fso {

// True when the folder at `path`, or the nearest existing folder above it, is the folder at
// `folder` or lies below it, compared by identity (so a second spelling, a link or a folder
// that differs only in letter case on such a file system is caught) and by where both lie in
// their file system (so is a bind mount of the folder or of one of its subfolders).
bool isBelowFolder(const std::string& path, const std::string& folder);

} // namespace fso

} // namespace korvane
