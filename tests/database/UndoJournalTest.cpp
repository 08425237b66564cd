// SPDX-License-Identifier: GPL-3.0-or-later
// The dry run and the undo journal against real engines, as a table of cases per engine: a dry
// run writes nothing and counts exactly the values the run then changes; convert and undo
// give back every value byte for byte (keyed and keyless tables, Nulls, empty texts, raw legacy
// bytes, JSON); a record changed between the run and the undo is reported and left alone; and
// a run killed at any moment leaves nothing its journal cannot undo.
#include "DatabaseJob.h"
#include "DatabaseHost.h"
#include "TestDatabase.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Tables k (keyed), n (keyless) and, on MariaDB, l (raw bytes in a binary column), with texts
// to convert, texts that stay, Nulls and empty texts. A JSON column holds a key that is never
// converted.
void createTables(TestDatabase& db)
{
    const QString engine = db.engine();
    const QString text = engine == u"mariadb" ? QStringLiteral("VARCHAR(60)") : QStringLiteral("TEXT");
    const QString json = engine == u"postgresql" ? QStringLiteral("jsonb") : engine == u"mariadb" ? QStringLiteral("JSON") : QStringLiteral("TEXT");
    db.exec(QStringLiteral("CREATE TABLE k (id INTEGER PRIMARY KEY, v %1, w %1, j %2)").arg(text, json));
    db.insertRows(QStringLiteral("INSERT INTO k VALUES (?, ?, ?, ?)"),
                  {{1, QStringLiteral("简体中文"), QStringLiteral("后来"), QStringLiteral("{\"简体\": \"国家\"}")},
                   {2, QVariant(QMetaType::fromType<QString>()), QStringLiteral("abc"), QVariant(QMetaType::fromType<QString>())},
                   {3, QStringLiteral(""), QStringLiteral("发展"), QStringLiteral("[\"发\", 1]")},
                   {4, QStringLiteral("繁體"), QStringLiteral("x"), QStringLiteral("{}")}});
    db.exec(QStringLiteral("CREATE TABLE n (v %1, w %1, c INTEGER)").arg(text));
    db.insertRows(QStringLiteral("INSERT INTO n VALUES (?, ?, ?)"),
                  {{QStringLiteral("简体"), QStringLiteral("后"), 1},
                   {QStringLiteral("简体"), QStringLiteral("后"), 1},
                   {QStringLiteral("发"), QVariant(QMetaType::fromType<QString>()), 2},
                   {QVariant(QMetaType::fromType<QString>()), QStringLiteral("中国"), 3}});
    if (engine == u"sqlite") // GB2312 bytes of 简体, stored as TEXT
        db.exec(QStringLiteral("INSERT INTO k VALUES (5, CAST(X'bcf2cce5' AS TEXT), 'y', NULL)"));
    if (engine == u"mariadb") {
        db.exec(QStringLiteral("CREATE TABLE l (id INTEGER PRIMARY KEY, b VARBINARY(20))"));
        db.exec(QStringLiteral("INSERT INTO l VALUES (1, X'bcf2cce5'), (2, X'ff00'), (3, NULL)"));
    }
}

// Every value of the tables, byte for byte, in a fixed order.
QStringList snapshot(TestDatabase& db)
{
    const QString engine = db.engine();
    const auto bytes = [&](const QString& column) {
        return engine == u"sqlite" ? QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(column)
            : engine == u"mariadb" ? QStringLiteral("HEX(%1)").arg(column)
                                   : QStringLiteral("encode(convert_to(CAST(%1 AS text), 'UTF8'), 'hex')").arg(column);
    };
    QStringList queries{QStringLiteral("SELECT id, %1, %2, %3 FROM k ORDER BY id").arg(bytes(QStringLiteral("v")), bytes(QStringLiteral("w")), bytes(QStringLiteral("j"))),
                        QStringLiteral("SELECT c, %1, %2 FROM n ORDER BY c, 2, 3").arg(bytes(QStringLiteral("v")), bytes(QStringLiteral("w")))};
    if (engine == u"mariadb")
        queries.append(QStringLiteral("SELECT id, HEX(b) FROM l ORDER BY id"));
    QStringList values;
    for (const QString& query : queries) {
        for (const QVariantList& row : db.rows(query)) {
            QStringList cells;
            for (const QVariant& value : row)
                cells.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
            values.append(cells.join(u'|'));
        }
    }
    return values;
}

