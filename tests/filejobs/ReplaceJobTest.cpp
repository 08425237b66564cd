// SPDX-License-Identifier: GPL-3.0-or-later
// The find-and-replace job: the rewrite in place, a file without a match left alone, rows,
// status texts and the count of changed lines. (Matching itself: FileLayerTest.)
#include "ScriptedHost.h"
#include "FileSystem.h"
#include "TestFiles.h"
#include "Workbench.h"
#include "SampleText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace korvane;
using korvane::testing::ScriptedHost;
using korvane::testing::readFile;
using korvane::testing::tree;
using korvane::testing::writeFile;
using korvane::testing::GbGuo;
using korvane::testing::GbWen;
using korvane::testing::GbZhongWen;

namespace {

// A replace job on a fixture folder whose list file knows TXT as text and BIN as not; the find
// and replace texts are taken in GBK.
struct Fixture {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/files";
    ScriptedHost host;
    Workbench workbench{host, dir.path().toStdString() + "/txtfile.txt"};

    Fixture()
    {
        writeFile(dir.path().toStdString() + "/txtfile.txt", "TXT:YES\r\nBIN:NO\r\n");
        workbench.setCodePage(CodePage("GBK"));
        workbench.AddEname();
        host.mode = WorkMode::Replace;
    }

