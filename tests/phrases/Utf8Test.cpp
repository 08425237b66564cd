// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 to and from UTF-32: the strict decoder's refusals (with the code points before them
// kept), and the round trip of every kind of code point.
#include "Utf8.h"

#include <QtTest>

#include <random>

// Table-driven and round-trip tests of korvane::decodeUtf8 and korvane::encodeUtf8, run without a
// GUI.
class Utf8Test : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void roundTrip();
};

void Utf8Test::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<uint>>("codePoints");
    // Each row gives hex bytes, whether decoding succeeds, and the code points decoding appends
    // before it stops; for "overlong two bytes" the bytes 41 C0 AF keep U+0041 and then fail.
    const struct {
        const char* name;
        const char* hex;
        bool valid;
        QList<uint> codePoints;
    } cases[] = {
        {"empty", "", true, {}},
        {"ASCII past eight bytes", "41424344454647484950", true, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x50}},
        {"each length", "41c3a9e4b8adf09f9880", true, {0x41, 0xE9, 0x4E2D, 0x1F600}},
        {"limits", "7fc280dfbfe0a080efbfbff0908080f48fbfbf", true, {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
        {"overlong two bytes", "41c0af", false, {0x41}},
        {"overlong three bytes", "41e080af", false, {0x41}},
        {"overlong four bytes", "f08f8080", false, {}},
        {"surrogate", "e4b8adeda080", false, {0x4E2D}},
        {"past U+10FFFF", "f4908080", false, {}},
        {"lead F5", "f5808080", false, {}},
        {"cut at the end", "e4b8", false, {}},
        {"continuation missing", "e441ad", false, {}},
        {"lone continuation", "4142434445464748" "80", false, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name) << QByteArray::fromHex(c.hex) << c.valid << c.codePoints;
}

void Utf8Test::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QList<uint>, codePoints);
    // The output starts with a sentinel 'x' so the test proves the decoder appends: the front must
    // survive, and the comparison skips it.
    std::u32string out = U"x";
    QCOMPARE(korvane::decodeUtf8({bytes.constData(), std::size_t(bytes.size())}, out), valid);
    QCOMPARE(QList<uint>(out.begin() + 1, out.end()), codePoints);
    QCOMPARE(out.front(), U'x');
}

void Utf8Test::roundTrip()
{
    // A fixed seed gives the same 20000 code points on every run.
    std::mt19937 random(5);
    std::u32string text;
    for (int i = 0; i < 20000; ++i) {
        const char32_t limits[] = {0x80, 0x800, 0x10000, 0x110000};
        // Picking a limit first spreads values evenly over the 1-, 2-, 3- and 4-byte ranges; limit
        // 0x80, for example, yields only ASCII.
        const auto cp = static_cast<char32_t>(random() % limits[random() % 4]);
        // Surrogates are swapped for U+FFFD beforehand, because the encoder writes U+FFFD for them
        // and they would not come back unchanged.
        text += cp >= 0xD800 && cp <= 0xDFFF ? U'\uFFFD' : cp;
    }
    std::string utf8;
    korvane::encodeUtf8(text, utf8);
    std::u32string back;
    QVERIFY(korvane::decodeUtf8(utf8, back));
    QVERIFY(back == text);

    // Values that are no code point are written as U+FFFD.
    utf8.clear();
    // 0xD800 is a surrogate and 0x110000 lies past U+10FFFF, so each becomes EF BF BD; 'a' stays
    // one byte.
    korvane::encodeUtf8(std::u32string{char32_t(0xD800), char32_t(0x110000), U'a'}, utf8);
    QCOMPARE(QByteArray::fromStdString(utf8), QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD" "a"));
}

QTEST_GUILESS_MAIN(Utf8Test)
#include "Utf8Test.moc"
