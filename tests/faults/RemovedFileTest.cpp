// SPDX-License-Identifier: GPL-3.0-or-later
// A file removed between the folder's listing and its turn, during the job's own event-loop
// yield: both file jobs report it on its row, leave nothing behind and go on with the rest.
#include "ScriptedHost.h"
#include "TestFiles.h"
#include "Workbench.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace korvane;
using korvane::testing::ScriptedHost;
using korvane::testing::readFile;
using korvane::testing::tree;
using korvane::testing::writeFile;

class RemovedFileTest : public QObject {
    Q_OBJECT

private slots:
    void removedFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("convert") << static_cast<int>(WorkMode::File);
        QTest::newRow("replace") << static_cast<int>(WorkMode::Replace);
    }

    void removedFile()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        writeFile(root + "/src/a.txt", "foo\r\n");
        writeFile(root + "/src/b.txt", "foo\r\n");
        writeFile(root + "/src/c.txt", "foo\r\n");
        writeFile(root + "/list/txtfile.txt", "TXT:YES\r\n");
        ScriptedHost host;
        Workbench workbench(host, root + "/list/txtfile.txt");
        workbench.AddEname();
        host.mode = static_cast<WorkMode>(mode);
        host.fields[Field::Text1] = root + "/src";
        const bool convert = host.mode == WorkMode::File;
        host.fields[Field::Text2] = convert ? root + "/out" : "foo";
        host.fields[Field::Text3] = "bar";
        // The first yield of the walk comes after the listing and before a.txt's turn.
        host.onYield = [&] {
            QFile::remove(QString::fromStdString(root + "/src/b.txt"));
            host.onYield = nullptr;
        };

        const JobResult result = convert ? workbench.Start(1) : workbench.StartConverOnly(1);

        QCOMPARE(result.filesFailed, std::uint64_t{1});
        QCOMPARE(host.rows.size(), std::size_t{3});
        QVERIFY(host.rows[1].text.find("b.txt") != std::string::npos);
        QVERIFY2(host.rows[1].result != "OK!", host.rows[1].result.c_str());
        QCOMPARE(host.rows[1].resultIcon, std::string("error"));
        QVERIFY(!host.statuses.empty());
        QVERIFY2(host.statuses.back().find('1') != std::string::npos, host.statuses.back().c_str());
        if (convert) {
            QCOMPARE(tree(root + "/out"), QStringList({"a.txt", "c.txt"}));
        } else {
            QCOMPARE(tree(root + "/src"), QStringList({"a.txt", "c.txt"}));
            QCOMPARE(readFile(root + "/src/c.txt"), QByteArray("bar\r\n"));
        }
    }
};

QTEST_GUILESS_MAIN(RemovedFileTest)
#include "RemovedFileTest.moc"
