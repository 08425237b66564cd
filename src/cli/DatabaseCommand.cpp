// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli database: the connect step and the database conversion job on the console.
// The password comes from KORVANE_DB_PASSWORD or is typed at the terminal without echo; it is
// never taken from the command line (--password, or a PWD= item of --dsn), where every user of
// the machine could read it. Ctrl-C or SIGTERM stop the job as the window's stop control does:
// the table in progress is rolled back, finished tables stay converted; the exit code is then
// 130 or 143.
#include "Command.h"
#include "ConsoleHost.h"
#include "FileJobOptions.h"
#include "StopOnSignals.h"
#include "TerminalText.h"

#include "DatabaseJob.h"
#include "clsGB2BIG.h"

#include <QCoreApplication>
#include <QStringList>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace korvane::cli {
namespace {

constexpr const char* Usage =
    "database --gb2big|--big2gb --driver sqlite|postgresql|mariadb|odbc [--database NAME] [--host H] "
    "[--port P] [--user U] [--dsn DSN] [--timeout SECONDS] [--legacy-bytes] [--phrases] [--mappings FILE] [--yes] "
    "[--dry-run [--show N]] [--journal FILE|--no-journal] | --undo JOURNAL --driver ... [--yes]";

struct DatabaseOptions {
    std::optional<Direction> direction;
    std::optional<DatabaseDriver> driver;
    ConnectionRequest request;
    bool yes = false;
    RunChoices choices;
    std::string undo; // the journal to undo
    bool showGiven = false;
};

int refuse(const std::string& why)
{
    // The reason may quote an argument: it is printed as the rows are.
    std::cerr << "korvane-cli: " << terminalText(why) << "\nusage: korvane-cli " << Usage << "\n";
    return ExitRefused;
}

std::optional<int> numberIn(const std::string& text, int least, int most)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < least || number > most)
        return std::nullopt;
    return number;
}

// A PWD= or PASSWORD= item of an ODBC connection string, in any case, spaces allowed.
bool holdsPassword(const std::string& dsn)
{
    const QString text = QString::fromStdString(dsn);
    for (const QString& item : text.split(u';')) {
        const QString key = item.section(u'=', 0, 0).trimmed().toUpper();
        if (item.contains(u'=') && (key == u"PWD" || key == u"PASSWORD"))
            return true;
    }
    return false;
}

// Parses args into options; an error text when they are not understood.
std::optional<std::string> parse(const std::vector<std::string>& args, DatabaseOptions& options)
{
    std::string database;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--gb2big" || arg == "--big2gb") {
            const Direction direction = arg == "--gb2big" ? Direction::GBToBig : Direction::BigToGB;
            if (options.direction && *options.direction != direction)
                return std::string("--gb2big and --big2gb contradict each other: give one direction");
            options.direction = direction;
            continue;
        }
        if (arg == "--yes") {
            options.yes = true;
            continue;
        }
        if (arg == "--legacy-bytes") {
            options.request.legacyBytes = true;
            continue;
        }
        if (arg == "--phrases") {
            options.request.phrases = true;
            continue;
        }
        if (arg == "--dry-run") {
            options.choices.dryRun = true;
            continue;
        }
        if (arg == "--no-journal") {
            options.choices.journal = false;
            continue;
        }
        if (arg == "--password" || arg.rfind("--password=", 0) == 0)
            return "the password is not taken from the command line: set KORVANE_DB_PASSWORD or type it when asked";
        if (arg != "--driver" && arg != "--database" && arg != "--host" && arg != "--port" && arg != "--user"
            && arg != "--dsn" && arg != "--timeout" && arg != "--mappings" && arg != "--show" && arg != "--journal"
            && arg != "--undo")
            return "unknown argument " + arg;
        if (i + 1 == args.size())
            return arg + " needs a value";
        const std::string& value = args[++i];
        if (arg == "--driver") {
            options.driver = driverFromName(value);
            if (!options.driver)
                return "--driver: unknown driver " + value;
        } else if (arg == "--database") {
            database = value;
        } else if (arg == "--host") {
            options.request.host = value;
        } else if (arg == "--port") {
            const std::optional<int> port = numberIn(value, 1, 65535);
            if (!port)
                return "not a port number: " + value;
            options.request.port = *port;
        } else if (arg == "--timeout") {
            const std::optional<int> seconds = numberIn(value, 1, 86400);
            if (!seconds)
                return "--timeout needs a number of seconds from 1 to 86400: " + value;
            options.request.timeoutSeconds = *seconds;
        } else if (arg == "--mappings") {
            options.request.mappingsFile = absolutePath(value);
        } else if (arg == "--show") {
            const std::optional<int> count = numberIn(value, 0, 1000000);
            if (!count)
                return "--show needs a number of changes from 0 to 1000000: " + value;
            options.choices.show = std::size_t(*count);
            options.showGiven = true;
        } else if (arg == "--journal") {
            options.choices.journalPath = absolutePath(value);
        } else if (arg == "--undo") {
            options.undo = absolutePath(value);
        } else if (arg == "--user") {
            options.request.user = value;
        } else {
            if (holdsPassword(value))
                return "the password is not taken from the command line (--dsn holds PWD=): set KORVANE_DB_PASSWORD "
                       "or type it when asked";
            options.request.dsn = value;
        }
    }
    if (!options.undo.empty()) {
        if (options.direction || options.choices.dryRun || options.showGiven || !options.choices.journalPath.empty()
            || !options.choices.journal)
            return std::string("--undo takes no direction, --dry-run, --show or journal option");
    } else if (!options.direction) {
        return std::string("--gb2big or --big2gb is needed");
    }
    if (options.showGiven && !options.choices.dryRun)
        return std::string("--show goes with --dry-run");
    if (options.choices.dryRun && (!options.choices.journalPath.empty() || !options.choices.journal))
        return std::string("a dry run writes no journal: --journal and --no-journal go without --dry-run");
    if (!options.choices.journal && !options.choices.journalPath.empty())
        return std::string("--journal and --no-journal contradict each other");
    if (!options.driver)
        return std::string("--driver is needed");
    options.request.driver = *options.driver;
    switch (*options.driver) {
    case DatabaseDriver::SQLite:
        if (database.empty())
            return std::string("--database FILE is needed for sqlite");
        options.request.file = absolutePath(database);
        break;
    case DatabaseDriver::PostgreSQL:
    case DatabaseDriver::MariaDB:
        if (database.empty())
            return std::string("--database NAME is needed");
        options.request.database = database;
        break;
    case DatabaseDriver::ODBC:
        if (options.request.dsn.empty())
            return std::string("--dsn is needed for odbc");
        break;
    }
    return std::nullopt;
}

