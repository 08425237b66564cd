// SPDX-License-Identifier: GPL-3.0-or-later
#include "modSys.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Checked before QApplication exists, whose construction needs a display; a returned code ends
    // here.
    if (const auto exitCode = korvane::modSys::commandLine(argc, argv))
        return *exitCode;
    QApplication app(argc, argv);
    return korvane::modSys::Main();
}
