// SPDX-License-Identifier: GPL-3.0-or-later
// What korvane-cli prints of names, file content and database texts: control characters and
// bytes that are not UTF-8 come out as escapes, everything else as it is.
#include "TerminalText.h"

#include <QtTest>

using korvane::cli::LineBreaks;
using korvane::cli::lastColumns;
using korvane::cli::terminalText;

class TerminalTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the raw bytes, whether CR counts as a line break, and the exact bytes
    // expected out.
    void escapes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("crIsLineBreak");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain text and Chinese") << QByteArray("a b/中文.txt") << false << QByteArray("a b/中文.txt");
        // ESC and BEL become escapes, so the terminal never acts on the sequence, while its
        // printable middle stays readable.
        QTest::newRow("a title sequence") << QByteArray("\x1b]0;owned\x07") << false << QByteArray("\\x1b]0;owned\\x07");
        // The explicit size keeps the NUL and the bytes after it.
        QTest::newRow("tab, LF, CR, NUL and DEL") << QByteArray("a\tb\nc\rd\0e\x7f", 10) << false
                                                 << QByteArray("a\\tb\\nc\\rd\\x00e\\x7f");
        QTest::newRow("C1 control as UTF-8 (CSI)") << QByteArray("a\xc2\x9b" "31mb") << false << QByteArray("a\\u009b31mb");
        // U+00A0 passes unchanged; it is where the escaped range stops.
        QTest::newRow("the first character after the C1 block") << QByteArray("\xc2\xa0") << false << QByteArray("\xc2\xa0");
        QTest::newRow("a byte that starts nothing") << QByteArray("a\xff" "b") << false << QByteArray("a\\xffb");
        QTest::newRow("GB bytes are not UTF-8") << QByteArray("\xd6\xd0\xce\xc4") << false << QByteArray("\\xd6\\xd0\\xce\\xc4");
        // Overlong forms, UTF-8 encoded surrogates and sequences cut short are each escaped byte
        // by byte, while a valid four-byte character passes.
        QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << false << QByteArray("\\xc0\\xaf");
        QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << false << QByteArray("\\xed\\xa0\\x80");
        QTest::newRow("a character cut at the end") << QByteArray("x\xe4\xb8") << false << QByteArray("x\\xe4\\xb8");
        QTest::newRow("an emoji") << QByteArray("\xf0\x9f\x98\x80") << false << QByteArray("\xf0\x9f\x98\x80");
        // With FromCR, a lone CR and a CRLF each become one newline, but a bare LF is still
        // escaped.
        QTest::newRow("line breaks of a message") << QByteArray("a\rb\r\nc\nd") << true << QByteArray("a\nb\nc\\nd");
    }
    void escapes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, crIsLineBreak);
        QFETCH(QByteArray, shown);
        // The view takes the size from the array, so embedded NULs reach terminalText.
        const std::string out = terminalText({text.constData(), static_cast<std::size_t>(text.size())},
                                             crIsLineBreak ? LineBreaks::FromCR : LineBreaks::Escaped);
        QCOMPARE(QByteArray::fromStdString(out), shown);
    }

    // The progress line keeps the end of its status (a path's file name) within the terminal's
    // width, each Han character taking two columns.
    void lastColumnsFit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("fits") << QByteArray("/a/b.txt") << 8 << QByteArray("/a/b.txt");
        // The ellipsis takes one column, which leaves seven for the tail "h/b.txt": 1 + 7 = 8.
        QTest::newRow("cut at the start") << QByteArray("/long/path/b.txt") << 8 << QByteArray("…h/b.txt");
        // Here 1 for the ellipsis + 1 for "/" + 2×2 for the Han characters + 4 for ".txt" makes
        // exactly 10.
        QTest::newRow("wide characters") << QByteArray("/资料/说明.txt") << 10 << QByteArray("…/说明.txt");
        // Seven columns hold the ellipsis (1) + 明 (2) + ".txt" (4); 说 would need two more, so it
        // is dropped whole rather than split.
        QTest::newRow("a wide character that would not fit whole") << QByteArray("说明.txt") << 7 << QByteArray("…明.txt");
        // With zero columns not even the ellipsis fits, so the result is empty.
        QTest::newRow("no room") << QByteArray("abc") << 0 << QByteArray();
    }
    void lastColumnsFit()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, columns);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(lastColumns(text.toStdString(), std::size_t(columns))), shown);
    }
};

QTEST_GUILESS_MAIN(TerminalTextTest)
#include "TerminalTextTest.moc"
