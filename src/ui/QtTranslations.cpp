// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace korvane::ui {

std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale)
{
    // Chinese comes in two catalogues, zh_CN and zh_TW: a Chinese locale takes the one of its
    // script, so Hong Kong and Macao read traditional and Singapore simplified.
    QLocale wanted = locale;
    if (locale.language() == QLocale::Chinese) {
        const bool traditional = locale.script() == QLocale::TraditionalChineseScript;
        wanted = QLocale(QLocale::Chinese, traditional ? QLocale::TraditionalChineseScript : QLocale::SimplifiedChineseScript,
                         traditional ? QLocale::Taiwan : QLocale::China);
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(wanted, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace korvane::ui
