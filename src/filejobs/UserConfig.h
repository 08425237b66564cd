// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the user's own files live: the per-user configuration folder, which the window's
// settings, the text-type list of an installed program and the user's mappings share; and
// loading the user's mappings for a job, the same way for the window and the console.

#include <memory>
#include <string>

namespace korvane {

class UserMappings;

// $XDG_CONFIG_HOME (when it is an absolute path), or ~/.config, then Korvane/Korvane.
std::string userConfigFolder();

// The user's mappings file (UserMappings.h) used when none is named: mappings.txt in
// userConfigFolder().
std::string userMappingsPath();

// The user's mappings for a job: the file `named` when it is not empty, else userMappingsPath()
// when that file is there (no mappings when it is not). Malformed lines are skipped and listed in
// the result's problems(). nullptr, with the reason in *error, when the file cannot be read
// (also a named file that does not exist).
std::shared_ptr<const UserMappings> loadUserMappings(const std::string& named, std::string* error);

} // namespace korvane
