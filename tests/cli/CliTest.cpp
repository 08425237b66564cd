// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli convert and replace as a script meets them: exit codes, messages, and nothing
// left behind by a refused or failed job.
#include "TestFiles.h"
#include "SampleText.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using korvane::testing::readFile;
using korvane::testing::tree;
using korvane::testing::writeFile;
using korvane::testing::GbWen;
using korvane::testing::GbGuo;
using korvane::testing::GbZhongWen;
using korvane::testing::Big5ZhongWen;

namespace {


struct Run {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes; // as written: a byte that is not UTF-8 stays itself
    QByteArray errBytes;
};

// What standard input is: an empty pipe (the default), a pipe carrying bytes, the file named
// by bytes, or a terminal on which bytes have been typed.
struct Input {
    enum class Kind { Pipe, File, Terminal } kind = Kind::Pipe;
    QByteArray bytes;
};

Input pipe(const QByteArray& bytes)
{
    return {Input::Kind::Pipe, bytes};
}

Input file(const QString& path)
{
    return {Input::Kind::File, path.toUtf8()};
}

Input terminal(const QByteArray& typed)
{
    return {Input::Kind::Terminal, typed};
}

// A file of GB text with every kind of line end, long enough that blocks end inside lines and
// characters, and a last line without a line end.
QByteArray mixedText()
{
    QByteArray text = "a";
    for (int i = 0; i < 40'000; ++i)
        text += GbZhongWen + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    return text + GbZhongWen;
}

} // namespace

class CliTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;
    QString m_list;

    // Runs korvane-cli in the fixture folder; fileSizeLimit > 0 makes writes past that size
    // fail, as on a full disk.
    Run run(QStringList args, const Input& input = {}, rlim_t fileSizeLimit = 0)
    {
        args.replaceInStrings("{root}", m_root);
        if (args.value(0) == "convert" || args.value(0) == "replace")
            args << "--list-file" << m_list;
        int master = -1;
        int slave = -1;
        if (input.kind == Input::Kind::Terminal) {
            if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
                qFatal("no pseudo-terminal");
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
            if (::write(master, input.bytes.constData(), std::size_t(input.bytes.size())) != input.bytes.size())
                qFatal("cannot type at the terminal");
        }
        QProcess process;
        process.setWorkingDirectory(m_root);
        if (input.kind == Input::Kind::File)
            process.setStandardInputFile(QString::fromUtf8(input.bytes));
        process.setChildProcessModifier([fileSizeLimit, slave] {
            if (fileSizeLimit > 0) {
                rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (slave >= 0)
                ::dup2(slave, STDIN_FILENO);
        });
        process.start(KORVANE_CLI, args);
        if (input.kind == Input::Kind::Pipe)
            process.write(input.bytes);
        process.closeWriteChannel();
        if (!process.waitForFinished(60'000))
            qFatal("korvane-cli did not finish");
        if (master >= 0) {
            ::close(master);
            ::close(slave);
        }
        Run result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.outBytes = process.readAllStandardOutput();
        result.errBytes = process.readAllStandardError();
        result.out = QString::fromUtf8(result.outBytes);
        result.err = QString::fromUtf8(result.errBytes);
        return result;
    }

    // The number of questions asked at the terminal.
    static qsizetype prompts(const Run& result)
    {
        return result.err.count(" [Y/n] ") + result.err.count(" [y/N] ");
    }

private slots:
    void init()
    {
        m_root = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()));
        m_list = m_root + "/list/txtfile.txt";
        // The per-user configuration folder (its mappings file) is the fixture's, never the user's.
        qputenv("XDG_CONFIG_HOME", (m_root + "/config").toUtf8());
        writeFile((m_root + "/src/a.txt").toStdString(), GbZhongWen + "\n");
        writeFile((m_root + "/src/sub/b.md").toStdString(), GbZhongWen + "\n");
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
        QTest::newRow("replace: unknown encoding") << QStringList{"replace", "src/a.txt", "a", "b", "--encoding", "latin1"} << "--encoding: unknown encoding latin1";
        QTest::newRow("replace: a direction") << QStringList{"replace", "--gb2big", "src/a.txt", "a", "b"} << "--gb2big and --big2gb do not apply";
        QTest::newRow("contradicting directions") << QStringList{"convert", "--gb2big", "src/a.txt", "--big2gb", "x.txt"} << "--gb2big and --big2gb contradict";
        QTest::newRow("contradicting answers") << QStringList{"convert", "--gb2big", "--yes", "src/a.txt", "old.txt", "--no"} << "--yes and --no contradict";
        QTest::newRow("database: contradicting directions") << QStringList{"database", "--gb2big", "--big2gb", "--driver", "sqlite", "--database", "x.db"} << "--gb2big and --big2gb contradict";
        QTest::newRow("database: unknown driver") << QStringList{"database", "--gb2big", "--driver", "foo", "--database", "x.db"} << "--driver: unknown driver foo";
        QTest::newRow("unknown command") << QStringList{"frobnicate", "--gb2big"} << "unknown command frobnicate";
        QTest::newRow("filter: --folder") << QStringList{"convert", "--gb2big", "--folder", "-", "out"} << "--folder converts named folders";
        QTest::newRow("filter: a folder as the source") << QStringList{"convert", "--gb2big", "src", "-"} << "is a folder";
        QTest::newRow("filter: missing source") << QStringList{"convert", "--gb2big", "none.txt"} << "Cannot open";
        QTest::newRow("filter: missing folder of the destination") << QStringList{"convert", "--gb2big", "-", "none/x.txt"} << "does not exist";
        QTest::newRow("filter: existing destination without --yes") << QStringList{"convert", "--gb2big", "-", "old.txt"} << "目标文件已经存在!要继续吗? -> 否";
        QTest::newRow("convert: --encoding is replace's") << QStringList{"convert", "--gb2big", "src/a.txt", "x.txt", "--encoding", "gbk"} << "--encoding applies to replace only";
        QTest::newRow("replace: missing folder") << QStringList{"replace", "--folder", "none", "a", "b"} << "源文件夹不存在!";
        QTest::newRow("single file refused by its type") << QStringList{"convert", "--gb2big", "src/sub/b.md", "old.txt", "--yes", "--not-text", "md"} << "该文件类型是(或是指定的)不可转换的类型!";
        QTest::newRow("missing mappings file") << QStringList{"convert", "--gb2big", "--mappings", "none.txt", "src/a.txt", "x.txt"} << "/none.txt: ";
        QTest::newRow("filter: missing mappings file") << QStringList{"convert", "--gb2big", "--phrases", "--mappings", "none.txt", "src/a.txt", "-"} << "the mappings cannot be read";
        QTest::newRow("replace: --phrases") << QStringList{"replace", "--phrases", "src/a.txt", "a", "b"} << "--phrases and --mappings do not apply";
        QTest::newRow("single file of a new type, nobody to ask") << QStringList{"convert", "--gb2big", "--yes", "src/sub/b.md", "old.txt"} << "该文件类型是(或是指定的)不可转换的类型!";
        QTest::newRow("mappings: a FIFO, never waited on") << QStringList{"convert", "--gb2big", "--mappings", "special/fifo", "src/a.txt", "x.txt"} << "special/fifo: not a regular file";
        QTest::newRow("mappings: a device") << QStringList{"convert", "--gb2big", "--phrases", "--mappings", "/dev/zero", "src/a.txt", "-"} << "/dev/zero: not a regular file";
        QTest::newRow("mappings: past the size limit") << QStringList{"convert", "--gb2big", "--mappings", "special/huge.txt", "src/a.txt", "x.txt"} << "huge.txt: larger than 8 MB";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Mappings files no job may load: a FIFO with no writer, and a (sparse) file past the limit.
        QDir().mkpath(m_root + "/special");
        QCOMPARE(::mkfifo((m_root + "/special/fifo").toLocal8Bit().constData(), 0600), 0);
        QFile huge(m_root + "/special/huge.txt");
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(9 << 20));
        huge.close();
        const QStringList before = tree(m_root.toStdString());
        const QByteArray source = readFile((m_root + "/src/a.txt").toStdString());
        const Run result = run(args);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2((result.err + result.out).contains(message), qPrintable(result.err + result.out));
        QCOMPARE(tree(m_root.toStdString()), before);
        QCOMPARE(readFile((m_root + "/src/a.txt").toStdString()), source);
        QCOMPARE(readFile((m_root + "/old.txt").toStdString()), QByteArray("old"));
    }

