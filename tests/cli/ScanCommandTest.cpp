// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli scan as a script meets it: one line per file with its encoding, line ends and
// notes, names escaped, a summary, exit 0; files it cannot read told on standard error, exit 1.
#include "TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using korvane::testing::writeFile;

namespace {

// What one run of the command left behind. The exit code stays -1 when the process did not end by
// exiting normally, so a crash can never pass for exit 0, 1 or 2.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs "korvane-cli scan" with the given arguments, using the folder as the working directory.
// Relative operands such as "t" resolve inside the temporary folder, and the printed paths come
// out relative to it.
Run scan(const QString& folder, const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(KORVANE_CLI, QStringList{"scan"} + args);
    // With the write channel closed, the command sees end of input at once instead of waiting on
    // standard input.
    process.closeWriteChannel();
    // After sixty seconds qFatal stops the whole test, rather than comparing output from a
    // half-finished run.
    if (!process.waitForFinished(60'000))
        qFatal("korvane-cli did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class ScanCommandTest : public QObject {
    Q_OBJECT
private slots:
    void reportsEachFileOfATree();
    void quietPrintsOnlyDoubtfulFiles();
    void unreadableOperandsGiveExitOne();
};

void ScanCommandTest::reportsEachFileOfATree()
{
    QTemporaryDir dir;
    // The tree sits in a subfolder "t", so the scan is given a relative folder and every row
    // starts with "t/".
    const std::string root = dir.path().toStdString() + "/t";
    writeFile(root + "/utf8.txt", "设置\n");
    writeFile(root + "/gb.txt", QByteArray("\xB7\xFE\xCE\xF1\xC6\xF7\r\n")); // 服务器 in GB2312
    writeFile(root + "/sub/big5.txt", QByteArray("\xBF\xEF\xB6\xB5\r")); // 選項 in BIG5
    // The length is passed explicitly because the bytes hold a NUL, which would otherwise end the
    // array early. The FF FE byte order mark is why the row ends with "bom".
    writeFile(root + "/sub/bom16.txt", QByteArray("\xFF\xFE\x2D\x4E\x0A\x00", 6));
    // The name holds ESC and a tab, and the content mixes LF with CRLF around a 0xFF byte. The
    // expected row shows both escapes, "mixed" and invalid-line=1.
    writeFile(root + "/sub/bad\x1b[31m\tname.txt", QByteArray("x\xFF" "es\n\r\n"));
    // Two bytes with no line end give "none", and they are read as either encoding, so the row is
    // "unsure" and names the other one.
    writeFile(root + "/even.txt", QByteArray("\xB0\xB6"));

    const Run result = scan(dir.path(), {"--folder", "t"});
    QCOMPARE(result.exitCode, 0);
    // A tree it could read fully must leave standard error empty.
    QCOMPARE(result.err, QString());
    const QStringList expected{
        "t/even.txt\tBIG5\tnone\tunsure or=GB2312",
        "t/gb.txt\tGB2312\tCRLF\tsure",
        "t/utf8.txt\tUTF-8\tLF\tsure",
        "t/sub/bad\\x1b[31m\\tname.txt\tunknown\tmixed\tinvalid-line=1",
        "t/sub/big5.txt\tBIG5\tCR\tsure",
        "t/sub/bom16.txt\tUTF-16LE\tLF\tsure bom",
        "scanned 6 files: 1 UTF-8, 1 UTF-16LE, 1 GB2312, 2 BIG5, 1 unknown; 1 unsure, 0 failed",
    };
    // Rows in the walk's order (files first, then each subfolder); the summary last.
    QCOMPARE(result.out.split('\n', Qt::SkipEmptyParts), expected);
}

void ScanCommandTest::quietPrintsOnlyDoubtfulFiles()
{
    QTemporaryDir dir;
    writeFile(dir.path().toStdString() + "/a.txt", "设置\n");
    writeFile(dir.path().toStdString() + "/b.txt", QByteArray("\xB0\xB6\n"));
    // With -q only the doubtful b.txt gets a row, yet the summary still counts both files.
    const Run result = scan(dir.path(), {"-q", "a.txt", "b.txt"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QString("b.txt\tBIG5\tLF\tunsure or=GB2312\nscanned 2 files: 1 UTF-8, 1 BIG5; 1 unsure, 0 failed\n"));
}

void ScanCommandTest::unreadableOperandsGiveExitOne()
{
    QTemporaryDir dir;
    writeFile(dir.path().toStdString() + "/sub/a.txt", "plain\n");
    // --folder placed after the operands still applies, so "sub" is walked. The missing operand is
    // reported and counted as failed, which turns the exit code to 1 while sub/a.txt is still
    // listed.
    const Run result = scan(dir.path(), {"sub", "missing.txt", "--folder"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("missing.txt"), qPrintable(result.err));
    QVERIFY2(result.out.startsWith("sub/a.txt\tASCII\tLF\tsure\n"), qPrintable(result.out));
    QVERIFY2(result.out.endsWith("scanned 1 file: 1 ASCII; 0 unsure, 1 failed\n"), qPrintable(result.out));

    // An option that scan does not take is a usage error (exit 2), kept apart from a read failure
    // (exit 1).
    const Run refused = scan(dir.path(), {"--gb2big", "sub"});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("scan takes only --folder and -q"), qPrintable(refused.err));
}

QTEST_GUILESS_MAIN(ScanCommandTest)
#include "ScanCommandTest.moc"
