// korvane-cli convert and replace as a script meets them: exit codes, messages, and nothing
// left behind by a refused or failed job.
#include "TestFiles.h"

#include <sys/resource.h>

#include <csignal>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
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
        QTest::newRow("convert: --encoding is replace's") << QStringList{"convert", "--gb2big", "src/a.txt", "x.txt", "--encoding", "gbk"} << "usage:";
        QTest::newRow("replace: unknown encoding") << QStringList{"replace", "src/a.txt", "a", "b", "--encoding", "latin1"} << "unknown encoding";
        QTest::newRow("replace: missing folder") << QStringList{"replace", "--folder", "none", "a", "b"} << "源文件夹不存在!";
        QTest::newRow("single file refused by its type") << QStringList{"convert", "--gb2big", "src/sub/b.md", "old.txt", "--yes", "--not-text", "md"} << "该文件类型是(或是指定的)不可转换的类型!";
        QTest::newRow("single file of a new type, nobody to ask") << QStringList{"convert", "--gb2big", "--yes", "src/sub/b.md", "old.txt"} << "该文件类型是(或是指定的)不可转换的类型!";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QStringList before = tree(m_root.toStdString());
        const QByteArray source = readFile((m_root + "/src/a.txt").toStdString());
        const Run result = run(args);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2((result.err + result.out).contains(message), qPrintable(result.err + result.out));
        QCOMPARE(tree(m_root.toStdString()), before);
        QCOMPARE(readFile((m_root + "/src/a.txt").toStdString()), source);
        QCOMPARE(readFile((m_root + "/old.txt").toStdString()), QByteArray("old"));
    }

    void convertsOneFile()
    {
        const Run result = run({"convert", "--gb2big", "src/a.txt", "new/a.txt"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/new/a.txt").toStdString()), BIG5 + "\n");
        QCOMPARE(result.out, m_root + "/new/a.txt\tOK!\n转换完成!\n");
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

    // One line per file; -q keeps only the failures and the summary. A failure names the file
    // that could not be written, never a temporary file.
    void failedFileGivesExitOneAndNoPartialFile_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("every file") << false;
        QTest::newRow("quiet") << true;
    }
    void failedFileGivesExitOneAndNoPartialFile()
    {
        QFETCH(bool, quiet);
        writeFile((m_root + "/src/big.txt").toStdString(), QByteArray(400'000, 'x') + "\n");
        QStringList args{"convert", "--gb2big", "--folder", "--not-text", "md", "src", "out"};
        if (quiet)
            args << "-q";
        const Run result = run(args, 200'000);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(tree((m_root + "/out").toStdString()), (QStringList{"a.txt", "sub/", "sub/b.md"}));
        const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
        const QString failure = m_root + "/out/big.txt\t失败: Cannot write " + m_root + "/out/big.txt: File too large";
        if (quiet)
            QCOMPARE(lines, (QStringList{failure, "转换完成! 有1个文件失败!"}));
        else
            QCOMPARE(lines, (QStringList{m_root + "/out/a.txt\tOK!", failure, m_root + "/out/sub/b.md\tCopied",
                                         "转换完成! 有1个文件失败!"}));
    }

    // Relative paths mean what they mean in a shell: a destination beside the source, even one
    // whose name begins with the source's, is not inside it.
    void destinationsBesideTheSourcePass_data()
    {
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::newRow("the working folder") << "src" << "." << "../proj-big5";
        QTest::newRow("the working folder by its full path") << "src" << "{root}/src" << "../x";
        QTest::newRow("a name that begins with the source's") << "" << "src" << "src-big5";
    }
    void destinationsBesideTheSourcePass()
    {
        QFETCH(QString, workingFolder);
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QProcess process;
        process.setWorkingDirectory(m_root + "/" + workingFolder);
        process.start(KORVANE_CLI, {"convert", "--gb2big", "--folder", source.replace("{root}", m_root), dest,
                                    "--not-text", "md", "--list-file", m_list});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 0);
        const QString made = QDir::cleanPath(m_root + "/" + workingFolder + "/" + dest);
        QCOMPARE(readFile((made + "/a.txt").toStdString()), BIG5 + "\n");
    }

    // SIGINT, SIGTERM and SIGHUP stop a job cleanly: the file in progress is abandoned (nothing
    // of it is left), the row says so, and the exit code is 128 + the signal's number.
    void signalsStopTheJob_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalsStopTheJob()
    {
        QFETCH(int, signal);
        const std::string big = (m_root + "/big.txt").toStdString();
        writeFile(big, (GB + "\n").repeated(12'000'000));
        QProcess process;
        process.setWorkingDirectory(m_root);
        process.start(KORVANE_CLI, {"convert", "--gb2big", "big.txt", "out/big.txt", "--list-file", m_list});
        QVERIFY(process.waitForStarted());
        // The job has begun once the process holds the source open.
        const QString fds = "/proc/" + QString::number(process.processId()) + "/fd";
        bool reading = false;
        for (int i = 0; i < 20'000 && !reading && process.state() == QProcess::Running; ++i) {
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
                reading = reading || fd.symLinkTarget() == QString::fromStdString(big);
            if (!reading)
                QThread::usleep(200);
        }
        QVERIFY2(reading, "the job did not start or ended too soon");
        ::kill(static_cast<pid_t>(process.processId()), signal);
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QCOMPARE(tree((m_root + "/out").toStdString()), QStringList());
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(m_root + "/big.txt\t已停止"));
    }

    // A file in no encoding class is converted byte by byte, and its row, the summary and the
    // exit code say so; the other files of the tree are done as usual.
    void undecodableFileGivesExitOne()
    {
        writeFile((m_root + "/src/bad.txt").toStdString(), GB + "\n\x80\n");
        const Run result = run({"convert", "--gb2big", "--folder", "--not-text", "md", "src", "out"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(readFile((m_root + "/out/bad.txt").toStdString()), BIG5 + "\n\x80\n");
        QCOMPARE(readFile((m_root + "/out/a.txt").toStdString()), BIG5 + "\n");
        QVERIFY2(result.out.contains(m_root + "/out/bad.txt\t按字节转换, 不是有效的GB2312编码(第2行)\n"), qPrintable(result.out));
        QVERIFY(result.out.endsWith("转换完成! 有1个文件不是有效的GB2312编码!\n"));
    }

    // A UTF-8 file is searched with the texts as typed, whatever the locale's code page.
    void replacesInAUtf8FileInAnyLocale()
    {
        const std::string notes = (m_root + "/notes.txt").toStdString();
        writeFile(notes, "中文笔记\n");
        QProcess process;
        process.setWorkingDirectory(m_root);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C");
        process.setProcessEnvironment(environment);
        process.start(KORVANE_CLI, {"replace", "notes.txt", "中文", "汉语", "--list-file", m_list});
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(readFile(notes), QByteArray("汉语笔记\n"));
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains("notes.txt\tOK! (UTF-8)"));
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
