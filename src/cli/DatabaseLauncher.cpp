// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli database, as the file commands' program has it: the command runs in a program of
// its own, korvane-cli-database, which alone loads Qt and the SQL drivers. It is found where the
// build and the install put it beside this program (never through PATH) and takes over this
// process, so its output, exit code and signals are the command's own.
#include "Command.h"
#include "TerminalText.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace korvane::cli {
namespace {

std::string helperPath()
{
    std::array<char, 4096> exe{};
    const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    std::string folder = length > 0 ? std::string(exe.data(), static_cast<std::size_t>(length)) : std::string();
    folder.erase(folder.rfind('/') + 1);
    return folder + KORVANE_DATABASE_PROGRAM;
}

int runDatabase(const std::vector<std::string>& args)
{
    const std::string program = helperPath();
    std::vector<std::string> line{"korvane-cli", "database"};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : line)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::cerr << "korvane-cli: cannot run the database command " << terminalText(program) << ": "
              << std::strerror(errno) << "\n";
    return ExitRefused;
}

const CommandRegistration registration{
    {"database", "database --gb2big|--big2gb --driver DRIVER [OPTION...]", runDatabase, {}, true}};

} // namespace
} // namespace korvane::cli