// How many cells differ between two snapshots of the same rows.
int changedCells(const QStringList& before, const QStringList& after)
{
    int changed = 0;
    for (qsizetype row = 0; row < std::min(before.size(), after.size()); ++row) {
        const QStringList a = before[row].split(u'|');
        const QStringList b = after[row].split(u'|');
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            changed += a[i] != b[i] ? 1 : 0;
    }
    return changed;
}

// The number N in the dry run's final status "试运行完成! 将改动 N 个值...".
int dryRunCount(const DatabaseHost& host)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^试运行完成! 将改动 (\\d+) 个值")).match(QString::fromStdString(host.statuses.back()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

ConnectionRequest withLegacyBytes(ConnectionRequest request)
{
    request.legacyBytes = true;
    return request;
}

} // namespace

class UndoJournalTest : public QObject {
    Q_OBJECT

private slots:
    void dryRunConvertUndo_data() { addEngineRows(NativeEngines); }
    void dryRunConvertUndo()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        createTables(db);
        const QStringList before = snapshot(db);
        DatabaseJob job;
        DatabaseHost host;
        QVERIFY(connectTo(job, host, withLegacyBytes(db.request())));

        const JobResult dry = job.StartConData(1, host, {.dryRun = true, .show = 2});
        QVERIFY(!dry.refused);
        QCOMPARE(snapshot(db), before);
        const int counted = dryRunCount(host);
        QVERIFY2(counted > 0, host.statuses.back().c_str());
        QCOMPARE(dry.failedRecords, std::uint64_t(0));

