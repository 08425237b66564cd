// SPDX-License-Identifier: GPL-3.0-or-later
#include "JournalUndo.h"

#include "DatabaseError.h"
#include "Dialect.h"
#include "Identifier.h"
#include "JobHost.h"
#include "JobResult.h"
#include "JobVocabulary.h"
#include "Sql.h"
#include "SqliteFunction.h"
#include "UndoJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>

namespace korvane {
namespace {

// Records per chunk, as many as a statement's parameters allow.
constexpr std::size_t ChunkRecords = 1000;
// Bounds the bound parameters of one chunk outside PostgreSQL: records per chunk = min(1000, 30000
// / width). Example: one key and 20 columns give width 2 + 1 + 40 = 43, so 697 records.
constexpr std::size_t ParametersAtMost = 30000;

// The journal, opened to be read.
class JournalFile {
public:
    explicit JournalFile(const std::string& path)
    {
        // Not read-only: a journal whose run was killed may need its own rollback first.
        if (sqlite3_open_v2(path.c_str(), &m_file, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // A failed open may still hand back a handle. Its message is read before the handle is
            // closed, and m_file is nulled before throwing.
            const QString why = m_file ? QString::fromUtf8(sqlite3_errmsg(m_file)) : QString();
            sqlite3_close(m_file);
            m_file = nullptr;
            throw DatabaseError(QStringLiteral("无法打开撤销日志 %1：%2").arg(QString::fromStdString(path), why));
        }
    }
    ~JournalFile() { sqlite3_close(m_file); }
    // Not copyable, because two owners would close the same handle twice.
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // A statement over the journal; throws when the file is no journal.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(const char* statement) const
    {
        sqlite3_stmt* prepared = nullptr;
        // A statement naming a table or column the file lacks fails to prepare, and that is
        // reported as the file not being a journal.
        if (sqlite3_prepare_v2(m_file, statement, -1, &prepared, nullptr) != SQLITE_OK)
            throw DatabaseError(QStringLiteral("文件不是 Korvane 的撤销日志：%1").arg(QString::fromUtf8(sqlite3_errmsg(m_file))));
        // The deleter finalizes the statement when the pointer goes out of scope.
        return {prepared, sqlite3_finalize};
    }

private:
    sqlite3* m_file = nullptr;
};

QString textAt(sqlite3_stmt* row, int column)
{
    // A NULL column yields a null pointer and a byte count of 0, so it reads as empty text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(row, column));
}

QStringList listAt(sqlite3_stmt* row, int column)
{
    QStringList names;
    // The column holds a JSON array of names. Text that is not one gives an empty list.
    for (const QJsonValue value : QJsonDocument::fromJson(textAt(row, column).toUtf8()).array())
        names.append(value.toString());
    return names;
}

// A journaled value as the engine takes it back: SQLite's as bytes (its text need not be
// UTF-8), others' text as text and raw bytes as bytes.
QVariant valueAt(sqlite3_stmt* row, int column, DatabaseDriver driver)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
    const QByteArray raw(bytes ? bytes : "", sqlite3_column_bytes(row, column));
    // Values the journal stored as blobs come back as bytes for every engine.
    if (driver == DatabaseDriver::SQLite || sqlite3_column_type(row, column) == SQLITE_BLOB)
        return raw;
    return QString::fromUtf8(raw);
}

// One table as the journal's tables table lists it. id selects its rows in changes.
struct JournalTable {
    qint64 id = 0;
    QString schema;
    QString name;
    QStringList keys;
    bool rowId = false;
    QStringList columns;
};

// One record to put back: per column its old and new value (none where the run left it).
struct UndoRecord {
    // The journal's name for the record. Consecutive entries with the same name belong to one
    // record, and keyless records are merged by it.
    QByteArray record;
    // Filled by recordValues from the record's name; recordsOf then replaces converted keys with
    // their new values.
    std::vector<QVariant> key; // the key values, or the values the record got
    std::uint64_t records = 1;
    // Indexed like JournalTable::columns; each pair is (old value, new value).
    std::vector<std::optional<std::pair<QVariant, QVariant>>> values;
    bool ambiguous = false; // records made alike that had different values before
};

// The statements of one engine.
struct EngineSql {
    DatabaseDriver driver;

