// SPDX-License-Identifier: GPL-3.0-or-later
// NewFile: a new file appears under its name complete or not at all, replaces what stands there
// by one rename only while that is what the caller read, and leaves nothing behind otherwise;
// WrittenEntries: no name is written twice in one run.
#include "FileSystem.h"
#include "NewFile.h"
#include "WrittenEntries.h"
#include "TestFiles.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace korvane;
using korvane::testing::readFile;
using korvane::testing::tree;
using korvane::testing::writeFile;

namespace {

void writeAll(int fd, const std::string& bytes)
{
    QCOMPARE(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

FileVersion versionOf(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        qFatal("no %s", path.c_str());
    return FileVersion::of(status);
}

} // namespace

class NewFileTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::string m_root;
    Fd m_folder;

private slots:
    void init()
    {
        m_root = m_dir.filePath(QString::number(QRandomGenerator::global()->generate())).toStdString();
        QDir().mkpath(QString::fromStdString(m_root));
        m_folder = openFolder(m_root);
    }

    // Unseen while written (no listing shows it), then there complete with its bits.
    void newNameAppearsOnlyComplete()
    {
        ::umask(022);
        NewFile file(m_folder.get(), "a.txt", m_root + "/a.txt", 0666);
        writeAll(file.fd(), "content");
        QVERIFY(listFolder(m_folder.get(), m_root).empty());
        file.commit(std::nullopt);
        QCOMPARE(tree(m_root), QStringList{"a.txt"});
        QCOMPARE(readFile(m_root + "/a.txt"), QByteArray("content"));
        QCOMPARE(testing::permissions(m_root + "/a.txt"), 0644u);
    }

    // A read-only file under the name is replaced; the old file itself is not written to (a
    // second name for it keeps the old bytes), and no temporary name is left.
    void takenNameIsReplacedByOneRename()
    {
        writeFile(m_root + "/a.txt", "old");
        ::chmod((m_root + "/a.txt").c_str(), 0444);
        QCOMPARE(::link((m_root + "/a.txt").c_str(), (m_root + "/keep").c_str()), 0);
        const FileVersion old = versionOf(m_root + "/a.txt");
        NewFile file(m_folder.get(), "a.txt", m_root + "/a.txt", 0644);
        writeAll(file.fd(), "new");
        file.commit(old);
        QCOMPARE(readFile(m_root + "/a.txt"), QByteArray("new"));
        QCOMPARE(readFile(m_root + "/keep"), QByteArray("old"));
        QCOMPARE(tree(m_root), (QStringList{"a.txt", "keep"}));
    }

    // What the caller saw under the name was changed meanwhile by another program, in each way
    // a program writes a file: the other program's file (or its removal) stays, the commit fails
    // with its reason (no temporary name in it), nothing is left behind.
    void nameThatChangedMeanwhileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("after"); // the folder's entries afterwards
        QTest::addColumn<QByteArray>("kept");   // what a.txt holds afterwards
        QTest::newRow("replaced by a rename") << "rename" << QStringList{"a.txt"} << QByteArray("theirs");
        QTest::newRow("rewritten in place, same length") << "rewrite" << QStringList{"a.txt"} << QByteArray("READ");
        QTest::newRow("truncated") << "truncate" << QStringList{"a.txt"} << QByteArray();
        QTest::newRow("appended to") << "append" << QStringList{"a.txt"} << QByteArray("read+");
        QTest::newRow("removed") << "remove" << QStringList{} << QByteArray("<missing>");
        QTest::newRow("made where nothing stood") << "make" << QStringList{"a.txt"} << QByteArray("theirs");
    }
    void nameThatChangedMeanwhileIsLeftAlone()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, after);
        QFETCH(QByteArray, kept);
        const std::string path = m_root + "/a.txt";
        std::optional<FileVersion> seen;
        if (change != "make") {
            writeFile(path, "read");
            seen = versionOf(path);
            QThread::msleep(20); // past the clock tick of the first write, whose times a rewrite moves on
        }
        NewFile file(m_folder.get(), "a.txt", path, 0644);
        writeAll(file.fd(), "mine");
        if (change == "rename" || change == "make") {
            writeFile(m_root + "/other", "theirs");
            QCOMPARE(::rename((m_root + "/other").c_str(), path.c_str()), 0);
        } else if (change == "rewrite") {
            const Fd other(::open(path.c_str(), O_WRONLY));
            QCOMPARE(::pwrite(other.get(), "READ", 4, 0), 4);
        } else if (change == "truncate") {
            QCOMPARE(::truncate(path.c_str(), 0), 0);
        } else if (change == "append") {
            const Fd other(::open(path.c_str(), O_WRONLY | O_APPEND));
            writeAll(other.get(), "+");
        } else {
            QCOMPARE(::unlink(path.c_str()), 0);
        }
        try {
            file.commit(seen);
            QFAIL("the commit went through");
        } catch (const FileError& failure) {
            QCOMPARE(std::string(failure.what()), std::string(changed::File));
        }
        QCOMPARE(readFile(path), kept);
        QCOMPARE(tree(m_root), after);
    }

    // A NewFile given up, or one whose name is a folder, leaves the folder as it was.
    void failureLeavesNothing()
    {
        {
            NewFile file(m_folder.get(), "gone.txt", m_root + "/gone.txt", 0644);
            writeAll(file.fd(), "x");
        }
        QDir().mkpath(QString::fromStdString(m_root + "/sub"));
        {
            NewFile file(m_folder.get(), "sub", m_root + "/sub", 0644);
            writeAll(file.fd(), "x");
            QVERIFY_THROWS_EXCEPTION(FileError, file.commit(versionOf(m_root + "/sub")));
        }
        QCOMPARE(tree(m_root), QStringList{"sub/"});
    }

    // The rule of one run, without a file system that folds names: what a lookup finds under a
    // name is this run's when it is a file the run wrote (a second name of the same file, as a
    // folding file system shows one), and then fails; a file that was there before the job, or
    // one that only differs in letter case on a file system that lists both, may be replaced.
    void nameWrittenTwiceInOneRunFails()
    {
        WrittenEntries written;
        NewFile file(m_folder.get(), "Readme.txt", m_root + "/Readme.txt", 0644);
        QVERIFY(!written.before(m_folder.get(), "Readme.txt", m_root + "/Readme.txt"));
        written.put(m_folder.get(), "Readme.txt", m_root + "/Readme.txt", [&] {
            file.commit(std::nullopt);
            return file.identity();
        }, file.identity());
        QCOMPARE(::link((m_root + "/Readme.txt").c_str(), (m_root + "/README").c_str()), 0);
        try {
            written.before(m_folder.get(), "README", m_root + "/README");
            QFAIL("a second name of the run's file was taken for a file of its own");
        } catch (const FileError& failure) {
            QCOMPARE(std::string(failure.what()), sameNameAs("Readme.txt"));
        }
        writeFile(m_root + "/readme.txt", "before");
        writeFile(m_root + "/other.txt", "before");
        QCOMPARE(written.before(m_folder.get(), "readme.txt", m_root + "/readme.txt"), versionOf(m_root + "/readme.txt"));
        QCOMPARE(written.before(m_folder.get(), "other.txt", m_root + "/other.txt"), versionOf(m_root + "/other.txt"));
    }

    void linksArePlacedOverWhatStands()
    {
        placeLink(m_folder.get(), "new", "target-a", m_root + "/new", std::nullopt);
        writeFile(m_root + "/file", "f");
        placeLink(m_folder.get(), "file", "target-b", m_root + "/file", versionOf(m_root + "/file"));
        QDir().mkpath(QString::fromStdString(m_root + "/folder"));
        QVERIFY_THROWS_EXCEPTION(FileError, placeLink(m_folder.get(), "folder", "target-c", m_root + "/folder",
                                                      versionOf(m_root + "/folder")));
        writeFile(m_root + "/taken", "t"); // taken since the caller saw nothing there: kept
        QVERIFY_THROWS_EXCEPTION(FileError, placeLink(m_folder.get(), "taken", "target-d", m_root + "/taken", std::nullopt));
        QCOMPARE(QFile::symLinkTarget(QString::fromStdString(m_root + "/new")).section('/', -1), QString("target-a"));
        QCOMPARE(QFile::symLinkTarget(QString::fromStdString(m_root + "/file")).section('/', -1), QString("target-b"));
        QCOMPARE(tree(m_root), (QStringList{"file", "folder/", "new", "taken"}));
        QCOMPARE(readFile(m_root + "/taken"), QByteArray("t"));
    }

    // Bits are set exactly (set-user-ID included, no umask) and extended attributes carried over.
    void modeAndExtendedAttributes()
    {
        writeFile(m_root + "/from", "x");
        const std::string value = "a value";
        const bool xattrs = ::setxattr((m_root + "/from").c_str(), "user.korvane", value.data(), value.size(), 0) == 0;
        const Fd from(::open((m_root + "/from").c_str(), O_RDONLY));
        NewFile file(m_folder.get(), "to", m_root + "/to", 0600);
        file.copyExtendedAttributes(from.get(), m_root + "/from");
        file.setMode(04751);
        file.commit(std::nullopt);
        QCOMPARE(testing::permissions(m_root + "/to"), 04751u);
        if (!xattrs)
            QSKIP("no user extended attributes on this file system");
        char read[32] = {};
        QCOMPARE(::getxattr((m_root + "/to").c_str(), "user.korvane", read, sizeof read), static_cast<ssize_t>(value.size()));
        QCOMPARE(std::string(read), value);
    }
};

QTEST_GUILESS_MAIN(NewFileTest)
#include "NewFileTest.moc"
