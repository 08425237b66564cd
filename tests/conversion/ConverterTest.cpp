// SPDX-License-Identifier: GPL-3.0-or-later
// The byte-pair converter and the Unicode path over the shipped tables.
#include "UnicodeConversion.h"
#include "clsGB2BIG.h"
#include "ReferenceConverter.h"
#include "VectorWidths.h"

#include <QtTest>

#include <random>

using korvane::clsGB2BIG;

namespace {

// Turns the hex spelling of a case into raw bytes, so "d6d0" becomes the two bytes 0xD6 0xD0 and
// "" an empty array.
QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// A view over the array's own bytes, not a copy: it stays valid only while b lives unchanged.
std::string_view view(const QByteArray& b)
{
    return {b.constData(), static_cast<std::size_t>(b.size())};
}

} // namespace

// Each private slot is one test; a slot ending in _data fills the rows that QtTest feeds to the
// slot of the same name.
class ConverterTest : public QObject {
    Q_OBJECT
private slots:
    void samples_data();
    void samples();
    void everyPairKeepsLength();
    void convertsInPlace();
    void agreesWithReferenceOnRandomText();
    void unicode_data();
    void unicode();

private:
    // Kept out of the slots so QtTest does not run it alone; it runs once per vector width from
    // agreesWithReferenceOnRandomText.
    void agreeWithReference();
};

void ConverterTest::samples_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // Way 1 calls GBToBig, way 2 BigToGB, and any other value goes through convertByWay, where the
    // "other way copies" row expects the input back unchanged.
    const int gb = 1, big = 2;
    struct Case { const char* name; int way; const char* in; const char* out; };
    const Case cases[] = {
        {"gb empty", gb, "", ""},
        {"big empty", big, "", ""},
        {"gb lone lead", gb, "d6", "d6"},
        {"big lone lead", big, "d6", "d6"},
        {"gb single ascii", gb, "41", "41"},
        {"gb 中", gb, "d6d0", "a4a4"},
        {"gb 、", gb, "a1a2", "a142"},
        {"gb 国", gb, "b9fa", "b0ea"},
        {"gb 发", gb, "b7a2", "b56f"},
        {"gb ideographic space", gb, "a1a1", "a140"},
        {"big 中", big, "a4a4", "d6d0"},
        {"big 、", big, "a142", "a1a2"},
        {"big 國", big, "b0ea", "b9fa"},
        {"big 華", big, "b5d8", "bbaa"},
        {"big 一", big, "a440", "d2bb"},
        {"big ideographic space", big, "a140", "a1a1"},
        {"gb 〖 has no counterpart", gb, "a1bc", "a140"},
        {"big 呎 has no counterpart", big, "a760", "a1a1"},
        {"gb ascii around a pair", gb, "41d6d042", "41a4a442"},
        {"gb ascii is no trail", gb, "d641", "d641"},
        {"big pass-through band", big, "a4a0a4a4", "a4a0d6d0"},
        {"big 0xA0 is no lead", big, "a0a4a4", "a0d6d0"},
        {"gb row AA reads row B0", gb, "aaa1", "b0da"},
        {"gb 啊", gb, "b0a1", "b0da"},
        {"gb lead FF", gb, "ffa1", "0000"},
        {"big lead FF", big, "ff41", "0000"},
        {"gb column 255 copied", gb, "b0ff", "b0ff"},
        {"big column 255 copied", big, "a4ff", "a4ff"},
        {"gb user area FA A1", gb, "faa1", "fa40"},
        {"gb user area FA A2", gb, "faa2", "fa41"},
        {"big 髮 -> 发", big, "be76", "b7a2"},
        {"big 幹 -> 干", big, "b746", "b8c9"},
        {"gb 干 -> 干", gb, "b8c9", "a47a"},
        {"gb line ending in a lone lead", gb, "d6d0d6", "a4a4d6"},
        {"other way copies", 0, "d6d0", "d6d0"},
    };
    // Each row is named by its case and carries the hex of input and expected output decoded to
    // bytes.
    for (const Case& c : cases)
        QTest::newRow(c.name) << c.way << bytes(c.in) << bytes(c.out);
}

void ConverterTest::samples()
{
    QFETCH(int, way);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const clsGB2BIG converter;
    std::string result;
    if (way == 1)
        result = converter.GBToBig(view(input));
    else if (way == 2)
        result = converter.BigToGB(view(input));
    else {
        // convertByWay writes through a raw pointer and cannot grow the string, so it is sized to
        // the input first; every case keeps the length.
        result.resize(static_cast<std::size_t>(input.size()));
        korvane::convertByWay(korvane::directionOf(way), view(input), result.data());
    }
    // Compared as hex, so a failure prints readable bytes instead of raw high bytes.
    QCOMPARE(QByteArray::fromStdString(result).toHex(), expected.toHex());
}

