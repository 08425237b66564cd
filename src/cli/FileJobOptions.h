#pragma once
// The command line of the file jobs (convert and replace): the options both share, and running
// a job on the console from them.

#include "ConsoleHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane {
struct JobResult;
class Workbench;
} // namespace korvane

namespace korvane::cli {

struct FileJobOptions {
    std::vector<std::string> operands;
    int way = 0;                // --gb2big 1, --big2gb 2
    bool folder = false;        // --folder
    bool quiet = false;         // -q, --quiet: print only failures and the summary
    bool crlf = false;          // --crlf: CR LF after every line instead of the line ends read
    std::string listFile;       // --list-file PATH; the window's list file when empty
    std::string encoding;       // --encoding gbk|big5|utf-8 (replace): every file taken as that; by its bytes when empty
    AnswerPolicy answers;       // --yes, --text, --not-text; the terminal when stdin is one
};

// Parses args; nullopt (after a message on stderr) when they are not understood. "--" ends the
// options, so a find text may start with "-".
std::optional<FileJobOptions> parseFileJobOptions(const std::vector<std::string>& args);

// The path made absolute against the working folder and normal, so a relative path means what
// it means in a shell.
std::string absolutePath(const std::string& path);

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
