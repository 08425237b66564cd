// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli: the headless front end. Runs the same jobs as the window, on the console.
// The database command is a program of its own behind the same command line, built from this
// file with the database command alone, so that the file commands start without Qt.
#include "Command.h"
#include "LocaleText.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A file-size limit must fail the write with an error, not kill the process mid-job.
    std::signal(SIGXFSZ, SIG_IGN);
    korvane::cli::printInLocaleCharset();
    const int exitCode = korvane::cli::runCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    return korvane::cli::exitCodeAfterOutput(exitCode);
}
