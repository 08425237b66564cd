// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of the file jobs (convert and replace): the options both share, and running
// a job on the console from them.

#include "ConsoleHost.h"
#include "StopOnSignals.h"

#include "clsGB2BIG.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {
struct JobResult;
class UserMappings;
class Workbench;
} // namespace korvane

namespace korvane::cli {

struct FileJobOptions {
    std::vector<std::string> operands;
    std::optional<Direction> direction; // --gb2big, --big2gb
    bool folder = false;        // --folder
    bool quiet = false;         // -q, --quiet: print only failures, warnings and the summary
    bool verbose = false;       // -v, --verbose: the filter form prints its row and summary too
    bool crlf = false;          // --crlf: CR LF after every line instead of the line ends read
    std::string listFile;       // --list-file PATH; the running program's (defaultListFilePath) when empty
    std::string encoding;       // --encoding: every file taken as this (GBK, Big5, UTF-8); by its bytes when empty
    bool phrases = false;       // --phrases: convert by phrases instead of character by character
    std::string mappingsFile;   // --mappings FILE: the user's mappings; the per-user file when empty
    // --yes, --no, --text, --not-text; questions go to the terminal when standard input is one
    // and neither --yes nor --no is given.
    AnswerPolicy answers;
};

// Parses args; nullopt (after a message on stderr that names the option) when they are not
// understood or contradict each other. "--" ends the options, so a find text may start with
// "-".
std::optional<FileJobOptions> parseFileJobOptions(const std::vector<std::string>& args);

// The path made absolute against the working folder and normal, so a relative path means what
// it means in a shell.
std::string absolutePath(const std::string& path);

// The user's mappings for convert: --mappings FILE, or the per-user file when there is one. Each
// malformed line is told on standard error with its line number, and skipped. nullptr after a
// message when the file cannot be read (a named file that is missing too): the job is refused.
std::shared_ptr<const UserMappings> userMappingsFor(const FileJobOptions& options);

// The exit code of a job that was refused, or ran with `failed` failures.
int exitCodeOf(bool refused, std::uint64_t failed);

// Runs a file job on the console: the host set up from the options and the fields, a workbench
// with the list file (--text and --not-text holding for the run over the list), and SIGINT,
// SIGTERM and SIGHUP turned into a stop request. Prints the job's rows and its summary. Returns
// the exit code: 0 all done, 1 something failed or a text file was in no encoding (handled
// byte-wise), 2 refused, 128 + the signal's number when a signal stopped it.
int runFileJob(const FileJobOptions& options, WorkMode mode, const std::map<Field, std::string>& fields,
               const std::function<JobResult(Workbench&)>& job);

} // namespace korvane::cli
