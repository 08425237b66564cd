// SPDX-License-Identifier: GPL-3.0-or-later
// The replace job's dry run and backups: a dry run changes no byte and no name, and counts the
// lines the real run then changes; a backup is the original file itself, and moving the
// backups back gives the tree as it was.
#include "ScriptedHost.h"
#include "TestFiles.h"
#include "Workbench.h"

#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvane;
using korvane::testing::ScriptedHost;
using korvane::testing::readFile;
using korvane::testing::writeFile;

namespace {

struct Fixture {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/files";
    ScriptedHost host;
    Workbench workbench{host, dir.path().toStdString() + "/txtfile.txt"};

    Fixture()
    {
        writeFile(dir.path().toStdString() + "/txtfile.txt", "TXT:YES\r\nTXT~:NO\r\n");
        workbench.setCodePage(CodePage("GBK"));
        workbench.AddEname();
        host.mode = WorkMode::Replace;
        QDir().mkpath(QString::fromStdString(root + "/sub"));
        // UTF-8 and GBK files, CR LF and lone CR line ends, a last line without one, a file
        // without a match, and an old backup of one name.
        writeFile(root + "/a.txt", "简体 and 简体\nnone\r\n简体\r简体");
        writeFile(root + "/sub/b.txt", QByteArray("\xbc\xf2\xcc\xe5\n\xbc\xf2\n", 8));
        writeFile(root + "/c.txt", "nothing here\n");
        writeFile(root + "/a.txt~", "an older backup\n");
    }

    JobResult replace(Workbench::ReplaceChoices choices)
    {
        workbench.setReplaceChoices(std::move(choices));
        host.folderCase = true;
        host.fields[Field::Text1] = root;
        host.fields[Field::Text2] = "简体";
        host.fields[Field::Text3] = "繁體字";
        return workbench.StartConverOnly(1);
    }

    // Every file's name, inode and bytes.
    QStringList tree() const
    {
        QStringList entries;
        QDirIterator files(QString::fromStdString(root), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const std::string path = files.next().toStdString();
            struct stat status {};
            ::stat(path.c_str(), &status);
            entries.append(QStringLiteral("%1 %2 %3").arg(QString::fromStdString(path)).arg(status.st_ino).arg(QString::fromLatin1(readFile(path).toHex())));
        }
        entries.sort();
        return entries;
    }
};

ino_t inodeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

class ReplaceChoicesTest : public QObject {
    Q_OBJECT

private slots:
    void dryRunChangesNothingAndCountsTheRealRun()
    {
        Fixture fixture;
        const QStringList before = fixture.tree();
        const JobResult dry = fixture.replace({.dryRun = true, .show = 3});
        QVERIFY(!dry.refused);
        QCOMPARE(fixture.tree(), before);
        const std::int64_t wouldChange = fixture.workbench.replacementCount();
        QCOMPARE(wouldChange, 4); // three lines of a.txt, one of b.txt
        QVERIFY(fixture.host.statuses.back().find("试运行完成!") == 0);
        // The first three changed lines, each with its number, old and new.
        std::vector<std::string> shown;
        for (const auto& row : fixture.host.rows) {
            if (row.result.find(" → ") != std::string::npos)
                shown.push_back(row.text + "|" + row.result);
        }
        QCOMPARE(shown.size(), std::size_t(3));
        QCOMPARE(shown[0], fixture.root + "/a.txt:1|简体 and 简体 → 繁體字 and 繁體字");
        QCOMPARE(shown[1], fixture.root + "/a.txt:3|简体 → 繁體字");

        fixture.host.rows.clear();
        const JobResult real = fixture.replace({});
        QCOMPARE(real.filesFailed, std::uint64_t(0));
        QCOMPARE(fixture.workbench.replacementCount(), wouldChange);
    }

    void backupsAreTheOriginalsAndPutEverythingBack()
    {
        Fixture fixture;
        const QStringList before = fixture.tree();
        const std::string a = fixture.root + "/a.txt";
        const std::string b = fixture.root + "/sub/b.txt";
        const ino_t aInode = inodeOf(a);
        const ino_t bInode = inodeOf(b);
        const QByteArray aBytes = readFile(a);
        const JobResult result = fixture.replace({.backupSuffix = std::string("~")});
        QCOMPARE(result.filesFailed, std::uint64_t(0));
        // The originals themselves, under their backup names; the older backup replaced; a file
        // without a match has none.
        QCOMPARE(inodeOf(a + "~"), aInode);
        QCOMPARE(inodeOf(b + "~"), bInode);
        QCOMPARE(readFile(a + "~"), aBytes);
        QVERIFY(readFile(a).contains("繁體字"));
        QVERIFY(!QFile::exists(QString::fromStdString(fixture.root + "/c.txt~")));

        // Moving the backups back gives every byte back (the older backup aside, which the run
        // replaced as asked).
        QVERIFY(::rename((a + "~").c_str(), a.c_str()) == 0);
        QVERIFY(::rename((b + "~").c_str(), b.c_str()) == 0);
        QStringList after = fixture.tree();
        QStringList expected = before;
        expected.removeIf([](const QString& entry) { return entry.contains(QStringLiteral("a.txt~")); });
        QCOMPARE(after, expected);
    }

    void backupNameHoldingAFolderLeavesTheFile()
    {
        Fixture fixture;
        const std::string a = fixture.root + "/a.txt";
        QFile::remove(QString::fromStdString(a + "~"));
        QVERIFY(QDir().mkdir(QString::fromStdString(a + ".bak")));
        const QByteArray aBytes = readFile(a);
        const JobResult result = fixture.replace({.backupSuffix = std::string(".bak")});
        QCOMPARE(result.filesFailed, std::uint64_t(1));
        QCOMPARE(readFile(a), aBytes);
        QVERIFY(QFileInfo(QString::fromStdString(a + ".bak")).isDir());
        // The other file was rewritten with its backup.
        QVERIFY(QFile::exists(QString::fromStdString(fixture.root + "/sub/b.txt.bak")));
    }
};

QTEST_GUILESS_MAIN(ReplaceChoicesTest)
#include "ReplaceChoicesTest.moc"
