// SPDX-License-Identifier: GPL-3.0-or-later
// NewFile: a new file appears under its name complete or not at all, replaces what stands there
// by one rename only while that is what the caller read, and leaves nothing behind otherwise.
#include "FileSystem.h"
#include "NewFile.h"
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

Identity identityOf(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        qFatal("no %s", path.c_str());
    return Identity::of(status);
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
        file.commit();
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
        const Identity old = identityOf(m_root + "/a.txt");
        NewFile file(m_folder.get(), "a.txt", m_root + "/a.txt", 0644);
        writeAll(file.fd(), "new");
        file.commit(&old);
        QCOMPARE(readFile(m_root + "/a.txt"), QByteArray("new"));
        QCOMPARE(readFile(m_root + "/keep"), QByteArray("old"));
        QCOMPARE(tree(m_root), (QStringList{"a.txt", "keep"}));
    }

    // What the caller read was replaced meanwhile by another program: the other program's file
    // stays, the commit fails naming the file (not a temporary name), nothing is left behind.
    void nameThatChangedMeanwhileIsLeftAlone()
    {
        writeFile(m_root + "/a.txt", "read");
        const Identity read = identityOf(m_root + "/a.txt");
        NewFile file(m_folder.get(), "a.txt", m_root + "/a.txt", 0644);
        writeAll(file.fd(), "mine");
        writeFile(m_root + "/other", "theirs");
        QCOMPARE(::rename((m_root + "/other").c_str(), (m_root + "/a.txt").c_str()), 0);
        try {
            file.commit(&read);
            QFAIL("the commit went through");
        } catch (const FileError& failure) {
            const std::string message = failure.what();
            QVERIFY2(message.find(m_root + "/a.txt") != std::string::npos, failure.what());
            QVERIFY2(message.find(".korvane-") == std::string::npos, failure.what());
        }
        QCOMPARE(readFile(m_root + "/a.txt"), QByteArray("theirs"));
        QCOMPARE(tree(m_root), QStringList{"a.txt"});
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
            QVERIFY_THROWS_EXCEPTION(FileError, file.commit());
        }
        QCOMPARE(tree(m_root), QStringList{"sub/"});
    }

    void linksArePlacedOverWhatStands()
    {
        placeLink(m_folder.get(), "new", "target-a", m_root + "/new");
        writeFile(m_root + "/file", "f");
        placeLink(m_folder.get(), "file", "target-b", m_root + "/file");
        QDir().mkpath(QString::fromStdString(m_root + "/folder"));
        QVERIFY_THROWS_EXCEPTION(FileError, placeLink(m_folder.get(), "folder", "target-c", m_root + "/folder"));
        QCOMPARE(QFile::symLinkTarget(QString::fromStdString(m_root + "/new")).section('/', -1), QString("target-a"));
        QCOMPARE(QFile::symLinkTarget(QString::fromStdString(m_root + "/file")).section('/', -1), QString("target-b"));
        QCOMPARE(tree(m_root), (QStringList{"file", "folder/", "new"}));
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
        file.commit();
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
