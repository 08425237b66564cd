// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli database, run as a process against real engines.
#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTest>

#include <map>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

struct Run {
    int exitCode = -1;
    QString output; // stdout and stderr
};

Run runCli(const QStringList& args, const QString& password = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KORVANE_DB_PASSWORD"));
    if (!password.isNull())
        environment.insert(QStringLiteral("KORVANE_DB_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(KORVANE_CLI), QStringList{QStringLiteral("database")} + args);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QStringList connectionArgs(const TestDatabase& db)
{
    const ConnectionRequest request = db.request();
    if (request.driver == DatabaseDriver::SQLite)
        return {QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--database"),
                QString::fromStdString(request.file)};
    return {QStringLiteral("--driver"), db.engine(), QStringLiteral("--host"), QString::fromStdString(request.host),
            QStringLiteral("--port"), QString::number(request.port), QStringLiteral("--user"),
            QString::fromStdString(request.user), QStringLiteral("--database"), QString::fromStdString(request.database)};
}

} // namespace

class DatabaseCliTest : public QObject {
    Q_OBJECT

private slots:
    void convertsAndTellsTheOutcome_data()
    {
        addEngineRows(NativeEngines);
    }
    void convertsAndTellsTheOutcome()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        db.exec(QStringLiteral("CREATE TABLE t (id %1 PRIMARY KEY, v %2 UNIQUE)")
                    .arg(db.type(ColumnType::Integer), db.type(ColumnType::Text)));
        db.insertRows(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {{1, QStringLiteral("简体")}, {2, QStringLiteral("國家")}});
        const QString password = QString::fromStdString(db.request().password);

        // Without --yes and with no terminal to ask at, the question is answered No.
        Run run = runCli(QStringList{QStringLiteral("--gb2big")} + connectionArgs(db), password);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t ORDER BY id")).value(0).toString(), QStringLiteral("简体"));

        run = runCli(QStringList{QStringLiteral("--gb2big"), QStringLiteral("--yes")} + connectionArgs(db), password);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        // Not at a terminal: the table's row once, with its outcome, and the summary; no
        // progress lines, no row of a table still in progress.
        QVERIFY2(run.output.contains(QStringLiteral("t\tOK! 已转换 ")) && run.output.endsWith(QStringLiteral("转换完成!\n")),
                 qPrintable(run.output));
        QVERIFY2(!run.output.contains(QStringLiteral("正在转换表")) && !run.output.contains(QStringLiteral("稍等")),
                 qPrintable(run.output));
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t ORDER BY id")),
                 QVariantList({QStringLiteral("簡體"), QStringLiteral("國家")}));

        // Back to GB, where 國家 would collide with the record converted next: one record fails.
        db.exec(QStringLiteral("UPDATE t SET v = '国家' WHERE id = 1"));
        run = runCli(QStringList{QStringLiteral("--big2gb"), QStringLiteral("--yes")} + connectionArgs(db), password);
        QVERIFY2(run.exitCode == 1, qPrintable(run.output));
        QVERIFY(run.output.contains(QStringLiteral("korvane-cli: ")));
        if (!password.isEmpty())
            QVERIFY(!run.output.contains(password));
    }

    // A TEXT value holding GB2312 bytes fails without --legacy-bytes and is converted with it.
    void legacyBytesOption()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        db.exec(QStringLiteral("INSERT INTO t VALUES (1, CAST(X'D6D0CEC4' AS TEXT))"));
        const QStringList args = QStringList{QStringLiteral("--gb2big"), QStringLiteral("--yes")} + connectionArgs(db);
        Run run = runCli(args);
        QVERIFY2(run.exitCode == 1, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("转换原始 GB2312/BIG5 字节")), qPrintable(run.output));
        QCOMPARE(db.column(QStringLiteral("SELECT hex(v) FROM t")).value(0).toString(), QStringLiteral("D6D0CEC4"));

        run = runCli(args + QStringList{QStringLiteral("--legacy-bytes")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(db.column(QStringLiteral("SELECT hex(v) || typeof(v) FROM t")).value(0).toString(), QStringLiteral("A4A4A4E5text"));
    }

    // --phrases converts by phrases both the UTF-8 text and, with --legacy-bytes, the raw
    // GB2312 bytes (written back as BIG5 bytes, still TEXT); without it, one character at a time.
    void phrasesOption_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("by phrases") << QStringList{"--phrases", "--legacy-bytes"} << QStringLiteral("頭髮乾燥")
                                    << QStringLiteral("C059BE76B0AEC0EAtext");
        QTest::newRow("by the tables") << QStringList{"--legacy-bytes"} << QStringLiteral("頭發干燥")
                                       << QStringLiteral("C059B56FA47AC0EAtext");
    }
    void phrasesOption()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, text);
        QFETCH(QString, bytes);
        TestDatabase db(QStringLiteral("sqlite"));
        db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        db.exec(QStringLiteral("INSERT INTO t VALUES (1, '头发干燥'), (2, CAST(X'CDB7B7A2B8C9D4EF' AS TEXT))"));
        const Run run = runCli(QStringList{QStringLiteral("--gb2big"), QStringLiteral("--yes")} + options + connectionArgs(db));
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t WHERE id = 1")).value(0).toString(), text);
        QCOMPARE(db.column(QStringLiteral("SELECT hex(v) || typeof(v) FROM t WHERE id = 2")).value(0).toString(), bytes);
    }

    // Names and texts from the database reach the terminal escaped (no escape sequence, no line
    // break of their own), while the job's own messages keep their line breaks. The table's row
    // is printed once, with its outcome, after the failure told on the way.
    void databaseTextsEscaped()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        const QString hostile = QStringLiteral("t\x1b]0;owned\x07\nOK!");
        db.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v TEXT UNIQUE)").arg(db.quote(hostile)));
        db.exec(QStringLiteral("INSERT INTO %1 VALUES (1, '国家'), (2, '國家')").arg(db.quote(hostile)));
        const Run run = runCli(QStringList{QStringLiteral("--gb2big"), QStringLiteral("--yes")} + connectionArgs(db));
        QVERIFY2(run.exitCode == 1, qPrintable(run.output));
        QVERIFY2(!run.output.contains(QChar(0x1b)) && !run.output.contains(QChar(0x07)), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("t\\x1b]0;owned\\x07\\nOK!\t")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("未能转换，已保持原样：\n")), qPrintable(run.output));
        QCOMPARE(run.output.count(QStringLiteral("t\\x1b]0;owned\\x07\\nOK!\t")), 1);
        QVERIFY2(run.output.contains(QStringLiteral("t\\x1b]0;owned\\x07\\nOK!\t已转换 1 条，失败 1 条\n")), qPrintable(run.output));
    }

    void passwordNeverPrinted()
    {
        TestDatabase db(QStringLiteral("mariadb"));
        const QString wrong = QStringLiteral("Wrong-Secret-4711");
        const Run run = runCli(QStringList{QStringLiteral("--gb2big"), QStringLiteral("--yes")} + connectionArgs(db), wrong);
        QCOMPARE(run.exitCode, 1);
        // Told once, cleanly: one sentence, then the engine's lines; no escaped line breaks.
        QVERIFY2(run.output.startsWith(QStringLiteral("korvane-cli: 无法连接到 MariaDB 数据库。\n")), qPrintable(run.output));
        QCOMPARE(run.output.count(QStringLiteral("无法连接")), 1);
        QVERIFY2(!run.output.contains(QStringLiteral("\\n")) && !run.output.contains(QStringLiteral("\\t")), qPrintable(run.output));
        QVERIFY2(!run.output.contains(wrong), qPrintable(run.output));
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no direction") << QStringList{"--driver", "sqlite", "--database", "x.db"};
        QTest::newRow("no driver") << QStringList{"--gb2big", "--database", "x.db"};
        QTest::newRow("unknown driver") << QStringList{"--gb2big", "--driver", "oracle", "--database", "x"};
        QTest::newRow("sqlite without file") << QStringList{"--gb2big", "--driver", "sqlite"};
        QTest::newRow("odbc without dsn") << QStringList{"--gb2big", "--driver", "odbc"};
        QTest::newRow("bad port") << QStringList{"--gb2big", "--driver", "postgresql", "--database", "d", "--port", "5x"};
        QTest::newRow("password on the command line")
            << QStringList{"--gb2big", "--driver", "postgresql", "--database", "d", "--password", "secret"};
        QTest::newRow("option without value") << QStringList{"--gb2big", "--driver"};
        QTest::newRow("password in the dsn")
            << QStringList{"--gb2big", "--driver", "odbc", "--dsn", "DRIVER={X};SERVER=h;Pwd = secret"};
        QTest::newRow("timeout not a number") << QStringList{"--gb2big", "--driver", "sqlite", "--database", "x.db", "--timeout", "5s"};
        QTest::newRow("timeout zero") << QStringList{"--gb2big", "--driver", "sqlite", "--database", "x.db", "--timeout", "0"};
        QTest::newRow("hostile argument") << QStringList{"--gb2big", "--\x1b]0;owned\x07"};
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        const Run run = runCli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.output.contains(QStringLiteral("usage:")));
        QVERIFY(!run.output.contains(QStringLiteral("secret")));
        QVERIFY(!run.output.contains(QChar(0x1b)));
    }

    // Ctrl-C (or SIGTERM) while table b is being converted: b is rolled back, a stays
    // converted, c is not visited, and the exit code tells which signal ended the job.
    void signalStopsTheJob_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }
    void signalStopsTheJob()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        TestDatabase db(QStringLiteral("sqlite"));
        const std::map<QString, int> sizes = {{QStringLiteral("a"), 10}, {QStringLiteral("b"), 40000}, {QStringLiteral("c"), 10}};
        for (const auto& [table, size] : sizes) {
            db.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v TEXT)").arg(table));
            db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO %2 SELECT i, '简体' || i FROM n").arg(size).arg(table));
        }
        // Table b takes seconds: every update of it runs a count to 3000.
        db.exec(QStringLiteral("CREATE TRIGGER slow AFTER UPDATE ON b BEGIN SELECT COUNT(*) FROM (WITH RECURSIVE r(x) AS "
                               "(SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 3000) SELECT x FROM r); END"));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(KORVANE_CLI), QStringList{QStringLiteral("database"), QStringLiteral("--gb2big"),
                                                               QStringLiteral("--yes")} + connectionArgs(db));
        // The job is in table b once a is committed and a transaction is open again (its
        // journal exists); b takes seconds. Its status lines may sit in the output buffer.
        const QString journal = QString::fromStdString(db.request().file) + QStringLiteral("-journal");
        const auto inTableB = [&] {
            try {
                return QFile::exists(journal)
                    && db.column(QStringLiteral("SELECT COUNT(*) FROM a WHERE v LIKE '簡體%'")).value(0).toInt() == 10;
            } catch (const std::exception&) {
                return false; // the file is locked for a moment
            }
        };
        QVERIFY(process.waitForStarted());
        QElapsedTimer waiting;
        waiting.start();
        bool reached = false;
        while (!(reached = inTableB()) && waiting.elapsed() < 30000)
            QThread::msleep(10);
        QVERIFY2(reached, "the job never reached table b");
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        const QByteArray output = process.readAll();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode, output.constData());
        QVERIFY2(output.contains("转换已停止"), output.constData());
        QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM a WHERE v LIKE '簡體%'")).value(0).toInt(), 10);
        QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM b WHERE v LIKE '简体%'")).value(0).toInt(), 40000);
        QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM c WHERE v LIKE '简体%'")).value(0).toInt(), 10);
    }

    // Ctrl-C while the password is typed without echo: the terminal gets its echo back and the
    // program ends with 130. A pseudo-terminal stands in for the user's.
    void ctrlCAtThePasswordPromptRestoresEcho()
    {
        int terminal = -1;
        const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        QVERIFY(child >= 0);
        if (child == 0) {
            ::unsetenv("KORVANE_DB_PASSWORD");
            ::execl(KORVANE_CLI, "korvane-cli", "database", "--gb2big", "--driver", "postgresql", "--host", "127.0.0.1",
                    "--database", "unused", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        QByteArray shown;
        QElapsedTimer waiting;
        waiting.start();
        while (!shown.contains("数据库密码") && waiting.elapsed() < 20000) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 200) == 1) {
                char buffer[256];
                const ssize_t got = ::read(terminal, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                shown.append(buffer, got);
            }
        }
        QVERIFY2(shown.contains("数据库密码"), shown.constData());
        QThread::msleep(200); // the prompt is printed just before the echo goes off
        termios settings{};
        QVERIFY(::tcgetattr(terminal, &settings) == 0);
        QVERIFY(!(settings.c_lflag & ECHO));
        QCOMPARE(::write(terminal, "\x03", 1), ssize_t(1)); // Ctrl-C, as typed
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 130);
        QVERIFY(::tcgetattr(terminal, &settings) == 0);
        QVERIFY(settings.c_lflag & ECHO);
        ::close(terminal);
    }
};

QTEST_GUILESS_MAIN(DatabaseCliTest)
#include "DatabaseCliTest.moc"
