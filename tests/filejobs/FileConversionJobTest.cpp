// SPDX-License-Identifier: GPL-3.0-or-later
// The file conversion job: Start's checks and questions, ConvertFile's rows, ProcessText's
// output, and that no failure loses data or passes for success.
#include "ScriptedHost.h"
#include "FileSystem.h"
#include "TestFiles.h"
#include "Workbench.h"
#include "SampleText.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace korvane;
using korvane::testing::ScriptedHost;
using korvane::testing::readFile;
using korvane::testing::tree;
using korvane::testing::writeFile;
using korvane::testing::GbZhongWen;
using korvane::testing::Big5ZhongWen;

namespace {


// One job on a fixture folder: a host, a workbench whose list file knows TXT as text and BIN as
// not, and the source tree src/ with a.txt, sub/b.txt and sub/c.bin.
struct Fixture {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    ScriptedHost host;
    Workbench workbench{host, root + "/list/txtfile.txt"};

    Fixture()
    {
        writeFile(root + "/src/a.txt", GbZhongWen + "\n");
        writeFile(root + "/src/sub/b.txt", "b\r\n" + GbZhongWen);
        writeFile(root + "/src/sub/c.bin", QByteArray("\x00\xFF\r\x01", 4));
        writeFile(root + "/list/txtfile.txt", "TXT:YES\r\nBIN:NO\r\n");
        workbench.AddEname();
    }

    JobResult start(bool folderCase, const std::string& source, const std::string& dest, int way = 1)
    {
        host.folderCase = folderCase;
        host.fields[Field::Text1] = source;
        host.fields[Field::Text2] = dest;
        return workbench.Start(way);
    }

