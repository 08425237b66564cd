// SPDX-License-Identifier: GPL-3.0-or-later
// The database conversion job against its floor, on SQLite, PostgreSQL and MariaDB: 200,000
// records of three text and two number columns. The floor reads every record and writes it
// back unchanged with one prepared UPDATE per record inside one transaction. Each iteration
// times the floor, the job on the keyed table and the job on the same table without a key, one
// after the other, so that all three meet the same machine; the counters are seconds per run
// and the two ratios the goals are stated in (job / floor, keyless / keyed).
// A second benchmark times what goes beyond converting on the keyed table: the job with its undo
// journal against the job without, the undo of that journal, and a dry run, each as a ratio to
// the job without a journal (goals: at most 1.3, 1 and 1).
// SQLite in temporary files; the servers named by KORVANE_TEST_PG_PORT and
// KORVANE_TEST_MARIADB_PORT (see run_bench_database).
#include "DatabaseJob.h"
#include "JobHost.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace korvane;

namespace {

constexpr int RecordCount = 200000;

// Answers Yes, shows nothing, counts failures.
class QuietHost : public JobHost {
public:
    std::string text4;
    std::size_t failures = 0;
    std::string fieldText(Field) const override { return text4; }
    void setFieldText(Field, const std::string& text) override { text4 = text; }
    bool wholeFolder() const override { return false; }
    WorkMode workMode() const override { return WorkMode::Database; }
    void setStatus(const std::string&) override {}
    RowId addRow(const std::string&, const std::string&, const std::string&, const std::string&) override { return 0; }
    void updateRow(RowId, const std::string&, const std::string&) override {}
    Answer message(const Message& message) override
    {
        if (message.buttons != Buttons::YesNo) {
            ++failures;
            std::fprintf(stderr, "%s\n", message.text.c_str());
        }
        return message.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void showPreview(bool) override {}
    void setPreviewText(const std::string&) override {}

protected:
    void processEvents() override { QCoreApplication::processEvents(); }
    void showProgress(const Progress&) override {}
};

class FixedPrompt : public ConnectionPrompt {
public:
    explicit FixedPrompt(ConnectionRequest request) : m_request(std::move(request)) {}
    std::optional<ConnectionRequest> askConnection() override { return m_request; }

private:
    ConnectionRequest m_request;
};

void check(bool ok, const QSqlError& error)
{
    if (!ok)
        throw std::runtime_error(error.text().toStdString());
}

enum Engine { SQLite, PostgreSQL, MariaDB };

QString driverName(Engine engine)
{
    return engine == SQLite ? QStringLiteral("QSQLITE") : engine == PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QMYSQL");
}

// A connection of the benchmark's own, as request says.
QSqlDatabase openOwn(Engine engine, const ConnectionRequest& r, const QString& name)
{
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName(engine), name);
    db.setDatabaseName(QString::fromStdString(engine == SQLite ? r.file : r.database));
    db.setHostName(QString::fromStdString(r.host));
    db.setPort(r.port);
    db.setUserName(QString::fromStdString(r.user));
    db.setPassword(QString::fromStdString(r.password));
    check(db.open(), db.lastError());
    return db;
}

void fillTable(QSqlDatabase db, Engine engine, bool keyed)
{
    QSqlQuery query(db);
    const QString text = engine == MariaDB ? QStringLiteral("VARCHAR(100)") : QStringLiteral("text");
    const QString real = engine == MariaDB ? QStringLiteral("DOUBLE") : QStringLiteral("double precision");
    check(query.exec(QStringLiteral("CREATE TABLE records (id integer %1, a %2, b %2, c %2, amount integer, price %3)")
                         .arg(keyed ? QStringLiteral("PRIMARY KEY") : QString(), text, real)),
          query.lastError());
    check(db.transaction(), db.lastError());
    check(query.prepare(QStringLiteral("INSERT INTO records VALUES (?, ?, ?, ?, ?, ?)")), query.lastError());
    for (int i = 0; i < RecordCount; ++i) {
        query.bindValue(0, i);
        query.bindValue(1, QStringLiteral("简体中文记录%1").arg(i));
        query.bindValue(2, QStringLiteral("数据库转换测试，国家与地区"));
        query.bindValue(3, QStringLiteral("Mixed 文本 with ASCII %1").arg(i * 7));
        query.bindValue(4, i * 3);
        query.bindValue(5, i * 0.25);
        check(query.exec(), query.lastError());
    }
    check(db.commit(), db.lastError());
    check(query.exec(engine == MariaDB ? QStringLiteral("ANALYZE TABLE records") : QStringLiteral("ANALYZE")), query.lastError());
}

// The request for one engine's database holding the table, keyed or not; none when the
// engine's server is not named in the environment.
std::optional<ConnectionRequest> database(Engine engine, bool keyed)
{
    static QTemporaryDir dir;
    const QString name = QStringLiteral("korvane_bench_%1").arg(keyed ? QStringLiteral("keyed") : QStringLiteral("keyless"));
    ConnectionRequest request;
    if (engine == SQLite) {
        request.driver = DatabaseDriver::SQLite;
        request.file = dir.filePath(name + QStringLiteral(".db")).toStdString();
    } else {
        const QString port = qEnvironmentVariable(engine == PostgreSQL ? "KORVANE_TEST_PG_PORT" : "KORVANE_TEST_MARIADB_PORT");
        if (port.isEmpty())
            return std::nullopt;
        request.driver = engine == PostgreSQL ? DatabaseDriver::PostgreSQL : DatabaseDriver::MariaDB;
        request.host = "127.0.0.1";
        request.port = port.toInt();
        request.user = engine == PostgreSQL ? "postgres" : "korvane";
        request.password = engine == PostgreSQL ? "" : "korvane-test";
        request.database = engine == PostgreSQL ? "postgres" : "";
        QSqlQuery create(openOwn(engine, request, QStringLiteral("bench-admin-%1").arg(int(engine))));
        create.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        check(create.exec(QStringLiteral("CREATE DATABASE %1").arg(name)), create.lastError());
        request.database = name.toStdString();
    }
    fillTable(openOwn(engine, request, QStringLiteral("bench-%1-%2").arg(int(engine)).arg(keyed)), engine, keyed);
    return request;
}

// The floor: read the records, then write each back unchanged with one prepared UPDATE by its
// key, all in one transaction.
double floorSeconds(QSqlDatabase db)
{
    QElapsedTimer timer;
    timer.start();
    struct Row {
        QVariant id, a, b, c;
    };
    std::vector<Row> rows;
    rows.reserve(RecordCount);
    QSqlQuery read(db);
    read.setForwardOnly(true);
    check(read.exec(QStringLiteral("SELECT id, a, b, c FROM records")), read.lastError());
    while (read.next())
        rows.push_back({read.value(0), read.value(1), read.value(2), read.value(3)});
    read.finish();
    check(db.transaction(), db.lastError());
    QSqlQuery write(db);
    check(write.prepare(QStringLiteral("UPDATE records SET a = ?, b = ?, c = ? WHERE id = ?")), write.lastError());
    for (const Row& row : rows) {
        write.bindValue(0, row.a);
        write.bindValue(1, row.b);
        write.bindValue(2, row.c);
        write.bindValue(3, row.id);
        check(write.exec(), write.lastError());
    }
    check(db.commit(), db.lastError());
    return double(timer.nsecsElapsed()) / 1e9;
}

double jobSeconds(DatabaseJob& job, QuietHost& host, int way, const RunChoices& choices = {.journal = false})
{
    QElapsedTimer timer;
    timer.start();
    const JobResult result = job.StartConData(way, host, choices);
    if (result.refused || result.failures > 0)
        throw std::runtime_error("the job failed");
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_JournalUndoDryRun(benchmark::State& state)
{
    const Engine engine = Engine(state.range(0));
    const std::optional<ConnectionRequest> keyed = database(engine, true);
    if (!keyed) {
        state.SkipWithError("the server's port is not set");
        return;
    }
    QuietHost host;
    DatabaseJob job;
    FixedPrompt prompt(*keyed);
    if (!job.connectStep(prompt, host)) {
        state.SkipWithError("cannot connect");
        return;
    }
    QTemporaryDir journals;
    double plain = 0;
    double journalled = 0;
    double undone = 0;
    double dry = 0;
    int run = 0;
    for (auto _ : state) {
        // Each iteration starts and ends with the text in GB2312's characters.
        dry += jobSeconds(job, host, 1, {.dryRun = true});
        plain += jobSeconds(job, host, 1);
        jobSeconds(job, host, 2);
        const std::string path = journals.filePath(QStringLiteral("run%1.sqlite").arg(++run)).toStdString();
        journalled += jobSeconds(job, host, 1, {.journal = true, .journalPath = path});
        QElapsedTimer timer;
        timer.start();
        const JobResult result = job.undo(path, host);
        if (result.refused || result.failures > 0)
            throw std::runtime_error("the undo failed");
        undone += double(timer.nsecsElapsed()) / 1e9;
    }
    const double runs = double(state.iterations());
    state.counters["job_s"] = plain / runs;
    state.counters["journal_s"] = journalled / runs;
    state.counters["undo_s"] = undone / runs;
    state.counters["dry_s"] = dry / runs;
    state.counters["journal/job"] = journalled / plain;
    state.counters["undo/job"] = undone / plain;
    state.counters["dry/job"] = dry / plain;
}

BENCHMARK(BM_JournalUndoDryRun)
    ->ArgName("engine")
    ->Arg(SQLite)
    ->Arg(PostgreSQL)
    ->Arg(MariaDB)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_JobAgainstFloor(benchmark::State& state)
{
    const Engine engine = Engine(state.range(0));
    const std::optional<ConnectionRequest> keyed = database(engine, true);
    const std::optional<ConnectionRequest> keyless = database(engine, false);
    if (!keyed || !keyless) {
        state.SkipWithError("the server's port is not set");
        return;
    }
    QSqlDatabase own = openOwn(engine, *keyed, QStringLiteral("bench-%1-1").arg(int(engine)));
    QuietHost keyedHost;
    QuietHost keylessHost;
    DatabaseJob keyedJob;
    DatabaseJob keylessJob;
    FixedPrompt keyedPrompt(*keyed);
    FixedPrompt keylessPrompt(*keyless);
    if (!keyedJob.connectStep(keyedPrompt, keyedHost) || !keylessJob.connectStep(keylessPrompt, keylessHost)) {
        state.SkipWithError("cannot connect");
        return;
    }
    double floor = 0;
    double job = 0;
    double loose = 0;
    int way = 1;
    for (auto _ : state) {
        floor += floorSeconds(own);
        job += jobSeconds(keyedJob, keyedHost, way);
        loose += jobSeconds(keylessJob, keylessHost, way);
        way = 3 - way; // every run has text to change
    }
    const double runs = double(state.iterations());
    state.counters["floor_s"] = floor / runs;
    state.counters["job_s"] = job / runs;
    state.counters["keyless_s"] = loose / runs;
    state.counters["job/floor"] = job / floor;
    state.counters["keyless/keyed"] = loose / job;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

BENCHMARK(BM_JobAgainstFloor)
    ->ArgName("engine")
    ->Arg(SQLite)
    ->Arg(PostgreSQL)
    ->Arg(MariaDB)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("engine", "0 = SQLite (temporary file), 1 = PostgreSQL, 2 = MariaDB (loopback)");
    benchmark::AddCustomContext("records", std::to_string(RecordCount) + ", three text and two number columns");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
