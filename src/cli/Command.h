// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The subcommands of korvane-cli. Each command file registers itself with a static
// CommandRegistration, so main() needs no list of them; runCommandLine dispatches to them.

#include <string>
#include <vector>

namespace korvane::cli {

// Exit codes shared by the commands; a signal that stops a job gives 128 + its number.
inline constexpr int ExitOk = 0;        // every file or record was handled
inline constexpr int ExitSomeFailed = 1; // the job ran, but something failed
inline constexpr int ExitRefused = 2;    // bad arguments, or the job was refused by a check

struct Command {
    std::string name;
    std::string usage; // the synopsis, after "korvane-cli "
    int (*run)(const std::vector<std::string>& args);
    // What --help prints after the synopsis: the options, one a line.
    std::string help = {};
    // The command is another program's, which answers --help and --version itself.
    bool runsElsewhere = false;
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

const std::vector<Command>& commands();

// The whole command line: --help, -h and --version (also after a command's name), then the
// command. Returns the exit code.
int runCommandLine(const std::vector<std::string>& args);

// The exit code once standard output is flushed: as coreutils do, a write to it that failed (a
// full disk, a closed stream), whose rows or summary are then lost, is told on standard error and
// makes an exit code of 0 into 1.
int exitCodeAfterOutput(int exitCode);

} // namespace korvane::cli
