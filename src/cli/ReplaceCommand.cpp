// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli replace: the find-and-replace job on the console.
#include "Command.h"
#include "FileJobOptions.h"
#include "LocaleText.h"

#include "CodePage.h"
#include "Workbench.h"

#include <iostream>
#include <map>
#include <optional>

namespace korvane::cli {
namespace {

// Printed after every refusal of the command line, as the usage line.
constexpr const char* Usage =
    "replace [OPTION...] SOURCE FIND REPLACE";

// The full help text, handed to the registration along with the usage line.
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
    "  --dry-run           write nothing: each file's row says how many lines would change\n"
    "  --show N            with --dry-run: print the first N changed lines (file:line, old → new)\n"
    "  --backup[=SUFFIX]   keep each rewritten file's original as NAME~ (or NAME followed by SUFFIX)\n"
    "  --                  end of options (FIND may then begin with -)\n";

// Takes the options only replace has out of args (before any "--"); an error text when one is
// not understood.
std::optional<std::string> takeReplaceChoices(std::vector<std::string>& args, Workbench::ReplaceChoices& choices)
{
    // Every argument that is not replace's own is kept here, in its original order, for
    // parseFileJobOptions.
    std::vector<std::string> rest;
    bool showGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything from "--" on is copied, "--" included, so parseFileJobOptions still sees
            // the end of the options. A "--dry-run" after "--" is therefore an operand.
            rest.insert(rest.end(), args.begin() + std::ptrdiff_t(i), args.end());
            break;
        }
        if (arg == "--dry-run") {
            choices.dryRun = true;
        } else if (arg == "--backup") {
            // A later --backup or --backup=SUFFIX overwrites the earlier one.
            choices.backupSuffix = "~";
        } else if (arg.rfind("--backup=", 0) == 0) {
            // The 9 characters of "--backup=" are skipped: "--backup=.orig" gives ".orig". An
            // empty suffix, or one holding '/', is refused.
            const std::string suffix = arg.substr(9);
            if (suffix.empty() || suffix.find('/') != std::string::npos)
                return "--backup=SUFFIX needs a suffix without \"/\": " + arg;
            choices.backupSuffix = suffix;
        } else if (arg == "--show") {
            if (i + 1 == args.size())
                return std::string("--show needs a number");
            const std::string& value = args[++i];
            // At most seven digits, so std::stoul cannot overflow and the largest value is
            // 9999999. Leading zeros pass: "007" gives 7.
            if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos)
                return "--show needs a number of lines from 0 to 9999999: " + value;
            choices.show = std::stoul(value);
            showGiven = true;
        } else {
            rest.push_back(arg);
        }
    }
    // Both pairings are checked after the loop, so the order of --show, --backup and --dry-run on
    // the line makes no difference.
    if (showGiven && !choices.dryRun)
        return std::string("--show goes with --dry-run");
    if (choices.dryRun && choices.backupSuffix)
        return std::string("a dry run writes nothing: --backup goes without --dry-run");
    // args is replaced only on success; on an error it is left as it was.
    args = std::move(rest);
    return std::nullopt;
}

int runReplace(const std::vector<std::string>& given)
{
    std::vector<std::string> args = given;
    Workbench::ReplaceChoices choices;
    // Errors in replace's own options are reported before the shared options are parsed.
    if (const std::optional<std::string> error = takeReplaceChoices(args, choices)) {
        std::cerr << "korvane-cli: " << *error << "\nusage: korvane-cli " << Usage << "\n";
        return ExitRefused;
    }
    const auto options = parseFileJobOptions(args);
    // These messages come before the one usage line. A parse failure has already printed its own
    // reason inside parseFileJobOptions.
    if (options && options->direction)
        std::cerr << "korvane-cli: replace converts nothing: --gb2big and --big2gb do not apply\n";
    const bool conversionOptions = options && (options->phrases || !options->mappingsFile.empty());
    if (conversionOptions)
        std::cerr << "korvane-cli: replace converts nothing: --phrases and --mappings do not apply\n";
    // Exactly three operands are required: SOURCE, FIND and REPLACE.
    if (!options || options->direction || conversionOptions || options->operands.size() != 3) {
        std::cerr << "usage: korvane-cli " << Usage << "\n";
        return ExitRefused;
    }
    // The check runs on the raw bytes, before decoding. An empty REPLACE is allowed.
    if (options->operands[1].empty()) {
        std::cerr << "korvane-cli: the find text is empty; nothing to replace\n";
        return ExitRefused;
    }
    // FIND and REPLACE come as the terminal typed them: in the locale's character set.
    const std::optional<std::string> find = fromLocaleCharset(options->operands[1]);
    const std::optional<std::string> replace = fromLocaleCharset(options->operands[2]);
    // The message names the find text whenever FIND failed, even if REPLACE failed too; it names
    // the replace text only when FIND decoded.
    if (!find || !replace) {
        std::cerr << "korvane-cli: the " << (find ? "replace" : "find") << " text is not valid " << localeCharset()
                  << " text, the character set of the locale\n";
        return ExitRefused;
    }
    // Only SOURCE is made absolute; FIND and REPLACE go in as decoded UTF-8.
    const std::map<Field, std::string> fields{
        {Field::Text1, absolutePath(options->operands[0])}, {Field::Text2, *find}, {Field::Text3, *replace}};
    const std::string& encoding = options->encoding;
    // The lambda captures by reference, which holds because runFileJob calls it before this
    // function returns.
    return runFileJob(*options, WorkMode::Replace, fields, [&encoding, &choices](Workbench& workbench) {
        workbench.setReplaceChoices(choices);
        if (!encoding.empty())
            workbench.forceEncoding(CodePage(encoding));
        // The direction has no part in this job; the window passes the one of the button pressed.
        return workbench.StartConverOnly(1);
    });
}

// The registration is a namespace-scope object, so replace is registered before main runs.
const CommandRegistration registration{{"replace", Usage, runReplace, Help}};

} // namespace
} // namespace korvane::cli
