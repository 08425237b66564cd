// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// modSys: start-up.

namespace korvane::modSys {

// Shows the splash, loads the main window, unloads the splash, then shows the main window until
// it is closed. Needs a QApplication; returns the program's exit code.
int Main();

} // namespace korvane::modSys