    QStringList rows() const
    {
        QStringList rows;
        for (const auto& row : host.rows)
            rows << QString::fromStdString(row.text + " | " + row.smallIcon + " | " + row.result + " | " + row.resultIcon);
        return rows;
    }
};

// Gives this process mounts of its own, so that a bind mount made here is seen nowhere else and
// ends with the process; false where that is not allowed (not root, or a confined container).
bool ownMounts()
{
    static const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

// A bind mount, undone when it goes out of scope (before the fixture folder is removed, so the
// removal never reaches through it into the folder mounted).
struct BindMount {
    std::string at;
    bool made;
    BindMount(const std::string& folder, const std::string& mountPoint)
        : at(mountPoint), made(::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0)
    {
    }
    ~BindMount()
    {
        if (made)
            ::umount2(at.c_str(), MNT_DETACH);
    }
};

} // namespace

class FileConversionJobTest : public QObject {
    Q_OBJECT

private slots:
    // Each check of Start: the messages it shows (with the answers given), whether the job then
    // ran, and what the destination box reads afterwards. Paths are written with {root} for the
    // fixture folder, which is also the home folder here.
    void checksAndQuestions_data()
    {
        QTest::addColumn<bool>("folderCase");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("answers");  // Y/N for each question
        QTest::addColumn<QString>("messages"); // "|"-separated
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("destAfter");

        const QString inside = "目标文件夹不能是源文件夹的子文件夹或与源文件夹相同!";
        const QString folderExists = "目标文件夹已经存在!要继续吗?";
        const QString fileExists = "目标文件已经存在!要继续吗?";
        QTest::newRow("folder: empty destination") << true << "{root}/src" << "" << "" << "请指定存放位置!" << false << "";
        QTest::newRow("folder: bare name goes to the home folder") << true << "{root}/src" << "out" << "" << "" << true << "{root}/out";
        QTest::newRow("folder: bare name of the source") << true << "{root}/src" << "src" << "" << inside << false << "{root}/src";
        QTest::newRow("folder: the source itself") << true << "{root}/src" << "{root}/src" << "" << inside << false << "{root}/src";
        QTest::newRow("folder: inside the source") << true << "{root}/src" << "{root}/src/new" << "" << inside << false << "{root}/src/new";
        QTest::newRow("folder: sibling with the source's name in it passes") << true << "{root}/src" << "{root}/src2" << "" << "" << true << "{root}/src2";
        QTest::newRow("folder: inside, spelled with . and //") << true << "{root}/./src" << "{root}//src/./new" << "" << inside << false << "{root}//src/./new";
        QTest::newRow("folder: out of the source through ..") << true << "{root}/src" << "{root}/src/../made" << "" << "" << true << "{root}/src/../made";
        QTest::newRow("folder: inside after resolving ..") << true << "{root}/src" << "{root}/x/../src/new" << "" << inside << false << "{root}/x/../src/new";
        QTest::newRow("folder: inside through a link") << true << "{root}/src" << "{root}/link/new" << "" << inside << false << "{root}/link/new";
        QTest::newRow("folder: parent of the source passes") << true << "{root}/src" << "{root}" << "N" << folderExists << false << "{root}";
        QTest::newRow("folder: existing destination, No") << true << "{root}/src" << "{root}/old" << "N" << folderExists << false << "{root}/old";
        QTest::newRow("folder: existing destination, Yes") << true << "{root}/src" << "{root}/old" << "Y" << folderExists << true << "{root}/old";
        QTest::newRow("folder: missing ancestors made") << true << "{root}/src" << "{root}/new/deeper" << "" << "" << true << "{root}/new/deeper";
        QTest::newRow("folder: source missing") << true << "{root}/none" << "{root}/out" << "" << "源文件夹不存在!" << false << "{root}/out";
        QTest::newRow("folder: source is a file") << true << "{root}/src/a.txt" << "{root}/out" << "" << "源文件夹不存在!" << false << "{root}/out";
        QTest::newRow("file: empty destination") << false << "{root}/src/a.txt" << "" << "" << "请在\"存放于\"文本框中指定新文件名!" << false << "";
        QTest::newRow("file: bare name goes to the home folder") << false << "{root}/src/a.txt" << "n.txt" << "" << "" << true << "{root}/n.txt";
        QTest::newRow("file: the source itself") << false << "{root}/src/a.txt" << "{root}/src/a.txt" << "" << "新文件不能是源文件本身!" << false << "{root}/src/a.txt";
        QTest::newRow("file: the source through a link") << false << "{root}/src/a.txt" << "{root}/link/./a.txt" << "" << "新文件不能是源文件本身!" << false << "{root}/link/./a.txt";
        QTest::newRow("file: existing file, No") << false << "{root}/src/a.txt" << "{root}/old/a.txt" << "N" << fileExists << false << "{root}/old/a.txt";
        QTest::newRow("file: existing file, Yes") << false << "{root}/src/a.txt" << "{root}/old/a.txt" << "Y" << fileExists << true << "{root}/old/a.txt";
        QTest::newRow("file: a FIFO there, No") << false << "{root}/src/a.txt" << "{root}/pipe" << "N" << fileExists << false << "{root}/pipe";
        QTest::newRow("file: a dangling link there, No") << false << "{root}/src/a.txt" << "{root}/dangling" << "N" << fileExists << false << "{root}/dangling";
        QTest::newRow("file: a folder of that name") << false << "{root}/src/a.txt" << "{root}/old" << "" << "新文件名是一个已有的文件夹: {root}/old" << false << "{root}/old";
        QTest::newRow("file: new folder made") << false << "{root}/src/a.txt" << "{root}/new/a.txt" << "" << "" << true << "{root}/new/a.txt";
        QTest::newRow("file: source missing") << false << "{root}/none.txt" << "{root}/n.txt" << "" << "源文件不存在!" << false << "{root}/n.txt";
        QTest::newRow("file: source is a FIFO") << false << "{root}/pipe" << "{root}/n.txt" << "" << "源文件不是普通文件(是管道、套接字或设备), 不能转换!" << false << "{root}/n.txt";
    }
    void checksAndQuestions()
    {
        QFETCH(bool, folderCase);
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(QString, answers);
        QFETCH(QString, messages);
        QFETCH(bool, runs);
        QFETCH(QString, destAfter);

        Fixture f;
        qputenv("HOME", QByteArray::fromStdString(f.root));
        writeFile(f.root + "/old/a.txt", "old");
        QVERIFY(QFile::link(QString::fromStdString(f.root + "/src"), QString::fromStdString(f.root + "/link")));
        QCOMPARE(::mkfifo((f.root + "/pipe").c_str(), 0600), 0);
        QVERIFY(QFile::link("nowhere", QString::fromStdString(f.root + "/dangling")));
        for (const QChar answer : answers)
            f.host.answers.push_back(answer == 'Y' ? Answer::Yes : Answer::No);
        const auto expand = [&](QString text) { return text.replace("{root}", QString::fromStdString(f.root)); };
        const QStringList before = tree(f.root);

        const JobResult result = f.start(folderCase, expand(source).toStdString(), expand(dest).toStdString());

        QStringList shown;
        for (const Message& m : f.host.messages)
            shown << QString::fromStdString(m.text);
        QCOMPARE(shown.join('|'), expand(messages));
        QCOMPARE(result.refused, !runs);
        QCOMPARE(QString::fromStdString(f.host.fields[Field::Text2]), expand(destAfter));
        if (runs) {
            QCOMPARE(f.host.statuses.front(), std::string("开始转换..."));
            QCOMPARE(f.host.statuses.back(), std::string("转换完成!"));
            QCOMPARE(result.filesFailed, 0u);
            QVERIFY(fso::FileExists(fso::normalPath(expand(destAfter).toStdString()) + (folderCase ? "/a.txt" : "")));
        } else {
            QVERIFY(f.host.statuses.empty());
            QVERIFY(f.host.rows.empty());
            QCOMPARE(tree(f.root), before);
        }
        for (const Message& m : f.host.messages) {
            QCOMPARE(m.title, std::string("系统提示"));
            QCOMPARE(m.buttons == Buttons::YesNo, m.icon == MessageIcon::Question);
            if (m.buttons == Buttons::YesNo)
                QCOMPARE(m.defaultButton, Answer::Yes);
        }
    }

