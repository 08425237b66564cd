// The database conversion job against its floor: the same table of 100,000 records (three text
// and two number columns) read and written back unchanged with one prepared UPDATE per record
// inside one transaction. SQLite in a temporary file; PostgreSQL on the server named by
// KORVANE_TEST_PG_PORT (see run_bench_database).
#include "DatabaseJob.h"
#include "JobHost.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

using namespace korvane;

namespace {

constexpr int RecordCount = 100000;

// Answers Yes, shows nothing.
class QuietHost : public JobHost, public DirectionButtons {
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
    void setProgress(std::uint64_t, std::uint64_t) override {}
    Answer message(const Message& message) override
    {
        if (message.buttons == Buttons::Ok)
            ++failures;
        return Answer::Yes;
    }
    void showPreview(bool) override {}
    void setPreviewText(const std::string&) override {}
    void setDirectionButtonsEnabled(bool) override {}

protected:
    void processEvents() override { QCoreApplication::processEvents(); }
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

// One engine's database holding the benchmark table, set up once per run.
struct BenchDatabase {
    ConnectionRequest request;
    QString connection;
};

QSqlDatabase openOwn(const BenchDatabase& bench)
{
    if (QSqlDatabase::contains(bench.connection))
        return QSqlDatabase::database(bench.connection);
    const ConnectionRequest& r = bench.request;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        r.driver == DatabaseDriver::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), bench.connection);
    db.setDatabaseName(QString::fromStdString(r.driver == DatabaseDriver::SQLite ? r.file : r.database));
    db.setHostName(QString::fromStdString(r.host));
    db.setPort(r.port);
    db.setUserName(QString::fromStdString(r.user));
    check(db.open(), db.lastError());
    return db;
}

void fillTable(const BenchDatabase& bench)
{
    QSqlDatabase db = openOwn(bench);
    QSqlQuery query(db);
    check(query.exec(QStringLiteral("DROP TABLE IF EXISTS records")), query.lastError());
    check(query.exec(QStringLiteral("CREATE TABLE records (id integer PRIMARY KEY, a text, b text, c text, "
                                    "amount integer, price double precision)")),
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
    check(query.exec(QStringLiteral("ANALYZE")), query.lastError());
}

const BenchDatabase& sqliteDatabase()
{
    static QTemporaryDir dir;
    static const BenchDatabase bench = [] {
        BenchDatabase b;
        b.request.driver = DatabaseDriver::SQLite;
        b.request.file = dir.filePath(QStringLiteral("bench.db")).toStdString();
        b.connection = QStringLiteral("bench-sqlite");
        fillTable(b);
        return b;
    }();
    return bench;
}

const BenchDatabase* postgresDatabase()
{
    static const std::optional<BenchDatabase> bench = []() -> std::optional<BenchDatabase> {
        const QString port = qEnvironmentVariable("KORVANE_TEST_PG_PORT");
        if (port.isEmpty())
            return std::nullopt;
        BenchDatabase admin;
        admin.request.driver = DatabaseDriver::PostgreSQL;
        admin.request.host = "127.0.0.1";
        admin.request.port = port.toInt();
        admin.request.user = "postgres";
        admin.request.database = "postgres";
        admin.connection = QStringLiteral("bench-pg-admin");
        QSqlQuery create(openOwn(admin));
        create.exec(QStringLiteral("DROP DATABASE IF EXISTS korvane_bench WITH (FORCE)"));
        check(create.exec(QStringLiteral("CREATE DATABASE korvane_bench")), create.lastError());
        BenchDatabase b = admin;
        b.request.database = "korvane_bench";
        b.connection = QStringLiteral("bench-pg");
        fillTable(b);
        return b;
    }();
    return bench ? &*bench : nullptr;
}

const BenchDatabase* databaseFor(const benchmark::State& state)
{
    return state.range(0) == 0 ? &sqliteDatabase() : postgresDatabase();
}

struct Row {
    QVariant id, a, b, c;
};

std::vector<Row> readRows(const QSqlDatabase& db)
{
    std::vector<Row> rows;
    rows.reserve(RecordCount);
    QSqlQuery read(db);
    read.setForwardOnly(true);
    check(read.exec(QStringLiteral("SELECT id, a, b, c FROM records")), read.lastError());
    while (read.next())
        rows.push_back({read.value(0), read.value(1), read.value(2), read.value(3)});
    return rows;
}

void writeRows(QSqlDatabase& db, const std::vector<Row>& rows)
{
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
}

// The floor: read the rows, then write each back unchanged with one prepared UPDATE, all in
// one transaction.
void BM_Floor(benchmark::State& state)
{
    const BenchDatabase* bench = databaseFor(state);
    if (!bench) {
        state.SkipWithError("KORVANE_TEST_PG_PORT is not set");
        return;
    }
    QSqlDatabase db = openOwn(*bench);
    for (auto _ : state)
        writeRows(db, readRows(db));
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

// For comparison only: the floor when the values written differ from those stored (texts
// prepared beforehand, alternating between two versions), which is what a conversion
// does to the engine. SQLite, for one, skips rewriting a record whose bytes are unchanged.
void BM_FloorChangingText(benchmark::State& state)
{
    const BenchDatabase* bench = databaseFor(state);
    if (!bench) {
        state.SkipWithError("KORVANE_TEST_PG_PORT is not set");
        return;
    }
    QSqlDatabase db = openOwn(*bench);
    const std::vector<Row> stored = readRows(db);
    std::vector<Row> marked = stored;
    for (Row& row : marked)
        row.a = row.a.toString() + QStringLiteral("々");
    bool toggle = false;
    for (auto _ : state) {
        readRows(db);
        writeRows(db, (toggle = !toggle) ? marked : stored);
    }
    if (toggle)
        writeRows(db, stored);
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

// The job: every text value converted and written back, record by record.
void BM_StartConData(benchmark::State& state)
{
    const BenchDatabase* bench = databaseFor(state);
    if (!bench) {
        state.SkipWithError("KORVANE_TEST_PG_PORT is not set");
        return;
    }
    QuietHost host;
    DatabaseJob job;
    FixedPrompt prompt(bench->request);
    if (!job.connectStep(prompt, host, host)) {
        state.SkipWithError("cannot connect");
        return;
    }
    int way = 1;
    for (auto _ : state) {
        const ConversionSummary summary = job.StartConData(way, host);
        benchmark::DoNotOptimize(summary);
        way = 3 - way; // alternate, so that every run has text to change
    }
    if (host.failures > 0)
        state.SkipWithError("the job reported failures");
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

void engines(benchmark::internal::Benchmark* b)
{
    b->ArgName("engine")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
}

BENCHMARK(BM_Floor)->Apply(engines);
BENCHMARK(BM_FloorChangingText)->Apply(engines);
BENCHMARK(BM_StartConData)->Apply(engines);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("engine", "0 = SQLite (temporary file), 1 = PostgreSQL (loopback)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