// Every lead and trail byte, in both directions, alone, as a pair and as a pair followed by a
// lone lead: the result keeps the length and no byte pair crashes or reads outside a table
// (the sanitizer build checks the latter).
void ConverterTest::everyPairKeepsLength()
{
    const clsGB2BIG converter;
    // All 65536 lead and trail pairs: n = 1 is the lead alone, n = 2 the pair, n = 3 the pair
    // followed by the lead again, a lone lead at the end.
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const char in[3] = {static_cast<char>(lead), static_cast<char>(trail), static_cast<char>(lead)};
            for (std::size_t n = 1; n <= 3; ++n) {
                const std::string_view text(in, n);
                QCOMPARE(converter.GBToBig(text).size(), n);
                QCOMPARE(converter.BigToGB(text).size(), n);
            }
        }
    }
}

void ConverterTest::convertsInPlace()
{
    std::string text = QByteArray::fromHex("41d6d0b9fa42").toStdString();
    // Source and destination are the same buffer; "41 d6d0 b9fa 42" becomes "41 a4a4 b0ea 42": the
    // ASCII bytes stay and each pair is replaced in place.
    korvane::clsGB2BIG::convert(korvane::Direction::GBToBig, text, text.data());
    QCOMPARE(QByteArray::fromStdString(text).toHex(), QByteArray("41a4a4b0ea42"));
}

// Random texts of every length up to a few blocks, dense in lead bytes so that pairs straddle
// the converter's 64-byte blocks in every way (and texts end inside a pair); converted into a
// new buffer and in place, with every vector width this CPU has.
void ConverterTest::agreesWithReferenceOnRandomText()
{
    // The lambda captures this only to reach the private member; forEveryVectorWidth calls it once
    // per width.
    korvane::testing::forEveryVectorWidth([this] { agreeWithReference(); });
}

void ConverterTest::agreeWithReference()
{
    // A fixed seed, so every run and every width sees the same texts and a failure can be
    // repeated.
    std::mt19937 random(12345);
    for (const auto direction : {korvane::Direction::GBToBig, korvane::Direction::BigToGB}) {
        for (int round = 0; round < 20000; ++round) {
            std::string text(random() % 300, '\0');
            for (char& c : text)
                c = static_cast<char>(random() % 4 == 0 ? random() % 0x80 : 0x9F + random() % 0x61);
            const std::string expected = korvane::testing::referenceConvert(direction, text);
            // The fresh buffer is filled before the in-place run, since that run overwrites text,
            // the source of both.
            std::string fresh(text.size(), '\0');
            korvane::clsGB2BIG::convert(direction, text, fresh.data());
            QCOMPARE(fresh, expected);
            korvane::clsGB2BIG::convert(direction, text, text.data());
            QCOMPARE(text, expected);
        }
    }
}

void ConverterTest::unicode_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("gb->big chinese") << 1 << QStringLiteral("中国发展") << QStringLiteral("中國發展");
    QTest::newRow("big->gb chinese") << 2 << QStringLiteral("中國華髮") << QStringLiteral("中国华发");
    QTest::newRow("mixed text keeps the rest")
        << 1 << QStringLiteral("Café 国家 😀 naïve") << QStringLiteral("Café 國家 😀 naïve");
    QTest::newRow("already traditional is kept") << 1 << QStringLiteral("國") << QStringLiteral("國");
    QTest::newRow("already simplified is kept") << 2 << QStringLiteral("国") << QStringLiteral("国");
    QTest::newRow("no counterpart is kept, not a space") << 1 << QStringLiteral("〖") << QStringLiteral("〖");
    QTest::newRow("呎 has no GB form and is kept") << 2 << QStringLiteral("呎") << QStringLiteral("呎");
    QTest::newRow("ideographic space maps") << 1 << QStringLiteral("\u3000") << QStringLiteral("\u3000");
    QTest::newRow("empty") << 1 << QString() << QString();
    // Way 3 is neither direction, so the text must come back as it went in.
    QTest::newRow("other way unchanged") << 3 << QStringLiteral("国") << QStringLiteral("国");
}

void ConverterTest::unicode()
{
    QFETCH(int, way);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The QString goes in as UTF-16, so characters outside the BMP, as in the emoji row, pass as
    // surrogate pairs.
    const std::u16string result = korvane::convertUnicode(korvane::directionOf(way), input.toStdU16String());
    QCOMPARE(QString::fromStdU16String(result), expected);
}

QTEST_GUILESS_MAIN(ConverterTest)
#include "ConverterTest.moc"