    // A comparison that treats two Nulls as equal and compares exact bytes, not collated text:
    // PostgreSQL through text with IS NOT DISTINCT FROM, MariaDB through BINARY with the null-safe
    // <=>, other engines through BLOB with IS.
    QString exact(const QString& a, const QString& b) const
    {
        switch (driver) {
        case DatabaseDriver::PostgreSQL:
            return QStringLiteral("CAST(%1 AS pg_catalog.text) IS NOT DISTINCT FROM CAST(%2 AS pg_catalog.text)").arg(a, b);
        case DatabaseDriver::MariaDB:
            return QStringLiteral("CAST(%1 AS BINARY) <=> CAST(%2 AS BINARY)").arg(a, b);
        default:
            return QStringLiteral("CAST(%1 AS BLOB) IS CAST(%2 AS BLOB)").arg(a, b);
        }
    }
    // The old value as the column gets it back: SQLite's stays text whatever its bytes.
    QString restored(const QString& old) const
    {
        // Casting to TEXT keeps SQLite storing the restored bytes as text rather than as a blob.
        return driver == DatabaseDriver::SQLite ? QStringLiteral("CAST(%1 AS TEXT)").arg(old) : old;
    }
    QString temporary() const
    {
        return driver == DatabaseDriver::SQLite ? QStringLiteral("temp.korvane_undo")
            : driver == DatabaseDriver::PostgreSQL ? QStringLiteral("pg_temp.korvane_undo") : QStringLiteral("korvane_undo");
    }
    QString createTemporary() const
    {
        switch (driver) {
        case DatabaseDriver::MariaDB:
            return QStringLiteral("CREATE TEMPORARY TABLE korvane_undo AS ");
        case DatabaseDriver::PostgreSQL:
            // PostgreSQL drops the table when the transaction ends, which is why dropTemporary()
            // is empty for it.
            return QStringLiteral("CREATE TEMP TABLE korvane_undo ON COMMIT DROP AS ");
        default:
            return QStringLiteral("CREATE TEMP TABLE korvane_undo AS ");
        }
    }
    // PostgreSQL drops it with the transaction.
    QString dropTemporary() const
    {
        switch (driver) {
        case DatabaseDriver::MariaDB:
            return QStringLiteral("DROP TEMPORARY TABLE IF EXISTS korvane_undo");
        case DatabaseDriver::PostgreSQL:
            // An empty statement tells run() and createTemporary() to skip the drop.
            return QString();
        default:
            return QStringLiteral("DROP TABLE IF EXISTS temp.korvane_undo");
        }
    }
};

class TableUndo {
public:
    TableUndo(const QSqlDatabase& db, const EngineSql& engine, const JournalTable& table,
              const std::function<void(const QString&)>& report)
        : m_db(db)
        , m_engine(engine)
        , m_table(table)
        , m_report(report)
    {
        const QSqlDriver* driver = db.driver();
        // main. aims at the database's own table, not a temporary one of the same name.
        m_quoted = engine.driver == DatabaseDriver::SQLite ? QStringLiteral("main.") + quoteIdentifier(driver, table.name)
                                                           : quoteTable(driver, table.schema, table.name);
        if (engine.driver == DatabaseDriver::PostgreSQL) {
            // A partitioned table is written through its parent; any other alone, without the
            // tables that inherit from it.
            const bool partitioned = sql::scalar(db, QStringLiteral("SELECT relkind = 'p' FROM pg_catalog.pg_class "
                                                                    "WHERE oid = CAST(CAST(? AS pg_catalog.text) AS pg_catalog.regclass)"),
                                                 {m_quoted})
                                         .toBool();
            // ONLY keeps the UPDATE from reaching rows of tables that inherit from this one.
            if (!partitioned)
                m_quoted = QStringLiteral("ONLY ") + m_quoted;
        }
        // A row id key is inserted into statements unquoted, so only the three SQLite aliases are
        // let through.
        if (table.rowId && !QStringList{QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}.contains(table.keys.value(0)))
            throw DatabaseError(QStringLiteral("撤销日志中的记录标识无法识别"));
        for (int k = 0; k < table.keys.size(); ++k)
            m_keys.append(table.rowId ? table.keys[k] : quoteIdentifier(driver, table.keys[k]));
        for (const QString& column : table.columns)
            m_columns.append(quoteIdentifier(driver, column));
    }

