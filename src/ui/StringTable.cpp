// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringTable.h"

#include <array>

namespace korvane::ui {

namespace {

// The tables index the three texts of each Entry, in the same order.
enum Table { ChinesePrc, EnglishUs, ChineseTaiwan };

struct Entry {
    int id;
    std::array<const char*, 3> texts; // by Table
};

// Each entry holds one text per table: simplified Chinese, English, and traditional Chinese.
constexpr std::array<Entry, 4> strings{{
    {StringId::ProductName, {"Korvane 简繁转换", "Korvane", "Korvane 簡繁轉換"}},
    {StringId::VersionPrefix, {"版本:", "Version:", "版本:"}},
    {StringId::MakerLine, {"Korvane 项目组 制作", "Made by the Korvane project", "Korvane 專案組 製作"}},
    {StringId::ContactLine,
     {"邮件: korvane@example.org", "Mail: korvane@example.org", "郵件: korvane@example.org"}},
}};

// Any language other than Chinese reads the English table. Chinese in Traditional script reads the
// Taiwan table; Chinese in Simplified script, or with no script given, reads the PRC table.
Table tableFor(const QLocale& locale)
{
    if (locale.language() != QLocale::Chinese)
        return EnglishUs;
    return locale.script() == QLocale::TraditionalChineseScript ? ChineseTaiwan : ChinesePrc;
}

// One row per language and territory; an AnyTerritory row is the language's fallback. For example,
// 1028 and 2052 share primary language 4, held in the low ten bits, and differ only in
// sublanguage: 1 and 2.
struct LanguageIdEntry {
    QLocale::Language language;
    QLocale::Territory territory; // AnyTerritory: the language's default
    int id;
};

// Windows language identifiers (primary language | sublanguage << 10).
constexpr std::array<LanguageIdEntry, 52> languageIds{{
    {QLocale::Chinese, QLocale::China, 2052},
    {QLocale::Chinese, QLocale::Taiwan, 1028},
    {QLocale::Chinese, QLocale::HongKong, 3076},
    {QLocale::Chinese, QLocale::Singapore, 4100},
    {QLocale::Chinese, QLocale::Macao, 5124},
    {QLocale::Chinese, QLocale::AnyTerritory, 2052},
    {QLocale::English, QLocale::UnitedStates, 1033},
    {QLocale::English, QLocale::UnitedKingdom, 2057},
    {QLocale::English, QLocale::Australia, 3081},
    {QLocale::English, QLocale::Canada, 4105},
    {QLocale::English, QLocale::NewZealand, 5129},
    {QLocale::English, QLocale::Ireland, 6153},
    {QLocale::English, QLocale::SouthAfrica, 7177},
    {QLocale::English, QLocale::India, 16393},
    {QLocale::English, QLocale::Singapore, 18441},
    {QLocale::English, QLocale::AnyTerritory, 1033},
    {QLocale::Japanese, QLocale::AnyTerritory, 1041},
    {QLocale::Korean, QLocale::AnyTerritory, 1042},
    {QLocale::German, QLocale::Austria, 3079},
    {QLocale::German, QLocale::Switzerland, 2055},
    {QLocale::German, QLocale::AnyTerritory, 1031},
    {QLocale::French, QLocale::Canada, 3084},
    {QLocale::French, QLocale::Belgium, 2060},
    {QLocale::French, QLocale::Switzerland, 4108},
    {QLocale::French, QLocale::AnyTerritory, 1036},
    {QLocale::Spanish, QLocale::Mexico, 2058},
    {QLocale::Spanish, QLocale::AnyTerritory, 3082},
    {QLocale::Italian, QLocale::AnyTerritory, 1040},
    {QLocale::Portuguese, QLocale::Portugal, 2070},
    {QLocale::Portuguese, QLocale::AnyTerritory, 1046},
    {QLocale::Russian, QLocale::AnyTerritory, 1049},
    {QLocale::Dutch, QLocale::Belgium, 2067},
    {QLocale::Dutch, QLocale::AnyTerritory, 1043},
    {QLocale::Swedish, QLocale::AnyTerritory, 1053},
    {QLocale::Polish, QLocale::AnyTerritory, 1045},
    {QLocale::Turkish, QLocale::AnyTerritory, 1055},
    {QLocale::Arabic, QLocale::AnyTerritory, 1025},
    {QLocale::Hebrew, QLocale::AnyTerritory, 1037},
    {QLocale::Thai, QLocale::AnyTerritory, 1054},
    {QLocale::Vietnamese, QLocale::AnyTerritory, 1066},
    {QLocale::Indonesian, QLocale::AnyTerritory, 1057},
    {QLocale::Malay, QLocale::AnyTerritory, 1086},
    {QLocale::Czech, QLocale::AnyTerritory, 1029},
    {QLocale::Danish, QLocale::AnyTerritory, 1030},
    {QLocale::Finnish, QLocale::AnyTerritory, 1035},
    {QLocale::Greek, QLocale::AnyTerritory, 1032},
    {QLocale::Hungarian, QLocale::AnyTerritory, 1038},
    {QLocale::NorwegianBokmal, QLocale::AnyTerritory, 1044},
    {QLocale::Ukrainian, QLocale::AnyTerritory, 1058},
    {QLocale::Romanian, QLocale::AnyTerritory, 1048},
    {QLocale::Slovak, QLocale::AnyTerritory, 1051},
    {QLocale::Bulgarian, QLocale::AnyTerritory, 1026},
}};

} // namespace

// A linear search over the few entries; an id that is not in the table gives an empty string.
QString loadString(int id, const QLocale& locale)
{
    for (const Entry& entry : strings) {
        if (entry.id == id)
            return QString::fromUtf8(entry.texts[tableFor(locale)]);
    }
    return {};
}

QString versionText(const QLocale& locale)
{
    // The version numbers follow the prefix directly, with no space between them.
    return loadString(StringId::VersionPrefix, locale)
         + QStringLiteral("%1.%2.%3").arg(KORVANE_VERSION_MAJOR).arg(KORVANE_VERSION_MINOR).arg(KORVANE_VERSION_PATCH);
}

// An exact match of language and territory returns at once. Otherwise the language's AnyTerritory
// row is used, and a language with no row at all falls back to 1033. For example, English in
// Canada gives 4105, English in any territory without its own row gives 1033, and Chinese in Hong
// Kong gives 3076.
int languageId(const QLocale& locale)
{
    const LanguageIdEntry* languageDefault = nullptr;
    for (const LanguageIdEntry& entry : languageIds) {
        if (entry.language != locale.language())
            continue;
        if (entry.territory == locale.territory())
            return entry.id;
        if (entry.territory == QLocale::AnyTerritory)
            languageDefault = &entry;
    }
    return languageDefault ? languageDefault->id : 1033;
}

} // namespace korvane::ui