    // A whole tree: text files converted, others copied byte for byte, the folders mirrored,
    // a read-only file of the same relative path replaced, one row per file in walk order.
    void folderCaseMirrorsTheTree()
    {
        Fixture f;
        writeFile(f.root + "/out/sub/b.txt", "old");
        ::chmod((f.root + "/out/sub/b.txt").c_str(), 0444);
        QDir().mkpath(QString::fromStdString(f.root + "/src/empty"));
        f.host.answers = {Answer::Yes};

        const JobResult result = f.start(true, f.root + "/src", f.root + "/out");

        QCOMPARE(result.filesHandled, 3u);
        QCOMPARE(tree(f.root + "/out"), (QStringList{"a.txt", "empty/", "sub/", "sub/b.txt", "sub/c.bin"}));
        QCOMPARE(readFile(f.root + "/out/a.txt"), Big5ZhongWen + "\n");
        QCOMPARE(readFile(f.root + "/out/sub/b.txt"), "b\r\n" + Big5ZhongWen);
        QCOMPARE(readFile(f.root + "/out/sub/c.bin"), QByteArray("\x00\xFF\r\x01", 4));
        QCOMPARE(f.rows(), (QStringList{
            QString::fromStdString(f.root + "/out/a.txt | happy | OK! | ok2"),
            QString::fromStdString(f.root + "/out/sub/b.txt | happy | OK! | ok2"),
            QString::fromStdString(f.root + "/out/sub/c.bin | happy | Copied | ok")}));
        QCOMPARE(f.host.statuses, (std::vector<std::string>{"开始转换...", f.root + "/src/a.txt",
                                                           f.root + "/src/sub/b.txt", f.root + "/src/sub/c.bin", "转换完成!"}));
        // Counted while walking: never more done than found, all of them at the end.
        for (const auto& [done, total] : f.host.progress)
            QVERIFY(done <= total);
        QCOMPARE(f.host.progress.at(f.host.progress.size() - 2), (std::pair<std::uint64_t, std::uint64_t>(3, 3)));
        QCOMPARE(f.host.progress.back(), (std::pair<std::uint64_t, std::uint64_t>(0, 0)));
        QCOMPARE(readFile(f.root + "/src/a.txt"), GbZhongWen + "\n"); // the source is only read
    }

    void emptySourceFolderMakesOnlyTheDestination()
    {
        Fixture f;
        QDir().mkpath(QString::fromStdString(f.root + "/blank"));
        const JobResult result = f.start(true, f.root + "/blank", f.root + "/made");
        QVERIFY(!result.refused);
        QVERIFY(fso::FolderExists(f.root + "/made"));
        QVERIFY(f.host.rows.empty());
        QCOMPARE(f.host.statuses, (std::vector<std::string>{"开始转换...", "转换完成!"}));
    }