    // Puts the records back; how many were not.
    std::uint64_t run(std::vector<UndoRecord>& records)
    {
        createTemporary();
        std::uint64_t left = 0;
        // Temporary table columns: korvane_i, korvane_cnt, one per key, and two per converted
        // column (new value, old value).
        const std::size_t width = 2 + std::size_t(m_keys.size()) + 2 * std::size_t(m_columns.size());
        // PostgreSQL takes a chunk in a handful of parameters.
        const std::size_t chunkRecords = m_engine.driver == DatabaseDriver::PostgreSQL
            ? 5 * ChunkRecords
            : std::max<std::size_t>(1, std::min(ChunkRecords, ParametersAtMost / width));
        for (std::size_t first = 0; first < records.size(); first += chunkRecords) {
            const std::size_t end = std::min(records.size(), first + chunkRecords);
            left += chunk(records, first, end);
        }
        // The prepared inserts name the temporary table, so they are released before it is
        // dropped.
        m_inserts.clear(); // before the table they name goes
        m_arrayInsert = QSqlQuery();
        m_rowInsert.reset();
        if (!m_engine.dropTemporary().isEmpty())
            sql::run(m_db, m_engine.dropTemporary());
        return left;
    }

private:
    bool keyless() const { return m_table.keys.isEmpty(); }

    // korvane_t is the user table's alias in every statement here.
    QString target(const QString& column) const { return QStringLiteral("korvane_t.") + column; }

    void createTemporary()
    {
        // Drops a temporary table that an earlier table's undo on this session may have left
        // behind.
        if (!m_engine.dropTemporary().isEmpty())
            sql::run(m_db, m_engine.dropTemporary());
        // Typed as the table's own columns (and Null allowed: the outer join), so that values go
        // in and compare as the table's do.
        QStringList selected{QStringLiteral("0 AS korvane_i"), QStringLiteral("0 AS korvane_cnt")};
        for (int k = 0; k < m_keys.size(); ++k)
            selected.append(QStringLiteral("%1 AS k%2").arg(target(m_keys[k])).arg(k));
        for (int c = 0; c < m_columns.size(); ++c)
            selected.append(QStringLiteral("%1 AS n%2, %1 AS o%2").arg(target(m_columns[c])).arg(c));
        // The join on 1 = 0 and WHERE 1 = 0 return no rows, but the new table takes its column
        // types from the user table and allows Null. The ONLY prefix is dropped in this select.
        sql::run(m_db, m_engine.createTemporary()
                           + QStringLiteral("SELECT %1 FROM (SELECT 1 AS korvane_z) AS korvane_d LEFT JOIN %2 AS korvane_t ON 1 = 0 WHERE 1 = 0")
                                 .arg(selected.join(QStringLiteral(", ")), m_quoted.startsWith(QStringLiteral("ONLY "))
                                                                                ? m_quoted.mid(5) : m_quoted));
    }

    // The condition that finds the record of a row of the temporary table u.
    QString match() const
    {
        QStringList parts;
        // Without a key, a record is found by every converted column holding exactly the value the
        // run wrote, Nulls included.
        if (keyless()) {
            for (int c = 0; c < m_columns.size(); ++c)
                parts.append(m_engine.exact(target(m_columns[c]), QStringLiteral("u.n%1").arg(c)));
        } else {
            for (int k = 0; k < m_keys.size(); ++k)
                parts.append(QStringLiteral("%1 = u.k%2").arg(target(m_keys[k])).arg(k));
        }
        return parts.join(QStringLiteral(" AND "));
    }

    QString describe(const UndoRecord& record) const
    {
        QStringList parts;
        const QStringList& names = keyless() ? m_table.columns : m_table.keys;
        for (std::size_t i = 0; i < record.key.size(); ++i) {
            const QVariant& value = record.key[i];
            parts.append(names.value(int(i)) + u'='
                         + (value.isNull() ? QStringLiteral("NULL")
                                           : value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                                                      : value.toString()));
        }
        // A keyless record is marked as found by value, and its parts are the values it got.
        return (keyless() ? QStringLiteral("（无主键，按值）") : QString()) + parts.join(QStringLiteral(", "));
    }

    void notRestored(const UndoRecord& record, const QString& why)
    {
        m_report(QStringLiteral("表 %1 的记录 %2 未恢复：%3").arg(displayName(), describe(record), why));
    }

    QString displayName() const { return TableRef{m_table.schema, m_table.name, {}}.displayName(); }

