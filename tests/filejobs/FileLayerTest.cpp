// The file layer: line reading and writing, path texts, folder listings and identities.
#include "FileSystem.h"
#include "NewFile.h"
#include "TextStream.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace korvane;
using korvane::test::readFile;
using korvane::test::writeFile;

namespace {

std::vector<std::string> readAllLines(const std::string& path)
{
    TextReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.readLine(line))
        lines.push_back(line);
    return lines;
}

// The lines of a text split the plain way: LF, CR LF and a lone CR each end a line.
std::vector<std::string> referenceLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(current);
            current.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += text[i];
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

} // namespace

class FileLayerTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void readsLinesAtEveryLineEnd_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("last line without line end") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("empty lines") << QByteArray("\r\n\n\r") << QStringList{"", "", ""};
        QTest::newRow("CR then CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    }
    void readsLinesAtEveryLineEnd()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        const std::string path = m_dir.filePath("in.txt").toStdString();
        writeFile(path, content);
        QStringList read;
        for (const std::string& line : readAllLines(path))
            read << QString::fromStdString(line);
        QCOMPARE(read, lines);
        TextReader reader(path);
        QCOMPARE(reader.AtEndOfStream(), lines.isEmpty());
    }

    // Lines across the reader's block boundaries (a CR LF split between two reads, lines longer
    // than a block) come out as a plain split gives them, through every way of reading, and
    // written back block by block every one of them ends CR LF.
    void largeFileReadsLikeAPlainSplit()
    {
        std::mt19937 random(7);
        std::string text;
        const char* ends[] = {"\n", "\r\n", "\r"};
        while (text.size() < 5'000'000) {
            const std::size_t length = random() % 8 == 0 ? random() % 1'500'000 : random() % 120;
            for (std::size_t i = 0; i < length; ++i)
                text += static_cast<char>(0x80 + random() % 0x80);
            text += ends[random() % 3];
        }
        // A CR LF exactly across the first block boundary of 1 MiB.
        text[(1 << 20) - 1] = '\r';
        text[1 << 20] = '\n';
        const std::string path = m_dir.filePath("large.txt").toStdString();
        writeFile(path, QByteArray::fromStdString(text));
        const std::vector<std::string> expected = referenceLines(text);

        QCOMPARE(readAllLines(path), expected);

        TextReader blocks(path);
        const std::string written = m_dir.filePath("written.txt").toStdString();
        TextWriter writer(written, TextWriter::Mode::Create);
        std::span<char> view;
        std::string joined;
        while (blocks.readLines(view)) {
            const std::string block(view.data(), view.size());
            QVERIFY(block.back() == '\n' || block.back() == '\r');
            QVERIFY2(joined.empty() || joined.back() != '\r' || block.front() != '\n', "a CR LF split between blocks");
            joined += block;
            writer.WriteLines(block);
        }
        writer.Close();
        QVERIFY(joined == text);
        std::string crLfLines;
        for (const std::string& line : expected)
            crLfLines += line + "\r\n";
        QVERIFY(readFile(written).toStdString() == crLfLines);
    }

    void longLineIsCutAtTheLimitAndSkipped()
    {
        const std::string path = m_dir.filePath("oneline.bin").toStdString();
        writeFile(path, QByteArray(3'000'000, 'x') + "\nnext");
        TextReader reader(path);
        std::string_view line;
        QVERIFY(reader.readLine(line, 100));
        QCOMPARE(line.size(), std::size_t(100));
        QVERIFY(reader.readLine(line, 100));
        QCOMPARE(std::string(line), std::string("next"));
        QVERIFY(!reader.readLine(line, 100));
    }

    void everyByteSurvivesReadAndWrite()
    {
        std::string line;
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != '\n')
                line += static_cast<char>(b);
        }
        const std::string path = m_dir.filePath("bytes.txt").toStdString();
        TextWriter writer(path, TextWriter::Mode::Create);
        writer.WriteLine(line);
        writer.WriteLine("");
        writer.Close();
        QCOMPARE(readFile(path), QByteArray::fromStdString(line) + "\r\n\r\n");
        QCOMPARE(readAllLines(path), (std::vector<std::string>{line, ""}));
    }

    void appendWritesAfterTheLastByte()
    {
        const std::string path = m_dir.filePath("list.txt").toStdString();
        writeFile(path, "TXT:YES\r\n");
        TextWriter writer(path, TextWriter::Mode::Append);
        writer.WriteLine("MD:NO");
        writer.Close();
        QCOMPARE(readFile(path), QByteArray("TXT:YES\r\nMD:NO\r\n"));
    }

    void pathTexts_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension of readme") << "ext" << "readme" << "";
        QTest::newRow("extension of a.b.txt") << "ext" << "a.b.txt" << "txt";
        QTest::newRow("extension ends at the last component") << "ext" << "/x.d/readme" << "";
        QTest::newRow("extension after a final dot") << "ext" << "a." << "";
        QTest::newRow("parent of /a/b") << "parent" << "/a/b" << "/a";
        QTest::newRow("parent of /a") << "parent" << "/a" << "/";
        QTest::newRow("parent of a bare name") << "parent" << "a" << "";
        QTest::newRow("parent of /") << "parent" << "/" << "";
        QTest::newRow("parent of /a/b/") << "parent" << "/a/b/" << "/a";
        QTest::newRow("parent of a relative path") << "parent" << "a/b" << "a";
    }
    void pathTexts()
    {
        QFETCH(QString, function);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const std::string p = path.toStdString();
        const std::string result = function == "ext" ? fso::GetExtensionName(p) : fso::GetParentFolderName(p);
        QCOMPARE(QString::fromStdString(result), expected);
    }

    void resolvedPathsAndContainment()
    {
        const std::string root = m_dir.path().toStdString();
        QDir(m_dir.path()).mkpath("src/sub");
        QVERIFY(QFile::link(m_dir.filePath("src"), m_dir.filePath("link")));
        const std::string src = fso::ResolvePath(root + "/src");
        QCOMPARE(fso::ResolvePath(root + "/link/"), src);
        QCOMPARE(fso::ResolvePath(root + "/src/sub/../."), src);
        QCOMPARE(fso::ResolvePath(root + "/link/new/deeper"), src + "/new/deeper");
        QVERIFY(fso::IsSameOrInside(src, src));
        QVERIFY(fso::IsSameOrInside(src + "/sub", src));
        QVERIFY(!fso::IsSameOrInside(src + "2", src));
        QVERIFY(fso::IsSameOrInside(src, "/"));
    }

    // One listing: every entry but "." and "..", sorted by name, each with its kind; a link is a
    // link whatever it points at.
    void listingSortsAndKindsEntries()
    {
        const QString root = m_dir.filePath("list");
        writeFile((root + "/b.txt").toStdString(), "b");
        writeFile((root + "/a.txt").toStdString(), "a");
        QDir(root).mkpath("z");
        QVERIFY(QFile::link(root + "/a.txt", root + "/c-link.txt"));
        QVERIFY(QFile::link(root + "/z", root + "/folder-link"));
        QVERIFY(QFile::link(root + "/nowhere", root + "/dangling"));
        QCOMPARE(::mkfifo((root + "/pipe").toLocal8Bit().constData(), 0600), 0);

        const Fd folder = openFolder(root.toStdString());
        QStringList seen;
        for (const FolderEntry& entry : listFolder(folder.get(), root.toStdString()))
            seen << QString::fromStdString(entry.name) + ":" + QString::number(static_cast<int>(entry.kind));
        // Regular 0, Folder 1, Link 2, Special 3
        QCOMPARE(seen, (QStringList{"a.txt:0", "b.txt:0", "c-link.txt:2", "dangling:2", "folder-link:2", "pipe:3", "z:1"}));

        // Opening for reading never follows a link and never waits on a FIFO.
        struct stat status {};
        for (const char* name : {"c-link.txt", "pipe"})
            QVERIFY_THROWS_EXCEPTION(FileError, File::listed(folder.get(), name, name, EntryKind::Regular).openForReading(status));
        QVERIFY(File::listed(folder.get(), "a.txt", "a.txt", EntryKind::Regular).openForReading(status));
        QCOMPARE(File::listed(folder.get(), "dangling", "dangling", EntryKind::Link).linkTarget(), (root + "/nowhere").toStdString());
    }

    void pathsAreNormalAsAShellTakesThem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normal");
        QTest::newRow("absolute") << "/a/b" << "/a/b";
        QTest::newRow("dot and doubled separators") << "/a/./b//c/" << "/a/b/c";
        QTest::newRow("dot dot") << "/a/b/../c" << "/a/c";
        QTest::newRow("above the root") << "/../a" << "/a";
        QTest::newRow("relative") << "x/../y" << "{cwd}/y";
        QTest::newRow("the working folder") << "." << "{cwd}";
        QTest::newRow("its parent") << ".." << "{parent}";
        QTest::newRow("a name with blanks kept") << "/a/sp " << "/a/sp ";
    }
    void pathsAreNormalAsAShellTakesThem()
    {
        QFETCH(QString, path);
        QFETCH(QString, normal);
        const QString cwd = QDir::currentPath();
        normal.replace("{cwd}", cwd).replace("{parent}", QString::fromStdString(fso::GetParentFolderName(cwd.toStdString())));
        QCOMPARE(QString::fromStdString(fso::NormalPath(path.toStdString())), normal);
    }

    // Inside by identity: through a link, and for a folder that does not exist yet.
    void belowAFolderByIdentity()
    {
        const std::string root = m_dir.filePath("below").toStdString();
        QDir().mkpath(QString::fromStdString(root + "/src/sub"));
        QDir().mkpath(QString::fromStdString(root + "/other"));
        QVERIFY(QFile::link(QString::fromStdString(root + "/src"), QString::fromStdString(root + "/link")));
        QVERIFY(fso::IsBelowFolder(root + "/src", root + "/src"));
        QVERIFY(fso::IsBelowFolder(root + "/link/sub", root + "/src"));
        QVERIFY(fso::IsBelowFolder(root + "/link/new/deeper", root + "/src"));
        QVERIFY(!fso::IsBelowFolder(root + "/other", root + "/src"));
        QVERIFY(!fso::IsBelowFolder(root, root + "/src"));
    }

    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("made by NewFile") << ".a.txt.korvane-Ab3xY9" << true;
        QTest::newRow("plain name") << "a.txt" << false;
        QTest::newRow("no leading dot") << "a.txt.korvane-Ab3xY9" << false;
        QTest::newRow("short random part") << ".a.txt.korvane-Ab3" << false;
        QTest::newRow("other characters") << ".a.txt.korvane-Ab3-Y9" << false;
        QTest::newRow("marker alone") << ".korvane-Ab3xY9" << false;
    }
    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(isTemporaryName(name.toStdString()), temporary);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(FileLayerTest)
#include "FileLayerTest.moc"
