// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// modSys: start-up.

#include <optional>

namespace korvane::modSys {

// What the command line asks before any window: --help and --version are printed on standard
// output, and a start without a display to open the window on is refused with a message on
// standard error, instead of Qt aborting. Returns the exit code when the program ends here.
// Needs no QApplication.
std::optional<int> commandLine(int argc, char** argv);

// Shows the splash, loads the main window, unloads the splash, then shows the main window until
// it is closed. Needs a QApplication; returns the program's exit code.
int Main();

} // namespace korvane::modSys
