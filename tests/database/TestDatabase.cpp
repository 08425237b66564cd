// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtGlobal>

#include <atomic>
#include <stdexcept>

namespace korvane::testing {
namespace {

// The account that openServer logs in with and that request() hands to the job, so the tests'
// connections and the job under test reach MariaDB alike.
constexpr const char* MariaDbUser = "korvane";
constexpr const char* MariaDbPassword = "korvane-test";

// Logs the text as a Qt warning before throwing, so the reason shows in the test output even when
// the exception ends the test.
[[noreturn]] void fail(const QString& what)
{
    qWarning("%s", qPrintable(what));
    throw std::runtime_error(what.toStdString());
}

// Fails at once on an unset or empty variable, which toInt() would otherwise turn into port 0
// later.
QString requiredEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        fail(QStringLiteral("%1 is not set: the database servers were not started by the test set-up")
                 .arg(QString::fromLatin1(name)));
    return value;
}

// Any name other than sqlite goes the server route, and onPostgres then sends every name but
// postgresql and odbc to MariaDB.
bool isServer(const QString& engine)
{
    return engine != u"sqlite";
}

bool onPostgres(const QString& engine)
{
    // odbc shares the PostgreSQL server for creating and dropping the database; only request()
    // reaches it through ODBC.
    return engine == u"postgresql" || engine == u"odbc";
}

// The pid keeps parallel test processes apart and the counter keeps objects in one process apart,
// e.g. pid 4711's third database is korvane_test_4711_3. The name goes unquoted into CREATE and
// DROP, and this format gives only letters, digits and underscores.
QString uniqueName()
{
    static std::atomic<int> count{0};
    return QStringLiteral("korvane_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

// Registers the connection under its name and opens it on loopback, with QPSQL for postgresql and
// odbc and QMYSQL otherwise; admin() passes an empty database name for MariaDB.
QSqlDatabase openServer(const QString& connection, const QString& engine, const QString& database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(onPostgres(engine) ? QStringLiteral("QPSQL") : QStringLiteral("QMYSQL"),
                                                connection);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setDatabaseName(database);
    if (onPostgres(engine)) {
        db.setPort(TestDatabase::pgPort().toInt());
        db.setUserName(QStringLiteral("postgres"));
    } else {
        db.setPort(TestDatabase::mariaDbPort().toInt());
        db.setUserName(QString::fromLatin1(MariaDbUser));
        db.setPassword(QString::fromLatin1(MariaDbPassword));
    }
    if (!db.open())
        fail(QStringLiteral("cannot reach the %1 test server: %2").arg(engine, db.lastError().text()));
    return db;
}

// Without values the statement runs directly; with values it is prepared and bound by position 0,
// 1, 2 and so on. A failed prepare skips binding and exec, and any failure throws with the
// statement's text.
void run(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query(db);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(statement);
    } else {
        ok = query.prepare(statement);
        for (qsizetype i = 0; ok && i < values.size(); ++i)
            query.bindValue(int(i), values[i]);
        ok = ok && query.exec();
    }
    if (!ok)
        fail(QStringLiteral("%1: %2").arg(statement, query.lastError().text()));
}

} // namespace

QString TestDatabase::pgPort()
{
    return requiredEnvironment("KORVANE_TEST_PG_PORT");
}

QString TestDatabase::mariaDbPort()
{
    return requiredEnvironment("KORVANE_TEST_MARIADB_PORT");
}

// m_connection and m_adminConnection are built from m_name, which the header declares before them,
// so it is already set here.
TestDatabase::TestDatabase(const QString& engine)
    : m_engine(engine)
    , m_name(uniqueName())
    , m_connection(m_name + QStringLiteral("_own"))
    , m_adminConnection(m_name + QStringLiteral("_admin"))
{
    // The temporary folder lives as long as this object, and request() builds the same test.db
    // path from it.
    if (!isServer(engine)) {
        m_dir = std::make_unique<QTemporaryDir>();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_dir->filePath(QStringLiteral("test.db")));
        if (!db.open())
            fail(db.lastError().text());
        // SQLite writes the file only on a first write, and request() hands the job a path it
        // opens on its own.
        run(db, QStringLiteral("PRAGMA user_version = 1")); // creates the file
        return;
    }
    // Runs on the admin connection; template0 lets the new database take UTF8 whatever template1's
    // encoding is.
    if (onPostgres(engine))
        run(admin(), QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_name));
    else
        run(admin(), QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(m_name));
    // The handle is dropped here; exec, rows and the destructor fetch the connection again by the
    // name m_connection.
    openServer(m_connection, engine, m_name);
}

// The test's own connection is closed and removed before the DROP so that it does not hold the
// database open; on PostgreSQL, WITH (FORCE) also ends other sessions, such as the job's. The
// DROP's result is not checked.
TestDatabase::~TestDatabase()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    if (isServer(m_engine)) {
        QSqlQuery(admin()).exec(onPostgres(m_engine) ? QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name)
                                                     : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
        QSqlDatabase::database(m_adminConnection, false).close();
        QSqlDatabase::removeDatabase(m_adminConnection);
    }
}

