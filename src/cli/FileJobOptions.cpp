#include "FileJobOptions.h"

#include "Command.h"

#include "FileSystem.h"
#include "TextTypeList.h"
#include "Workbench.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace korvane::cli {
namespace {

std::atomic<JobHost*> g_stoppable{nullptr};
volatile std::sig_atomic_t g_signal = 0;
static_assert(std::atomic<JobHost*>::is_always_lock_free, "the signal handler reads it");

// Only sets flags: the job notices the request where it next yields.
extern "C" void requestStopOnSignal(int signal)
{
    g_signal = signal;
    if (JobHost* host = g_stoppable.load())
        host->requestStop();
}

// For as long as it lives, SIGINT, SIGTERM and SIGHUP ask host's job to stop. No SA_RESTART: a
// read at the terminal returns, so a question does not hold the stop up.
class StopOnSignals {
public:
    explicit StopOnSignals(JobHost& host)
    {
        g_signal = 0;
        g_stoppable.store(&host);
        struct sigaction action {};
        action.sa_handler = requestStopOnSignal;
        sigemptyset(&action.sa_mask);
        for (const int signal : Signals)
            ::sigaction(signal, &action, nullptr);
    }
    ~StopOnSignals()
    {
        for (const int signal : Signals)
            std::signal(signal, SIG_DFL);
        g_stoppable.store(nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    int signal() const { return g_signal; }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
};

} // namespace

int exitCodeOf(bool refused, std::uint64_t failed)
{
    if (refused)
        return ExitRefused;
    return failed > 0 ? ExitSomeFailed : ExitOk;
}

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
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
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
    return fso::NormalPath(path);
}

int runFileJob(const FileJobOptions& options, WorkMode mode, const std::map<Field, std::string>& fields,
               const std::function<JobResult(Workbench&)>& job)
{
    ConsoleHost host(std::cout, std::cerr, std::cin);
    host.policy() = options.answers;
    host.setFileJobOutput(options.quiet, ::isatty(STDERR_FILENO) == 1);
    host.setWorkMode(mode);
    host.setWholeFolder(options.folder);
    for (const auto& [field, text] : fields)
        host.setFieldText(field, text);
    Workbench workbench(host, options.listFile.empty() ? defaultListFilePath() : options.listFile);
    if (options.crlf)
        workbench.setLineEnds(LineEnds::CrLf);
    workbench.AddEname();
    for (const std::string& extension : options.answers.textExtensions)
        workbench.setTextTypeForRun(extension, true);
    for (const std::string& extension : options.answers.notTextExtensions)
        workbench.setTextTypeForRun(extension, false);
    host.clearStopRequest();
    const StopOnSignals stop(host);
    const JobResult result = job(workbench);
    host.printSummary(); // nothing when a check refused the job before it began
    if (stop.signal() != 0)
        return 128 + stop.signal();
    return exitCodeOf(result.refused, result.filesFailed + result.filesUndecodable + (result.stopped ? 1 : 0));
}

} // namespace korvane::cli
