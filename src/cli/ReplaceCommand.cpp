// korvane-cli replace: the find-and-replace job on the console.
#include "Command.h"
#include "FileJobOptions.h"

#include "CodePage.h"
#include "Workbench.h"

#include <cctype>
#include <iostream>
#include <map>

namespace korvane::cli {
namespace {

constexpr const char* Usage =
    "replace SOURCE FIND REPLACE [--folder] [-q] [--text EXT,...] [--not-text EXT,...] "
    "[--encoding gbk|big5|utf-8] [--list-file PATH] [--crlf]";

int runReplace(const std::vector<std::string>& args)
{
    const auto options = parseFileJobOptions(args);
    if (!options || options->way != 0 || options->answers.yes || options->operands.size() != 3) {
        std::cerr << "usage: korvane-cli " << Usage << "\n";
        return ExitRefused;
    }
    if (options->operands[1].empty()) {
        std::cerr << "korvane-cli: the find text is empty; nothing to replace\n";
        return ExitRefused;
    }
    const std::map<std::string, std::string> encodings{{"gbk", "GBK"}, {"big5", "Big5"}, {"utf-8", "UTF-8"}};
    std::string encodingName = options->encoding;
    for (char& c : encodingName)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto encoding = encodings.find(encodingName);
    if (!options->encoding.empty() && encoding == encodings.end()) {
        std::cerr << "korvane-cli: unknown encoding " << options->encoding << " (gbk, big5 or utf-8)\n";
        return ExitRefused;
    }
    const std::string codePage = options->encoding.empty() ? std::string() : encoding->second;
    const std::map<Field, std::string> fields{
        {Field::Text1, absolutePath(options->operands[0])}, {Field::Text2, options->operands[1]}, {Field::Text3, options->operands[2]}};
    return runFileJob(*options, WorkMode::Replace, fields, [&codePage](Workbench& workbench) {
        if (!codePage.empty())
            workbench.forceEncoding(CodePage(codePage));
        // The direction has no part in this job; the window passes the one of the button pressed.
        return workbench.StartConverOnly(1);
    });
}

const CommandRegistration registration{{"replace", Usage, runReplace}};

} // namespace
} // namespace korvane::cli
