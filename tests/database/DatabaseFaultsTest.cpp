// SPDX-License-Identifier: GPL-3.0-or-later
// The database job under faults, against real engines: a record whose converted text breaks a
// constraint, and a server stopped hard in the middle of a job. The PostgreSQL and MariaDB
// servers here belong to these tests alone, since one of them stops them.
#include "DatabaseJob.h"
#include "DatabaseHost.h"
#include "ServerControl.h"
#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <map>

#include <signal.h>
#include <optional>
#include <stdexcept>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Every row of a table as id -> its two text columns.
using Texts = std::map<int, std::pair<QString, QString>>;

Texts readTexts(const QSqlDatabase& db, const QString& query)
{
    QSqlQuery q(db);
    if (!q.exec(query))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(query, q.lastError().text()).toStdString());
    Texts texts;
    while (q.next())
        texts[q.value(0).toInt()] = {q.value(1).toString(), q.value(2).toString()};
    return texts;
}

// The position in a status line "正在转换表:name(position/total)" of the given table, if it is one.
std::optional<int> positionIn(const std::string& status, const std::string& table)
{
    const std::string prefix = "正在转换表:" + table + "(";
    if (status.rfind(prefix, 0) != 0)
        return std::nullopt;
    return std::stoi(status.substr(prefix.size()));
}

} // namespace

class DatabaseFaultsTest : public QObject {
    Q_OBJECT

private slots:
    // Two different texts that convert to the same one, in a unique column, in the second chunk
    // of a table: the second of them to be written is refused. That record keeps all its fields
    // as they were; every other record, including those written before it in its chunk, is
    // converted.
    void convertedTextBreakingAConstraint_data()
    {
        addEngineRows(NativeEngines);
    }
    void convertedTextBreakingAConstraint()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        const QString text = db.type(ColumnType::Text);
        db.exec(QStringLiteral("CREATE TABLE u (id %1 PRIMARY KEY, v %2 UNIQUE, note %2)")
                    .arg(db.type(ColumnType::Integer), text));
        const int count = 2500;
        const int hair = 1500; // 髮 -> 发
        const int issue = 1700; // 發 -> 发
        QList<QVariantList> rows;
        for (int id = 1; id <= count; ++id) {
            const QString v = id == hair ? QStringLiteral("髮") : id == issue ? QStringLiteral("發") : QStringLiteral("國%1").arg(id);
            rows.append({id, v, QStringLiteral("臺灣%1").arg(id)});
        }
        db.insertRows(QStringLiteral("INSERT INTO u VALUES (?, ?, ?)"), rows);

        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        const JobResult summary = job.StartConData(2, host);
        QCOMPARE(summary.failures, std::size_t(1));
        QCOMPARE(host.messagesTitled("有错发生").size(), std::size_t(1));
        QCOMPARE(host.rows.size(), std::size_t(1));
        QCOMPARE(host.rows[0].result, std::string("已转换 2499 条，失败 1 条"));
        QCOMPARE(host.rows[0].resultIcon, std::string("exclem"));
        QCOMPARE(host.statuses.back(), std::string("转换完成! 有 1 条记录未能转换"));

