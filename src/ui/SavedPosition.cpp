// SPDX-License-Identifier: GPL-3.0-or-later
#include "SavedPosition.h"

#include <QSettings>
#include <charconv>
#include <cmath>

namespace korvane::ui {

// Opens the INI file in the per-user scope, under organisation and application Korvane.
std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Korvane"), QStringLiteral("Korvane"));
}

std::optional<float> readSingle(const QSettings& settings, const QString& key)
{
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    // Surrounding spaces are tolerated. A value that does not parse, or that parses to infinity or
    // NaN, is treated as missing.
    const float value = stored.toString().trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void writeSingle(QSettings& settings, const QString& key, float value)
{
    // The shortest round-trip text of a float is far shorter than 32 characters. to_chars writes
    // no terminator, so the length is taken from result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    settings.setValue(key, QString::fromLatin1(text, int(result.ptr - text)));
}

} // namespace korvane::ui