// Reads one line from the terminal with echo off.
std::string readHidden(const char* prompt)
{
    std::cerr << prompt << std::flush;
    std::string line;
    {
        const EchoOff silent;
        std::getline(std::cin, line);
    }
    std::cerr << "\n";
    return line;
}

bool needsPassword(const ConnectionRequest& request)
{
    return request.driver == DatabaseDriver::PostgreSQL || request.driver == DatabaseDriver::MariaDB
        || (request.driver == DatabaseDriver::ODBC && !request.user.empty());
}

// Hands the request from the command line to the connect step, with the password added only
// at that moment.
class CommandLinePrompt : public ConnectionPrompt {
public:
    explicit CommandLinePrompt(ConnectionRequest request)
        : m_request(std::move(request))
    {
    }

    std::optional<ConnectionRequest> askConnection() override
    {
        ConnectionRequest request = m_request;
        if (needsPassword(request)) {
            if (const char* password = std::getenv("KORVANE_DB_PASSWORD"))
                request.password = password;
            else if (::isatty(STDIN_FILENO) == 1)
                request.password = readHidden("数据库密码: ");
        }
        return request;
    }

private:
    ConnectionRequest m_request;
};

int runDatabase(const std::vector<std::string>& args)
{
    DatabaseOptions options;
    if (const std::optional<std::string> error = parse(args, options))
        return refuse(*error);

    // Qt SQL loads its drivers through the application object.
    static int argc = 1;
    static char name[] = "korvane-cli";
    static char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);

    ConsoleHost host(std::cout, std::cerr, std::cin);
    host.setWorkMode(WorkMode::Database);
    host.setOutput({.doneRows = true, .summary = true, .progressLine = ::isatty(STDERR_FILENO) == 1});
    host.policy().yes = options.yes;
    host.policy().askGeneralAtTerminal = !options.yes && ::isatty(STDIN_FILENO) == 1;

    // Installed for the command's life: the connect step's questions give up on a signal too.
    const StopOnSignals stop(host, {SIGINT, SIGTERM});
    DatabaseJob job;
    CommandLinePrompt prompt(options.request);
    const bool connected = job.connectStep(prompt, host);
    if (stop.signal() != 0)
        return 128 + stop.signal();
    if (!connected)
        return ExitSomeFailed;
    const JobResult result = options.undo.empty() ? job.StartConData(wayOf(*options.direction), host, options.choices)
                                                  : job.undo(options.undo, host);
    host.endJob(!result.refused);
    // A signal that came too late to stop anything (during the last commit, say) changes
    // nothing: the exit code says what the job did.
    if (stop.signal() != 0 && (result.stopped || result.refused))
        return 128 + stop.signal();
    return exitCodeOf(result.refused, result.failures);
}

const CommandRegistration registration{{"database", Usage, runDatabase}};

} // namespace
} // namespace korvane::cli
