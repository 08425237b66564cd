// SPDX-License-Identifier: GPL-3.0-or-later
#include "modSys.h"

#include "Fonts.h"
#include "QtTranslations.h"
#include "TextTypeList.h"
#include "frmMain.h"
#include "frmSplash.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace korvane::modSys {

std::optional<int> commandLine(int argc, char** argv)
{
    // Qt's own -platform option, in either spelling, counts as naming a display, so the
    // environment check below is then skipped.
    bool platformNamed = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Help and version are looked for anywhere on the line; the first one met wins over any
        // other argument.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::printf("usage: korvane [--help | --version] [Qt options such as -platform NAME]\n"
                        "Converts Chinese text between GB2312 and BIG5 in a window: files, folder trees,\n"
                        "databases, and find and replace in files. korvane-cli runs the same jobs on the\n"
                        "console (man korvane-cli).\n"
                        "  -h, --help  print this help and exit\n"
                        "  --version   print the version and exit\n");
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("korvane %d.%d.%d\n", KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR, KORVANE_VERSION_PATCH);
            return 0;
        }
        // The 10 is the length of "-platform=", so this matches that prefix with any value after
        // it.
        platformNamed = platformNamed || std::strcmp(arg, "-platform") == 0 || std::strncmp(arg, "-platform=", 10) == 0;
    }
    const auto unset = [](const char* name) { return qEnvironmentVariableIsEmpty(name); };
    // The start is refused only when nothing names a platform and all three variables are empty or
    // unset.
    if (!platformNamed && unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "korvane: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set);\n"
                             "korvane-cli runs the same jobs on the console.\n");
        return 1;
    }
    // No exit code: the caller goes on to make the QApplication and run Main.
    return std::nullopt;
}

int Main()
{
    // A file-size limit must fail a write with a message, not kill the program mid-job.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication::setFont(ui::songTi(9));
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    // Kept in a local, so it lives until exec returns.
    const auto qtTexts = ui::installQtTranslations(QLocale::system());

    // The splash reaches the screen before the main window is built, since that loading blocks
    // this thread.
    auto splash = std::make_unique<frmSplash>();
    splash->showAndPaint();
    frmMain window(defaultListFilePath());
    // Destroyed once the main window is loaded, before that window shows.
    splash.reset();
    window.show();
    return QApplication::exec();
}

} // namespace korvane::modSys
