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

} // namespace korvane::cli
