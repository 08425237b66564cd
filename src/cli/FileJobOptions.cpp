// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileJobOptions.h"

#include "Command.h"
#include "TerminalText.h"

#include "FileSystem.h"
#include "TextTypeList.h"
#include "UserConfig.h"
#include "UserMappings.h"
#include "Workbench.h"

#include <unistd.h>

#include <iostream>

namespace korvane::cli {
namespace {

// The encodings --encoding names, by the names a user types (in any letter case).
std::optional<std::string> encodingNamed(const std::string& typed)
{
    // Matching ignores letter case by comparing the upper-cased text, and the result is the
    // spelling kept in options.encoding. For example, "utf8" becomes "UTF8" and then "UTF-8", and
    // "big5" becomes "BIG5" and then "Big5"; anything else gives nullopt.
    const std::string name = upperCased(typed);
    if (name == "GBK")
        return "GBK";
    if (name == "BIG5")
        return "Big5";
    if (name == "UTF-8" || name == "UTF8")
        return "UTF-8";
    return std::nullopt;
}

// Returning std::nullopt_t lets any function that returns an optional write `return refuse(...)`
// in one step. The reason goes through terminalText before it is printed.
std::nullopt_t refuse(const std::string& why)
{
    std::cerr << "korvane-cli: " << terminalText(why) << "\n";
    return std::nullopt;
}

} // namespace

// A refused job wins over any failure count; otherwise any failure at all, even one, gives
// ExitSomeFailed.
int exitCodeOf(bool refused, std::uint64_t failed)
{
    if (refused)
        return ExitRefused;
    return failed > 0 ? ExitSomeFailed : ExitOk;
}

std::optional<FileJobOptions> parseFileJobOptions(const std::vector<std::string>& args)
{
    FileJobOptions options;
    // AnswerPolicy holds only `yes`, so --no is tracked here. It serves only to catch the
    // contradiction and to keep questions off the terminal.
    bool no = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Arguments after "--", an empty argument, one not starting with '-', and a lone "-" are
        // all operands, kept in the order given.
        if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
            options.operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--gb2big" || arg == "--big2gb") {
            const Direction direction = arg == "--gb2big" ? Direction::GBToBig : Direction::BigToGB;
            // Repeating the same direction is accepted; only the opposite one is refused.
            if (options.direction && options.direction != direction)
                return refuse("--gb2big and --big2gb contradict each other: give one direction");
            options.direction = direction;
        } else if (arg == "--folder") {
            options.folder = true;
        } else if (arg == "--crlf") {
            options.crlf = true;
        } else if (arg == "--phrases") {
            options.phrases = true;
        } else if (arg == "--yes" || arg == "--no") {
            (arg == "--yes" ? options.answers.yes : no) = true;
            // The check runs after each flag is set, so "--no --yes" is refused just like "--yes
            // --no".
            if (options.answers.yes && no)
                return refuse("--yes and --no contradict each other: give one answer");
        } else if (arg == "-q" || arg == "--quiet" || arg == "-v" || arg == "--verbose") {
            (arg == "-q" || arg == "--quiet" ? options.quiet : options.verbose) = true;
            if (options.quiet && options.verbose)
                return refuse("-q and -v contradict each other: give one");
        } else if (arg == "--text" || arg == "--not-text" || arg == "--list-file" || arg == "--encoding"
                   || arg == "--mappings") {
            // The value is the next argument whatever it looks like, so "--text -x" takes "-x" as
            // its value. The option as the last argument is refused.
            if (i + 1 == args.size())
                return refuse(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--text") {
                // Merging lets repeated --text (or --not-text) options add up rather than replace
                // each other.
                options.answers.textExtensions.merge(extensionList(value));
            } else if (arg == "--not-text") {
                options.answers.notTextExtensions.merge(extensionList(value));
            } else if (arg == "--list-file") {
                options.listFile = value;
            } else if (arg == "--mappings") {
                // An empty mappingsFile means the per-user file, so an empty value is refused
                // rather than quietly switching to that file.
                if (value.empty())
                    return refuse("--mappings needs a file");
                options.mappingsFile = value;
            } else {
                const std::optional<std::string> encoding = encodingNamed(value);
                if (!encoding)
                    return refuse("--encoding: unknown encoding " + value + " (gbk, big5 or utf-8)");
                options.encoding = *encoding;
            }
        } else {
            // Any other argument starting with '-' that is not exactly "-" ends here, short
            // options included.
            return refuse("unknown option " + arg);
        }
    }
    // --yes or --no: nothing is asked at the terminal.
    const bool terminal = !options.answers.yes && !no && ::isatty(STDIN_FILENO) == 1;
    // Both question kinds follow the same rule: questions go to the terminal only with neither
    // --yes nor --no and with standard input being a terminal.
    options.answers.askAtTerminal = terminal;
    options.answers.askGeneralAtTerminal = terminal;
    return options;
}