        QList<QVariantList> stored = db.rows(QStringLiteral("SELECT id, v, note FROM u ORDER BY id"));
        QCOMPARE(stored.size(), count);
        int refused = 0;
        for (const QVariantList& row : stored) {
            const int id = row[0].toInt();
            const QString v = row[1].toString();
            const QString note = row[2].toString();
            if (id == hair || id == issue) {
                if (v == u"发") {
                    QCOMPARE(note, QStringLiteral("台湾%1").arg(id));
                } else {
                    QCOMPARE(v, rows[id - 1][1].toString());
                    QCOMPARE(note, QStringLiteral("臺灣%1").arg(id)); // not half written
                    ++refused;
                }
                continue;
            }
            QCOMPARE(v, QStringLiteral("国%1").arg(id));
            QCOMPARE(note, QStringLiteral("台湾%1").arg(id));
        }
        QCOMPARE(refused, 1);
    }

    // The server goes down while the job is in the middle of table b (the stop is sent from the
    // job's yield between two records): the job reports it, ends (a hang runs into the test's
    // time limit), and leaves every record either converted or as it was. After a restart the
    // job is run again and converts from where each record stood.
    //
    // The job keeps no memory of earlier runs: a rerun converts once more what the stopped run
    // had committed. So each record holds two texts: 简体字国家 turns into 簡體字國家 and stays so
    // when converted again, as most text does, while 幺 turns into 么 and, converted again,
    // into 麼. After the stop a record must hold both first conversions or neither; after the
    // rerun, the 幺 column shows that each record was converted exactly once per run that
    // committed it.
    void serverStoppedDuringAJob_data()
    {
        addEngineRows({QStringLiteral("postgresql"), QStringLiteral("mariadb")});
    }
    void serverStoppedDuringAJob()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        const ConnectionRequest request = db.request();
        const QStringList tables = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        const std::map<QString, int> sizes = {{QStringLiteral("a"), 300}, {QStringLiteral("b"), 6000}, {QStringLiteral("c"), 300}};
        for (const QString& table : tables) {
            const QString text = db.type(ColumnType::Text);
            db.exec(QStringLiteral("CREATE TABLE %1 (id %2 PRIMARY KEY, words %3, small %3)")
                        .arg(table, db.type(ColumnType::Integer), text));
            QList<QVariantList> rows;
            for (int id = 1; id <= sizes.at(table); ++id)
                rows.append({id, QStringLiteral("简体字国家%1").arg(id), QStringLiteral("幺%1").arg(id)});
            db.insertRows(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(table), rows);
        }
        ServerControl server(request);

        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, request));
        const int stopAt = 1500;
        std::optional<int> stoppedAt;
        QElapsedTimer sinceStop;
        qint64 stopCommandMs = 0;
        host.onStatus = [&](const std::string&) {
            if (stoppedAt)
                return;
            const std::optional<int> position = positionIn(host.statuses.back(), "public.b");
            const std::optional<int> plain = positionIn(host.statuses.back(), "b");
            const std::optional<int> at = position ? position : plain;
            if (at && *at >= stopAt) {
                stoppedAt = at;
                sinceStop.start();
                server.stopHard();
                stopCommandMs = sinceStop.elapsed();
            }
        };
        const JobResult summary = job.StartConData(1, host);
        const qint64 endedAfterMs = sinceStop.isValid() ? sinceStop.elapsed() : -1;
        host.onStatus = nullptr;
        QVERIFY2(stoppedAt, "the job never reached the point where the server was to be stopped");
        qInfo("%s: stop sent at record %d of b in %lld ms; the job ended %lld ms after the stop with %zu boxes: %s",
              qPrintable(engine), *stoppedAt, stopCommandMs, endedAfterMs, summary.failures,
              qPrintable(joined(host.messagesTitled("有错发生"))));
        QVERIFY(!summary.refused);
        QVERIFY(summary.failures >= 1);
        QCOMPARE(host.messagesTitled("有错发生").size(), summary.failures);
        for (const std::string& text : host.messagesTitled("有错发生")) // what failed, not only that something did
            QVERIFY2(text != "数据库操作失败", qPrintable(joined(host.messagesTitled("有错发生"))));
        // The lost connection ends the job: c is not visited.
        QVERIFY(summary.connectionLost);
        QCOMPARE(host.statuses.back(), std::string("数据库连接已断开，转换中止：已完成 1 个表"));
        QCOMPARE(host.rows.size(), std::size_t(2));
        QCOMPARE(host.rows[0].result.substr(0, 3), std::string("OK!"));
        QCOMPARE(host.rows[1].result, std::string("失败! 本表保持原样"));
        QCOMPARE(host.rows[1].resultIcon, std::string("error"));

        server.restart();
        // Whether each record was converted by the stopped run.
        std::map<QString, std::map<int, bool>> converted;
        {
            QSqlDatabase check = openConnection(request, QStringLiteral("fault-check"));
            for (const QString& table : tables) {
                const Texts texts = readTexts(check, QStringLiteral("SELECT id, words, small FROM %1").arg(table));
                QCOMPARE(int(texts.size()), sizes.at(table));
                for (const auto& [id, values] : texts) {
                    const std::pair<QString, QString> before = {QStringLiteral("简体字国家%1").arg(id), QStringLiteral("幺%1").arg(id)};
                    const std::pair<QString, QString> after = {QStringLiteral("簡體字國家%1").arg(id), QStringLiteral("么%1").arg(id)};
                    QVERIFY2(values == before || values == after,
                             qPrintable(QStringLiteral("%1 record %2 half written: %3, %4")
                                            .arg(table).arg(id).arg(values.first, values.second)));
                    converted[table][id] = values == after;
                }
            }
            // Table a was committed and reported done before the stop; a committed table survives it.
            for (const auto& [id, done] : converted[QStringLiteral("a")])
                QVERIFY2(done, qPrintable(QStringLiteral("a record %1 lost its conversion").arg(id)));
            check.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fault-check"));

        // The rerun, after a new connect as the user would do.
        DatabaseHost again;
        QVERIFY(connectTo(job, again, request));
        QCOMPARE(job.StartConData(1, again).failures, std::size_t(0));
        QCOMPARE(again.statuses.back(), std::string("转换完成!"));
        {
            QSqlDatabase check = openConnection(request, QStringLiteral("fault-check"));
            for (const QString& table : tables) {
                const Texts texts = readTexts(check, QStringLiteral("SELECT id, words, small FROM %1").arg(table));
                QCOMPARE(int(texts.size()), sizes.at(table));
                for (const auto& [id, values] : texts) {
                    QCOMPARE(values.first, QStringLiteral("簡體字國家%1").arg(id));
                    QCOMPARE(values.second, (converted[table][id] ? QStringLiteral("麼%1") : QStringLiteral("么%1")).arg(id));
                }
            }
            check.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fault-check"));
    }

    // The server freezes (SIGSTOP) in the middle of table b: the job gives up within its time
    // limit instead of waiting for good, and once the server goes on (SIGCONT) table b is as it
    // was while table a, finished before, stays converted. PostgreSQL (also through ODBC): the
    // job's own backend; MariaDB: the whole server.
    void frozenServer_data()
    {
        addEngineRows({QStringLiteral("postgresql"), QStringLiteral("mariadb"), QStringLiteral("odbc")});
    }
    void frozenServer()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        const std::map<QString, int> sizes = {{QStringLiteral("a"), 300}, {QStringLiteral("b"), 9000}};
        for (const auto& [table, size] : sizes)
            db.createNumberedTable(table, size, QStringLiteral("简体"));
        ConnectionRequest request = db.request();
        request.timeoutSeconds = 3;
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, request));
        qint64 frozen = 0;
        if (engine != u"mariadb") {
            frozen = db.column(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                              "AND pid <> pg_backend_pid()")).value(0).toLongLong();
        } else {
            frozen = ServerControl(request).serverPid();
        }
        QVERIFY(frozen > 0);
        QElapsedTimer sinceFreeze;
        host.onStatus = [&](const std::string&) {
            const std::string& status = host.statuses.back();
            const std::size_t at = status.find("b(");
            if (!sinceFreeze.isValid() && at != std::string::npos && std::stoi(status.substr(at + 2)) >= 4000) {
                sinceFreeze.start();
                ::kill(pid_t(frozen), SIGSTOP);
            }
        };
        const JobResult summary = job.StartConData(1, host);
        const qint64 endedAfterMs = sinceFreeze.isValid() ? sinceFreeze.elapsed() : -1;
        ::kill(pid_t(frozen), SIGCONT);
        QVERIFY2(sinceFreeze.isValid(), "the job never reached the point of the freeze");
        qInfo("%s: the job ended %lld ms after the freeze", qPrintable(engine), endedAfterMs);
        QVERIFY2(endedAfterMs < 9000, qPrintable(QString::number(endedAfterMs))); // 3 s, and slack for a busy machine
        QVERIFY(summary.connectionLost);
        QCOMPARE(host.rows.size(), std::size_t(2));
        QCOMPARE(host.rows[1].result, std::string("失败! 本表保持原样"));
        // ODBC writes record by record: the record's box tells the time-out, the table's the
        // lost connection.
        const QString boxes = joined(host.messagesTitled("有错发生"));
        QVERIFY(!boxes.isEmpty());
        QVERIFY2(boxes.contains(QStringLiteral("3 秒内没有应答")) || engine == u"mariadb", qPrintable(boxes));

        // The frozen side notices the closed connection once it runs again and rolls back.
        QTRY_COMPARE_WITH_TIMEOUT(db.column(QStringLiteral("SELECT COUNT(*) FROM b WHERE v LIKE '简体%'")).value(0).toInt(),
                                  sizes.at(QStringLiteral("b")), 20000);
        QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM a WHERE v LIKE '簡體%'")).value(0).toInt(), 300);
    }

    // A statement that runs longer than the time limit on a server that still answers (MariaDB:
    // a trigger sleeping 2.5 s against a limit of 1 s) is waited for, not taken for a frozen one.
    void slowStatementOnAnAnsweringServer()
    {
        TestDatabase db(QStringLiteral("mariadb"));
        db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(10))"));
        db.exec(QStringLiteral("INSERT INTO t VALUES (1, '国')"));
        db.exec(QStringLiteral("CREATE TRIGGER slow BEFORE UPDATE ON t FOR EACH ROW SET @pause = SLEEP(2.5)"));
        ConnectionRequest request = db.request();
        request.timeoutSeconds = 1;
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, request));
        const JobResult summary = job.StartConData(1, host);
        QVERIFY2(summary.failures == 0, qPrintable(joined(host.messagesTitled("有错发生"))));
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t")), QVariantList{QStringLiteral("國")});
    }
};

QTEST_GUILESS_MAIN(DatabaseFaultsTest)
#include "DatabaseFaultsTest.moc"
