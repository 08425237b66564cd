// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walker: order of announcements, mirroring by path, creating folders.
#include "ScriptedHost.h"
#include "FileSystem.h"
#include "TestFiles.h"
#include "JobStop.h"
#include "clsFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace korvane;
using korvane::testing::writeFile;

// Tests for the clsFile walker: each case builds its tree through exampleTree, sets callbacks on a
// fresh clsFile and checks what they saw, the mirror paths it produces and the folders it creates.
class WalkerTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder holds every case's trees, so a case that reuses a name must clear what
    // an earlier case left there.
    QTemporaryDir m_dir;

    // Files a1, a2 and folders B (b1 and folder C with c1) and D (d1).
    std::string exampleTree()
    {
        // The root name is fixed, so the recursive removal first clears links, FIFOs and files an
        // earlier case added, and every case starts from the same five files.
        const std::string root = m_dir.filePath("tree").toStdString();
        QDir(QString::fromStdString(root)).removeRecursively();
        for (const char* file : {"a1", "a2", "B/b1", "B/C/c1", "D/d1"})
            writeFile(root + "/" + file, "x");
        return root;
    }

private slots:
    // The expected order shows a folder's files announced before its subfolders, and each
    // subfolder announced just before its own contents.
    void walksFilesFirstThenSubfoldersDepthFirst()
    {
        const std::string root = exampleTree();
        QStringList seen;
        clsFile walker;
        walker.BeforBrowsefile = [&](const File& f) { seen << "file " + QString::fromStdString(f.Name()); };
        walker.BeforBrowseChild = [&](const Folder& f) { seen << "folder " + QString::fromStdString(f.Path()).section('/', -1); };

        // The second argument turns recursion on: with it false the same walk stops at a1 and a2.
        QVERIFY(walker.BrowseFiles(Folder(root), true, false));
        QCOMPARE(seen, (QStringList{"file a1", "file a2", "folder B", "file b1", "folder C", "file c1",
                                    "folder D", "file d1"}));
        // Only files count: five files are found while the three folders B, C and D are not
        // counted, and the next walk gives 2 rather than 7, so the count belongs to the last walk
        // alone.
        QCOMPARE(walker.entriesFound(), 5u);
        seen.clear();
        walker.BrowseFiles(Folder(root), false, false);
        QCOMPARE(seen, (QStringList{"file a1", "file a2"}));
        QCOMPARE(walker.entriesFound(), 2u);

        seen.clear();
        // A folder with no entries gives no announcement at all.
        QDir(m_dir.path()).mkpath("empty");
        walker.BrowseFiles(Folder(m_dir.filePath("empty").toStdString()), true, false);
        QVERIFY(seen.isEmpty());
    }

    // With mirroring, a subfolder's mirror exists before the subfolder or any of its files is
    // announced; the destination root is the caller's to make.
    void mirrorFoldersExistBeforeTheirAnnouncements()
    {
        const std::string root = exampleTree();
        const std::string out = m_dir.filePath("mirror").toStdString();
        QDir().mkpath(QString::fromStdString(out));
        clsFile walker;
        walker.SourceFolder = root;
        walker.DestFolder = out;
        QStringList missing;
        walker.BeforBrowsefile = [&](const File& f) {
            // For a file only the mirror of its parent folder must exist, since nothing is written
            // for the file itself; for a folder the mirror path itself must exist.
            if (!fso::FolderExists(fso::GetParentFolderName(walker.MirrorFolder(f.Path()))))
                missing << QString::fromStdString(f.Path());
        };
        walker.BeforBrowseChild = [&](const Folder& f) {
            if (!fso::FolderExists(walker.MirrorFolder(f.Path())))
                missing << QString::fromStdString(f.Path());
        };
        walker.BrowseFiles(Folder(root), true, true);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        // Only folders appear in the mirror, because the walker creates mirror folders and never
        // copies files.
        QCOMPARE(testing::tree(out), (QStringList{"B/", "B/C/", "D/"}));
    }

    // Each folder is listed once, when the walk reaches it: what a listener makes in it later
    // (a temporary file, a new folder) is not announced, and a file waiting for its rename never.
    void entriesMadeDuringTheWalkAreNotAnnounced()
    {
        const std::string root = exampleTree();
        // This entry lies in B before the walk starts, yet the expected list leaves it out.
        writeFile(root + "/B/.b1.korvane-Xy12Z9", "left by a killed job");
        QStringList seen;
        clsFile walker;
        walker.BeforBrowsefile = [&](const File& f) {
            seen << QString::fromStdString(f.Name());
            const std::string folder = fso::GetParentFolderName(f.Path());
            // In the root this adds tmpa1 and a folder new-a1 before a2 is announced; neither
            // shows up, so each folder's listing is taken once, before its entries are announced.
            writeFile(folder + "/tmp" + f.Name(), "y");
            QDir().mkpath(QString::fromStdString(folder + "/new-" + f.Name()));
        };
        walker.BrowseFiles(Folder(root), true, false);
        QCOMPARE(seen, (QStringList{"a1", "a2", "b1", "c1", "d1"}));
    }

    // The root's listing is taken before B is deleted, so the walk reaches B only after a2 and
    // fails there; d1 still being announced shows the walk goes on with D.
    void folderThatCannotBeListedIsReportedAndSkipped()
    {
        const std::string root = exampleTree();
        QStringList seen, failed;
        clsFile walker;
        walker.BeforBrowsefile = [&](const File& f) {
            seen << QString::fromStdString(f.Name());
            if (f.Name() == "a2")
                QDir(QString::fromStdString(root + "/B")).removeRecursively();
        };
        walker.WalkFailed = [&](const std::string& path, const FileError&) {
            failed << QString::fromStdString(path);
        };
        walker.BrowseFiles(Folder(root), true, false);
        QCOMPARE(seen, (QStringList{"a1", "a2", "d1"}));
        QCOMPARE(failed, QStringList{QString::fromStdString(root + "/B")});

        // Without a listener for failures the walk ends with the failure.
        exampleTree();
        clsFile plain;
        plain.BeforBrowsefile = [&](const File& f) {
            if (f.Name() == "a2")
                QDir(QString::fromStdString(root + "/B")).removeRecursively();
        };
        // With no WalkFailed callback set, the FileError leaves BrowseFiles and the walk ends
        // before D.
        QVERIFY_THROWS_EXCEPTION(FileError, plain.BrowseFiles(Folder(root), true, false));
    }

    // Every entry but a folder is announced with its kind; a link to a folder is not walked into.
    void entriesOfEveryKindAreAnnounced()
    {
        const std::string root = exampleTree();
        // link-to-B is announced as a link, and b1 appears once only, through the real B, which
        // shows the link is not followed.
        QVERIFY(QFile::link(QString::fromStdString(root + "/B"), QString::fromStdString(root + "/link-to-B")));
        QVERIFY(QFile::link("nowhere", QString::fromStdString(root + "/dangling")));
        QCOMPARE(::mkfifo((root + "/pipe").c_str(), 0600), 0);
        QStringList seen;
        clsFile walker;
        walker.BeforBrowsefile = [&](const File& f) {
            // Stripping the root and its separator gives the path relative to the root, followed
            // by the entry's kind as a number.
            seen << QString::fromStdString(f.Path().substr(root.size() + 1)) + ":" + QString::number(static_cast<int>(f.kind()));
        };
        walker.BrowseFiles(Folder(root), true, false);
        // Regular 0, Link 2, Special 3
        QCOMPARE(seen, (QStringList{"a1:0", "a2:0", "dangling:2", "link-to-B:2", "pipe:3", "B/b1:0", "B/C/c1:0", "D/d1:0"}));
    }

    // A mirrored folder that exists must be a real folder inside the destination: a link there
    // (to the source or anywhere else) or a file fails that subtree, and nothing is written
    // through it. A folder the walk must avoid is not entered.
    void mirrorThatIsNoRealFolderFailsItsSubtree()
    {
        const std::string root = exampleTree();
        const std::string out = m_dir.filePath("out").toStdString();
        const std::string elsewhere = m_dir.filePath("elsewhere").toStdString();
        QDir(QString::fromStdString(out)).removeRecursively();
        QDir().mkpath(QString::fromStdString(out));
        QDir().mkpath(QString::fromStdString(elsewhere));
        // out/B is a link to elsewhere, and out/D is a plain file standing where the mirror folder
        // D would go.
        QVERIFY(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(out + "/B")));
        writeFile(out + "/D", "a file where the mirror of D would go");
        clsFile walker;
        walker.SourceFolder = root;
        walker.DestFolder = out;
        QStringList seen, failed, skipped;
        walker.BeforBrowsefile = [&](const File& f) {
            seen << QString::fromStdString(f.Name());
            // During each file announcement mirrorFolder() is non-negative, and mirrorPathOf gives
            // the same path as MirrorFolder of the file's path.
            QVERIFY(walker.mirrorFolder() >= 0);
            QCOMPARE(walker.mirrorPathOf(f), walker.MirrorFolder(f.Path()));
        };
        walker.WalkFailed = [&](const std::string& path, const FileError&) { failed << QString::fromStdString(path); };
        walker.WalkSkipped = [&](const std::string& path, clsFile::Skip) { skipped << QString::fromStdString(path); };
        // The stat result of B/C gives the identity handed to avoidFolder.
        struct stat c {};
        QCOMPARE(::stat((root + "/B/C").c_str(), &c), 0);
        walker.avoidFolder(Identity::of(c));
        walker.BrowseFiles(Folder(root), true, true);
        QCOMPARE(seen, (QStringList{"a1", "a2"}));
        QCOMPARE(failed, (QStringList{QString::fromStdString(out + "/B"), QString::fromStdString(out + "/D")}));
        // B fails before its children are listed, so C is never reached and never reported as
        // skipped.
        QVERIFY(skipped.isEmpty()); // B/C lies below the failed B
        // The empty folder and D's unchanged bytes show that nothing was written through the link
        // or over the file.
        QVERIFY(QDir(QString::fromStdString(elsewhere)).isEmpty());
        QCOMPARE(testing::readFile(out + "/D"), QByteArray("a file where the mirror of D would go"));

        // With the link gone the walker makes a real B mirror, so b1 is announced; C is now
        // reported as skipped, and d1 stays missing because out/D is still a file.
        QFile::remove(QString::fromStdString(out + "/B"));
        seen.clear();
        walker.avoidFolder(Identity::of(c));
        walker.BrowseFiles(Folder(root), true, true);
        QCOMPARE(seen, (QStringList{"a1", "a2", "b1"}));
        QCOMPARE(skipped, QStringList{QString::fromStdString(root + "/B/C")});
    }

    // A stop request ends the walk where it yields.
    void stopRequestEndsTheWalk()
    {
        const std::string root = exampleTree();
        testing::ScriptedHost host;
        // The host passed to the constructor is where the walker picks up the stop request.
        clsFile walker(&host);
        QStringList seen;
        walker.BeforBrowsefile = [&](const File& f) {
            seen << QString::fromStdString(f.Name());
            host.requestStop();
        };
        // The stop is requested during a1's announcement and takes effect before a2, so exactly
        // one file is seen.
        QVERIFY_THROWS_EXCEPTION(JobStopped, walker.BrowseFiles(Folder(root), true, false));
        QCOMPARE(seen, QStringList{"a1"});
    }

    void mirrorPathIsTheRelativePathUnderTheDestination_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("path");
        // An empty mirror column means MirrorFolder must throw FileError instead of giving a path.
        QTest::addColumn<QString>("mirror"); // empty: refused
        QTest::newRow("plain") << "/src" << "/out" << "/src/a/b" << "/out/a/b";
        QTest::newRow("the source itself") << "/src" << "/out" << "/src" << "/out";
        QTest::newRow("source with trailing separator") << "/src/" << "/out" << "/src/a" << "/out/a";
        QTest::newRow("destination with trailing separator") << "/src" << "/out/" << "/src/a" << "/out/a";
        // Only the leading source prefix is replaced: "/x/x1/x" becomes "/y/x1/x" and the later
        // "x" parts stay as they are.
        QTest::newRow("source text deeper in the path") << "/x" << "/y" << "/x/x1/x" << "/y/x1/x";
        // "/src//./a" is taken as "/src/a" and mirrors to "/out/a".
        QTest::newRow("doubled and dot separators") << "/src" << "/out" << "/src//./a" << "/out/a";
        QTest::newRow("relative paths") << "src" << "out" << "src/a" << "out/a";
        QTest::newRow("other letter case") << "/src" << "/out" << "/SRC/a" << "";
        // "/src2/a" shares the text "/src" but does not lie inside /src, so it is refused.
        QTest::newRow("sibling sharing the prefix") << "/src" << "/out" << "/src2/a" << "";
        // A ".." that leaves the source is refused rather than resolved to another place under the
        // destination.
        QTest::newRow("climbing out with ..") << "/src" << "/out" << "/src/../etc/passwd" << "";
        QTest::newRow("relative path under an absolute source") << "/src" << "/out" << "src/a" << "";
        QTest::newRow("empty source") << "" << "/out" << "/src/a" << "";
    }
    void mirrorPathIsTheRelativePathUnderTheDestination()
    {
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(QString, path);
        QFETCH(QString, mirror);
        clsFile walker;
        walker.SourceFolder = source.toStdString();
        walker.DestFolder = dest.toStdString();
        if (mirror.isEmpty())
            QVERIFY_THROWS_EXCEPTION(FileError, walker.MirrorFolder(path.toStdString()));
        else
            QCOMPARE(QString::fromStdString(walker.MirrorFolder(path.toStdString())), mirror);
    }

    void buildFolderCreatesMissingAncestors()
    {
        // None of build, out or a exists beforehand, so a single call must create all four levels
        // in order.
        const std::string base = m_dir.filePath("build").toStdString();
        clsFile::BuildFolder(base + "/out/a/b");
        QCOMPARE(testing::tree(base), (QStringList{"out/", "out/a/", "out/a/b/"}));

        writeFile(base + "/out/a/keep.txt", "k");
        // Asking for a folder that already exists keeps what it holds: keep.txt still reads "k".
        clsFile::BuildFolder(base + "/out/a"); // existing: left alone
        QCOMPARE(testing::readFile(base + "/out/a/keep.txt"), QByteArray("k"));

        writeFile(base + "/file", "f");
        // A file in the middle of the path makes the creation fail with FileError.
        QVERIFY_THROWS_EXCEPTION(FileError, clsFile::BuildFolder(base + "/file/sub"));
    }
};

// QTEST_GUILESS_MAIN starts a QCoreApplication and runs each private slot as a test; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(WalkerTest)
#include "WalkerTest.moc"
