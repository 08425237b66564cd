// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of korvane-cli: the registry of commands and the dispatch to them.
#include "Command.h"
#include "TerminalText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace korvane::cli {
namespace {

// The registry is a function-local static, so it is built on first use: CommandRegistration
// objects in other files run during static initialization, and their order against a
// namespace-scope vector would not be fixed.
std::vector<Command>& registry()
{
    static std::vector<Command> all;
    return all;
}

void printUsage(std::ostream& out)
{
    out << "usage:\n";
    // Commands appear in the order they registered, which follows static initialization rather
    // than any sorting.
    for (const Command& command : commands())
        out << "  korvane-cli " << command.usage << "\n";
    out << "  korvane-cli --help | --version\n"
           "\"korvane-cli COMMAND --help\" shows the options of a command; \"man korvane-cli\" tells more.\n";
}

bool isInformationOption(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "--version";
}

// The first of --help, -h and --version among the options (before a "--"), or nullptr.
const std::string* informationAsked(const std::vector<std::string>& args)
{
    // The scan stops at "--", so in "convert -- --help" the "--help" is left for the command as an
    // ordinary argument.
    for (const std::string& arg : args) {
        if (arg == "--")
            return nullptr;
        if (isInformationOption(arg))
            return &arg;
    }
    return nullptr;
}

int printVersion()
{
    std::cout << "korvane-cli " KORVANE_VERSION "\n";
    return ExitOk;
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

int runCommandLine(const std::vector<std::string>& args)
{
    if (args.empty()) {
        printUsage(std::cerr);
        return ExitRefused;
    }
    // Only the first argument is matched against command names. A command that runs elsewhere gets
    // every option, information ones included, so the other program answers them itself.
    for (const Command& command : commands()) {
        if (command.name != args.front())
            continue;
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        const std::string* asked = informationAsked(rest);
        if (!asked || command.runsElsewhere)
            return command.run(rest);
        if (*asked == "--version")
            return printVersion();
        std::cout << "usage: korvane-cli " << command.usage << "\n" << command.help;
        return ExitOk;
    }
    // This is reached only when no command's name matched. A bare "--help" prints usage to
    // standard output and exits 0, while an unknown name prints it to standard error and exits 2.
    if (isInformationOption(args.front())) {
        if (args.front() == "--version")
            return printVersion();
        printUsage(std::cout);
        return ExitOk;
    }
    std::cerr << "korvane-cli: unknown command " << terminalText(args.front()) << "\n";
    printUsage(std::cerr);
    return ExitRefused;
}

int exitCodeAfterOutput(int exitCode)
{
    // errno is cleared so that a value left by an earlier call is not reported as the cause. Only
    // a failure during these flushes sets it.
    errno = 0;
    std::cout.flush();
    // Both the C++ stream and C stdio are flushed and checked, since either may still hold
    // buffered output.
    const bool written = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int failure = errno;
    if (written)
        return exitCode;
    std::cerr << "korvane-cli: write error on standard output" << (failure != 0 ? std::string(": ") + std::strerror(failure) : "")
              << std::endl;
    // A nonzero code is kept as it is, so a refused job still exits 2 after a write error.
    return exitCode == ExitOk ? ExitSomeFailed : exitCode;
}

} // namespace korvane::cli