std::shared_ptr<const UserMappings> userMappingsFor(const FileJobOptions& options)
{
    std::string error;
    // An empty name is passed on as empty, which leaves the choice of the per-user file to
    // loadUserMappings. A named file is made absolute against the working folder.
    const std::string named = options.mappingsFile.empty() ? std::string() : absolutePath(options.mappingsFile);
    std::shared_ptr<const UserMappings> mappings = loadUserMappings(named, &error);
    if (!mappings) {
        // Only the message is wanted here; the returned nullopt is dropped, and the caller sees
        // nullptr.
        refuse("the mappings cannot be read: " + error);
        return nullptr;
    }
    // Problems are reported but the mappings are still returned, so the job goes on with the lines
    // that parsed.
    for (const UserMappings::Problem& problem : mappings->problems())
        std::cerr << "korvane-cli: " << terminalText(mappings->file().string() + ": " + describe(problem)) << "\n";
    return mappings;
}

std::string absolutePath(const std::string& path)
{
    return fso::normalPath(path);
}

int runFileJob(const FileJobOptions& options, WorkMode mode, const std::map<Field, std::string>& fields,
               const std::function<JobResult(Workbench&)>& job)
{
    ConsoleHost host(std::cout, std::cerr, std::cin);
    host.policy() = options.answers;
    // The summary is always printed. The progress line appears only when not quiet and when
    // standard error is a terminal, so a redirected stderr gets no progress line.
    host.setOutput({.doneRows = !options.quiet, .summary = true, .progressLine = !options.quiet && ::isatty(STDERR_FILENO) == 1});
    host.setWorkMode(mode);
    host.setWholeFolder(options.folder);
    for (const auto& [field, text] : fields)
        host.setFieldText(field, text);
    Workbench workbench(host, options.listFile.empty() ? defaultListFilePath() : options.listFile);
    if (options.crlf)
        workbench.setLineEnds(LineEnds::CrLf);
    workbench.AddEname();
    // These per-run text types are set after the workbench is built with its list file. The
    // not-text loop runs second, so an extension named by both --text and --not-text is set to not
    // text last.
    for (const std::string& extension : options.answers.textExtensions)
        workbench.setTextTypeForRun(extension, true);
    for (const std::string& extension : options.answers.notTextExtensions)
        workbench.setTextTypeForRun(extension, false);
    // The stop request is cleared before the signal handling is installed, so a request left over
    // from earlier cannot stop this job.
    host.clearStopRequest();
    // The signal handling lasts exactly as long as this scope, which covers the job and endJob.
    const StopOnSignals stop(host);
    const JobResult result = job(workbench);
    host.endJob(!result.refused);
    // A signal wins over the job's result: SIGINT (2), for example, gives 130.
    if (stop.signal() != 0)
        return 128 + stop.signal();
    // Undecodable, unsure and failed files all count as failures, and a stopped job adds one. For
    // example, 0 failed, 0 undecodable, 1 unsure and not stopped gives ExitSomeFailed.
    return exitCodeOf(result.refused, result.filesFailed + result.filesUndecodable + result.filesUnsure + (result.stopped ? 1 : 0));
}

} // namespace korvane::cli
