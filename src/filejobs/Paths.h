// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths as texts (joining, parents, extensions, the normal and the resolved form, containment
// by components) and the lookups and creations by a path a user names.

#include <string>
#include <vector>

namespace korvane {

// The path of the running program's file; empty when the system does not tell it.
std::string runningProgramPath();

namespace fso {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// True when anything stands under the path, a link (even a dangling one) included.
bool entryExists(const std::string& path);
// True when something that is neither a file nor a folder (a FIFO, socket or device) is there.
bool specialExists(const std::string& path);
// "/a/b" gives "/a", "/a" gives "/", a bare name and "/" give "".
std::string GetParentFolderName(const std::string& path);
// The text after the last "." of the last component; "" when there is none.
std::string GetExtensionName(const std::string& name);
// Creates one folder whose parent exists.
void CreateFolder(const std::string& path);
// Joins a folder path and a name with one "/".
std::string joinPath(const std::string& folder, const std::string& name);
// The components of a path that name something: empty ones (from "//" or a trailing "/") and
// "." are left out.
std::vector<std::string> pathComponents(const std::string& path);
// The path made absolute against the working folder, with "." and empty components dropped and
// each ".." taking away the component before it: what the path means as typed in a shell.
std::string normalPath(const std::string& path);
// The absolute path with ".", ".." and symbolic links resolved as far as the path exists.
std::string resolvePath(const std::string& path);
// True when `path` is `folder` or lies inside it, component by component; both must be normal
// or resolved paths.
bool isSameOrInside(const std::string& path, const std::string& folder);
// True when this process may make files in the folder.
bool canWriteIn(const std::string& folder);
// The user's home folder: where a destination given as a bare name goes.
std::string homeFolder();

} // namespace fso

} // namespace korvane
