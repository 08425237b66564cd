// korvane-cli: the headless front end. Runs the same jobs as the window, on the console.
#include "Command.h"

#include <csignal>
#include <iostream>

namespace korvane::cli {

namespace {
std::vector<Command>& registry()
{
    static std::vector<Command> all;
    return all;
}
} // namespace

CommandRegistration::CommandRegistration(Command command)
{
    registry().push_back(std::move(command));
}

const std::vector<Command>& commands()
{
    return registry();
}

} // namespace korvane::cli

int main(int argc, char** argv)
{
    using namespace korvane::cli;
    // A file-size limit must fail the write with an error, not kill the process mid-job.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) {
        for (const Command& command : commands()) {
            if (command.name == args.front()) {
                args.erase(args.begin());
                return command.run(args);
            }
        }
    }
    std::cerr << "usage:\n";
    for (const Command& command : commands())
        std::cerr << "  korvane-cli " << command.usage << "\n";
    return ExitRefused;
}
