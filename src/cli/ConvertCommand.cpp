// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli convert: the file conversion job on the console, and the filter form.
#include "Command.h"
#include "ConvertFilter.h"
#include "FileJobOptions.h"
#include "TerminalText.h"

#include "FileSystem.h"
#include "Workbench.h"

#include <algorithm>
#include <iostream>

namespace korvane::cli {
namespace {

// Parses the convert command's arguments, refuses those that don't fit together with the usage
// line and ExitRefused, and sends each valid call one of two ways. A call that uses standard input
// or output, given as "-" or by leaving an operand out, goes to the filter. Two named paths are
// made absolute and run as a file job whose Text1 and Text2 fields hold source and dest, on a
// workbench set to the chosen conversion mode and mappings.
constexpr const char* Usage = "convert --gb2big|--big2gb [OPTION...] [SOURCE|-] [DEST|-]";

constexpr const char* Help =
    "Converts the file SOURCE into the new file DEST, or with --folder the folder tree SOURCE into\n"
    "the new folder DEST. \"-\", or a SOURCE or DEST left out, is standard input or output.\n"
    "  --gb2big, --big2gb  GB2312 to BIG5, or BIG5 to GB2312\n"
    "  --folder            SOURCE and DEST are folders\n"
    "  --crlf              end every line with CR LF instead of the line end it had\n"
    "  --phrases           convert by phrases (头发 -> 頭髮), not character by character\n"
    "  --mappings FILE     the user's mappings (lines of source TAB target), matched with\n"
    "                      the phrases (the longer match wins, the user's a tie);\n"
    "                      by default mappings.txt in the per-user configuration folder\n"
    "                      ($XDG_CONFIG_HOME or ~/.config, then Korvane/Korvane) when it is there\n"
    "  --yes, --no         answer the questions about going on (an existing DEST), ask nothing\n"
    "  --text EXT,...      take these extensions as text without asking\n"
    "  --not-text EXT,...  take these extensions as not text without asking\n"
    "  --list-file PATH    the text-type list to use\n"
    "  -q, --quiet         print only failures, warnings and the summary\n"
    "  -v, --verbose       with standard input or output: print the row and the summary\n"
    "                      too (on standard error), not only failures and warnings\n";

// Prints only the usage line, not the help, to standard error; every refusal that ends here
// returns ExitRefused.
int usage()
{
    std::cerr << "usage: korvane-cli " << Usage << "\n";
    return ExitRefused;
}

int runConvert(const std::vector<std::string>& args)
{
    const auto options = parseFileJobOptions(args);
    if (!options)
        return usage();
    if (!options->direction) {
        std::cerr << "korvane-cli: --gb2big or --big2gb is needed\n";
        return usage();
    }
    // Each file is converted in the encoding its bytes are in; --encoding is replace's.
    if (!options->encoding.empty()) {
        std::cerr << "korvane-cli: --encoding applies to replace only: convert reads each file's own encoding\n";
        return usage();
    }
    const std::vector<std::string>& operands = options->operands;
    if (operands.size() > 2)
        return usage();
    // Example: "convert --gb2big a.txt" has one operand, so the source is a.txt and the
    // destination is "-" (standard output); "convert --big2gb - b.txt" reads standard input into
    // b.txt.
    if (operands.size() < 2 || std::count(operands.begin(), operands.end(), "-") > 0) {
        if (options->folder) {
            std::cerr << "korvane-cli: --folder converts named folders, not standard input or output\n";
            return ExitRefused;
        }
        return runConvertFilter(*options, operands.empty() ? "-" : operands[0], operands.size() < 2 ? "-" : operands[1]);
    }
    const std::string source = absolutePath(operands[0]);
    const std::string dest = absolutePath(operands[1]);
    // Checked before userMappingsFor runs, so a mismatch between --folder and the kind of SOURCE
    // is refused without reading any mapping file.
    if (!options->folder && fso::FolderExists(source)) {
        std::cerr << "korvane-cli: " << terminalText(source) << " is a folder; add --folder to convert the whole tree\n";
        return ExitRefused;
    }
    if (options->folder && fso::FileExists(source)) {
        std::cerr << "korvane-cli: " << terminalText(source) << " is a file; leave out --folder to convert one file\n";
        return ExitRefused;
    }
    // A null result refuses the job before any workbench runs; the filter path calls
    // userMappingsFor itself.
    std::shared_ptr<const UserMappings> mappings = userMappingsFor(*options);
    if (!mappings)
        return ExitRefused;
    const int way = static_cast<int>(*options->direction); // the entry point's numbering
    const ConversionMode mode = options->phrases ? ConversionMode::Phrases : ConversionMode::Tables;
    // The callback sets the conversion before Start so that Start converts by phrases or tables
    // with these mappings; it captures mode, mappings and way by reference, so they must outlive
    // the call.
    return runFileJob(*options, WorkMode::File, {{Field::Text1, source}, {Field::Text2, dest}},
                      [&](Workbench& workbench) {
                          workbench.setConversion(mode, mappings);
                          return workbench.Start(way);
                      });
}

// A namespace-scope object: constructing it during static initialisation hands the command's name,
// usage, entry point and help to CommandRegistration.
const CommandRegistration registration{{"convert", Usage, runConvert, Help}};

} // namespace
} // namespace korvane::cli