// Opened on first use and reused afterwards: PostgreSQL connects to its postgres database, MariaDB
// to none.
QSqlDatabase TestDatabase::admin()
{
    if (QSqlDatabase::contains(m_adminConnection))
        return QSqlDatabase::database(m_adminConnection);
    return openServer(m_adminConnection, m_engine, onPostgres(m_engine) ? QStringLiteral("postgres") : QString());
}

// SQLite is reached by file path, ODBC by a driver string with the PostgreSQL port and this
// database's name, and the servers by host and port; the ports are read from the environment on
// each call.
ConnectionRequest TestDatabase::request() const
{
    ConnectionRequest request;
    if (m_engine == u"sqlite") {
        request.driver = DatabaseDriver::SQLite;
        request.file = m_dir->filePath(QStringLiteral("test.db")).toStdString();
    } else if (m_engine == u"odbc") {
        request.driver = DatabaseDriver::ODBC;
        request.dsn = QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=%2")
                          .arg(pgPort(), m_name)
                          .toStdString();
        request.user = "postgres";
    } else {
        request.driver = m_engine == u"postgresql" ? DatabaseDriver::PostgreSQL : DatabaseDriver::MariaDB;
        request.host = "127.0.0.1";
        request.port = (m_engine == u"postgresql" ? pgPort() : mariaDbPort()).toInt();
        request.database = m_name.toStdString();
        request.user = m_engine == u"postgresql" ? "postgres" : MariaDbUser;
        request.password = m_engine == u"postgresql" ? "" : MariaDbPassword;
    }
    return request;
}

// Rows follow ColumnType's order (Integer, Real, Text, Blob) and columns the engine (0 SQLite, 1
// PostgreSQL or ODBC, 2 MariaDB); e.g. Text on MariaDB reads names[2][2], VARCHAR(200).
QString TestDatabase::type(ColumnType type) const
{
    const int engine = m_engine == u"sqlite" ? 0 : onPostgres(m_engine) ? 1 : 2;
    static const char* const names[4][3] = {
        {"INTEGER", "integer", "INT"},
        {"REAL", "double precision", "DOUBLE"},
        {"TEXT", "text", "VARCHAR(200)"},
        {"BLOB", "bytea", "BLOB"},
    };
    return QString::fromLatin1(names[int(type)][engine]);
}

// Backticks on MariaDB, double quotes elsewhere, with marks inside the name doubled: on PostgreSQL
// a"b becomes "a""b".
QString TestDatabase::quote(const QString& name) const
{
    const QChar mark = m_engine == u"mariadb" ? u'`' : u'"';
    QString quoted = name;
    quoted.replace(mark, QString(2, mark));
    return mark + quoted + mark;
}

void TestDatabase::exec(const QString& statement, const QVariantList& values)
{
    run(QSqlDatabase::database(m_connection), statement, values);
}

// Every row is bound anew at positions 0 to row.size()-1 on the one prepared statement; the first
// failing row throws before the commit.
void TestDatabase::insertRows(const QString& statement, const QList<QVariantList>& rows)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    db.transaction();
    QSqlQuery query(db);
    if (!query.prepare(statement))
        fail(QStringLiteral("%1: %2").arg(statement, query.lastError().text()));
    for (const QVariantList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i)
            query.bindValue(int(i), row[i]);
        if (!query.exec())
            fail(QStringLiteral("%1: %2").arg(statement, query.lastError().text()));
    }
    if (!db.commit())
        fail(db.lastError().text());
}

// For example, count 3 and prefix r give the rows (1, r1), (2, r2) and (3, r3); count 0 leaves an
// empty table.
void TestDatabase::createNumberedTable(const QString& name, int count, const QString& prefix)
{
    exec(QStringLiteral("CREATE TABLE %1 (id %2 PRIMARY KEY, v %3)").arg(name, type(ColumnType::Integer), type(ColumnType::Text)));
    QList<QVariantList> values;
    for (int id = 1; id <= count; ++id)
        values.append({id, prefix + QString::number(id)});
    insertRows(QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(name), values);
}

// Runs on the test's own connection; each row holds one value per result column in select order,
// and a query without rows gives an empty list.
QList<QVariantList> TestDatabase::rows(const QString& query)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.exec(query))
        fail(QStringLiteral("%1: %2").arg(query, q.lastError().text()));
    QList<QVariantList> result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i));
        result.append(row);
    }
    return result;
}

// row.value(0) yields an invalid QVariant for a row without columns instead of failing.
QVariantList TestDatabase::column(const QString& query)
{
    QVariantList values;
    for (const QVariantList& row : rows(query))
        values.append(row.value(0));
    return values;
}

// Leaves out the session that runs the count, and the database name is spliced into a string
// literal; value(0) turns a missing row into 0.
int TestDatabase::otherConnections()
{
    const QString query = onPostgres(m_engine)
        ? QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '%1' AND pid <> pg_backend_pid()").arg(m_name)
        : QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> CONNECTION_ID()").arg(m_name);
    return rows(query).value(0).value(0).toInt();
}

} // namespace korvane::testing
