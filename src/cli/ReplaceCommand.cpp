// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli replace: the find-and-replace job on the console.
#include "Command.h"
#include "FileJobOptions.h"
#include "LocaleText.h"

#include "CodePage.h"
#include "Workbench.h"

#include <iostream>
#include <map>

namespace korvane::cli {
namespace {

constexpr const char* Usage =
    "replace [OPTION...] SOURCE FIND REPLACE";

constexpr const char* Help =
    "Replaces every occurrence of FIND with REPLACE in the text file SOURCE, or in every text file\n"
    "of the folder tree SOURCE, rewriting each file that has a match in place. FIND and REPLACE\n"
    "are read in the character set of the locale; FIND may not hold a line end.\n"
    "  --folder            SOURCE is a folder tree\n"
    "  --encoding NAME     take every file as gbk, big5 or utf-8 (default: each file's\n"
    "                      own, UTF-8 or the code page of the locale)\n"
    "  --crlf              end every line of a rewritten file with CR LF\n"
    "  --text EXT,...      take these extensions as text without asking\n"
    "  --not-text EXT,...  take these extensions as not text without asking\n"
    "  --yes, --no         ask nothing at the terminal\n"
    "  --list-file PATH    the text-type list to use\n"
    "  -q, --quiet         print only failures, warnings and the summary\n"
    "  --                  end of options (FIND may then begin with -)\n";

int runReplace(const std::vector<std::string>& args)
{
    const auto options = parseFileJobOptions(args);
    if (options && options->direction)
        std::cerr << "korvane-cli: replace converts nothing: --gb2big and --big2gb do not apply\n";
    const bool conversionOptions = options && (options->phrases || !options->mappingsFile.empty());
    if (conversionOptions)
        std::cerr << "korvane-cli: replace converts nothing: --phrases and --mappings do not apply\n";
    if (!options || options->direction || conversionOptions || options->operands.size() != 3) {
        std::cerr << "usage: korvane-cli " << Usage << "\n";
        return ExitRefused;
    }
    if (options->operands[1].empty()) {
        std::cerr << "korvane-cli: the find text is empty; nothing to replace\n";
        return ExitRefused;
    }
    // FIND and REPLACE come as the terminal typed them: in the locale's character set.
    const std::optional<std::string> find = fromLocaleCharset(options->operands[1]);
    const std::optional<std::string> replace = fromLocaleCharset(options->operands[2]);
    if (!find || !replace) {
        std::cerr << "korvane-cli: the " << (find ? "replace" : "find") << " text is not valid " << localeCharset()
                  << " text, the character set of the locale\n";
        return ExitRefused;
    }
    const std::map<Field, std::string> fields{
        {Field::Text1, absolutePath(options->operands[0])}, {Field::Text2, *find}, {Field::Text3, *replace}};
    const std::string& encoding = options->encoding;
    return runFileJob(*options, WorkMode::Replace, fields, [&encoding](Workbench& workbench) {
        if (!encoding.empty())
            workbench.forceEncoding(CodePage(encoding));
        // The direction has no part in this job; the window passes the one of the button pressed.
        return workbench.StartConverOnly(1);
    });
}

const CommandRegistration registration{{"replace", Usage, runReplace, Help}};

} // namespace
} // namespace korvane::cli
