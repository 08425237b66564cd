// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh, empty database on one engine for one test: an SQLite file in a temporary folder,
// or a new database on the PostgreSQL or MariaDB server that the test set-up started on
// loopback (ports from the environment). "odbc" reaches the PostgreSQL server through its ODBC
// driver. Nothing is mocked; any failure to reach a server fails the test.

#include "ConnectionRequest.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

namespace korvane::testing {

// The engines, by the names TestDatabase takes: SQLite, the PostgreSQL and MariaDB servers, and
// the PostgreSQL server through its ODBC driver.
inline const QStringList AllEngines = {QStringLiteral("sqlite"), QStringLiteral("postgresql"), QStringLiteral("mariadb"),
                                       QStringLiteral("odbc")};
// The engines reached through a driver of their own: all but ODBC.
inline const QStringList NativeEngines = {QStringLiteral("sqlite"), QStringLiteral("postgresql"), QStringLiteral("mariadb")};

// A data column "engine" with a row for each of engines, named after it.
inline void addEngineRows(const QStringList& engines = AllEngines)
{
    QTest::addColumn<QString>("engine");
    for (const QString& engine : engines)
        QTest::newRow(qPrintable(engine)) << engine;
}

enum class ColumnType { Integer, Real, Text, Blob };

class TestDatabase {
public:
    explicit TestDatabase(const QString& engine);
    ~TestDatabase();

    const QString& engine() const { return m_engine; }
    // The request that opens this database (with the password where the server needs one).
    ConnectionRequest request() const;

    QString type(ColumnType type) const;
    // The engine's quoting of a name, for the tests' own statements.
    QString quote(const QString& name) const;

    // Runs one statement of set-up (values bound in order); throws on failure.
    void exec(const QString& statement, const QVariantList& values = {});
    // A table name (id integer key, v text) with count rows: id 1..count, v prefix followed by id.
    void createNumberedTable(const QString& name, int count, const QString& prefix);
    // Inserts many rows through one prepared statement in one transaction.
    void insertRows(const QString& statement, const QList<QVariantList>& rows);
    // Every row of a query, each as its column values.
    QList<QVariantList> rows(const QString& query);
    // The first column of every row.
    QVariantList column(const QString& query);
    // Connections to this database from elsewhere than the test itself (server engines only).
    int otherConnections();

    static QString pgPort();
    static QString mariaDbPort();

private:
    QSqlDatabase admin();

    QString m_engine;
    QString m_name;       // database name on a server
    QString m_connection; // the test's own connection
    QString m_adminConnection;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace korvane::testing
