// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file layer: every file and folder operation the jobs use, over POSIX.
// Trees are read and written relative to open folders, by name: the cost of an operation does
// not grow with the depth of a tree, paths longer than PATH_MAX work, and a link or a folder
// swapped in during a job cannot redirect a read or a write. Path texts serve for display and
// for the files and folders a user names. Every failure throws FileError, whose what() is a
// description fit to show the user. Owns no state.
//
// Its parts, by concern: FileError.h (the failure and its texts), FileIdentity.h (which file,
// in which version), FileIo.h (descriptors, reads and writes), FolderTree.h (files and folders
// by name in open folders), Paths.h (path texts and lookups by path), FolderContainment.h
// (whether a path lies in a folder, bind mounts included) and AppendLine.h (the list file's
// append). Including this header gives all of them.

#include "AppendLine.h"
#include "FileError.h"
#include "FileIdentity.h"
#include "FileIo.h"
#include "FolderContainment.h"
#include "FolderTree.h"
#include "Paths.h"