    // --help, -h and --version, also after a command (the database command's from its own
    // program): on standard output, exit 0, whatever else the line holds.
    void information_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("shown");
        QTest::newRow("--help") << QStringList{"--help"} << "korvane-cli convert --gb2big|--big2gb";
        QTest::newRow("-h") << QStringList{"-h"} << "korvane-cli database";
        QTest::newRow("convert --help") << QStringList{"convert", "--help"} << "--crlf";
        QTest::newRow("convert --help: phrases") << QStringList{"convert", "--help"} << "--mappings FILE";
        QTest::newRow("replace -h among other arguments") << QStringList{"replace", "--gb2big", "-h", "x"} << "--encoding NAME";
        QTest::newRow("database --help") << QStringList{"database", "--help"} << "--driver sqlite|postgresql";
        QTest::newRow("--version") << QStringList{"--version"} << "korvane-cli 1.";
        QTest::newRow("convert --version") << QStringList{"convert", "--version"} << "korvane-cli 1.";
        QTest::newRow("database --version") << QStringList{"database", "--version"} << "korvane-cli 1.";
    }
    void information()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, shown);
        const QStringList before = tree(m_root.toStdString());
        const Run result = run(args);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.contains(shown), qPrintable(result.out));
        QCOMPARE(result.err, QString());
        QCOMPARE(tree(m_root.toStdString()), before);
    }

    // The filter form (standard input or output for a file) gives the bytes of the file form,
    // from a pipe (kept in a temporary file first) as from a file; it prints nothing when all
    // went well, and with -v its row and summary on standard error.
    void filterFormEqualsFileForm_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("operands"); // of the filter form
        QTest::addColumn<QString>("input");         // "pipe" or "file" (mixed.txt) on standard input, or none
        QTest::addColumn<QString>("output");        // "" for standard output, else the new file
        QTest::newRow("pipe to standard output") << QStringList{"--gb2big"} << QStringList{} << "pipe" << "";
        QTest::newRow("redirected file, dashes") << QStringList{"--gb2big"} << QStringList{"-", "-"} << "file" << "";
        QTest::newRow("named source to standard output") << QStringList{"--gb2big"} << QStringList{"mixed.txt"} << "" << "";
        QTest::newRow("named source, dash") << QStringList{"--gb2big"} << QStringList{"mixed.txt", "-"} << "" << "";
        QTest::newRow("pipe to a new file") << QStringList{"--gb2big"} << QStringList{"-", "filtered.txt"} << "pipe" << "filtered.txt";
        QTest::newRow("--crlf") << QStringList{"--gb2big", "--crlf"} << QStringList{"-"} << "pipe" << "";
        QTest::newRow("quiet") << QStringList{"--gb2big", "-q"} << QStringList{} << "file" << "";
        QTest::newRow("verbose") << QStringList{"--gb2big", "-v"} << QStringList{} << "pipe" << "";
        QTest::newRow("verbose, to a new file") << QStringList{"--gb2big", "-v"} << QStringList{"-", "filtered.txt"} << "pipe" << "filtered.txt";
    }
    void filterFormEqualsFileForm()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, operands);
        QFETCH(QString, input);
        QFETCH(QString, output);
        const QByteArray text = mixedText();
        writeFile((m_root + "/mixed.txt").toStdString(), text);
        QCOMPARE(run(QStringList{"convert"} + options + QStringList{"mixed.txt", "fileform.txt"}).exitCode, 0);
        const QByteArray expected = readFile((m_root + "/fileform.txt").toStdString());
        QVERIFY(expected != text);

        const Input stdinput = input == "pipe" ? pipe(text) : input == "file" ? file(m_root + "/mixed.txt") : Input{};
        const Run result = run(QStringList{"convert"} + options + operands, stdinput);
        QCOMPARE(result.exitCode, 0);
        if (output.isEmpty()) {
            QVERIFY(result.outBytes == expected);
        } else {
            QCOMPARE(result.out, QString());
            QVERIFY(readFile((m_root + "/" + output).toStdString()) == expected);
        }
        if (options.contains("-v")) {
            const QString row = output.isEmpty() ? QString("(标准输出)") : m_root + "/" + output;
            QCOMPARE(result.err, row + "\tOK!\n转换完成!\n");
        } else {
            QCOMPARE(result.err, QString());
        }
    }

    // Text that is not strict GB2312 is known to be so only after some of it was converted: the
    // filter's standard output, which cannot be rewound, still gets the file form's bytes and
    // row, and a file it appends to keeps what it held.
    void filterConvertsEachClass_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("GBK") << QByteArray(GbZhongWen + "\n\x9a\x67\xd3\xad\n") << "OK! (GBK)" << 0;
        QTest::newRow("UTF-8") << QByteArray("a\n中文\n") << "OK! (UTF-8)" << 0;
        QTest::newRow("no encoding") << QByteArray(GbZhongWen + "\n\x80\n") << "按字节转换, 不是任何已知编码(第2行)" << 1;
        QTest::newRow("BIG5: already the target") << QByteArray::fromHex("bfefb6b50a") << "已是BIG5编码, 照原样复制" << 0;
        QTest::newRow("UTF-16LE") << QByteArray::fromHex("fffe2d4efd560a00") << "OK! (UTF-16LE)" << 0;
    }
    void filterConvertsEachClass()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, row);
        QFETCH(int, exitCode);
        writeFile((m_root + "/class.txt").toStdString(), text);
        QCOMPARE(run({"convert", "--gb2big", "class.txt", "fileform.txt"}).exitCode, exitCode);
        const QByteArray expected = readFile((m_root + "/fileform.txt").toStdString());

        const Run piped = run({"convert", "--gb2big", "-v"}, pipe(text));
        QCOMPARE(piped.exitCode, exitCode);
        QVERIFY(piped.outBytes == expected);
        QVERIFY2(piped.err.startsWith("(标准输出)\t" + row + "\n"), qPrintable(piped.err));

        writeFile((m_root + "/log.txt").toStdString(), "kept\n");
        QProcess appending;
        appending.setWorkingDirectory(m_root);
        appending.setStandardInputFile(m_root + "/class.txt");
        appending.setStandardOutputFile(m_root + "/log.txt", QIODevice::Append);
        appending.start(KORVANE_CLI, {"convert", "--gb2big", "-q", "--list-file", m_list});
        QVERIFY(appending.waitForFinished(60'000));
        QCOMPARE(appending.exitCode(), exitCode);
        QVERIFY(readFile((m_root + "/log.txt").toStdString()) == "kept\n" + expected);
    }

    // Phrase mode and the user's mappings, in the file form and the filter form: --mappings FILE,
    // or the per-user file when there is one; a malformed line is told with its line number and
    // skipped, and the job goes on.
    void phrasesAndMappings_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mappingsFile"); // under the fixture's root; none when empty
        QTest::addColumn<QByteArray>("converted");
        QTest::addColumn<QString>("told"); // on standard error
        const QByteArray gb = QByteArray::fromHex("cdb7b7a2 0a b8c9d4ef"); // 头发 干燥
        const QString ok = "\tOK!\n转换完成!\n";
        QTest::newRow("filter --phrases") << QStringList{"--phrases", "-v", "in.txt"} << "" << QByteArray::fromHex("c059be76 0a b0aec0ea") << "(标准输出)" + ok;
        QTest::newRow("tables by default") << QStringList{"in.txt", "-", "-v"} << "" << QByteArray::fromHex("c059b56f 0a a47ac0ea") << "(标准输出)" + ok;
        QTest::newRow("--mappings with a malformed line") << QStringList{"--phrases", "--mappings", "my.txt", "in.txt"} << "my.txt"
                                                          << QByteArray::fromHex("c059b56f 0a b0aec0ea")
                                                          << "{root}/my.txt: line 2: no TAB between source and target; line skipped\n";
        QTest::newRow("the per-user file, table mode") << QStringList{"in.txt", "out.txt"} << "config/Korvane/Korvane/mappings.txt"
                                                       << QByteArray::fromHex("c059b56f 0a b0aec0ea") << "/config/Korvane/Korvane/mappings.txt: line 2";
    }
    void phrasesAndMappings()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mappingsFile);
        QFETCH(QByteArray, converted);
        QFETCH(QString, told);
        writeFile((m_root + "/in.txt").toStdString(), QByteArray::fromHex("cdb7b7a2 0a b8c9d4ef"));
        if (!mappingsFile.isEmpty()) // 头发 kept as 頭發 even by phrases; 干 always 乾
            writeFile((m_root + "/" + mappingsFile).toStdString(), "头发\t頭發\n干燥 乾燥\n干\t乾\n");
        const Run result = run(QStringList{"convert", "--gb2big"} + args);
        QCOMPARE(result.exitCode, 0);
        const bool toFile = args.contains("out.txt");
        const QByteArray output = toFile ? readFile((m_root + "/out.txt").toStdString()) : result.outBytes;
        QCOMPARE(output.toHex(' '), converted.toHex(' '));
        QVERIFY2(result.err.contains(told.replace("{root}", m_root)), qPrintable(result.err));
    }

    // A filter whose standard output is appended to its own input would never end.
    void filterRefusesToReadItsOwnOutput()
    {
        QProcess process;
        process.setWorkingDirectory(m_root);
        process.setStandardOutputFile(m_root + "/old.txt", QIODevice::Append);
        process.start(KORVANE_CLI, {"convert", "--gb2big", "old.txt"});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("is both the input and the output"));
        QCOMPARE(readFile((m_root + "/old.txt").toStdString()), QByteArray("old"));
    }

    // With standard input a terminal, the question about an existing destination is asked as
    // the question about a new extension is; --yes and --no answer without asking.
    void questionsAtATerminal_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QByteArray>("written"); // what old.txt holds afterwards
        const QStringList overwrite{"convert", "--gb2big", "src/a.txt", "old.txt"};
        QTest::newRow("overwrite, answered y") << overwrite << QByteArray("y\n") << 0 << 1 << Big5ZhongWen + "\n";
        QTest::newRow("overwrite, answered n") << overwrite << QByteArray("n\n") << 2 << 1 << QByteArray("old");
        QTest::newRow("overwrite, --yes") << overwrite + QStringList{"--yes"} << QByteArray("n\n") << 0 << 0 << Big5ZhongWen + "\n";
        QTest::newRow("overwrite, --no") << overwrite + QStringList{"--no"} << QByteArray("y\n") << 2 << 0 << QByteArray("old");
        QTest::newRow("overwrite and a new extension, answered y twice")
            << QStringList{"convert", "--gb2big", "src/sub/b.md", "old.txt"} << QByteArray("y\ny\n") << 0 << 2 << Big5ZhongWen + "\n";
    }
    void questionsAtATerminal()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, typed);
        QFETCH(int, exitCode);
        QFETCH(int, asked);
        QFETCH(QByteArray, written);
        const Run result = run(args, terminal(typed));
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(prompts(result), asked);
        QCOMPARE(readFile((m_root + "/old.txt").toStdString()), written);
    }

    // A name or a preview cannot reach the terminal raw: control characters and bytes that are
    // not UTF-8 are printed as escapes.
    void hostileNamesAndPreviewsAreEscaped()
    {
        // Made by bytes: a QString path would turn the byte 0xFF into U+FFFD.
        const std::string name = "x\x1b]0;owned\x07\n\xff.evil";
        const QByteArray content = "\x1b]2;retitled\x07\x1b[31m\r\nsecond line\n";
        const int fd = ::open((m_root.toStdString() + "/src/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0 && ::write(fd, content.constData(), std::size_t(content.size())) == content.size());
        ::close(fd);
        // QTemporaryDir, which goes by QString names, could not remove them.
        const auto removeByBytes = qScopeGuard([&] {
            for (const char* folder : {"/src/", "/out/"})
                ::unlink((m_root.toStdString() + folder + name).c_str());
        });
        const Run result = run({"convert", "--gb2big", "--folder", "--not-text", "md", "src", "out"}, terminal("n\n"));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(prompts(result), 1);
        QVERIFY(::access((m_root.toStdString() + "/out/" + name).c_str(), F_OK) == 0);
        QVERIFY2(result.out.contains("/out/x\\x1b]0;owned\\x07\\n\\xff.evil\tCopied\n"), qPrintable(result.out));
        QVERIFY2(result.err.contains("\n----\n\\x1b]2;retitled\\x07\\x1b[31m\nsecond line\n----\n"), qPrintable(result.err));
        for (const QByteArray& printed : {result.outBytes, result.errBytes}) {
            for (const char raw : {'\x1b', '\x07', '\xff'})
                QVERIFY(!printed.contains(raw));
        }
    }

    void convertsOneFile()
    {
        const Run result = run({"convert", "--gb2big", "src/a.txt", "new/a.txt"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/new/a.txt").toStdString()), Big5ZhongWen + "\n");
        QCOMPARE(result.out, m_root + "/new/a.txt\tOK!\n转换完成!\n");
    }

    // --crlf: CR LF after every line, for files meant for Windows, in both file commands.
    void crlfOptionEndsEveryLineWithCrLf()
    {
        writeFile((m_root + "/lf.txt").toStdString(), GbZhongWen + "\n" + GbZhongWen);
        QCOMPARE(run({"convert", "--gb2big", "--crlf", "lf.txt", "big5.txt"}).exitCode, 0);
        QCOMPARE(readFile((m_root + "/big5.txt").toStdString()), Big5ZhongWen + "\r\n" + Big5ZhongWen + "\r\n");
        QCOMPARE(run({"replace", "--crlf", "lf.txt", "中", "国", "--encoding", "gbk"}).exitCode, 0);
        QCOMPARE(readFile((m_root + "/lf.txt").toStdString()), GbGuo + GbWen + "\r\n" + GbGuo + GbWen + "\r\n");
    }

    // --yes answers the question about the existing folder; --text answers the text-type
    // question, which is recorded in the list file like an answer in the window; neither is
    // printed.
    void convertsATreeWithAnswersGiven()
    {
        QVERIFY(QDir().mkpath(m_root + "/out"));
        const Run result = run({"convert", "--gb2big", "--folder", "--yes", "--text", "md", "src", "out"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/out/sub/b.md").toStdString()), Big5ZhongWen + "\n");
        QCOMPARE(result.err, QString()); // the options answered, nothing else to tell
        QCOMPARE(readFile(m_list.toStdString()), QByteArray("TXT:YES\r\nMD:YES\r\n"));
    }

    // Nobody to ask (stdin is no terminal) and no rule: the file is copied, and nothing is
    // recorded, so the window asks about it later.
    void unansweredTypeIsCopiedAndNotRecorded()
    {
        const Run result = run({"convert", "--gb2big", "--folder", "src", "out"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile((m_root + "/out/sub/b.md").toStdString()), GbZhongWen + "\n");
        QVERIFY(result.out.contains(m_root + "/out/sub/b.md\tCopied"));
        QCOMPARE(readFile(m_list.toStdString()), QByteArray("TXT:YES\r\n"));
    }

    // One line per file; -q keeps only the failures and the summary. A failure names the file
    // that could not be written, never a temporary file, on standard error.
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
        const Run result = run(args, {}, 200'000);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(tree((m_root + "/out").toStdString()), (QStringList{"a.txt", "sub/", "sub/b.md"}));
        const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(result.err, m_root + "/out/big.txt\t失败: Cannot write " + m_root + "/out/big.txt: File too large\n");
        if (quiet)
            QCOMPARE(lines, (QStringList{"转换完成! 有1个文件失败!"}));
        else
            QCOMPARE(lines, (QStringList{m_root + "/out/a.txt\tOK!", m_root + "/out/sub/b.md\tCopied",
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
        QCOMPARE(readFile((made + "/a.txt").toStdString()), Big5ZhongWen + "\n");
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
        writeFile(big, (GbZhongWen + "\n").repeated(12'000'000));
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
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(m_root + "/big.txt\t已停止"));
    }

    // A filter waiting on a pipe that never ends is stopped by a signal like a file job, and
    // leaves no new file behind.
    void filterStopsOnASignal()
    {
        QProcess process;
        process.setWorkingDirectory(m_root);
        process.start(KORVANE_CLI, {"convert", "--gb2big", "-", "out.txt"});
        QVERIFY(process.waitForStarted());
        process.write(GbZhongWen + "\n");
        // The filter reads the stream once its new file (unnamed until complete) is open.
        const QString fds = "/proc/" + QString::number(process.processId()) + "/fd";
        bool keeping = false;
        for (int i = 0; i < 20'000 && !keeping && process.state() == QProcess::Running; ++i) {
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
                keeping = keeping || fd.symLinkTarget().contains("(deleted)");
            if (!keeping)
                QThread::usleep(200);
        }
        QVERIFY2(keeping, "the filter did not start reading");
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        QVERIFY(!QFileInfo::exists(m_root + "/out.txt"));
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(m_root + "/out.txt\t已停止"));
    }

    // Standard input as a stream: converted as it comes, with no temporary copy (no file may be
    // written, TMPDIR names nothing), in the class its first megabyte decides; bytes after it
    // that do not fit that class fail the conversion, as its output is not the file form's.
    void streamIsConvertedAsItComes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("exitCode");
        const QByteArray ascii(2 << 20, 'a');
        QTest::newRow("3 MB, strict") << QByteArray(3 << 20, 'x') + "\n" + GbZhongWen << "OK!" << 0;
        QTest::newRow("GBK in the first megabyte") << "\x9a\x67\n" + ascii + "\n" << "OK! (GBK)" << 0;
        QTest::newRow("GBK after the first megabyte") << ascii + "\n\x9a\x67\n" << "失败: 编码按前1MB判定为ASCII, 其后却有不是该编码的字节" << 1;
    }
    void streamIsConvertedAsItComes()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, row);
        QFETCH(int, exitCode);
        writeFile((m_root + "/in.txt").toStdString(), text);
        QCOMPARE(run({"convert", "--gb2big", "in.txt", "fileform.txt"}).exitCode, 0);
        qputenv("TMPDIR", (m_root + "/none").toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("TMPDIR"); });
        const Run piped = run({"convert", "--gb2big", "-v"}, pipe(text), 1);
        QCOMPARE(piped.exitCode, exitCode);
        QVERIFY2(piped.err.startsWith("(标准输出)\t" + row), qPrintable(piped.err));
        if (exitCode == 0)
            QVERIFY(piped.outBytes == readFile((m_root + "/fileform.txt").toStdString()));
    }

    // An endless stream: output comes before the input ends, and memory stays small however much
    // has gone through.
    void endlessStreamFlowsInBoundedMemory()
    {
        QProcess process;
        process.setStandardInputFile("/dev/zero");
        process.start(KORVANE_CLI, {"convert", "--gb2big", "-q"});
        QVERIFY(process.waitForStarted());
        qint64 received = 0;
        while (received < (256 << 20) && process.waitForReadyRead(10'000)) {
            const QByteArray bytes = process.readAllStandardOutput();
            QVERIFY(bytes.count('\0') == bytes.size());
            received += bytes.size();
        }
        QCOMPARE(received >= (256 << 20), true);
        QFile status("/proc/" + QString::number(process.processId()) + "/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QString peak = QString::fromUtf8(status.readAll()).section("VmHWM:", 1).section("kB", 0, 0).trimmed();
        QVERIFY2(peak.toLongLong() < 32 * 1024, qPrintable("peak memory " + peak + " kB"));
        process.kill();
        process.waitForFinished();
    }

    // Rows and the summary written to a full (or closed) standard output are not lost silently:
    // the job's exit code is not 0, and standard error says why.
    void failedOutputGivesANonZeroExitCode_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("convert") << QStringList{"convert", "--gb2big", "src/a.txt", "new.txt"};
        QTest::newRow("replace") << QStringList{"replace", "src/a.txt", "x", "y"};
        QTest::newRow("--help") << QStringList{"--help"};
    }
    void failedOutputGivesANonZeroExitCode()
    {
        QFETCH(QStringList, args);
        for (const char* output : {"/dev/full", ""}) {
            QProcess process;
            process.setWorkingDirectory(m_root);
            if (*output)
                process.setStandardOutputFile(output);
            else // closed
                process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
            process.start(KORVANE_CLI, args + (args.size() > 1 ? QStringList{"--list-file", m_list} : QStringList{}));
            process.closeWriteChannel();
            QVERIFY(process.waitForFinished(60'000));
            QCOMPARE(process.exitCode(), 1);
            QVERIFY(process.readAllStandardError().contains("korvane-cli: write error on standard output"));
            QFile::remove(m_root + "/new.txt");
        }
    }

    // A file in no encoding class is converted byte by byte, and its row, the summary and the
    // exit code say so; the other files of the tree are done as usual.
    void undecodableFileGivesExitOne()
    {
        writeFile((m_root + "/src/bad.txt").toStdString(), GbZhongWen + "\n\x80\n");
        const Run result = run({"convert", "--gb2big", "--folder", "--not-text", "md", "src", "out"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(readFile((m_root + "/out/bad.txt").toStdString()), Big5ZhongWen + "\n\x80\n");
        QCOMPARE(readFile((m_root + "/out/a.txt").toStdString()), Big5ZhongWen + "\n");
        QVERIFY2(result.err.contains(m_root + "/out/bad.txt\t按字节转换, 不是任何已知编码(第2行)\n"), qPrintable(result.err));
        QVERIFY(result.out.endsWith("转换完成! 有1个文件不是任何已知编码!\n"));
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

    // FIND and REPLACE are taken in the locale's character set, and what is printed is written in
    // it: under zh_CN.GBK the GBK bytes of 你好 find the UTF-8 你好, and the GBK bytes of 浣犲ソ
    // (which are the UTF-8 bytes of 你好) do not; under zh_TW.BIG5 the BIG5 bytes find BIG5 text.
    // The locales are made for the test in a folder of its own (LOCPATH).
    void replaceTakesTheLocaleCharset_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("find"); // printf(1) escapes, bytes in the locale's set
        QTest::addColumn<QString>("with");
        QTest::addColumn<QByteArray>("rewritten");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed"); // in UTF-8, looked for in what was printed, decoded
        const QByteArray hongKong = QByteArray::fromHex("b36fac4fadbbb4e4aabaa4e5a672a141a7daadccb77cbba1bc73aa46b8dc0a");
        QTest::newRow("GBK terminal, UTF-8 file") << "zh_CN.GBK" << QByteArray("你好\n") << "\\304\\343\\272\\303"
                                                  << "\\324\\331\\274\\373" << QByteArray("再见\n") << 0 << "替换完成!(共替换了1处)";
        QTest::newRow("GBK terminal, GBK bytes of 浣犲ソ") << "zh_CN.GBK" << QByteArray("你好\n")
                                                        << "\\344\\275\\240\\345\\245\\275" << "x" << QByteArray("你好\n") << 0
                                                        << "无匹配,未改动";
        QTest::newRow("BIG5 terminal, BIG5 file") << "zh_TW.BIG5" << hongKong + QByteArray::fromHex("a4a4a4e50a")
                                                  << "\\244\\244\\244\\345" << "\\260\\352\\273\\171"
                                                  << hongKong + QByteArray::fromHex("b0eabb790a") << 0 << "OK!";
        QTest::newRow("UTF-8 terminal, bytes that are not UTF-8") << "C.UTF-8" << QByteArray("你好\n") << "\\304\\343" << "x"
                                                                 << QByteArray("你好\n") << 2 << "the find text is not valid UTF-8 text";
    }
    void replaceTakesTheLocaleCharset()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, content);
        QFETCH(QString, find);
        QFETCH(QString, with);
        QFETCH(QByteArray, rewritten);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        const QString locales = m_root + "/locales";
        QDir().mkpath(locales);
        const QString charset = locale.section('.', 1);
        if (locale != "C.UTF-8" && !QFileInfo::exists(locales + "/" + locale)) {
            QProcess make;
            make.start("localedef", {"-i", locale.section('.', 0, 0), "-f", charset, locales + "/" + locale});
            if (!make.waitForFinished(60'000) || !QFileInfo::exists(locales + "/" + locale))
                QSKIP("localedef cannot make the locale here (Debian package locales)");
        }
        const std::string notes = (m_root + "/notes.txt").toStdString();
        writeFile(notes, content);
        QProcess process;
        process.setWorkingDirectory(m_root);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LOCPATH", locales);
        environment.insert("LC_ALL", locale);
        process.setProcessEnvironment(environment);
        process.start("/bin/sh", {"-c", "exec \"$0\" replace notes.txt \"$(printf \"$1\")\" \"$(printf \"$2\")\" --list-file \"$3\"",
                                  KORVANE_CLI, find, with, m_list});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), exitCode);
        QCOMPARE(readFile(notes).toHex(' '), rewritten.toHex(' '));
        QStringDecoder decode(charset == "GBK" ? "GBK" : charset == "BIG5" ? "Big5" : "UTF-8");
        const QString all = decode(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(all.contains(printed), qPrintable(all));
    }

    // Where each line goes: rows of failures and warnings, and messages, on standard error (with
    // -q too); rows of what was done and the summary on standard output. A message stands alone
    // ("korvane-cli: FILE: ...") and names its file; a refused job prints no summary. The filter
    // form is silent when all went well.
    void streams_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("piped"); // on standard input
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // "*": the converted text, not checked here
        QTest::addColumn<QString>("err");
        const QByteArray bad = GbZhongWen + "\n\x80\n";
        const QString notValid = "按字节转换, 不是任何已知编码(第2行)\n";
        QTest::newRow("a file converted") << QStringList{"convert", "--gb2big", "src/a.txt", "x.txt"} << QByteArray() << 0
                                          << "{root}/x.txt\tOK!\n转换完成!\n" << "";
        QTest::newRow("-q, all well") << QStringList{"convert", "--gb2big", "-q", "src/a.txt", "x.txt"} << QByteArray() << 0
                                      << "转换完成!\n" << "";
        QTest::newRow("a file in no encoding") << QStringList{"convert", "--gb2big", "bad.txt", "x.txt"} << QByteArray() << 1
                                               << "转换完成! 有1个文件不是任何已知编码!\n" << "{root}/x.txt\t" + notValid;
        QTest::newRow("-q keeps the warning") << QStringList{"convert", "--gb2big", "-q", "bad.txt", "x.txt"} << QByteArray() << 1
                                              << "转换完成! 有1个文件不是任何已知编码!\n" << "{root}/x.txt\t" + notValid;
        QTest::newRow("missing source") << QStringList{"convert", "--gb2big", "none.txt", "x.txt"} << QByteArray() << 2
                                        << "" << "korvane-cli: {root}/none.txt: 源文件不存在!\n";
        QTest::newRow("a single file refused by its type")
            << QStringList{"convert", "--gb2big", "--not-text", "md", "src/sub/b.md", "x.txt"} << QByteArray() << 2 << ""
            << "korvane-cli: {root}/src/sub/b.md: 该文件类型是(或是指定的)不可转换的类型!\n";
        QTest::newRow("a tree, a type nobody was asked about")
            << QStringList{"convert", "--gb2big", "--folder", "src", "out"} << QByteArray() << 0
            << "{root}/out/a.txt\tOK!\n{root}/out/sub/b.md\tCopied\n转换完成!\n"
            << "korvane-cli: {root}/src/sub/b.md: 扩展名:MD 是文本文件吗? -> 否 (未问, 不记录)\n";
        QTest::newRow("replace: a file that cannot hold the replacement")
            << QStringList{"replace", "src/a.txt", "中", "ꙮ"} << QByteArray() << 1 << "替换完成!(共替换了0处) 有1个文件失败!\n"
            << "{root}/src/a.txt\t失败: GBK不能表示替换文字, 未改动\n";
        QTest::newRow("filter, all well") << QStringList{"convert", "--gb2big"} << GbZhongWen + "\n" << 0 << "*" << "";
        QTest::newRow("filter, -q") << QStringList{"convert", "--gb2big", "-q"} << GbZhongWen + "\n" << 0 << "*" << "";
        QTest::newRow("filter, -v") << QStringList{"convert", "--gb2big", "-v"} << GbZhongWen + "\n" << 0 << "*"
                                    << "(标准输出)\tOK!\n转换完成!\n";
        QTest::newRow("filter, no encoding") << QStringList{"convert", "--gb2big"} << bad << 1 << "*" << "(标准输出)\t" + notValid;
    }
    void streams()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, piped);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        writeFile((m_root + "/bad.txt").toStdString(), GbZhongWen + "\n\x80\n");
        const Run result = run(args, pipe(piped));
        QCOMPARE(result.exitCode, exitCode);
        if (out != "*")
            QCOMPARE(result.out, out.replace("{root}", m_root));
        QCOMPARE(result.err, err.replace("{root}", m_root));
    }

    // A list file that holds other answers keeps the built-in text types: an answer given in one
    // run does not make the next run copy (or refuse) every .txt file.
    void builtInTypesOutliveTheListFile()
    {
        QVERIFY(QFile::remove(m_list));
        const Run asked = run({"convert", "--gb2big", "src/sub/b.md", "b.md"}, terminal("y\n"));
        QCOMPARE(asked.exitCode, 0);
        QCOMPARE(readFile(m_list.toStdString()), QByteArray("MD:YES\r\n"));

        const Run next = run({"convert", "--gb2big", "--folder", "src", "out"});
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(readFile((m_root + "/out/a.txt").toStdString()), Big5ZhongWen + "\n");
        QCOMPARE(readFile((m_root + "/out/sub/b.md").toStdString()), Big5ZhongWen + "\n");
        QCOMPARE(next.err, QString());
        QCOMPARE(run({"convert", "--gb2big", "src/a.txt", "a.txt"}).exitCode, 0);
    }

    // A job that runs longer than a second shows a progress line on standard error when that is
    // a terminal: files done, and the bytes of a long file; erased at the end. None when standard
    // error is not a terminal, or with -q. (The question about the file's type, answered after a
    // while at the terminal, makes the job long.)
    void progressLineOnlyAtATerminal_data()
    {
        QTest::addColumn<bool>("errorsAtTerminal");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("standard error a terminal") << true << false;
        QTest::newRow("standard error a pipe") << false << false;
        QTest::newRow("-q") << true << true;
    }
    void progressLineOnlyAtATerminal()
    {
        QFETCH(bool, errorsAtTerminal);
        QFETCH(bool, quiet);
        writeFile((m_root + "/long.md").toStdString(), (GbZhongWen + "\n").repeated(200'000)); // 1 MB: several blocks
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            qFatal("no pseudo-terminal");
        const auto closeTerminal = qScopeGuard([&] {
            ::close(master);
            ::close(slave);
        });
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        QProcess process;
        process.setWorkingDirectory(m_root);
        process.setChildProcessModifier([slave, errorsAtTerminal] {
            ::dup2(slave, STDIN_FILENO);
            if (errorsAtTerminal)
                ::dup2(slave, STDERR_FILENO);
        });
        QStringList args{"convert", "--gb2big", "long.md", "long-big5.md", "--list-file", m_list};
        if (quiet)
            args << "-q";
        process.start(KORVANE_CLI, args);
        QVERIFY(process.waitForStarted());
        QThread::msleep(1200);
        QCOMPARE(::write(master, "y\n", 2), ssize_t(2));
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 0);
        QByteArray terminalText;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            terminalText.append(buffer, got);
        const QByteArray errors = errorsAtTerminal ? terminalText : process.readAllStandardError();
        const bool shown = errors.contains("\r\x1b[K已处理 0/1 个文件  ") && errors.contains(" MB / 1.0 MB");
        QVERIFY2(shown == (errorsAtTerminal && !quiet), errors.constData());
        QVERIFY(errors.contains("\x1b[K") == shown); // nothing else redraws
        if (shown) // erased before the program ends
            QVERIFY(errors.endsWith("\r\x1b[K"));
        QCOMPARE(readFile((m_root + "/long-big5.md").toStdString()).size(), qsizetype(1'000'000));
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
        QCOMPARE(readFile((m_root + "/src/sub/b.md").toStdString()), GbGuo + GbWen + "\n");
        QVERIFY(chinese.out.endsWith("替换完成!(共替换了2处)\n"));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "CliTest.moc"
