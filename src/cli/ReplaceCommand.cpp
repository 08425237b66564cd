// korvane-cli replace: the find-and-replace job on the console.
#include "Command.h"
#include "ConsoleHost.h"
#include "FileJobOptions.h"

#include "CodePage.h"
#include "TextTypeList.h"
#include "Workbench.h"

#include <cctype>
#include <iostream>
#include <map>

namespace korvane::cli {
namespace {

constexpr const char* Usage =
    "replace SOURCE FIND REPLACE [--folder] [--text EXT,...] [--not-text EXT,...] "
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

    ConsoleHost host(std::cout, std::cerr, std::cin);
    host.policy() = options->answers;
    host.setWorkMode(WorkMode::Replace);
    host.setWholeFolder(options->folder);
    host.setFieldText(Field::Text1, absolutePath(options->operands[0]));
    host.setFieldText(Field::Text2, options->operands[1]);
    host.setFieldText(Field::Text3, options->operands[2]);
    Workbench workbench(host, options->listFile.empty() ? defaultListFilePath() : options->listFile);
    if (!options->encoding.empty())
        workbench.setCodePage(CodePage(encoding->second));
    if (options->crlf)
        workbench.setLineEnds(LineEnds::CrLf);
    workbench.AddEname();
    // The direction has no part in this job; the window passes the one of the button pressed.
    const JobResult result = workbench.StartConverOnly(1);
    return exitCodeOf(result.refused, result.filesFailed);
}

const CommandRegistration registration{{"replace", Usage, runReplace}};

} // namespace
} // namespace korvane::cli
