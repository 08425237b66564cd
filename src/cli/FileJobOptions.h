#pragma once
// The command line of the file jobs (convert and replace): the options both share, and the
// job host and workbench set up from them.

#include "ConsoleHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::cli {

struct FileJobOptions {
    std::vector<std::string> operands;
    int way = 0;                // --gb2big 1, --big2gb 2
    bool folder = false;        // --folder
    bool crlf = false;          // --crlf: CR LF after every line instead of the line ends read
    std::string listFile;       // --list-file PATH; the window's list file when empty
    std::string encoding;       // --encoding gbk|big5|utf-8; the system's code page when empty
    AnswerPolicy answers;       // --yes, --text, --not-text; the terminal when stdin is one
};

// Parses args; nullopt (after a message on stderr) when they are not understood. "--" ends the
// options, so a find text may start with "-".
std::optional<FileJobOptions> parseFileJobOptions(const std::vector<std::string>& args);

// The path made absolute against the working directory, so a relative path means what it
// means in a shell.
std::string absolutePath(const std::string& path);

// The exit code of a job that was refused, or ran with `failed` failures.
int exitCodeOf(bool refused, std::uint64_t failed);

} // namespace korvane::cli
