// SPDX-License-Identifier: GPL-3.0-or-later
#include "modSys.h"

#include "Fonts.h"
#include "QtTranslations.h"
#include "TextTypeList.h"
#include "frmMain.h"
#include "frmSplash.h"

#include <QApplication>
#include <csignal>
#include <memory>

namespace korvane::modSys {

int Main()
{
    // A file-size limit must fail a write with a message, not kill the program mid-job.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication::setFont(ui::songTi(9));
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    const auto qtTexts = ui::installQtTranslations(QLocale::system());

    auto splash = std::make_unique<frmSplash>();
    splash->showAndPaint();
    frmMain window(defaultListFilePath());
    splash.reset();
    window.show();
    return QApplication::exec();
}

} // namespace korvane::modSys
