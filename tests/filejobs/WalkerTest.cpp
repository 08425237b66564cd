// The folder walker: order of announcements, mirroring by path, creating folders.
#include "FakeHost.h"
#include "FileSystem.h"
#include "TestFiles.h"
#include "clsFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace korvane;
using korvane::test::writeFile;

class WalkerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Files a1, a2 and folders B (b1 and folder C with c1) and D (d1).
    std::string exampleTree()
    {
        const std::string root = m_dir.filePath("tree").toStdString();
        QDir(QString::fromStdString(root)).removeRecursively();
        for (const char* file : {"a1", "a2", "B/b1", "B/C/c1", "D/d1"})
            writeFile(root + "/" + file, "x");
        return root;
    }

private slots:
    void walksFilesFirstThenSubfoldersDepthFirst()
    {
        const std::string root = exampleTree();
        QStringList seen;
        clsFile walker;
        walker.BeforBrowsefile = [&](const File& f) { seen << "file " + QString::fromStdString(f.Name()); };
        walker.BeforBrowseChild = [&](const Folder& f) { seen << "folder " + QString::fromStdString(f.Path()).section('/', -1); };

        QVERIFY(walker.BrowseFiles(Folder(root), true, false));
        QCOMPARE(seen, (QStringList{"file a1", "file a2", "folder B", "file b1", "folder C", "file c1",
                                    "folder D", "file d1"}));
        seen.clear();
        walker.BrowseFiles(Folder(root), false, false);
        QCOMPARE(seen, (QStringList{"file a1", "file a2"}));
        QCOMPARE(countFiles(Folder(root), true), 5u);
        QCOMPARE(countFiles(Folder(root), false), 2u);

        seen.clear();
        QDir(m_dir.path()).mkpath("empty");
        walker.BrowseFiles(Folder(m_dir.filePath("empty").toStdString()), true, true);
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
            if (!fso::FolderExists(fso::GetParentFolderName(walker.MirrorFolder(f.Path()))))
                missing << QString::fromStdString(f.Path());
        };
        walker.BeforBrowseChild = [&](const Folder& f) {
            if (!fso::FolderExists(walker.MirrorFolder(f.Path())))
                missing << QString::fromStdString(f.Path());
        };
        walker.BrowseFiles(Folder(root), true, true);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        QCOMPARE(test::tree(out), (QStringList{"B/", "B/C/", "D/"}));
    }

    // Each folder is listed once, when the walk reaches it: what a listener makes in it later
    // (a temporary file, a new folder) is not announced.
    void entriesMadeDuringTheWalkAreNotAnnounced()
    {
        const std::string root = exampleTree();
        QStringList seen;
        clsFile walker;
        walker.BeforBrowsefile = [&](const File& f) {
            seen << QString::fromStdString(f.Name());
            const std::string folder = fso::GetParentFolderName(f.Path());
            writeFile(folder + "/tmp" + f.Name(), "y");
            QDir().mkpath(QString::fromStdString(folder + "/new-" + f.Name()));
        };
        walker.BrowseFiles(Folder(root), true, false);
        QCOMPARE(seen, (QStringList{"a1", "a2", "b1", "c1", "d1"}));
    }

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
        QVERIFY_THROWS_EXCEPTION(FileError, plain.BrowseFiles(Folder(root), true, false));
    }

    void mirrorPathIsTheRelativePathUnderTheDestination_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mirror"); // empty: refused
        QTest::newRow("plain") << "/src" << "/out" << "/src/a/b" << "/out/a/b";
        QTest::newRow("the source itself") << "/src" << "/out" << "/src" << "/out";
        QTest::newRow("source with trailing separator") << "/src/" << "/out" << "/src/a" << "/out/a";
        QTest::newRow("destination with trailing separator") << "/src" << "/out/" << "/src/a" << "/out/a";
        QTest::newRow("source text deeper in the path") << "/x" << "/y" << "/x/x1/x" << "/y/x1/x";
        QTest::newRow("doubled and dot separators") << "/src" << "/out" << "/src//./a" << "/out/a";
        QTest::newRow("relative paths") << "src" << "out" << "src/a" << "out/a";
        QTest::newRow("other letter case") << "/src" << "/out" << "/SRC/a" << "";
        QTest::newRow("sibling sharing the prefix") << "/src" << "/out" << "/src2/a" << "";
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
        const std::string base = m_dir.filePath("build").toStdString();
        clsFile::BuildFolder(base + "/out/a/b");
        QCOMPARE(test::tree(base), (QStringList{"out/", "out/a/", "out/a/b/"}));

        writeFile(base + "/out/a/keep.txt", "k");
        clsFile::BuildFolder(base + "/out/a"); // existing: left alone
        QCOMPARE(test::readFile(base + "/out/a/keep.txt"), QByteArray("k"));

        writeFile(base + "/file", "f");
        QVERIFY_THROWS_EXCEPTION(FileError, clsFile::BuildFolder(base + "/file/sub"));
    }
};

QTEST_GUILESS_MAIN(WalkerTest)
#include "WalkerTest.moc"