    std::uint64_t chunk(std::vector<UndoRecord>& records, std::size_t first, std::size_t end)
    {
        std::uint64_t left = 0;
        // Emptied for each chunk, because korvane_i restarts at 0 in every chunk.
        sql::run(m_db, QStringLiteral("DELETE FROM %1").arg(m_engine.temporary()));
        insert(records, first, end);
        // The planner then finds the table's records by their key, one by one, rather than
        // reading the whole table for each chunk.
        if (m_engine.driver == DatabaseDriver::PostgreSQL)
            sql::run(m_db, QStringLiteral("ANALYZE pg_temp.korvane_undo"));
        if (keyless()) {
            // Records made alike are put back only where exactly as many hold the values as the
            // journal says, and all had the same values before.
            QStringList ambiguous;
            // Per temporary row: its index, how many records it stands for, and how many records
            // of the table now hold its values.
            QSqlQuery counts = sql::run(m_db, QStringLiteral("SELECT u.korvane_i, u.korvane_cnt, (SELECT COUNT(*) FROM %1 AS korvane_t "
                                                             "WHERE %2) FROM %3 AS u")
                                                  .arg(m_quoted, match(), m_engine.temporary()));
            while (sql::next(counts)) {
                const UndoRecord& record = records[first + std::size_t(counts.value(0).toLongLong())];
                // True when the counts differ. 0 means the records were changed or deleted; more
                // means other records now hold the same values.
                const bool alike = counts.value(1).toULongLong() != counts.value(2).toULongLong();
                if (record.ambiguous || alike) {
                    ambiguous.append(counts.value(0).toString());
                    // Example: the journal says 2 records and 3 now match. The row is reported as
                    // indistinguishable and its 2 records count as left.
                    notRestored(record, counts.value(2).toULongLong() == 0 ? QStringLiteral("自转换后已被改动或删除")
                                                                           : QStringLiteral("无主键的表中有转换后相同的记录，无法区分"));
                    left += record.records;
                }
            }
            // The read is finished before the temporary table is deleted from.
            counts.finish();
            for (const QString& index : ambiguous)
                sql::run(m_db, QStringLiteral("DELETE FROM %1 WHERE korvane_i = ?").arg(m_engine.temporary()), {index.toLongLong()});
        }
        // Looked for before the update, which may change the key the record is found by.
        if (!keyless())
            left += unrestored(records, first);
        update();
        return left;
    }

    // Into the temporary table, a statement for every so many records: one statement per
    // record would cost a round trip each, one for the whole chunk a long parse.
    void insert(const std::vector<UndoRecord>& records, std::size_t first, std::size_t end)
    {
        if (m_engine.driver == DatabaseDriver::PostgreSQL) {
            insertAsArrays(records, first, end);
            return;
        }
        if (m_engine.driver == DatabaseDriver::SQLite) {
            insertInProcess(records, first, end);
            return;
        }
        // A prepared statement is kept per row count. A chunk normally needs only the full 64-row
        // shape and one for its remainder.
        constexpr std::size_t RowsPerStatement = 64;
        for (std::size_t from = first; from < end; from += RowsPerStatement) {
            const std::size_t rows = std::min(RowsPerStatement, end - from);
            QSqlQuery& statement = insertFor(rows);
            int position = 0;
            for (std::size_t i = from; i < from + rows; ++i)
                bindRecord(statement, position, records[i], i - first);
            sql::exec(statement);
        }
    }

