// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (standard buttons, the file dialog) in the user's language, so the dialogs
// that Qt draws speak the same language as the rest of the window. They come from the
// translations the system ships for Qt (Debian: qt6-translations-l10n).

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace korvane::ui {

// Installs Qt's translation for locale and returns it; it stays in force while the returned
// object lives. Nothing (and no translator) when none is installed for that language.
std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale);

} // namespace korvane::ui
