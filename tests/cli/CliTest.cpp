// korvane-cli convert and replace as a script meets them: exit codes, messages, and nothing
// left behind by a refused or failed job.
#include "TestFiles.h"

#include <sys/resource.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using korvane::test::readFile;
using korvane::test::tree;
using korvane::test::writeFile;

namespace {

const QByteArray GB = "\xD6\xD0\xCE\xC4";   // 中文 in GB2312
const QByteArray BIG5 = "\xA4\xA4\xA4\xE5"; // 中文 in BIG5

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class CliTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;
    QString m_list;

    // Runs korvane-cli in the fixture folder with stdin not a terminal; fileSizeLimit > 0 makes
    // writes past that size fail, as on a full disk.
    Run run(QStringList args, rlim_t fileSizeLimit = 0)
    {
        args.replaceInStrings("{root}", m_root);
        if (args.value(0) == "convert" || args.value(0) == "replace")
            args << "--list-file" << m_list;
        QProcess process;
        process.setWorkingDirectory(m_root);
        if (fileSizeLimit > 0) {
            process.setChildProcessModifier([fileSizeLimit] {
                rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process.start(KORVANE_CLI, args);
        process.closeWriteChannel();
        if (!process.waitForFinished(60'000))
            qFatal("korvane-cli did not finish");
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    void init()
    {
        m_root = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()));
        m_list = m_root + "/list/txtfile.txt";
        writeFile((m_root + "/src/a.txt").toStdString(), GB + "\n");
        writeFile((m_root + "/src/sub/b.md").toStdString(), GB + "\n");
        writeFile((m_root + "/old.txt").toStdString(), "old");
        writeFile(m_list.toStdString(), "TXT:YES\r\n");
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no arguments") << QStringList{} << "usage:";
        QTest::newRow("no direction") << QStringList{"convert", "src/a.txt", "x.txt"} << "usage:";
        QTest::newRow("unknown option") << QStringList{"convert", "--gb2big", "--fast", "src/a.txt", "x.txt"} << "unknown option --fast";
        QTest::newRow("missing source") << QStringList{"convert", "--gb2big", "none.txt", "x.txt"} << "源文件不存在!";
        QTest::newRow("folder without --folder") << QStringList{"convert", "--gb2big", "src", "out"} << "is a folder";
        QTest::newRow("file with --folder") << QStringList{"convert", "--gb2big", "--folder", "src/a.txt", "out"} << "is a file";
        QTest::newRow("source as destination") << QStringList{"convert", "--gb2big", "src/a.txt", "{root}/src/../src/a.txt"} << "新文件不能是源文件本身!";
        QTest::newRow("destination folder cannot be made") << QStringList{"convert", "--gb2big", "src/a.txt", "old.txt/x.txt"} << "无法创建文件夹";
        QTest::newRow("destination inside the source") << QStringList{"convert", "--big2gb", "--folder", "src", "src/out"} << "目标文件夹不能是源文件夹的子文件夹";
        QTest::newRow("existing file without --yes") << QStringList{"convert", "--gb2big", "src/a.txt", "old.txt"} << "目标文件已经存在!要继续吗? -> 否";
        QTest::newRow("replace: empty find text") << QStringList{"replace", "src/a.txt", "", "x"} << "the find text is empty";
        QTest::newRow("replace: unknown encoding") << QStringList{"replace", "src/a.txt", "a", "b", "--encoding", "latin1"} << "unknown encoding";
        QTest::newRow("replace: missing folder") << QStringList{"replace", "--folder", "none", "a", "b"} << "源文件夹不存在!";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QStringList before = tree(m_root.toStdString());
        const QByteArray source = readFile((m_root + "/src/a.txt").toStdString());
        const Run result = run(args);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QCOMPARE(tree(m_root.toStdString()), before);
        QCOMPARE(readFile((m_root + "/src/a.txt").toStdString()), source);
        QCOMPARE(readFile((m_root + "/old.txt").toStdString()), QByteArray("old"));
    }

    void convertsOneFile()
    {
        const Run result = run({"convert", "--gb2big", "src/a.txt", "new/a.txt"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/new/a.txt").toStdString()), BIG5 + "\n");
        QCOMPARE(result.out, "开始转换...\n" + m_root + "/new/a.txt\tOK!\n转换完成!\n");
    }

    // --crlf: CR LF after every line, for files meant for Windows, in both file commands.
    void crlfOptionEndsEveryLineWithCrLf()
    {
        writeFile((m_root + "/lf.txt").toStdString(), GB + "\n" + GB);
        QCOMPARE(run({"convert", "--gb2big", "--crlf", "lf.txt", "big5.txt"}).exitCode, 0);
        QCOMPARE(readFile((m_root + "/big5.txt").toStdString()), BIG5 + "\r\n" + BIG5 + "\r\n");
        QCOMPARE(run({"replace", "--crlf", "lf.txt", "中", "国", "--encoding", "gbk"}).exitCode, 0);
        QCOMPARE(readFile((m_root + "/lf.txt").toStdString()), QByteArray("\xB9\xFA\xCE\xC4\r\n\xB9\xFA\xCE\xC4\r\n"));
    }

    // --yes answers the question about the existing folder; --text answers the text-type
    // question, which is recorded in the list file like an answer in the window.
    void convertsATreeWithAnswersGiven()
    {
        QVERIFY(QDir().mkpath(m_root + "/out"));
        const Run result = run({"convert", "--gb2big", "--folder", "--yes", "--text", "md", "src", "out"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/out/sub/b.md").toStdString()), BIG5 + "\n");
        QVERIFY(result.err.contains("目标文件夹已经存在!要继续吗? -> 是"));
        QCOMPARE(readFile(m_list.toStdString()), QByteArray("TXT:YES\r\nMD:YES\r\n"));
    }

    // Nobody to ask (stdin is no terminal) and no rule: the file is copied, and nothing is
    // recorded, so the window asks about it later.
    void unansweredTypeIsCopiedAndNotRecorded()
    {
        const Run result = run({"convert", "--gb2big", "--folder", "src", "out"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/out/sub/b.md").toStdString()), GB + "\n");
        QVERIFY(result.out.contains(m_root + "/out/sub/b.md\tCopied"));
        QCOMPARE(readFile(m_list.toStdString()), QByteArray("TXT:YES\r\n"));
    }

    void failedFileGivesExitOneAndNoPartialFile()
    {
        writeFile((m_root + "/src/big.txt").toStdString(), QByteArray(400'000, 'x') + "\n");
        const Run result = run({"convert", "--gb2big", "--folder", "--not-text", "md", "src", "out"}, 200'000);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(tree((m_root + "/out").toStdString()), (QStringList{"a.txt", "sub/", "sub/b.md"}));
        QVERIFY2(result.out.contains("转换完成! 有1个文件失败!"), qPrintable(result.out));
    }

    void replacesInTheCodePageGiven()
    {
        // 功 in BIG5 is A5 5C: its second byte is a backslash, which must not be replaced.
        writeFile((m_root + "/big5.txt").toStdString(), "\xA5\x5C\\\n");
        const Run result = run({"replace", "big5.txt", "\\", "/", "--encoding", "big5"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/big5.txt").toStdString()), QByteArray("\xA5\x5C/\n"));
        QVERIFY(result.out.endsWith("替换完成!(共替换了1处)\n"));

        const Run chinese = run({"replace", "--folder", "src", "中", "国", "--encoding", "gbk", "--text", "md"});
        QCOMPARE(chinese.exitCode, 0);
        QCOMPARE(readFile((m_root + "/src/sub/b.md").toStdString()), QByteArray("\xB9\xFA\xCE\xC4\n"));
        QVERIFY(chinese.out.endsWith("替换完成!(共替换了2处)\n"));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "CliTest.moc"