    // PostgreSQL: the whole chunk in one statement, each column of the temporary table as one
    // array of texts, cast to the column's type.
    void insertAsArrays(const std::vector<UndoRecord>& records, std::size_t first, std::size_t end)
    {
        if (!m_arrayInsert.isValid()) {
            // Reads the temporary table's column types in order, so each text array is cast back
            // to its column's type.
            QSqlQuery types = sql::run(m_db, QStringLiteral("SELECT pg_catalog.format_type(atttypid, atttypmod) FROM pg_catalog.pg_attribute "
                                                            "WHERE attrelid = CAST('pg_temp.korvane_undo' AS pg_catalog.regclass) "
                                                            "AND attnum > 0 AND NOT attisdropped ORDER BY attnum"));
            QStringList arrays;
            QStringList casts;
            while (sql::next(types)) {
                const int column = int(casts.size());
                arrays.append(QStringLiteral("pg_catalog.unnest(CAST(? AS pg_catalog.text[]))"));
                casts.append(QStringLiteral("CAST(a%1 AS %2)").arg(column).arg(types.value(0).toString()));
            }
            QStringList names;
            for (int column = 0; column < casts.size(); ++column)
                names.append(QStringLiteral("a%1").arg(column));
            // ROWS FROM with unnest joins the arrays element by element, so the n-th element of
            // every array forms the n-th row.
            m_arrayInsert = sql::prepare(m_db, QStringLiteral("INSERT INTO pg_temp.korvane_undo SELECT %1 FROM ROWS FROM (%2) AS v(%3)")
                                                   .arg(casts.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")),
                                                        names.join(QStringLiteral(", "))));
        }
        // Every value as its text, held while the arrays are made.
        const std::size_t width = 2 + std::size_t(m_keys.size()) + 2 * std::size_t(m_columns.size());
        std::vector<std::vector<std::optional<QString>>> columns(width);
        for (std::size_t i = first; i < end; ++i) {
            std::vector<QVariant> values;
            collectRecord(values, records[i], i - first);
            for (std::size_t c = 0; c < width; ++c)
                columns[c].push_back(values[c].isNull() ? std::nullopt : std::optional<QString>(values[c].toString()));
        }
        int position = 0;
        for (const auto& column : columns) {
            std::vector<const QString*> texts;
            texts.reserve(column.size());
            for (const auto& value : column)
                texts.push_back(value ? &*value : nullptr);
            m_arrayInsert.bindValue(position++, sql::textArray(texts));
        }
        sql::exec(m_arrayInsert);
    }

