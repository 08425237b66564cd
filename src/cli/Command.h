#pragma once
// The subcommands of korvane-cli. Each command file registers itself with a static
// CommandRegistration, so main() needs no list of them.

#include <string>
#include <vector>

namespace korvane::cli {

// Exit codes shared by the commands.
inline constexpr int ExitOk = 0;        // every file or record was handled
inline constexpr int ExitSomeFailed = 1; // the job ran, but something failed
inline constexpr int ExitRefused = 2;    // bad arguments, or the job was refused by a check

struct Command {
    std::string name;
    std::string usage;
    int (*run)(const std::vector<std::string>& args);
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

const std::vector<Command>& commands();

} // namespace korvane::cli