    // One text file into a new file, in the job's direction: every line keeps its line end
    // unless CR LF after every line was chosen.
    void processTextLineEnds_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("converted");
        QTest::newRow("empty file") << 1 << false << QByteArray() << QByteArray();
        QTest::newRow("last line without line end") << 1 << false << QByteArray("a") << QByteArray("a");
        QTest::newRow("LF, CR LF and lone CR kept") << 1 << false << QByteArray("a\nb\r\nc\rd") << QByteArray("a\nb\r\nc\rd");
        QTest::newRow("GB to BIG5") << 1 << false << GbZhongWen + "\n" + GbZhongWen << Big5ZhongWen + "\n" + Big5ZhongWen;
        QTest::newRow("BIG5 to GB") << 2 << false << Big5ZhongWen + "\r\n" << GbZhongWen + "\r\n";
        QTest::newRow("CR LF: every line ends CR LF") << 1 << true << "a\nb\r" + GbZhongWen << "a\r\nb\r\n" + Big5ZhongWen + "\r\n";
        QTest::newRow("CR LF: two CR LF lines, no third") << 1 << true << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("CR LF: empty line") << 1 << true << QByteArray("\n") << QByteArray("\r\n");
        QTest::newRow("CR LF: empty file") << 1 << true << QByteArray() << QByteArray();
    }
    void processTextLineEnds()
    {
        QFETCH(int, way);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, converted);
        Fixture f;
        writeFile(f.root + "/in.txt", content);
        f.workbench.setLineEnds(crlf ? LineEnds::CrLf : LineEnds::AsRead);
        const JobResult result = f.start(false, f.root + "/in.txt", f.root + "/new/out.txt", way);
        QCOMPARE(result.filesHandled, 1u);
        QCOMPARE(readFile(f.root + "/new/out.txt"), converted);
        QCOMPARE(f.rows(), QStringList{QString::fromStdString(f.root + "/new/out.txt | happy | OK! | ok2")});
        QCOMPARE(f.host.statuses, (std::vector<std::string>{"开始转换...", "转换完成!"}));
    }

    // Each encoding class in each direction, with every kind of line end and a last line without
    // one (or CR LF after every line): the exact bytes, the row, and the final status, which
    // counts a file in no class. Bytes are in hex; the GBK row is the text 歡迎來到中國，中国欢迎你.
    void convertsEachEncodingClass_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("converted");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("icon");
        const auto row = [](const char* name, int way, bool crlf, const char* in, const char* out, const char* result, const char* icon) {
            QTest::newRow(name) << way << crlf << QByteArray::fromHex(in) << QByteArray::fromHex(out) << result << icon;
        };
        const char* gbkText = "9a67d3ad 0a 81edb5bd 0d0a d6d087f8 0d a3acd6d0b9fabbb6d3adc4e3";
        const char* gbkToBig5 = "c577aaef 0a a8d3a8ec 0d0a a4a4b0ea 0d a141a4a4b0eac577aaefa741";
        row("GB2312 to BIG5", 1, false, "d6d0 0a cec4 0d0a 41 0d b9fa", "a4a4 0a a4e5 0d0a 41 0d b0ea", "OK!", "ok2");
        row("GBK: every character in step", 1, false, gbkText, gbkToBig5, "OK! (GBK)", "ok2");
        row("GBK, CR LF after every line", 1, true, gbkText,
            "c577aaef 0d0a a8d3a8ec 0d0a a4a4b0ea 0d0a a141a4a4b0eac577aaefa741 0d0a", "OK! (GBK)", "ok2");
        row("GBK: 啰 has no BIG5 code", 1, false, "d6d0 0d 86aa 41", "a4a4 0d a140 41",
            "OK! (GBK), 有1个字符BIG5无法表示, 写作填充码", "exclem");
        row("UTF-8: simplified to traditional, emoji and accent kept", 1, false, "e4b8ad 0a e59bbd 0d0a f09f9880 0d c3a0",
            "e4b8ad 0a e59c8b 0d0a f09f9880 0d c3a0", "OK! (UTF-8)", "ok2");
        row("UTF-8, CR LF after every line", 1, true, "e59bbd 0a c3a0", "e59c8b 0d0a c3a0 0d0a", "OK! (UTF-8)", "ok2");
        row("undecodable: byte-wise, line named", 1, false, "d6d0 0d0a 41 0a 80 d6d0", "a4a4 0d0a 41 0a 80 a4a4",
            "按字节转换, 不是任何已知编码(第3行)", "exclem");
        row("undecodable, CR LF after every line", 1, true, "d6d0 0d 80", "a4a4 0d0a 80 0d0a",
            "按字节转换, 不是任何已知编码(第2行)", "exclem");
        row("undecodable: ends in a lone lead byte", 1, false, "78 d6", "78 d6", "按字节转换, 不是任何已知编码(第1行)", "exclem");
        row("BIG5 to GB2312", 2, false, "a4a4 0d a4e5 0a b0ea", "d6d0 0d cec4 0a b9fa", "OK!", "ok2");
        row("Big5-HKSCS: 嘅 ① 𠵱 呎, 𠵱 filled", 2, false, "b36fac4fadbbb4e4aabaa4e5a672a141a7daadccb77cbba1bc73aa46b8dc 0a 9def 0a c6a1 0d0a 9f4d a760 0d",
            "d5e2cac7cfe3b8dbb5c4cec4d7d6a3acced2c3c7bbe1cbb5b9e3b6abbbb0 0a 86fe 0a a2d9 0d0a a1a1 85d5 0d",
            "OK! (Big5-HKSCS), 有1个字符GBK无法表示, 写作填充码", "exclem");
        row("UTF-8: traditional to simplified", 2, false, "e4b8ade59c8b 0d0a f09f9880", "e4b8ade59bbd 0d0a f09f9880", "OK! (UTF-8)", "ok2");
        row("undecodable BIG5", 2, false, "a4a4 0d 0a 0a a4a0", "d6d0 0d 0a 0a a4a0", "按字节转换, 不是任何已知编码(第3行)", "exclem");
        // Each file by what its bytes are, the direction naming the target: a file already in it
        // is copied; short UTF-8 is UTF-8 though its bytes are also valid GB2312 or BIG5.
        const char* inBig5 = "已是BIG5编码, 照原样复制";
        const char* inGb = "已是GB编码, 照原样复制";
        row("GB2312 服务器 in BIG->GB: already GB", 2, false, "b7fecef1c6f7 0a", "b7fecef1c6f7 0a", inGb, "ok");
        row("BIG5 選項 in GB->BIG: already BIG5", 1, false, "bfefb6b5 0a", "bfefb6b5 0a", inBig5, "ok");
        row("BIG5 參見, CR LF asked: still byte for byte", 1, true, "b0d1a8a3 0a", "b0d1a8a3 0a", inBig5, "ok");
        row("BIG5 繁體中文", 1, false, "c163c5e9a4a4a4e5 0a", "c163c5e9a4a4a4e5 0a", inBig5, "ok");
        row("UTF-8 设置 in GB->BIG", 1, false, "e8aebee7bdae 0a", "e8a8ade7bdae 0a", "OK! (UTF-8)", "ok2");
        row("UTF-8 继续 in GB->BIG", 1, false, "e7bba7e7bbad", "e7b9bce7ba8c", "OK! (UTF-8)", "ok2");
        row("UTF-8 正确 in GB->BIG", 1, false, "e6ada3e7a1ae", "e6ada3e7a2ba", "OK! (UTF-8)", "ok2");
        row("UTF-8 兩個 in BIG->GB", 2, false, "e585a9e5808b", "e4b8a4e4b8aa", "OK! (UTF-8)", "ok2");
        row("UTF-8 歐洲 in BIG->GB", 2, false, "e6ad90e6b4b2", "e6aca7e6b4b2", "OK! (UTF-8)", "ok2");
        // A byte the tables cannot map stays; a UTF-16 file keeps its mark and its line ends.
        row("x 0xFF e s: kept", 2, false, "78ff65730a", "78ff65730a", "按字节转换, 不是任何已知编码(第1行)", "exclem");
        row("UTF-16LE with its mark, CR LF asked", 1, true, "fffe 2d4e fd56 0a00 0a4e", "fffe 2d4e 0b57 0a00 0a4e", "OK! (UTF-16LE)", "ok2");
        row("UTF-16BE with its mark", 2, false, "feff 570b 000a", "feff 56fd 000a", "OK! (UTF-16BE)", "ok2");
        // GB18030's four-byte codes are kept; a file the detector cannot tell for sure is flagged.
        row("GB18030: 𠀀 kept", 1, false, "d5e2cac7d6d0b9fab5c4cec4d7d6a3acced2c3c7cbb5c6d5cda8bbb0a1a3 95328236 0a",
            "b36fac4fa4a4b0eaaabaa4e5a672a141a7daadccbba1b4b6b371b8dca143 95328236 0a",
            "OK! (GB18030), GBK没有的四字节字符照原样保留", "exclem");
        row("unsure: converted and flagged", 2, false, "a4a4 0a 9def", "d6d0 0a 86fe", "OK! (Big5-HKSCS), 编码不能确定, 请核对", "exclem");
        // Every fill written is counted, in table mode too.
        row("GB2312 叁 filled and counted", 1, false, "c8fe d6d0b9fa 0a", "a140 a4a4b0ea 0a", "OK!, 有1个字符BIG5无法表示, 写作填充码", "exclem");
    }
    void convertsEachEncodingClass()
    {
        QFETCH(int, way);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, converted);
        QFETCH(QString, result);
        QFETCH(QString, icon);
        Fixture f;
        writeFile(f.root + "/in.txt", content);
        f.workbench.setLineEnds(crlf ? LineEnds::CrLf : LineEnds::AsRead);
        const JobResult job = f.start(false, f.root + "/in.txt", f.root + "/out.txt", way);
        QCOMPARE(readFile(f.root + "/out.txt").toHex(' '), converted.toHex(' '));
        // A file done in part (fill codes, in no encoding) does not smile.
        const QString rowIcon = icon == "exclem" ? "sad" : "happy";
        QCOMPARE(f.rows(), QStringList{QString::fromStdString(f.root + "/out.txt | ") + rowIcon + " | " + result + " | " + icon});
        const bool undecodable = result.startsWith("按字节转换");
        QCOMPARE(job.filesUndecodable, undecodable ? 1u : 0u);
        QCOMPARE(job.filesFailed, 0u);
        const bool inTarget = result.startsWith("已是");
        QCOMPARE(job.filesInTarget, inTarget ? 1u : 0u);
        const bool unsure = result.contains("编码不能确定");
        QCOMPARE(job.filesUnsure, unsure ? 1u : 0u);
        QCOMPARE(f.host.statuses.back(), undecodable ? std::string("转换完成! 有1个文件不是任何已知编码!")
                                         : inTarget  ? std::string("转换完成! 有1个文件已是目标编码, 照原样复制.")
                                         : unsure    ? std::string("转换完成! 有1个文件编码不能确定!")
                                                     : std::string("转换完成!"));
    }

    // The new file gets the source's bits less the umask, as cp gives them, and keeps a
    // set-user-ID bit only when it has the source's owner; the source's bits never change.
    void permissionBitsAsCpGivesThem_data()
    {
        QTest::addColumn<unsigned>("source");
        QTest::addColumn<unsigned>("mask");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<unsigned>("made");
        QTest::newRow("read-only") << 0444u << 022u << false << 0444u;
        QTest::newRow("group bits") << 0640u << 022u << false << 0640u;
        QTest::newRow("umask takes write bits") << 0666u << 022u << false << 0644u;
        QTest::newRow("strict umask") << 0755u << 077u << false << 0700u;
        QTest::newRow("set-user-ID, same owner") << 04755u << 022u << false << 04755u;
        QTest::newRow("set-user-ID, other owner") << 06755u << 022u << true << 0755u;
    }
    void permissionBitsAsCpGivesThem()
    {
        QFETCH(unsigned, source);
        QFETCH(unsigned, mask);
        QFETCH(bool, otherOwner);
        QFETCH(unsigned, made);
        if (otherOwner && ::geteuid() != 0)
            QSKIP("giving the source to another owner needs root");
        Fixture f;
        writeFile(f.root + "/in.txt", "x\n");
        if (otherOwner)
            QCOMPARE(::chown((f.root + "/in.txt").c_str(), 65534, 65534), 0);
        QCOMPARE(::chmod((f.root + "/in.txt").c_str(), source), 0);
        const mode_t saved = ::umask(mask);
        f.start(false, f.root + "/in.txt", f.root + "/out.txt");
        ::umask(saved);
        QCOMPARE(testing::permissions(f.root + "/in.txt"), source);
        QCOMPARE(testing::permissions(f.root + "/out.txt"), made);
    }

    // Single file of a type that is not text: refused with its row, before the destination is
    // touched: the file the user agreed to replace stays.
    void singleFileNotTextIsRefused()
    {
        Fixture f;
        writeFile(f.root + "/old.bin", "old");
        f.host.answers = {Answer::Yes};
        const JobResult result = f.start(false, f.root + "/src/sub/c.bin", f.root + "/old.bin");
        QVERIFY(result.refused);
        QCOMPARE(readFile(f.root + "/old.bin"), QByteArray("old"));
        QCOMPARE(f.rows(), QStringList{"该文件类型是(或是指定的)不可转换的类型! | sad | Cancel | donot"});
        QCOMPARE(f.host.statuses, (std::vector<std::string>{"开始转换...", "转换完成!"}));
    }

    // The text files of a tree convert two at a time, one on each thread, while the walk goes on:
    // every file is converted, and the rows, a failure's and the copies' among them, keep the
    // order of the walk (the order of the status line).
    void filesConvertedTwoAtATimeKeepTheWalkOrder()
    {
        Fixture f;
        for (int folder = 0; folder < 4; ++folder) {
            for (int file = 0; file < 60; ++file) {
                const std::string path = f.root + "/src/f" + std::to_string(folder) + "/" + std::to_string(file);
                writeFile(path + (file % 7 == 0 ? ".bin" : ".txt"), GbZhongWen.repeated(file * 40) + "\n");
            }
        }
        writeFile(f.root + "/src/f2/too-big.txt", QByteArray(300'000, 'x') + "\n");
        JobResult result;
        {
            testing::FileSizeLimit limit(100'000);
            result = f.start(true, f.root + "/src", f.root + "/out");
        }
        QCOMPARE(result.filesFailed, 1u);
        QCOMPARE(result.filesHandled, 243u);
        QStringList walked; // each file's row text, in the order the status line named the files
        for (const std::string& status : f.host.statuses) {
            if (status.starts_with(f.root + "/src/"))
                walked << QString::fromStdString(f.root + "/out/" + status.substr(f.root.size() + 5));
        }
        QStringList rowTexts;
        for (const auto& row : f.host.rows)
            rowTexts << QString::fromStdString(row.text);
        QCOMPARE(rowTexts, walked);
        QCOMPARE(f.host.rows.at(walked.indexOf(QString::fromStdString(f.root + "/out/f2/too-big.txt"))).resultIcon,
                 std::string("error"));
        for (int file = 1; file < 60; file += 7)
            QCOMPARE(readFile(f.root + "/out/f3/" + std::to_string(file) + ".txt"), Big5ZhongWen.repeated(file * 40) + "\n");
    }

    // A file that cannot be written gets a failure row; the job goes on; the file that stood at
    // the target is as it was; no partial or temporary file is left; the last status counts it.
    void failureIsReportedPerFileAndLosesNothing()
    {
        Fixture f;
        writeFile(f.root + "/src/big.txt", QByteArray(300'000, 'x') + "\n");
        writeFile(f.root + "/out/big.txt", "old");
        f.host.answers = {Answer::Yes};
        JobResult result;
        {
            testing::FileSizeLimit limit(100'000);
            result = f.start(true, f.root + "/src", f.root + "/out");
        }
        QCOMPARE(result.filesFailed, 1u);
        QCOMPARE(result.filesHandled, 3u);
        QCOMPARE(readFile(f.root + "/out/big.txt"), QByteArray("old"));
        QCOMPARE(tree(f.root + "/out"), (QStringList{"a.txt", "big.txt", "sub/", "sub/b.txt", "sub/c.bin"}));
        const auto& failed = f.host.rows.at(1);
        QCOMPARE(failed.text, f.root + "/out/big.txt");
        QCOMPARE(failed.resultIcon, std::string("error"));
        QVERIFY2(failed.result.starts_with("失败: ") && failed.result.find("big.txt") != std::string::npos,
                 failed.result.c_str());
        QCOMPARE(f.host.statuses.back(), std::string("转换完成! 有1个文件失败!"));
    }

    // A destination that holds the source maps src/src/x.txt onto src/x.txt: that file is
    // refused rather than the source overwritten.
    void sourceFilesAreNeverTargets()
    {
        Fixture f;
        writeFile(f.root + "/d/src/x.txt", "top\n");
        writeFile(f.root + "/d/src/src/x.txt", "deep\n");
        f.host.answers = {Answer::Yes};
        const JobResult result = f.start(true, f.root + "/d/src", f.root + "/d");
        QCOMPARE(result.filesFailed, 1u);
        QCOMPARE(readFile(f.root + "/d/src/x.txt"), QByteArray("top\n"));
        QCOMPARE(readFile(f.root + "/d/x.txt"), QByteArray("top\n"));
        QCOMPARE(f.host.rows.back().resultIcon, std::string("error"));
    }

    // Links are made again as the same links, FIFOs get a row and are never opened, and paths
    // longer than PATH_MAX with names of NAME_MAX bytes are walked and written like any other.
    void treeOfEveryKindAndDepth()
    {
        Fixture f;
        const std::string src = f.root + "/src";
        QVERIFY(QFile::link("a.txt", QString::fromStdString(src + "/to-a")));
        QVERIFY(QFile::link("sub", QString::fromStdString(src + "/to-sub")));
        QVERIFY(QFile::link("/nowhere", QString::fromStdString(src + "/dangling")));
        QCOMPARE(::mkfifo((src + "/pipe").c_str(), 0600), 0);
        const std::string name(NAME_MAX, 'd');
        const std::string fileName = std::string(NAME_MAX - 4, 'f') + ".txt";
        const int levels = PATH_MAX / NAME_MAX + 4;
        testing::makeDeepChain(src + "/deep", levels, name, fileName, GbZhongWen + "\n");

        const JobResult result = f.start(true, src, f.root + "/out");

        QCOMPARE(result.filesFailed, 0u);
        QCOMPARE(testing::readDeepChain(f.root + "/out/deep", levels, name, fileName), Big5ZhongWen + "\n");
        for (const char* link : {"to-a", "to-sub", "dangling"})
            QCOMPARE(QFile::symLinkTarget(QString::fromStdString(f.root + "/out/" + link)),
                     QFile::symLinkTarget(QString::fromStdString(src + "/" + link)).replace("/src/", "/out/"));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(f.root + "/out/pipe")));
        QVERIFY(f.rows().contains(QString::fromStdString(f.root + "/out/to-a | happy | 符号链接, 照原样建立 | ok")));
        QVERIFY(f.rows().contains(QString::fromStdString(src + "/pipe | sad | 略过: 不是普通文件(管道、套接字或设备), 未打开 | exclem")));
        testing::removeTree(f.root);
    }

    // Links in an existing destination, into the source or out of the tree, are never written
    // through: their subtrees fail with a row, and the files they point at stay byte for byte.
    void linksInTheDestinationAreNotFollowed()
    {
        Fixture f;
        writeFile(f.root + "/elsewhere/keep.txt", "outside");
        writeFile(f.root + "/src/ext/x.txt", GbZhongWen + "\n");
        QDir().mkpath(QString::fromStdString(f.root + "/out"));
        QVERIFY(QFile::link("../src/sub", QString::fromStdString(f.root + "/out/sub")));
        QVERIFY(QFile::link(QString::fromStdString(f.root + "/elsewhere"), QString::fromStdString(f.root + "/out/ext")));
        const QStringList before = tree(f.root + "/src");
        const QByteArray b = readFile(f.root + "/src/sub/b.txt");
        f.host.answers = {Answer::Yes};

        const JobResult result = f.start(true, f.root + "/src", f.root + "/out");

        QCOMPARE(result.filesFailed, 2u);
        QCOMPARE(tree(f.root + "/src"), before);
        QCOMPARE(readFile(f.root + "/src/sub/b.txt"), b);
        QCOMPARE(tree(f.root + "/elsewhere"), QStringList{"keep.txt"});
        QCOMPARE(readFile(f.root + "/out/a.txt"), Big5ZhongWen + "\n");
        QStringList failed;
        for (const auto& row : f.host.rows) {
            if (row.resultIcon == "error")
                failed << QString::fromStdString(row.text);
        }
        QCOMPARE(failed, (QStringList{QString::fromStdString(f.root + "/out/ext"), QString::fromStdString(f.root + "/out/sub")}));
    }

    // A destination inside the source through a bind mount, of the source or of one of its
    // folders, is refused before anything is written; a bind mount of another folder is not.
    void destinationInsideTheSourceThroughABindMount_data()
    {
        QTest::addColumn<QString>("mounted"); // the folder bound at {root}/mnt
        QTest::addColumn<QString>("dest");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the source, below the mount") << "src" << "mnt/new" << true;
        QTest::newRow("a folder of the source, the mount") << "src/sub" << "mnt" << true;
        QTest::newRow("a folder of the source, below the mount") << "src/sub" << "mnt/new/deeper" << true;
        QTest::newRow("a folder beside the source") << "other" << "mnt/new" << false;
    }
    void destinationInsideTheSourceThroughABindMount()
    {
        QFETCH(QString, mounted);
        QFETCH(QString, dest);
        QFETCH(bool, refused);
        if (!ownMounts())
            QSKIP("bind mounts need root and a mount namespace of the test's own");
        Fixture f;
        QDir().mkpath(QString::fromStdString(f.root + "/other"));
        QDir().mkpath(QString::fromStdString(f.root + "/mnt"));
        const BindMount mount(f.root + "/" + mounted.toStdString(), f.root + "/mnt");
        QVERIFY(mount.made);
        const QStringList before = tree(f.root + "/src");
        f.host.answers = {Answer::Yes};

        const JobResult result = f.start(true, f.root + "/src", f.root + "/" + dest.toStdString());

        QCOMPARE(result.refused, refused);
        if (refused) {
            QCOMPARE(f.host.messages.size(), std::size_t(1));
            QCOMPARE(f.host.messages.front().text, std::string("目标文件夹不能是源文件夹的子文件夹或与源文件夹相同!"));
            QVERIFY(f.host.rows.empty());
            QCOMPARE(tree(f.root + "/src"), before);
            QVERIFY(!QFileInfo::exists(QString::fromStdString(f.root + "/mnt/new")));
        } else {
            QCOMPARE(result.filesFailed, 0u);
            QCOMPARE(readFile(f.root + "/other/new/a.txt"), Big5ZhongWen + "\n");
        }
    }

    // The walk keeps two folders open per level. A tree deeper than the descriptors the process
    // may have fails where they run out, with a row naming the folder or file and the reason;
    // every file above is converted whole, none is half written, the source is untouched.
    void treeDeeperThanTheDescriptorLimit()
    {
        Fixture f;
        // A process's first walk raises its limit as far as it may; the limit is lowered after.
        f.start(true, f.root + "/src", f.root + "/first");
        constexpr int Levels = 60;
        std::string folder = f.root + "/src/deep";
        std::vector<std::string> files;
        for (int level = 0; level < Levels; ++level) {
            folder += "/d";
            files.push_back(folder.substr(f.root.size() + 4) + "/f.txt"); // below src/
            writeFile(f.root + "/src" + files.back(), GbZhongWen + "\n");
        }
        const QStringList before = tree(f.root + "/src");
        f.host.rows.clear();
        int open = 0;
        for (int fd = 0; fd < 1024; ++fd)
            open += ::fcntl(fd, F_GETFD) >= 0;
        rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        const rlimit low{rlim_t(open + 40), saved.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

        const JobResult result = f.start(true, f.root + "/src", f.root + "/out");

        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QVERIFY(result.filesFailed > 0);
        QCOMPARE(tree(f.root + "/src"), before);
        std::vector<std::string> failed;
        for (const auto& row : f.host.rows) {
            if (row.resultIcon == "error") {
                failed.push_back(row.text);
                QVERIFY2(row.result.find(std::strerror(EMFILE)) != std::string::npos, row.result.c_str());
            }
        }
        int converted = 0;
        for (const std::string& file : files) {
            const QByteArray out = QFile::exists(QString::fromStdString(f.root + "/out" + file))
                                       ? readFile(f.root + "/out" + file) : QByteArray("<missing>");
            if (out == Big5ZhongWen + "\n") {
                ++converted;
                continue;
            }
            QCOMPARE(out, QByteArray("<missing>"));
            const bool told = std::any_of(failed.begin(), failed.end(), [&](const std::string& path) {
                return fso::isSameOrInside(f.root + "/src" + file, path) || fso::isSameOrInside(f.root + "/out" + file, path);
            });
            QVERIFY2(told, ("no row tells of " + file).c_str());
        }
        QVERIFY(converted > 5);
    }

    // A stop during a file abandons it (nothing of it is left), keeps the files done before it,
    // and the row and status line say the job was stopped and how far it got: a long file
    // converted on the walk's thread, or a short one (short files convert two at a time).
    void stopAbandonsTheFileInProgress_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("long file") << 300'000;
        QTest::newRow("short file") << 3;
    }
    void stopAbandonsTheFileInProgress()
    {
        QFETCH(int, lines);
        Fixture f;
        writeFile(f.root + "/src/b-big.txt", (GbZhongWen + "\n").repeated(lines));
        writeFile(f.root + "/out/b-big.txt", "old");
        f.host.answers = {Answer::Yes};
        f.host.onStatus = [&](const std::string& text) {
            if (text.ends_with("b-big.txt"))
                f.host.requestStop();
        };
        const JobResult result = f.start(true, f.root + "/src", f.root + "/out");
        QVERIFY(result.stopped);
        QCOMPARE(tree(f.root + "/out"), (QStringList{"a.txt", "b-big.txt"}));
        QCOMPARE(readFile(f.root + "/out/b-big.txt"), QByteArray("old"));
        QCOMPARE(readFile(f.root + "/out/a.txt"), Big5ZhongWen + "\n");
        QCOMPARE(f.rows(), (QStringList{QString::fromStdString(f.root + "/out/a.txt | happy | OK! | ok2"),
                                        QString::fromStdString(f.root + "/src/b-big.txt | sad | 已停止 | stop")}));
        QCOMPARE(f.host.statuses.back(), std::string("转换已停止! 已处理1个文件"));
    }

    // Within a file longer than a block the job tells how far it is by bytes, from its second
    // block on; a file of one block tells nothing. The file's row ends them.
    void longFileTellsItsBytes()
    {
        Fixture f;
        const QByteArray text = (GbZhongWen + "\n").repeated(200'000); // 1 MB: several blocks
        writeFile(f.root + "/src/long.txt", text);
        QVERIFY(!f.start(false, f.root + "/src/long.txt", f.root + "/long-big5.txt").refused);
        QVERIFY(!f.host.fileBytes.empty());
        const auto size = std::uint64_t(text.size());
        for (const auto& [done, total] : f.host.fileBytes) {
            QCOMPARE(total, size);
            QVERIFY(done > 0 && done <= size);
        }
        QCOMPARE(f.host.progress.back(), (std::pair<std::uint64_t, std::uint64_t>(0, 0)));

        f.host.fileBytes.clear();
        QVERIFY(!f.start(false, f.root + "/src/a.txt", f.root + "/a-big5.txt").refused);
        QVERIFY(f.host.fileBytes.empty());
    }

    // A click handled during the job's yields cannot start a second job under it, so every line
    // of every file is converted in the direction the job started with.
    void jobKeepsItsDirection()
    {
        Fixture f;
        QByteArray lines;
        for (int i = 0; i < 20'000; ++i)
            lines += GbZhongWen + "\n";
        writeFile(f.root + "/src/many.txt", lines);
        std::vector<JobResult> nested;
        f.host.onYield = [&] {
            f.host.folderCase = false;
            f.host.fields[Field::Text1] = f.root + "/src/a.txt";
            f.host.fields[Field::Text2] = f.root + "/elsewhere.txt";
            nested.push_back(f.workbench.Start(2));
        };
        const JobResult result = f.start(true, f.root + "/src", f.root + "/out", 1);
        QCOMPARE(result.filesFailed, 0u);
        QVERIFY(!nested.empty());
        for (const JobResult& n : nested)
            QVERIFY(n.refused);
        QVERIFY(!fso::FileExists(f.root + "/elsewhere.txt"));
        QCOMPARE(readFile(f.root + "/out/many.txt"), QByteArray(lines).replace(GbZhongWen, Big5ZhongWen));
        QCOMPARE(f.workbench.walker().way, 1);
    }
};

QTEST_GUILESS_MAIN(FileConversionJobTest)
#include "FileConversionJobTest.moc"
