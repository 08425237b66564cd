// SPDX-License-Identifier: GPL-3.0-or-later
// The binary phrase table: the builder's output does not depend on the order of its input, and
// bytes that are not a well-formed table are refused, never read past (run under the sanitizers
// in CI).
#include "PhraseConverter.h"
#include "PhraseTableBuilder.h"

#include <QtTest>

#include <algorithm>
#include <random>
#include <stdexcept>

using korvane::PhraseConverter;
using korvane::PhraseTable;
using korvane::PhraseTableBuilder;

namespace {

const std::vector<std::pair<std::u32string, std::u32string>> entries{
    {U"头发", U"頭髮"}, {U"头", U"頭"},       {U"发", U"發"},           {U"理发", U"理髮"},
    {U"理", U"理"},     {U"𠀾", U"𠁾"},       {U"长长长", U"長長長長"}, {U"头发长", U"頭髮長"},
    {U"A", U"a"},       {U"面条", U"麵條"},   {U"面", U"麵"},           {U"条", U"條"},
};

std::vector<std::uint8_t> built(const std::vector<std::pair<std::u32string, std::u32string>>& list)
{
    PhraseTableBuilder builder;
    for (const auto& [key, output] : list)
        builder.add(key, output);
    return builder.build();
}

// Converts text made of the entries' characters, so the walk reaches every part of the table.
void convertSample(const PhraseTable& table)
{
    std::u32string text;
    for (int round = 0; round < 3; ++round) {
        for (const auto& [key, output] : entries)
            text += key + output.substr(0, 1);
    }
    std::u32string out;
    PhraseConverter(table).convert(text, out);
    QVERIFY(!out.empty());
}

} // namespace

class PhraseTableTest : public QObject {
    Q_OBJECT
private slots:
    void sameBytesWhateverTheOrder();
    void measuresKeysAndGrowth();
    void builderRefusesWhatTheFormCannotHold();
    void refusesEveryCut();
    void refusesOrSurvivesDamagedBytes();
};

void PhraseTableTest::sameBytesWhateverTheOrder()
{
    auto shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    const auto bytes = built(entries);
    QVERIFY(bytes == built(shuffled));
    convertSample(PhraseTable::fromBinary(bytes));
}

// What the converters' output bounds rest on: the longest key, and the most output per key
// character, rounded up.
void PhraseTableTest::measuresKeysAndGrowth()
{
    const PhraseTable sample = PhraseTable::fromBinary(built(entries)); // 长长长 -> 長長長長
    QCOMPARE(sample.maxKeyLength(), std::size_t(3));
    QCOMPARE(sample.growth(), std::size_t(2));
    const PhraseTable longest = PhraseTable::fromBinary(built({{U"ab", std::u32string(255, U'y')}, {U"abcdef", U"abcdef"}}));
    QCOMPARE(longest.maxKeyLength(), std::size_t(6));
    QCOMPARE(longest.growth(), std::size_t(128));
    QCOMPARE(PhraseTable().maxKeyLength(), std::size_t(0));
    QCOMPARE(PhraseTable().growth(), std::size_t(1));
}

void PhraseTableTest::builderRefusesWhatTheFormCannotHold()
{
    PhraseTableBuilder builder;
    const std::u32string surrogate(1, char32_t(0xD800));
    for (const auto& [key, output] : {std::pair<std::u32string, std::u32string>{U"", U"x"}, {U"x", U""},
                                      {U"x", std::u32string(256, U'y')}, {surrogate, U"x"}, {U"x", U"\U0010FFFF\x110000"}})
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, builder.add(key, output));
    QVERIFY(builder.empty());
}

void PhraseTableTest::refusesEveryCut()
{
    const auto bytes = built(entries);
    for (std::size_t size = 0; size < bytes.size(); ++size)
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PhraseTable::fromBinary({bytes.data(), size}));
    auto longer = bytes;
    longer.push_back(0);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PhraseTable::fromBinary(longer));
}

void PhraseTableTest::refusesOrSurvivesDamagedBytes()
{
    const auto bytes = built(entries);
    std::mt19937 random(11);
    int refused = 0;
    for (int round = 0; round < 5000; ++round) {
        auto damaged = bytes;
        // Most flips hit the directory and pages; aim half of them at the nodes and pool.
        const std::size_t tail = bytes.size() - 8 - 16 - 0x1100 * 2;
        const std::size_t at = round % 2 ? random() % bytes.size() : bytes.size() - 1 - random() % tail;
        damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        try {
            convertSample(PhraseTable::fromBinary(damaged));
        } catch (const std::invalid_argument&) {
            ++refused;
        }
    }
    QVERIFY2(refused > 2500, qPrintable(QString::number(refused)));
}

QTEST_GUILESS_MAIN(PhraseTableTest)
#include "PhraseTableTest.moc"
