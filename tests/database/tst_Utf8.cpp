// Strict UTF-8: what the database job takes for text and what it refuses to rewrite.
#include "Utf8.h"

#include <QTest>

using namespace korvane;

// Each data row gives bytes, whether decode accepts them and, for accepted ones, the expected
// text.
class Utf8Test : public QObject {
    Q_OBJECT

private slots:
    // Accepted rows cover empty input, one- to four-byte sequences and the highest code point;
    // refused rows cover legacy double-byte text, a stray continuation byte, overlong forms, a
    // surrogate, a value above the Unicode range, a truncated sequence and a lead byte that cannot
    // start one.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << true << QString();
        QTest::newRow("ASCII") << QByteArray("abc") << true << QStringLiteral("abc");
        QTest::newRow("two, three and four bytes") << QByteArray("\xC3\xA9\xE5\x9C\x8B\xF0\x9F\x98\x80") << true
                                                   << QStringLiteral("é國😀");
        QTest::newRow("largest code point") << QByteArray("\xF4\x8F\xBF\xBF") << true << QString::fromUcs4(U"\U0010FFFF");
        QTest::newRow("GB2312 bytes of 中文") << QByteArray("\xD6\xD0\xCE\xC4") << false << QString();
        QTest::newRow("BIG5 bytes of 中文") << QByteArray("\xA4\xA4\xA4\xE5") << false << QString();
        QTest::newRow("stray continuation") << QByteArray("a\x80") << false << QString();
        QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF") << false << QString();
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false << QString();
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false << QString();
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << QString();
        QTest::newRow("cut short") << QByteArray("\xE5\x9C") << false << QString();
        QTest::newRow("lead byte F5") << QByteArray("\xF5\x80\x80\x80") << false << QString();
    }
    // Valid input must decode to the expected UTF-16 and encode back to exactly the same bytes, so
    // the pair round-trips. For refused input only the false return is checked, not what units
    // holds.
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        std::u16string units;
        // The view is built with the array's size, so it covers every byte of the array.
        QCOMPARE(utf8::decode(std::string_view(bytes.constData(), std::size_t(bytes.size())), units), valid);
        if (!valid)
            return;
        QCOMPARE(QString::fromStdU16String(units), text);
        std::string encoded;
        utf8::encode(units, encoded);
        QCOMPARE(QByteArray::fromStdString(encoded), bytes);
    }
};

QTEST_GUILESS_MAIN(Utf8Test)
#include "tst_Utf8.moc"