        QTemporaryDir dir;
        const std::string journal = dir.filePath(QStringLiteral("run.sqlite")).toStdString();
        const JobResult run = job.StartConData(1, host, {.journalPath = journal});
        QVERIFY2(run.failures == 0, qPrintable(joined(host.messagesTitled("有错发生"))));
        const QStringList converted = snapshot(db);
        QCOMPARE(changedCells(before, converted), counted);
        // The journal holds the database's values: its owner's alone.
        struct stat status {};
        QCOMPARE(::stat(journal.c_str(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        // A second run never writes over it.
        QVERIFY(job.StartConData(2, host, {.journalPath = journal}).failures > 0);
        QCOMPARE(snapshot(db), converted);

        const JobResult undone = job.undo(journal, host);
        QVERIFY2(undone.failures == 0, qPrintable(joined(host.messagesTitled("有错发生"))));
        QCOMPARE(snapshot(db), before);
    }

    void changedSinceIsReportedAndKept_data() { addEngineRows(NativeEngines); }
    void changedSinceIsReportedAndKept()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        createTables(db);
        const QStringList before = snapshot(db);
        DatabaseJob job;
        DatabaseHost host;
        // Without the legacy-bytes option: SQLite's raw bytes fail their record, which must stay
        // exactly as it was through the run and the undo.
        QVERIFY(connectTo(job, host, db.request()));
        QTemporaryDir dir;
        const std::string journal = dir.filePath(QStringLiteral("run.sqlite")).toStdString();
        QCOMPARE(job.StartConData(1, host, {.journalPath = journal}).failedRecords, std::uint64_t(engine == u"sqlite" ? 1 : 0));
        // Someone edits one value of record 1, and a converted value of a keyless record, after
        // the run.
        db.exec(QStringLiteral("UPDATE k SET w = 'edited' WHERE id = 1"));
        db.exec(QStringLiteral("UPDATE n SET v = 'edited' WHERE c = 2"));
        host.messages.clear();
        const JobResult undone = job.undo(journal, host);
        QCOMPARE(undone.failedRecords, std::uint64_t(2));
        const QString reported = joined(host.messagesTitled("有错发生"));
        QVERIFY2(reported.contains(QStringLiteral("id=1")) && reported.contains(QStringLiteral("列 w 自转换后已被改动")), qPrintable(reported));
        // SQLite finds a record of a table without a key by its row id; the servers by its values.
        QVERIFY2(reported.contains(engine == u"sqlite" ? QStringLiteral("rowid=3") : QStringLiteral("（无主键，按值）v=發")),
                 qPrintable(reported));
        // The edits stay; everything else is as before, record 1's other columns too.
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM n WHERE c = 2")), QVariantList{QStringLiteral("edited")});
        db.exec(QStringLiteral("UPDATE k SET w = '后来' WHERE id = 1"));
        db.exec(QStringLiteral("UPDATE n SET v = '发' WHERE c = 2"));
        QCOMPARE(snapshot(db), before);
    }

    // A journal of another engine, or a file that is no journal, changes nothing.
    void foreignJournalIsRefused()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        createTables(db);
        const QStringList before = snapshot(db);
        DatabaseJob job;
        DatabaseHost host;
        QVERIFY(connectTo(job, host, db.request()));
        QTemporaryDir dir;
        const QString notJournal = dir.filePath(QStringLiteral("x.sqlite"));
        QFile file(notJournal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database");
        file.close();
        QVERIFY(job.undo(notJournal.toStdString(), host).refused);
        QCOMPARE(snapshot(db), before);
    }

    // The console's run killed at moments spread over its work: whatever it committed, its
    // journal undoes, so that the undo always gives the database back as it was.
    void killedRunLeavesNothingItsJournalCannotUndo()
    {
        for (const int delay : {40, 120, 250, 500}) {
            TestDatabase db(QStringLiteral("sqlite"));
            for (int t = 0; t < 12; ++t) {
                db.exec(QStringLiteral("CREATE TABLE t%1 (id INTEGER PRIMARY KEY, v TEXT, w TEXT)").arg(t));
                QList<QVariantList> rows;
                for (int id = 1; id <= 3000; ++id)
                    rows.append({id, QStringLiteral("简体中文%1").arg(id), QStringLiteral("后来的发展")});
                db.insertRows(QStringLiteral("INSERT INTO t%1 VALUES (?, ?, ?)").arg(t), rows);
            }
            QStringList before;
            for (int t = 0; t < 12; ++t)
                before.append(db.column(QStringLiteral("SELECT group_concat(hex(v) || hex(w)) FROM t%1").arg(t)).value(0).toString());
            QTemporaryDir dir;
            const QString journal = dir.filePath(QStringLiteral("run.sqlite"));
            const QString file = QString::fromStdString(db.request().file);
            QProcess run;
            run.start(QStringLiteral(KORVANE_CLI), {QStringLiteral("database"), QStringLiteral("--gb2big"), QStringLiteral("--driver"),
                                                    QStringLiteral("sqlite"), QStringLiteral("--database"), file, QStringLiteral("--yes"),
                                                    QStringLiteral("--journal"), journal});
            QVERIFY(run.waitForStarted());
            QThread::msleep(std::uint64_t(delay));
            run.kill();
            run.waitForFinished();
            if (QFile::exists(journal)) {
                QProcess undo;
                undo.start(QStringLiteral(KORVANE_CLI), {QStringLiteral("database"), QStringLiteral("--undo"), journal, QStringLiteral("--driver"),
                                                         QStringLiteral("sqlite"), QStringLiteral("--database"), file, QStringLiteral("--yes")});
                QVERIFY(undo.waitForFinished(60000));
                // A run killed before its first table leaves an empty journal, which undoes nothing.
                const QString told = QString::fromUtf8(undo.readAllStandardError());
                QVERIFY2(undo.exitCode() == 0 || told.contains(QStringLiteral("撤销日志是空的")), qPrintable(told));
            }
            QStringList after;
            for (int t = 0; t < 12; ++t)
                after.append(db.column(QStringLiteral("SELECT group_concat(hex(v) || hex(w)) FROM t%1").arg(t)).value(0).toString());
            QVERIFY2(after == before, qPrintable(QStringLiteral("killed after %1 ms").arg(delay)));
        }
    }
};

QTEST_GUILESS_MAIN(UndoJournalTest)
#include "UndoJournalTest.moc"