    // SQLite: a row at a time through the engine's own interface, which costs no round trip.
    void insertInProcess(const std::vector<UndoRecord>& records, std::size_t first, std::size_t end)
    {
        // The same connection as the Qt handle, so the rows go into this transaction's temporary
        // table.
        sqlite3* connection = sqliteHandle(m_db);
        if (!m_rowInsert) {
            const int width = 2 + int(m_keys.size()) + 2 * int(m_columns.size());
            const QByteArray statement = QStringLiteral("INSERT INTO temp.korvane_undo VALUES (%1)")
                                             .arg(QStringList(width, QStringLiteral("?")).join(u','))
                                             .toUtf8();
            sqlite3_stmt* prepared = nullptr;
            if (sqlite3_prepare_v2(connection, statement.constData(), -1, &prepared, nullptr) != SQLITE_OK)
                throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
            m_rowInsert.reset(prepared);
        }
        sqlite3_stmt* insert = m_rowInsert.get();
        std::vector<QVariant> values;
        for (std::size_t i = first; i < end; ++i) {
            values.clear();
            collectRecord(values, records[i], i - first);
            // Binds each value by its type: bytes as a blob, text as UTF-8, a double as a double,
            // and anything else as a 64-bit integer, which covers the index, the count and integer
            // keys.
            for (int at = 0; at < int(values.size()); ++at) {
                const QVariant& value = values[std::size_t(at)];
                if (value.isNull()) {
                    sqlite3_bind_null(insert, at + 1);
                } else if (value.typeId() == QMetaType::QByteArray) {
                    const QByteArray bytes = value.toByteArray();
                    // SQLITE_TRANSIENT makes SQLite copy the data, because bytes and text are
                    // freed at the end of the branch.
                    sqlite3_bind_blob(insert, at + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                } else if (value.typeId() == QMetaType::QString) {
                    const QByteArray text = value.toString().toUtf8();
                    sqlite3_bind_text(insert, at + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                } else if (value.typeId() == QMetaType::Double) {
                    sqlite3_bind_double(insert, at + 1, value.toDouble());
                } else {
                    sqlite3_bind_int64(insert, at + 1, value.toLongLong());
                }
            }
            const int done = sqlite3_step(insert);
            // Reset before the result is checked, so the statement is ready again on either
            // outcome.
            sqlite3_reset(insert);
            if (done != SQLITE_DONE)
                throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
        }
    }

    QSqlQuery& insertFor(std::size_t rows)
    {
        if (auto found = m_inserts.find(rows); found != m_inserts.end())
            return found->second;
        const int width = 2 + int(m_keys.size()) + 2 * int(m_columns.size());
        const QString row = u'(' + QStringList(width, QStringLiteral("?")).join(u',') + u')';
        // Example: 2 rows of width 5 give VALUES (?,?,?,?,?),(?,?,?,?,?).
        return m_inserts.emplace(rows, sql::prepare(m_db, QStringLiteral("INSERT INTO %1 VALUES %2")
                                                              .arg(m_engine.temporary(), QStringList(qsizetype(rows), row).join(u','))))
            .first->second;
    }

    void bindRecord(QSqlQuery& statement, int& position, const UndoRecord& record, std::size_t index) const
    {
        std::vector<QVariant> values;
        collectRecord(values, record, index);
        for (const QVariant& value : values)
            statement.bindValue(position++, value);
    }

    // A row of the temporary table: its index in the chunk, how many records it stands for, the
    // key, and per column the value the run wrote and the one it found (Null where it wrote none).
    void collectRecord(std::vector<QVariant>& values, const UndoRecord& record, std::size_t index) const
    {
        // A Null typed as a string, so the driver binds a typed Null rather than an invalid
        // variant.
        const QVariant null(QMetaType::fromType<QString>());
        values.emplace_back(qlonglong(index));
        // For a keyless merged record this is the number of records it stands for.
        values.emplace_back(qulonglong(record.records));
        if (!keyless())
            values.insert(values.end(), record.key.begin(), record.key.end());
        for (std::size_t c = 0; c < std::size_t(m_columns.size()); ++c) {
            const auto& value = record.values[c];
            // Without a key the record is found by all the values it got.
            const QVariant after = value ? value->second : keyless() ? record.key[c] : QVariant();
            values.push_back(after.isValid() ? after : null);
            values.push_back(value ? value->first : null);
        }
    }

    // Each column gets its old value back where it still holds the new one.
    void update()
    {
        QStringList assignments;
        for (int c = 0; c < m_columns.size(); ++c) {
            const QString column = target(m_columns[c]);
            // A column is restored only when the journal holds an old value and the column still
            // holds exactly the new one. Example: old x, new y; a record holding y gets x back,
            // and one holding z keeps z.
            const QString value = QStringLiteral("CASE WHEN u.o%1 IS NOT NULL AND %2 THEN %3 ELSE %4 END")
                                      .arg(QString::number(c), m_engine.exact(column, QStringLiteral("u.n%1").arg(c)),
                                           m_engine.restored(QStringLiteral("u.o%1").arg(c)), column);
            // MariaDB's joined UPDATE takes the qualified column on the left; the others' SET list
            // takes the bare name.
            assignments.append((m_engine.driver == DatabaseDriver::MariaDB ? column : m_columns[c]) + QStringLiteral(" = ") + value);
        }
        if (m_engine.driver == DatabaseDriver::MariaDB) {
            // The user table and the temporary table are joined by match(), so only the chunk's
            // records are updated.
            sql::run(m_db, QStringLiteral("UPDATE %1 AS korvane_t JOIN %2 AS u ON %3 SET %4")
                               .arg(m_quoted, m_engine.temporary(), match(), assignments.join(QStringLiteral(", "))));
        } else {
            sql::run(m_db, QStringLiteral("UPDATE %1 AS korvane_t SET %2 FROM %3 AS u WHERE %4")
                               .arg(m_quoted, assignments.join(QStringLiteral(", ")), m_engine.temporary(), match()));
        }
    }

    // The records of the chunk that are gone, or hold in a column neither the value the run
    // wrote nor the one it found: someone changed them since.
    std::uint64_t unrestored(const std::vector<UndoRecord>& records, std::size_t first)
    {
        // The second value is true when the outer join found no record, that is, its first key
        // column is Null.
        QStringList selected{QStringLiteral("u.korvane_i"), QStringLiteral("%1 IS NULL").arg(target(m_keys[0]))};
        for (int c = 0; c < m_columns.size(); ++c) {
            const QString column = target(m_columns[c]);
            // 1 marks a column that holds neither the old value nor the new one. A column without
            // a journaled old value never counts.
            selected.append(QStringLiteral("CASE WHEN u.o%1 IS NULL OR %2 OR %3 THEN 0 ELSE 1 END")
                                .arg(QString::number(c), m_engine.exact(column, QStringLiteral("u.o%1").arg(c)),
                                     m_engine.exact(column, QStringLiteral("u.n%1").arg(c))));
        }
        QSqlQuery rows = sql::run(m_db, QStringLiteral("SELECT %1 FROM %2 AS u LEFT JOIN %3 AS korvane_t ON %4")
                                            .arg(selected.join(QStringLiteral(", ")), m_engine.temporary(), m_quoted, match()));
        std::uint64_t left = 0;
        while (sql::next(rows)) {
            const UndoRecord& record = records[first + std::size_t(rows.value(0).toLongLong())];
            // A deleted record counts once and its columns are not checked.
            if (rows.value(1).toBool()) {
                notRestored(record, QStringLiteral("记录自转换后已被删除"));
                ++left;
                continue;
            }
            QStringList columns;
            for (int c = 0; c < m_columns.size(); ++c) {
                if (rows.value(2 + c).toInt() != 0)
                    columns.append(m_table.columns[c]);
            }
            if (!columns.isEmpty()) {
                notRestored(record, QStringLiteral("列 %1 自转换后已被改动").arg(columns.join(QStringLiteral(", "))));
                ++left;
            }
        }
        return left;
    }

    QSqlDatabase m_db;
    // engine, table and report are held by reference and must outlive the TableUndo; undoJournal
    // keeps them alive for its whole use.
    const EngineSql& m_engine;
    const JournalTable& m_table;
    const std::function<void(const QString&)>& m_report;
    QString m_quoted;
    QStringList m_keys;
    QStringList m_columns;
    std::map<std::size_t, QSqlQuery> m_inserts; // by rows
    QSqlQuery m_arrayInsert;                     // PostgreSQL
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> m_rowInsert{nullptr, sqlite3_finalize}; // SQLite
};

// The table's journaled records: consecutive entries of one record belong together; without a
// key, records that got the same values are one, standing for all of them.
std::vector<UndoRecord> recordsOf(const JournalFile& journal, const JournalTable& table, DatabaseDriver driver)
{
    // Ordered by rowid, so a record's entries stay consecutive as they were written.
    auto entries = journal.query("SELECT record, records, col, old, new FROM changes WHERE table_id = ? ORDER BY rowid");
    sqlite3_bind_int64(entries.get(), 1, table.id);
    const std::size_t width = std::size_t(table.columns.size());
    std::vector<UndoRecord> records;
    while (sqlite3_step(entries.get()) == SQLITE_ROW) {
        const QByteArray name = textAt(entries.get(), 0).toUtf8();
        // Every journaled column must be one of the table's listed columns, or the whole table
        // fails.
        const int column = int(table.columns.indexOf(textAt(entries.get(), 2)));
        if (column < 0)
            throw DatabaseError(QStringLiteral("撤销日志中的列名与表的记录不符"));
        // A new record starts when the name changes, or when the same column comes again under the
        // same name. Identical keyless records share a name, so each repeat begins another record.
        if (records.empty() || records.back().record != name || records.back().values[std::size_t(column)]) {
            records.push_back({name, recordValues(name), std::uint64_t(sqlite3_column_int64(entries.get(), 1)),
                               std::vector<std::optional<std::pair<QVariant, QVariant>>>(width), false});
        }
        records.back().values[std::size_t(column)] = std::pair{valueAt(entries.get(), 3, driver), valueAt(entries.get(), 4, driver)};
    }
    if (!table.keys.isEmpty()) {
        // A key the run converted finds the record by its new value.
        for (int k = 0; k < table.keys.size(); ++k) {
            const auto column = std::size_t(table.columns.indexOf(table.keys[k]));
            // A row id is never converted, and a key that is not a listed column has no new value.
            if (table.rowId || column >= width)
                continue;
            for (UndoRecord& record : records) {
                if (record.values[column] && std::size_t(k) < record.key.size())
                    record.key[std::size_t(k)] = record.values[column]->second;
            }
        }
        return records;
    }
    std::vector<UndoRecord> merged;
    std::map<QByteArray, std::size_t> byValues;
    for (UndoRecord& record : records) {
        // Keyless records with the same name got the same values and become one record, with their
        // counts added.
        const auto [found, added] = byValues.emplace(record.record, merged.size());
        if (added) {
            merged.push_back(std::move(record));
            continue;
        }
        UndoRecord& alike = merged[found->second];
        alike.records += record.records;
        for (std::size_t c = 0; c < width; ++c) {
            // Merged records are ambiguous when they differ in which columns changed or in their
            // old values. Example: two records both became y, one from x1 and one from x2; neither
            // can be told which old value is its own.
            if (alike.values[c].has_value() != record.values[c].has_value()
                || (alike.values[c] && alike.values[c]->first != record.values[c]->first))
                alike.ambiguous = true;
        }
    }
    return merged;
}

} // namespace

QString describeJournal(const std::string& path, DatabaseDriver driver)
{
    const JournalFile journal(path);
    // A run that ended before it wrote its first table left only the bare file.
    auto tables = journal.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'run'");
    // No table named run means the journal holds only the bare file.
    if (sqlite3_step(tables.get()) == SQLITE_ROW && sqlite3_column_int(tables.get(), 0) == 0)
        throw DatabaseError(QStringLiteral("撤销日志是空的（转换在写入任何表之前就已中断）：%1").arg(QString::fromStdString(path)));
    auto run = journal.query("SELECT engine, database, direction, started, (SELECT COUNT(*) FROM changes) FROM run");
    if (sqlite3_step(run.get()) != SQLITE_ROW)
        throw DatabaseError(QStringLiteral("撤销日志是空的：%1").arg(QString::fromStdString(path)));
    // The journal's engine name must equal the connected driver's, or its statements would be
    // wrong for this engine.
    if (textAt(run.get(), 0) != QString::fromLatin1(driverName(driver)))
        throw DatabaseError(QStringLiteral("撤销日志记录的是 %1 数据库，与当前连接不符").arg(textAt(run.get(), 0)));
    return QStringLiteral("数据库：%1\r\n转换方向：%2\r\n转换时间：%3 (UTC)\r\n记录的改动：%4 处")
        .arg(textAt(run.get(), 1), textAt(run.get(), 2), textAt(run.get(), 3), textAt(run.get(), 4));
}

void undoJournal(const std::string& path, const QSqlDatabase& constDb, DatabaseDriver driver, const Dialect& dialect,
                 JobHost& host, const std::function<void(const QString&)>& report, JobResult& result)
{
    // A copy of the connection handle, because beginTransaction and commit take a non-const one.
    QSqlDatabase db = constDb;
    const JournalFile journal(path);
    std::vector<JournalTable> tables;
    // Tables are undone in the reverse of their journal order.
    auto listing = journal.query("SELECT id, schema, name, keys, row_id, columns FROM tables ORDER BY id DESC");
    while (sqlite3_step(listing.get()) == SQLITE_ROW) {
        tables.push_back({sqlite3_column_int64(listing.get(), 0), textAt(listing.get(), 1), textAt(listing.get(), 2),
                          listAt(listing.get(), 3), sqlite3_column_int(listing.get(), 4) != 0, listAt(listing.get(), 5)});
    }
    const EngineSql engine{driver};
    for (const JournalTable& table : tables) {
        // A stop is checked only between tables; a table already started runs to its commit or
        // rollback.
        if (host.stopRequested()) {
            result.stopped = true;
            break;
        }
        std::vector<UndoRecord> records = recordsOf(journal, table, driver);
        // Tables without entries get no row and are not counted.
        if (records.empty())
            continue;
        const QString name = TableRef{table.schema, table.name, {}}.displayName();
        const RowId row = host.addRow(name.toStdString(), icons::Happy, "稍等...", icons::Exclem);
        host.setStatus("正在恢复表:" + name.toStdString());
        host.yield();
        ++result.tables;
        std::uint64_t total = 0;
        // total counts records, not units, so a merged keyless record adds all it stands for.
        for (const UndoRecord& record : records)
            total += record.records;
        // Rollback runs only when the transaction was begun and not yet committed.
        bool inTransaction = false;
        try {
            dialect.beginTransaction(db);
            inTransaction = true;
            // Built inside the try, so its errors (an unknown row id alias, a name that cannot be
            // quoted) also roll the table back.
            TableUndo undo(db, engine, table, report);
            const std::uint64_t left = undo.run(records);
            sql::commit(db);
            inTransaction = false;
            result.failedRecords += left;
            host.updateRow(row, left == 0 ? "OK! 已恢复 " + std::to_string(total) + " 条记录"
                                          : "已恢复 " + std::to_string(total - left) + " 条，" + std::to_string(left) + " 条自转换后已被改动，未恢复",
                           left == 0 ? icons::Ok2 : icons::Exclem);
        } catch (const DatabaseError& error) {
            if (inTransaction)
                sql::rollback(db);
            ++result.failedTables;
            report(QStringLiteral("表 %1 未能恢复，本表保持原样：\r\n%2").arg(name, error.description()));
            host.updateRow(row, "失败! 本表保持原样", icons::Error);
            // A lost connection ends the undo of every remaining table; other errors move on to
            // the next table.
            if (!sql::alive(db)) {
                result.connectionLost = true;
                break;
            }
        }
    }
}

} // namespace korvane
