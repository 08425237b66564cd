// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings store behind InitSize: per-user INI values of organisation and application
// "Korvane", group "Settings", each the decimal text of a single-precision number of twips: the
// main window's left and top edges, and its width and height (of the window as it is when not
// maximised).
// The same group keeps the window's line-end choice (CrLf: true or false) and its conversion
// mode (Phrases: true for phrase mode, false for the tables).

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace korvane::ui {

namespace SettingsKey {
inline const QString mainLeft = QStringLiteral("Settings/MainLeft");
inline const QString mainTop = QStringLiteral("Settings/MainTop");
inline const QString mainWidth = QStringLiteral("Settings/MainWidth");
inline const QString mainHeight = QStringLiteral("Settings/MainHeight");
inline const QString crLf = QStringLiteral("Settings/CrLf");
inline const QString phrases = QStringLiteral("Settings/Phrases");
} // namespace SettingsKey

std::unique_ptr<QSettings> openSettings();

// The stored number, or nothing when the key is missing or its text is not a finite number.
std::optional<float> readSingle(const QSettings& settings, const QString& key);
// Writes the shortest decimal text that reads back as value ("1440", "1234.5").
void writeSingle(QSettings& settings, const QString& key, float value);

} // namespace korvane::ui
