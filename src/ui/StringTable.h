// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The string table (ids 101 to 104 in Chinese (PRC), English (US) and Chinese (Taiwan)), the
// version text, and the Windows-style language identifier of a locale.

#include <QLocale>
#include <QString>

namespace korvane::ui {

namespace StringId {
constexpr int ProductName = 101;
constexpr int VersionPrefix = 102;
constexpr int MakerLine = 103;
constexpr int ContactLine = 104;
} // namespace StringId

// Text of id in the locale's interface language: Chinese in traditional script gets the
// Taiwan table, other Chinese the PRC table, every other language the English one.
// An id outside the table gives an empty text.
QString loadString(int id, const QLocale& locale = QLocale::system());

// String 102 followed by major.minor.revision, e.g. "版本:1.0.0".
QString versionText(const QLocale& locale = QLocale::system());

// The identifier GetSystemDefaultLangID would give for locale: zh_CN 2052, en_US 1033,
// zh_TW 1028 and the other common locales; an unknown locale gives 1033.
int languageId(const QLocale& locale = QLocale::system());

} // namespace korvane::ui
