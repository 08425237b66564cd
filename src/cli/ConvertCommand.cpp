// korvane-cli convert: the file conversion job on the console.
#include "Command.h"
#include "FileJobOptions.h"

#include "FileSystem.h"
#include "Workbench.h"

#include <iostream>

namespace korvane::cli {
namespace {

constexpr const char* Usage =
    "convert --gb2big|--big2gb SOURCE DEST [--folder] [--yes] [-q] [--text EXT,...] [--not-text EXT,...] "
    "[--list-file PATH] [--crlf]";

int runConvert(const std::vector<std::string>& args)
{
    const auto options = parseFileJobOptions(args);
    // Each file is converted in the encoding its bytes are in; --encoding is replace's.
    if (!options || options->way == 0 || options->operands.size() != 2 || !options->encoding.empty()) {
        std::cerr << "usage: korvane-cli " << Usage << "\n";
        return ExitRefused;
    }
    const std::string source = absolutePath(options->operands[0]);
    const std::string dest = absolutePath(options->operands[1]);
    if (!options->folder && fso::FolderExists(source)) {
        std::cerr << "korvane-cli: " << source << " is a folder; add --folder to convert the whole tree\n";
        return ExitRefused;
    }
    if (options->folder && fso::FileExists(source)) {
        std::cerr << "korvane-cli: " << source << " is a file; leave out --folder to convert one file\n";
        return ExitRefused;
    }
    const int way = options->way;
    return runFileJob(*options, WorkMode::File, {{Field::Text1, source}, {Field::Text2, dest}},
                      [way](Workbench& workbench) { return workbench.Start(way); });
}

const CommandRegistration registration{{"convert", Usage, runConvert}};

} // namespace
} // namespace korvane::cli
