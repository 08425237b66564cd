#include "FileJobOptions.h"

#include "Command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace korvane::cli {

std::optional<FileJobOptions> parseFileJobOptions(const std::vector<std::string>& args)
{
    FileJobOptions options;
    options.answers.askAtTerminal = ::isatty(STDIN_FILENO) == 1;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
            options.operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--gb2big" || arg == "--big2gb") {
            options.way = arg == "--gb2big" ? 1 : 2;
        } else if (arg == "--folder") {
            options.folder = true;
        } else if (arg == "--crlf") {
            options.crlf = true;
        } else if (arg == "--yes") {
            options.answers.yes = true;
        } else if (arg == "--text" || arg == "--not-text" || arg == "--list-file" || arg == "--encoding") {
            const std::string* given = value();
            if (!given) {
                std::cerr << "korvane-cli: " << arg << " needs a value\n";
                return std::nullopt;
            }
            if (arg == "--text")
                options.answers.textExtensions.merge(extensionList(*given));
            else if (arg == "--not-text")
                options.answers.notTextExtensions.merge(extensionList(*given));
            else if (arg == "--list-file")
                options.listFile = *given;
            else
                options.encoding = *given;
        } else {
            std::cerr << "korvane-cli: unknown option " << arg << "\n";
            return std::nullopt;
        }
    }
    return options;
}

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

int exitCodeOf(bool refused, std::uint64_t failed)
{
    if (refused)
        return ExitRefused;
    return failed > 0 ? ExitSomeFailed : ExitOk;
}

} // namespace korvane::cli
