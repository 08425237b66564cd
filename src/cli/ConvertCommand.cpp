// korvane-cli convert --gb2big|--big2gb SOURCE DEST
#include "Command.h"

#include "FileSystem.h"
#include "TextFileConversion.h"

#include <iostream>

namespace korvane::cli {
namespace {

int runConvert(const std::vector<std::string>& args)
{
    int way = 0;
    std::vector<std::string> paths;
    for (const std::string& arg : args) {
        if (arg == "--gb2big")
            way = 1;
        else if (arg == "--big2gb")
            way = 2;
        else
            paths.push_back(arg);
    }
    if (way == 0 || paths.size() != 2) {
        std::cerr << "usage: korvane-cli convert --gb2big|--big2gb SOURCE DEST\n";
        return ExitRefused;
    }
    const std::string& source = paths[0];
    const std::string& dest = paths[1];
    if (fso::FolderExists(source)) {
        std::cerr << "korvane-cli: " << source << " is a folder, not a file\n";
        return ExitRefused;
    }
    if (!fso::FileExists(source)) {
        std::cerr << "korvane-cli: " << source << ": no such file\n";
        return ExitRefused;
    }
    try {
        convertTextFile(File(source), dest, way, nullptr);
    } catch (const FileError& e) {
        std::cerr << "korvane-cli: " << e.what() << "\n";
        return ExitSomeFailed;
    }
    return ExitOk;
}

const CommandRegistration registration{{"convert", "convert --gb2big|--big2gb SOURCE DEST", runConvert}};

} // namespace
} // namespace korvane::cli