    JobResult replace(bool folderCase, const std::string& source, const std::string& find, const std::string& with)
    {
        host.folderCase = folderCase;
        host.fields[Field::Text1] = source;
        host.fields[Field::Text2] = find;
        host.fields[Field::Text3] = with;
        return workbench.StartConverOnly(1);
    }
};

// The extended attribute `name` of path; "<none>" when it has none.
QByteArray attributeOf(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? QByteArray("<none>") : QByteArray(value, static_cast<qsizetype>(length));
}

// A POSIX access ACL as the kernel stores it: owner rw, user nobody r, group r, mask r, others none.
QByteArray aclGivingNobodyRead()
{
    QByteArray acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4); // version
    const std::uint32_t undefined = 0xFFFFFFFF;
    for (const auto& [tag, perm, id] : {std::tuple{0x01u, 6u, undefined}, std::tuple{0x02u, 4u, 65534u},
                                        std::tuple{0x04u, 4u, undefined}, std::tuple{0x10u, 4u, undefined},
                                        std::tuple{0x20u, 0u, undefined}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return acl;
}

} // namespace

class ReplaceJobTest : public QObject {
    Q_OBJECT

private slots:
    // One file through the whole job: its content afterwards and the count of changed lines.
    void rewritesTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("rewritten");
        QTest::addColumn<int>("count");
        QTest::newRow("two matches in a line count once") << QByteArray("abxab\n") << "ab" << "X" << false << QByteArray("XxX\n") << 1;
        QTest::newRow("empty replace text deletes") << QByteArray("banana") << "a" << "" << false << QByteArray("bnn") << 1;
        QTest::newRow("replace text holding the find text") << QByteArray("aba") << "a" << "aa" << false << QByteArray("aabaa") << 1;
        QTest::newRow("line ends kept, lines counted") << QByteArray("xa\nb\rya\r\n") << "a" << "c" << false << QByteArray("xc\nb\ryc\r\n") << 2;
        QTest::newRow("CR LF after every line") << QByteArray("xa\nb\rya") << "a" << "c" << true << QByteArray("xc\r\nb\r\nyc\r\n") << 2;
        QTest::newRow("Chinese in the code page") << GbZhongWen << "中" << "国" << false << GbGuo + GbWen << 1;
    }
    void rewritesTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, find);
        QFETCH(QString, with);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, rewritten);
        QFETCH(int, count);
        Fixture f;
        writeFile(f.root + "/a.txt", content);
        f.workbench.setLineEnds(crlf ? LineEnds::CrLf : LineEnds::AsRead);
        const JobResult result = f.replace(false, f.root + "/a.txt", find.toStdString(), with.toStdString());
        QCOMPARE(result.filesHandled, 1u);
        QCOMPARE(readFile(f.root + "/a.txt"), rewritten);
        QCOMPARE(f.workbench.replacementCount(), std::int64_t(count));
        QCOMPARE(tree(f.root), QStringList{"a.txt"});
        QCOMPARE(f.host.statuses.front(), std::string("开始查找..."));
        QCOMPARE(f.host.statuses.back(), "替换完成!(共替换了" + std::to_string(count) + "处)");
        QCOMPARE(f.host.rows.at(0).text + " " + f.host.rows.at(0).result, f.root + "/a.txt OK!");
    }

    // A file in which the find text does not occur is not written at all: the same file (inode),
    // bytes and time stamp, whatever the line-end choice; its row says so.
    void fileWithoutMatchIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("find");
        QTest::addColumn<bool>("crlf");
        QTest::newRow("letter case counts") << QByteArray("ABC") << "abc" << false;
        QTest::newRow("no match across a line end") << QByteArray("a\nb\r\n") << "ab" << false;
        QTest::newRow("CR LF chosen, LF file") << QByteArray("a\nb\n") << "c" << true;
        QTest::newRow("empty file") << QByteArray() << "a" << false;
    }
    void fileWithoutMatchIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, find);
        QFETCH(bool, crlf);
        Fixture f;
        const std::string path = f.root + "/a.txt";
        writeFile(path, content);
        const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        struct stat before {};
        QCOMPARE(::stat(path.c_str(), &before), 0);
        f.workbench.setLineEnds(crlf ? LineEnds::CrLf : LineEnds::AsRead);

        const JobResult result = f.replace(false, path, find.toStdString(), "z");

        struct stat after {};
        QCOMPARE(::stat(path.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_ctim.tv_sec, before.st_ctim.tv_sec); // nothing changed even its attributes
        QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        QCOMPARE(readFile(path), content);
        QCOMPARE(tree(f.root), QStringList{"a.txt"});
        QCOMPARE(result.filesHandled, 1u);
        const auto& row = f.host.rows.at(0);
        QCOMPARE(row.text + " | " + row.smallIcon + " | " + row.result + " | " + row.resultIcon,
                 path + " | happy | 无匹配,未改动 | ok");
        QCOMPARE(f.host.statuses.back(), std::string("替换完成!(共替换了0处)"));
    }

    // The find and replace texts are encoded per file, by its class: legacy files (strict or
    // wider) in the code page, UTF-8 files in UTF-8, whatever the code page; a file in no class
    // is searched in the code page and its row says so; a text the file's encoding cannot hold
    // leaves it alone, with a row saying so; a forced encoding holds for every file. Bytes in hex.
    void replacesInEachEncodingClass_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QByteArray>("rewritten"); // null: left as it was
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("count");
        const auto row = [](const char* name, const char* codePage, bool forced, bool crlf, const char* content, const char* find,
                            const char* with, const char* rewritten, const char* result, const char* icon, int count) {
            QTest::newRow(name) << codePage << forced << crlf << QByteArray::fromHex(content) << QString(find) << QString(with)
                                << (rewritten ? QByteArray::fromHex(rewritten) : QByteArray()) << result << icon << count;
        };
        const char* noMatch = "无匹配,未改动";
        row("GB2312", "GBK", false, false, "d6d0cec4 0a 41", "中", "国", "b9facec4 0a 41", "OK!", "ok2", 1);
        row("GBK", "GBK", false, false, "9a67d3ad 0d0a d6d0b9fa", "中国", "中華", "9a67d3ad 0d0a d6d0c841", "OK! (GBK)", "ok2", 1);
        row("GBK, CR LF", "GBK", false, true, "9a67d3ad 0a d6d0b9fa 0d", "中国", "中華", "9a67d3ad 0d0a d6d0c841 0d0a", "OK! (GBK)", "ok2", 1);
        row("UTF-8 whatever the code page", "GBK", false, false, "e4b8ade69687 0d e6b189e5ad97", "中文", "汉语",
            "e6b189e8afad 0d e6b189e5ad97", "OK! (UTF-8)", "ok2", 1);
        row("UTF-8, CR LF", "GBK", false, true, "e4b8ade69687 0a e6b189e5ad97", "中文", "汉语",
            "e6b189e8afad 0d0a e6b189e5ad97 0d0a", "OK! (UTF-8)", "ok2", 1);
        row("UTF-8: a find text only UTF-8 holds", "GBK", false, false, "61 f09f9880 62 0a", "😀", "x", "61 78 62 0a", "OK! (UTF-8)", "ok2", 1);
        // A file in no encoding, or not in a forced one, is never rewritten.
        row("undecodable: left as it was", "GBK", false, false, "d6d0 0a 80", "中", "国", nullptr,
            "不是任何已知编码(第2行), 未改动", "exclem", 0);
        row("undecodable, CR LF", "GBK", false, true, "d6d0 0d 80", "中", "国", nullptr,
            "不是任何已知编码(第2行), 未改动", "exclem", 0);
        row("unsure: left as it was", "GBK", false, false, "a4a4 0a 9def", "中", "国", nullptr,
            "编码不能确定(可能是Big5-HKSCS), 未改动", "exclem", 0);
        row("no match: GBK", "GBK", false, false, "9a67d3ad", "中", "国", nullptr, noMatch, "ok", 0);
        row("no match: UTF-8", "GBK", false, false, "e6b189e5ad97", "中", "国", nullptr, noMatch, "ok", 0);
        row("no match: undecodable", "GBK", false, false, "41 0a 80", "中", "国", nullptr,
            "不是任何已知编码(第2行), 未改动", "exclem", 0);
        row("GBK cannot hold the find text", "GBK", false, false, "9a67d3ad", "😀", "x", nullptr,
            "无匹配,未改动 (GBK不能表示查找文字)", "ok", 0);
        row("GBK cannot hold the replacement", "GBK", false, false, "41 d6d0", "中", "😀", nullptr,
            "失败: GBK不能表示替换文字, 未改动", "error", 0);
        // A Big5 file in a GB locale: found in its own encoding, HKSCS characters too.
        const char* hongKong = "b36fac4fadbbb4e4aabaa4e5a672a141a7daadccb77cbba1bc73aa46b8dc 0a"; // 這是香港的文字，我們會說廣東話
        const auto big5Row = [&](const char* name, const char* content, const char* find, const char* with, const char* rewritten) {
            row(name, "GBK", false, false, (std::string(hongKong) + content).c_str(), find, with,
                (std::string(hongKong) + rewritten).c_str(), "OK! (Big5-HKSCS)", "ok2", 1);
        };
        big5Row("Big5: HKSCS file", "a4a4 9def", "中", "國", "b0ea 9def");
        big5Row("Big5: an HKSCS character found", "a4a4 9def", "嘅", "中", "a4a4 a4a4");
        big5Row("Big5: an HKSCS character written", "a4a4 0a 9def", "中", "嘅", "9def 0a 9def");
        row("Big5: UTF-8 file", "Big5", false, false, "e4b8ade59c8b", "國", "国", "e4b8ade59bbd", "OK! (UTF-8)", "ok2", 1);
        row("forced GBK: a UTF-8 file that is not GBK", "GBK", true, false, "e4b8ade69687", "中", "国", nullptr,
            "不是有效的GBK编码(第1行), 未改动", "exclem", 0);
        row("forced UTF-8: a GB2312 file", "UTF-8", true, false, "d6d0", "中", "国", nullptr, "不是有效的UTF-8编码(第1行), 未改动", "exclem", 0);
        row("forced UTF-8: BIG5 功 keeps its backslash trail", "UTF-8", true, false, "41 0a a55c", "\\", "/", nullptr,
            "不是有效的UTF-8编码(第2行), 未改动", "exclem", 0);
        row("forced GBK: a GBK file", "GBK", true, false, "d6d0 0a 8140", "中", "国", "b9fa 0a 8140", "OK!", "ok2", 1);
        row("forced GBK: not GBK at the end", "GBK", true, false, "d6d0 0a 80", "中", "国", nullptr, "不是有效的GBK编码(第2行), 未改动", "exclem", 0);
    }
    void replacesInEachEncodingClass()
    {
        QFETCH(QString, codePage);
        QFETCH(bool, forced);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, content);
        QFETCH(QString, find);
        QFETCH(QString, with);
        QFETCH(QByteArray, rewritten);
        QFETCH(QString, result);
        QFETCH(QString, icon);
        QFETCH(int, count);
        Fixture f;
        if (forced)
            f.workbench.forceEncoding(CodePage(codePage.toStdString()));
        else
            f.workbench.setCodePage(CodePage(codePage.toStdString()));
        f.workbench.setLineEnds(crlf ? LineEnds::CrLf : LineEnds::AsRead);
        const std::string path = f.root + "/a.txt";
        writeFile(path, content);

        const JobResult job = f.replace(false, path, find.toStdString(), with.toStdString());

        QCOMPARE(readFile(path).toHex(' '), (rewritten.isNull() ? content : rewritten).toHex(' '));
        QCOMPARE(tree(f.root), QStringList{"a.txt"});
        const auto& row = f.host.rows.at(0);
        QCOMPARE(QString::fromStdString(row.result + " | " + row.resultIcon), result + " | " + icon);
        const bool undecodable = result.contains("不是有效的") || result.contains("不是任何已知编码");
        QCOMPARE(job.filesUndecodable, undecodable ? 1u : 0u);
        QCOMPARE(job.filesUnsure, result.contains("编码不能确定") ? 1u : 0u);
        QCOMPARE(job.filesFailed, icon == "error" ? 1u : 0u);
        std::string status = "替换完成!(共替换了" + std::to_string(count) + "处)";
        if (icon == "error")
            status += " 有1个文件失败!";
        if (job.filesUndecodable > 0)
            status += forced ? " 有1个文件不是有效的" + codePage.toStdString() + "编码!" : std::string(" 有1个文件不是任何已知编码!");
        if (job.filesUnsure > 0)
            status += " 有1个文件编码不能确定!";
        QCOMPARE(f.host.statuses.back(), status);
    }

    void checksEndTheJobBeforeAnythingChanges_data()
    {
        QTest::addColumn<bool>("folderCase");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<bool>("forced");     // GBK forced on every file
        QTest::newRow("empty find text") << true << "{root}" << "" << "" << false;
        QTest::newRow("folder missing") << true << "{root}/none" << "a" << "源文件夹不存在!" << false;
        QTest::newRow("file missing") << false << "{root}/none.txt" << "a" << "源文件不存在!" << false;
        QTest::newRow("folder named in file mode") << false << "{root}" << "a" << "源文件不存在!" << false;
        QTest::newRow("text outside the forced encoding") << true << "{root}" << "😀" << "查找或替换字符中有GBK编码不能表示的字符!" << true;
        QTest::newRow("text in no encoding") << true << "{root}" << "<FF>" << "查找或替换字符中有GBK编码不能表示的字符!" << false;
        QTest::newRow("a line end in the find text") << true << "{root}" << "a\nb" << "查找文字中有换行符(CR或LF)! 查找在每一行之内进行, 不能跨行匹配." << false;
        QTest::newRow("a CR in the find text") << false << "{root}/a.txt" << "a\r" << "查找文字中有换行符(CR或LF)! 查找在每一行之内进行, 不能跨行匹配." << false;
        QTest::newRow("find text equal to the replacement") << true << "{root}" << "b" << "查找文字与替换文字相同, 不会改动任何文件!" << false;
    }
    void checksEndTheJobBeforeAnythingChanges()
    {
        QFETCH(bool, folderCase);
        QFETCH(QString, source);
        QFETCH(QString, find);
        QFETCH(QString, message);
        QFETCH(bool, forced);
        Fixture f;
        if (forced)
            f.workbench.forceEncoding(CodePage("GBK"));
        writeFile(f.root + "/a.txt", "a\n");
        // <FF>: a byte that is not UTF-8, as a console in another locale may give
        const JobResult result = f.replace(folderCase, source.replace("{root}", QString::fromStdString(f.root)).toStdString(),
                                           find == "<FF>" ? std::string("\xFF") : find.toStdString(), "b");
        QVERIFY(result.refused);
        QCOMPARE(QString::fromStdString(f.host.messages.empty() ? "" : f.host.messages[0].text), message);
        QVERIFY(f.host.statuses.empty());
        QVERIFY(f.host.rows.empty());
        QCOMPARE(readFile(f.root + "/a.txt"), QByteArray("a\n"));
    }

    // Folder mode: each file once, in walk order, its path on the status line first; a file of
    // a type that is not text is passed over; no temporary file is announced or left; the final
    // text sums the changed lines of all files.
    void folderModeRowsAndFinalCount()
    {
        Fixture f;
        writeFile(f.root + "/one.txt", "a\na\nb\n");
        writeFile(f.root + "/sub/two.txt", "a\na\na\n");
        writeFile(f.root + "/sub/data.bin", "a\n");
        const JobResult result = f.replace(true, f.root, "a", "b");
        QCOMPARE(result.filesHandled, 3u);
        QStringList rows;
        for (const auto& row : f.host.rows)
            rows << QString::fromStdString(row.text + " " + row.smallIcon + " " + row.result + " " + row.resultIcon);
        QCOMPARE(rows, (QStringList{QString::fromStdString(f.root + "/one.txt happy OK! ok2"),
                                    QString::fromStdString(f.root + "/sub/data.bin happy 略过 ok"),
                                    QString::fromStdString(f.root + "/sub/two.txt happy OK! ok2")}));
        QCOMPARE(f.host.statuses.back(), std::string("替换完成!(共替换了5处)"));
        QVERIFY(std::find(f.host.statuses.begin(), f.host.statuses.end(), f.root + "/sub/two.txt") != f.host.statuses.end());
        QCOMPARE(tree(f.root), (QStringList{"one.txt", "sub/", "sub/data.bin", "sub/two.txt"}));
        QCOMPARE(readFile(f.root + "/sub/data.bin"), QByteArray("a\n"));
        QCOMPARE(readFile(f.root + "/sub/two.txt"), QByteArray("b\nb\nb\n"));
    }

    // Rewritten files are put in place in batches, flushed to disk together: every file of a
    // tree larger than a batch is rewritten, rows keep the walk's order with the files left
    // alone among them, and nothing is left beside the files.
    void rewritesInBatchesKeepTheWalksOrder()
    {
        Fixture f;
        QStringList expectedRows;
        std::vector<std::pair<std::string, QByteArray>> expectedFiles;
        int rewritten = 0;
        for (int i = 0; i < 75; ++i) {
            const bool text = i % 7 != 3;
            const bool match = i % 5 != 4;
            const std::string path = f.root + "/d" + std::to_string(i / 30) + "/f" + std::to_string(100 + i) + (text ? ".txt" : ".bin");
            writeFile(path, match ? "a\n" : "x\n");
            expectedRows << QString::fromStdString(path + " " + (!text ? "略过" : match ? "OK!" : "无匹配,未改动"));
            expectedFiles.emplace_back(path, text && match ? "b\n" : match ? "a\n" : "x\n");
            rewritten += text && match;
        }
        const JobResult result = f.replace(true, f.root, "a", "b");
        QCOMPARE(result.filesHandled, 75u);
        QStringList rows;
        for (const auto& row : f.host.rows)
            rows << QString::fromStdString(row.text + " " + row.result);
        QCOMPARE(rows, expectedRows);
        for (const auto& [path, content] : expectedFiles)
            QCOMPARE(readFile(path), content);
        QCOMPARE(tree(f.root).size(), 75 + 3); // the files and their three folders, nothing else
        QCOMPARE(f.host.statuses.back(), "替换完成!(共替换了" + std::to_string(rewritten) + "处)");
    }

    void singleFileOfAnotherTypeIsRefused()
    {
        Fixture f;
        writeFile(f.root + "/data.bin", "a\n");
        const JobResult result = f.replace(false, f.root + "/data.bin", "a", "b");
        QVERIFY(result.refused);
        QCOMPARE(f.host.rows.at(0).text + " " + f.host.rows.at(0).result + " " + f.host.rows.at(0).resultIcon,
                 std::string("该文件类型是(或是指定的)不可转换的类型! Cancel donot"));
        QCOMPARE(f.host.statuses, (std::vector<std::string>{"开始查找...", "替换完成!(共替换了0处)"}));
        QCOMPARE(readFile(f.root + "/data.bin"), QByteArray("a\n"));
    }

    // The rewrite keeps the permission bits (a read-only file stays read-only), follows a link
    // to the file it names, and leaves a file that bears the temporary name alone.
    void rewriteKeepsWhatIsAroundTheFile()
    {
        Fixture f;
        writeFile(f.root + "/a.txt", "a\n");
        writeFile(f.root + "/tmpa.txt", "a\n");
        ::chmod((f.root + "/a.txt").c_str(), 0444);
        QVERIFY(QFile::link(QString::fromStdString(f.root + "/a.txt"), QString::fromStdString(f.root + "/link.txt")));

        f.replace(false, f.root + "/a.txt", "a", "b");
        QCOMPARE(readFile(f.root + "/a.txt"), QByteArray("b\n"));
        QCOMPARE(testing::permissions(f.root + "/a.txt"), 0444u);
        QCOMPARE(readFile(f.root + "/tmpa.txt"), QByteArray("a\n"));

        f.replace(false, f.root + "/link.txt", "b", "c");
        QVERIFY(QFileInfo(QString::fromStdString(f.root + "/link.txt")).isSymLink());
        QCOMPARE(readFile(f.root + "/a.txt"), QByteArray("c\n"));
        QCOMPARE(testing::permissions(f.root + "/a.txt"), 0444u);
        QCOMPARE(tree(f.root), (QStringList{"a.txt", "link.txt", "tmpa.txt"}));
    }

    // A rewrite that fails is reported as failed, beside its message box; the file is as it
    // was, no temporary file is left, its lines are not counted, and the job goes on.
    void failedRewriteIsNotReportedAsDone()
    {
        Fixture f;
        const QByteArray big = QByteArray("a\n").repeated(100'000);
        writeFile(f.root + "/big.txt", big);
        writeFile(f.root + "/small.txt", "a\n");
        JobResult result;
        {
            testing::FileSizeLimit limit(100'000);
            result = f.replace(true, f.root, "a", "b");
        }
        QCOMPARE(result.filesFailed, 1u);
        QCOMPARE(readFile(f.root + "/big.txt"), big);
        QCOMPARE(readFile(f.root + "/small.txt"), QByteArray("b\n"));
        QCOMPARE(tree(f.root), (QStringList{"big.txt", "small.txt"}));
        QCOMPARE(f.host.rows.at(0).resultIcon, std::string("error"));
        QCOMPARE(f.host.rows.at(1).result, std::string("OK!"));
        QCOMPARE(f.host.messages.size(), std::size_t(1));
        const Message& box = f.host.messages[0];
        QVERIFY2(box.text.starts_with("在查找替换" + f.root + "/big.txt文件时发生错误\r错误原因是:"), box.text.c_str());
        QCOMPARE(box.title, std::string("提示"));
        QCOMPARE(box.icon, MessageIcon::None);
        QCOMPARE(f.host.statuses.back(), std::string("替换完成!(共替换了1处) 有1个文件失败!"));
    }

    // A folder replace follows no link, to a file or a folder: each gets its row, and what it
    // points at is not touched.
    void folderReplaceFollowsNoLink()
    {
        Fixture f;
        const std::string outside = f.dir.path().toStdString() + "/outside";
        writeFile(outside + "/o.txt", "a\n");
        writeFile(f.root + "/real.txt", "a\n");
        QVERIFY(QFile::link(QString::fromStdString(outside + "/o.txt"), QString::fromStdString(f.root + "/c.txt")));
        QVERIFY(QFile::link(QString::fromStdString(outside), QString::fromStdString(f.root + "/dir")));
        const JobResult result = f.replace(true, f.root, "a", "b");
        QCOMPARE(result.filesFailed, 0u);
        QCOMPARE(readFile(outside + "/o.txt"), QByteArray("a\n"));
        QCOMPARE(readFile(f.root + "/real.txt"), QByteArray("b\n"));
        QCOMPARE(f.workbench.replacementCount(), std::int64_t(1));
        QStringList rows;
        for (const auto& row : f.host.rows)
            rows << QString::fromStdString(row.text.substr(f.root.size() + 1) + " " + row.result);
        QCOMPARE(rows, (QStringList{"c.txt 略过: 符号链接, 不跟随", "dir 略过: 符号链接, 不跟随", "real.txt OK!"}));
    }

    // The rewrite keeps what makes the file the one it was: owner, set-user-ID bit, extended
    // attributes and ACL; a file with a second hard link is left as it was, with a row saying why.
    void rewriteKeepsTheFilesIdentity()
    {
        Fixture f;
        writeFile(f.root + "/owned.txt", "a\n");
        writeFile(f.root + "/linked.txt", "a\n");
        QCOMPARE(::link((f.root + "/linked.txt").c_str(), (f.root + "/second.bin").c_str()), 0);
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown((f.root + "/owned.txt").c_str(), 65534, 65534), 0);
        QCOMPARE(::chmod((f.root + "/owned.txt").c_str(), 04640), 0);
        const QByteArray acl = aclGivingNobodyRead();
        const bool attributes = ::setxattr((f.root + "/owned.txt").c_str(), "user.origin", "kept", 4, 0) == 0
            && ::setxattr((f.root + "/owned.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;

        const JobResult result = f.replace(true, f.root, "a", "b");

        QCOMPARE(readFile(f.root + "/owned.txt"), QByteArray("b\n"));
        QCOMPARE(testing::permissions(f.root + "/owned.txt"), 04640u);
        if (root)
            QCOMPARE(QFileInfo(QString::fromStdString(f.root + "/owned.txt")).ownerId(), 65534u);
        if (attributes) {
            QCOMPARE(attributeOf(f.root + "/owned.txt", "user.origin"), QByteArray("kept"));
            QCOMPARE(attributeOf(f.root + "/owned.txt", "system.posix_acl_access"), acl);
        }
        QCOMPARE(result.filesFailed, 1u);
        QCOMPARE(readFile(f.root + "/linked.txt"), QByteArray("a\n"));
        QCOMPARE(readFile(f.root + "/second.bin"), QByteArray("a\n"));
        QCOMPARE(f.host.rows.at(0).text, f.root + "/linked.txt");
        QVERIFY2(f.host.rows.at(0).result.find("2 hard links") != std::string::npos, f.host.rows.at(0).result.c_str());
        if (!attributes)
            QSKIP("no extended attributes or ACLs on this file system; the rest was checked");
    }

    // A name is taken as typed when it exists; blanks are trimmed only otherwise.
    void folderNameTakenAsTyped()
    {
        Fixture f;
        writeFile(f.root + "/sp /a.txt", "a\n");
        writeFile(f.root + "/sp/a.txt", "a\n");
        writeFile(f.root + "/sq/a.txt", "a\n");
        f.replace(true, f.root + "/sp ", "a", "b");
        QCOMPARE(readFile(f.root + "/sp /a.txt"), QByteArray("b\n"));
        QCOMPARE(readFile(f.root + "/sp/a.txt"), QByteArray("a\n"));
        f.replace(true, f.root + "/sq ", "a", "b");
        QCOMPARE(readFile(f.root + "/sq/a.txt"), QByteArray("b\n"));
    }

    // A stop during a rewrite leaves that file as it was; files done before stay done.
    void stopLeavesTheFileInProgressAsItWas()
    {
        Fixture f;
        const QByteArray big = QByteArray("a\n").repeated(200'000);
        writeFile(f.root + "/a-small.txt", "a\n");
        writeFile(f.root + "/b-big.txt", big);
        f.host.onStatus = [&](const std::string& text) {
            if (text.ends_with("b-big.txt"))
                f.host.requestStop();
        };
        const JobResult result = f.replace(true, f.root, "a", "b");
        QVERIFY(result.stopped);
        QCOMPARE(readFile(f.root + "/a-small.txt"), QByteArray("b\n"));
        QCOMPARE(readFile(f.root + "/b-big.txt"), big);
        QCOMPARE(tree(f.root), (QStringList{"a-small.txt", "b-big.txt"}));
        QCOMPARE(f.host.rows.back().text + " " + f.host.rows.back().result + " " + f.host.rows.back().resultIcon,
                 f.root + "/b-big.txt 已停止 stop");
        QCOMPARE(f.host.statuses.back(), std::string("替换已停止! 已处理1个文件(共替换了1处)"));
    }

    // Another program puts a new file under the name while the job rewrites it: that file stays
    // and the rewrite fails with its row (two jobs on one file lose nothing).
    void fileReplacedMeanwhileIsLeftToTheOtherProgram()
    {
        Fixture f;
        writeFile(f.root + "/a.txt", "a\n");
        f.host.onStatus = [&](const std::string& text) {
            if (text == "替换了1处") {
                writeFile(f.root + "/other", "theirs");
                QCOMPARE(::rename((f.root + "/other").c_str(), (f.root + "/a.txt").c_str()), 0);
            }
        };
        const JobResult result = f.replace(false, f.root + "/a.txt", "a", "b");
        QCOMPARE(result.filesFailed, 1u);
        QCOMPARE(readFile(f.root + "/a.txt"), QByteArray("theirs"));
        QCOMPARE(tree(f.root), QStringList{"a.txt"});
        QCOMPARE(f.host.rows.back().resultIcon, std::string("error"));
    }

    void countGoesPast32767()
    {
        Fixture f;
        writeFile(f.root + "/many.txt", QByteArray("a\n").repeated(40'000));
        const JobResult result = f.replace(false, f.root + "/many.txt", "a", "b");
        QCOMPARE(result.filesFailed, 0u);
        QCOMPARE(f.host.statuses.back(), std::string("替换完成!(共替换了40000处)"));
        QCOMPARE(readFile(f.root + "/many.txt"), QByteArray("b\n").repeated(40'000));
    }
};

QTEST_GUILESS_MAIN(ReplaceJobTest)
#include "ReplaceJobTest.moc"
