// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite: ordinary tables of the main schema. Every column may hold text, whatever its declared
// type, so each value is looked at by the engine and converted there by korvane_convert; nothing
// is read into the program but the keys of failing records.
//
// A table is written by one UPDATE over the records present when its pass begins (up to the
// largest rowid then; a table without rowid by its own two-pass UPDATE), which the engine's
// progress callback keeps interruptible. Only when that statement fails are the records numbered
// in a temporary table, so that smaller parts, down to single records, can be written again.
//
// Which columns a statement names: where no trigger watches the table, every column that may
// hold text. korvane_convert gives any other value back as it is, so numbers, blobs and Nulls
// keep their values (and the engine skips rewriting a record that comes out the same). Where
// triggers watch, a column is named only for the records in which it holds text, so that a
// trigger on a number or blob column never fires: records are grouped by which of their columns
// hold text, one UPDATE per group.
#include "Dialect.h"

#include "Identifier.h"
#include "Sql.h"
#include "SqliteFunction.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <map>
#include <optional>

namespace korvane {
namespace {

// The table's record identity and the columns that may hold text.
struct SqliteShape {
    QString name;
    QString table;          // main."name"
    bool withoutRowid = false;
    QStringList identity;   // rowid alias, or the primary key columns of a table without rowid
    QStringList identityNames;
    QStringList columns;    // quoted
    QStringList columnNames;
    int keyColumn = -1;     // the column that is the whole primary key, in columns
};

SqliteShape shapeOf(const QSqlDatabase& db, const TableRef& ref)
{
    const QSqlDriver* driver = db.driver();
    SqliteShape shape;
    shape.name = ref.name;
    shape.table = QStringLiteral("main.") + quoteIdentifier(driver, ref.name);
    shape.withoutRowid =
        sql::scalar(db, QStringLiteral("SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'"), {ref.name}).toInt() != 0;
    const bool withoutRowid = shape.withoutRowid;

    // hidden: 0 an ordinary column, 1 hidden, 2 and 3 generated (never written).
    QSqlQuery columns = sql::run(db, QStringLiteral(
        "SELECT name, hidden, pk, upper(type) FROM pragma_table_xinfo(?, 'main') ORDER BY cid"), {ref.name});
    QStringList lowerNames;
    std::vector<std::pair<int, QString>> primaryKey;
    std::vector<std::pair<QString, bool>> ordinary; // name, whether it is the rowid's alias
    while (sql::next(columns)) {
        const QString name = columns.value(0).toString();
        lowerNames.append(name.toLower());
        const int pk = columns.value(2).toInt();
        if (pk > 0)
            primaryKey.emplace_back(pk, name);
        if (columns.value(1).toInt() == 0)
            ordinary.emplace_back(name, pk > 0 && columns.value(3).toString() == u"INTEGER");
    }
    std::sort(primaryKey.begin(), primaryKey.end());
    const bool integerKey = !withoutRowid && primaryKey.size() == 1
        && std::any_of(ordinary.begin(), ordinary.end(), [](const auto& column) { return column.second; });

    if (!withoutRowid) {
        // A column may take over one of the rowid's names; any free one will do.
        for (const char* alias : {"rowid", "_rowid_", "oid"}) {
            if (!lowerNames.contains(QString::fromLatin1(alias))) {
                shape.identity = QStringList{QString::fromLatin1(alias)};
                shape.identityNames = QStringList{integerKey ? primaryKey[0].second : QStringLiteral("rowid")};
                break;
            }
        }
        if (shape.identity.isEmpty() && integerKey)
            shape.identity = QStringList{quoteIdentifier(driver, primaryKey[0].second)};
        if (shape.identity.isEmpty())
            throw DatabaseError(QStringLiteral("表的列占用了 rowid 的所有名称，无法定位记录"));
    } else {
        for (const auto& [position, name] : primaryKey) {
            shape.identity.append(quoteIdentifier(driver, name));
            shape.identityNames.append(name);
        }
    }
    // The alias of the rowid holds integers only; it is never a text column.
    for (const auto& [name, rowidAlias] : ordinary) {
        if (!(rowidAlias && integerKey)) {
            if (primaryKey.size() == 1 && primaryKey[0].second == name)
                shape.keyColumn = int(shape.columns.size());
            shape.columns.append(quoteIdentifier(driver, name));
            shape.columnNames.append(name);
        }
    }
    return shape;
}

class SqliteTable final : public TableAccess, private ChangeCapture {
public:
    SqliteTable(const QSqlDatabase& db, SqliteShape shape, const ConversionOptions& options, ConvertTarget& target)
        : m_db(db)
        , m_shape(std::move(shape))
        , m_target(target)
    {
        m_target = {&options.values, options.legacyBytes};
        m_dryRun = options.dryRun;
        QStringList keys;
        for (int i = 0; i < m_shape.identity.size(); ++i)
            keys.append(QStringLiteral("k%1").arg(i + 1));
        m_keyList = keys.join(QStringLiteral(", "));
        // Which of the columns hold text in a record, as a text of 0s and 1s.
        QStringList tests;
        for (const QString& column : m_shape.columns)
            tests.append(QStringLiteral("(typeof(%1) = 'text')").arg(column));
        m_textMask = QStringLiteral("'' || ") + tests.join(QStringLiteral(" || "));
    }

    std::uint64_t begin() override
    {
        // A run that writes learns its changes from korvane_convert as the statements make them.
        m_target.capture = capturing() ? static_cast<ChangeCapture*>(this) : nullptr;
        // A temporary trigger may watch a table of the main schema too.
        m_watched = sql::scalar(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM main.sqlite_master WHERE type = 'trigger' "
                                                     "AND tbl_name = ? COLLATE NOCASE) OR EXISTS (SELECT 1 FROM "
                                                     "temp.sqlite_master WHERE type = 'trigger' AND tbl_name = ? COLLATE NOCASE)"),
                                {m_shape.name, m_shape.name})
                        .toBool();
        // Records added later (by a trigger, say) lie past the largest rowid of now and are left
        // alone.
        if (m_shape.withoutRowid) {
            m_present = QStringLiteral("1");
        } else {
            const qlonglong largest = sql::scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2")
                                                            .arg(m_shape.identity[0], m_shape.table))
                                          .toLongLong();
            m_present = QStringLiteral("%1 <= %2").arg(m_shape.identity[0], QString::number(largest));
        }
        // Inside the table's transaction every record now is one of those: the plain count, which
        // the engine takes from the pages without reading the records.
        m_count = sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(m_shape.table)).toULongLong();
        return m_count;
    }

    // The whole table is one chunk.
    std::size_t nextChunk(std::vector<RecordFailure>& failures) override
    {
        const std::size_t units = m_chunkTaken ? 0 : std::size_t(m_count);
        if (!m_chunkTaken && m_sink && !capturing() && !m_shape.columns.isEmpty())
            scan(failures);
        m_chunkTaken = true;
        return units;
    }

    bool reportsChanges() const override { return true; }

    ChangeShape changeShape() const override
    {
        // The row id by one of its own names, which no column took; else the key columns.
        const bool rowId = !m_shape.withoutRowid && !m_shape.identity[0].startsWith(u'"');
        ChangeShape shape{rowId ? m_shape.identity : m_shape.identityNames, rowId, m_shape.identityNames, m_shape.columnNames};
        shape.keyColumn = m_shape.keyColumn;
        return shape;
    }

    void writeUnits(std::size_t first, std::size_t count, const Tick& tick) override
    {
        if (m_shape.columns.isEmpty())
            return;
        if (first == 0 && count == m_count) {
            write(m_present, {}, count, tick);
            return;
        }
        write(QStringLiteral("(%1) IN (SELECT %2 FROM temp.korvane_keys WHERE rowid BETWEEN ? AND ?)")
                  .arg(m_shape.identity.join(QStringLiteral(", ")), m_keyList),
              {QVariant::fromValue(first + 1), QVariant::fromValue(first + count)}, count, tick);
    }

    // The records present, numbered 1..n in key order by the rowid of temp.korvane_keys. The
    // whole table's write was rolled back, so the table is as it was when the pass began.
    void prepareParts() override
    {
        if (m_numbered)
            return;
        QStringList selected;
        for (int i = 0; i < m_shape.identity.size(); ++i)
            selected.append(QStringLiteral("%1 AS k%2").arg(m_shape.identity[i], QString::number(i + 1)));
        sql::run(m_db, QStringLiteral("DROP TABLE IF EXISTS temp.korvane_keys"));
        sql::run(m_db, QStringLiteral("CREATE TEMP TABLE korvane_keys AS SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                           .arg(selected.join(QStringLiteral(", ")), m_shape.table, m_present,
                                m_shape.identity.join(QStringLiteral(", "))));
        m_numbered = true;
    }

    QString recordName(std::size_t i) override
    {
        prepareParts();
        QSqlQuery key = sql::run(m_db, QStringLiteral("SELECT %1 FROM temp.korvane_keys WHERE rowid = ?").arg(m_keyList),
                                 {QVariant::fromValue(i + 1)});
        QStringList parts;
        if (sql::next(key)) {
            for (int k = 0; k < m_shape.identityNames.size(); ++k)
                parts.append(m_shape.identityNames[k] + u'=' + key.value(k).toString());
        }
        return parts.join(QStringLiteral(", "));
    }

    ~SqliteTable() override { m_target = {}; }

    void dispose() noexcept override
    {
        if (m_numbered)
            QSqlQuery(m_db).exec(QStringLiteral("DROP TABLE IF EXISTS temp.korvane_keys"));
    }

private:
    // Changes are told by the writing statements themselves where records have a row id: one
    // conversion of each value, not a look before and the write after.
    bool capturing() const { return m_sink && !m_dryRun && !m_shape.withoutRowid; }

    void captured(qint64 row, int column, std::string_view before, std::string_view after) override
    {
        // Not a unit of the chunk: only changes of statements that succeeded are kept (keep()).
        m_sink->change({std::numeric_limits<std::size_t>::max(), {QVariant(row)}, 1, column,
                        QByteArray(before.data(), qsizetype(before.size())), QByteArray(after.data(), qsizetype(after.size()))});
    }

    // Every text value the write will change, with its bytes before and after, record by record
    // in the order in which the units are numbered (prepareParts). A dry run also counts the
    // records whose values cannot be converted, which the write would fail.
    void scan(std::vector<RecordFailure>& failures)
    {
        QStringList selected = m_shape.identity;
        for (const QString& column : m_shape.columns)
            selected.append(QStringLiteral("typeof(%1) = 'text', %1, korvane_convert(%1, 1)").arg(column));
        const QByteArray statement = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                         .arg(selected.join(QStringLiteral(", ")), m_shape.table, m_present,
                                              m_shape.identity.join(QStringLiteral(", ")))
                                         .toUtf8();
        // Straight through the engine's own interface: the table's every value passes here.
        sqlite3* connection = sqliteHandle(m_db);
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(connection, statement.constData(), int(statement.size()), &rows, nullptr) != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(rows, sqlite3_finalize);
        const int keys = int(m_shape.identity.size());
        const auto bytesAt = [rows](int at) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(rows, at));
            return QByteArray(data ? data : "", sqlite3_column_bytes(rows, at));
        };
        std::size_t unit = 0;
        int step;
        for (; (step = sqlite3_step(rows)) == SQLITE_ROW; ++unit) {
            std::vector<QVariant> record;
            bool failed = false;
            for (int c = 0; c < int(m_shape.columns.size()); ++c) {
                const int at = keys + 3 * c;
                if (sqlite3_column_int(rows, at) == 0)
                    continue;
                if (sqlite3_column_type(rows, at + 2) == SQLITE_NULL) {
                    failed = true;
                    continue;
                }
                const int size = sqlite3_column_bytes(rows, at + 1);
                // An empty value's blob is a null pointer, which memcmp may not be given.
                if (size == sqlite3_column_bytes(rows, at + 2)
                    && (size == 0
                        || std::memcmp(sqlite3_column_blob(rows, at + 1), sqlite3_column_blob(rows, at + 2), std::size_t(size)) == 0))
                    continue;
                if (record.empty())
                    record = recordAt(rows, keys);
                m_sink->change({unit, record, 1, c, bytesAt(at + 1), bytesAt(at + 2)});
            }
            if (failed && m_dryRun) {
                if (record.empty())
                    record = recordAt(rows, keys);
                QStringList parts;
                for (int k = 0; k < keys; ++k)
                    parts.append(m_shape.identityNames[k] + u'=' + record[std::size_t(k)].toString());
                failures.push_back({unit, parts.join(QStringLiteral(", ")), QStringLiteral("值无法转换（不是有效的文字）"), 1});
            }
        }
        if (step != SQLITE_DONE)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
    }

    // The record's identity as the first `keys` columns of the row hold it.
    static std::vector<QVariant> recordAt(sqlite3_stmt* row, int keys)
    {
        std::vector<QVariant> record;
        for (int k = 0; k < keys; ++k) {
            switch (sqlite3_column_type(row, k)) {
            case SQLITE_INTEGER:
                record.emplace_back(qlonglong(sqlite3_column_int64(row, k)));
                break;
            case SQLITE_FLOAT:
                record.emplace_back(sqlite3_column_double(row, k));
                break;
            case SQLITE_NULL:
                record.emplace_back();
                break;
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(row, k));
                record.emplace_back(QByteArray(data ? data : "", sqlite3_column_bytes(row, k)));
                break;
            }
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, k));
                record.emplace_back(QString::fromUtf8(text ? text : "", sqlite3_column_bytes(row, k)));
            }
            }
        }
        return record;
    }

    // The count records that `where` (with its values) picks. OR ABORT: a conflict fails the
    // statement, whatever the table's own conflict clause says (REPLACE would delete the other
    // record).
    void write(const QString& where, const QVariantList& values, std::uint64_t count, const Tick& tick)
    {
        if (!m_watched) {
            update(QString(where), values, QString(m_shape.columns.size(), u'1'), count, 0, tick);
            return;
        }
        QSqlQuery groups = sql::run(m_db, QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE %3 GROUP BY 1")
                                              .arg(m_textMask, m_shape.table, where),
                                    values);
        std::vector<std::pair<QString, qulonglong>> masks;
        while (sql::next(groups))
            masks.emplace_back(groups.value(0).toString(), groups.value(1).toULongLong());
        groups.finish();
        std::uint64_t done = 0;
        for (const auto& [mask, records] : masks) {
            if (mask.contains(u'1')) {
                QVariantList masked = values;
                masked.append(mask);
                update(QStringLiteral("%1 AND %2 = ?").arg(where, m_textMask), masked, mask, records, done, tick);
            }
            done += records;
        }
    }

    // One UPDATE naming the columns marked 1 in mask, expected to write `records` records.
    void update(const QString& where, const QVariantList& values, const QString& mask, std::uint64_t records,
                std::uint64_t doneBefore, const Tick& tick)
    {
        QStringList assignments;
        for (qsizetype i = 0; i < m_shape.columns.size(); ++i) {
            if (mask[i] == u'1') {
                assignments.append(capturing() ? QStringLiteral("%1 = korvane_convert(%1, %2, %3)").arg(m_shape.columns[i], m_shape.identity[0]).arg(i)
                                               : QStringLiteral("%1 = korvane_convert(%1)").arg(m_shape.columns[i]));
            }
        }
        QSqlQuery statement = sql::prepare(m_db, QStringLiteral("UPDATE OR ABORT %1 SET %2 WHERE %3")
                                                     .arg(m_shape.table, assignments.join(QStringLiteral(", ")), where));
        for (qsizetype i = 0; i < values.size(); ++i)
            statement.bindValue(int(i), values[i]);
        // korvane_convert runs once per named column of each record written: its count tells
        // how far the statement has come.
        const std::uint64_t start = convertedValueCount();
        const auto columns = std::uint64_t(assignments.size());
        const StatementWatch watch(m_db, [&] { return !tick || tick(doneBefore + (convertedValueCount() - start) / columns); });
        if (capturing())
            m_sink->mark();
        try {
            sql::exec(statement);
            // A trigger may skip a record silently (RAISE(IGNORE)); it is then not written.
            if (qulonglong(statement.numRowsAffected()) != records)
                throw DatabaseError(QStringLiteral("记录未能写回：数据库没有更新这条记录"));
        } catch (...) {
            if (capturing())
                m_sink->keep(false);
            throw;
        }
        if (capturing())
            m_sink->keep(true);
    }

    QSqlDatabase m_db;
    SqliteShape m_shape;
    ConvertTarget& m_target; // korvane_convert converts by this pass's options while it lives
    QString m_keyList;
    QString m_textMask;
    bool m_watched = false;  // a trigger watches the table
    QString m_present;       // the condition that picks the records present at the start
    std::uint64_t m_count = 0;
    bool m_chunkTaken = false;
    bool m_numbered = false;
    bool m_dryRun = false;
};

// A full-text table (FTS3, FTS4, FTS5) whose text lives elsewhere: in an external content table,
// converted as a table of its own before it, or nowhere (contentless). Its index is rebuilt from
// the content table, never written directly; a contentless index cannot be, and its row says so.
class FullTextIndex final : public TableAccess {
public:
    FullTextIndex(const QSqlDatabase& db, const TableRef& table, bool contentless)
        : m_db(db)
        , m_table(table)
        , m_contentless(contentless)
    {
    }

    std::uint64_t begin() override { return 0; }
    std::size_t nextChunk(std::vector<RecordFailure>&) override { return 0; }
    void writeUnits(std::size_t, std::size_t, const Tick&) override {}
    QString recordName(std::size_t) override { return QString(); }
    // The index holds no text of its own: nothing of it is journaled.
    bool reportsChanges() const override { return true; }

    void finish(std::vector<RecordFailure>&) override
    {
        if (m_contentless)
            return;
        const QString quoted = quoteIdentifier(m_db.driver(), m_table.name);
        sql::run(m_db, QStringLiteral("INSERT INTO main.%1 (%1) VALUES ('rebuild')").arg(quoted));
    }

    QStringList notes() const override
    {
        return {m_contentless ? QStringLiteral("无内容的全文表：文字不在库中，其索引无法转换，需由使用它的程序按转换后的文字重建")
                              : QStringLiteral("全文索引已按其内容表重建")};
    }

private:
    QSqlDatabase m_db;
    TableRef m_table;
    bool m_contentless;
};

// The content option of a full-text table's declaration (lower case): none where the table
// keeps its own text, an empty name where it keeps none (contentless), else its content table.
std::optional<QString> contentTableOf(const QString& declaration)
{
    static const QRegularExpression option(QStringLiteral("\\bcontent\\s*=\\s*(?:'([^']*)'|\"([^\"]*)\"|([^\\s,)]+))"));
    const QRegularExpressionMatch match = option.match(declaration);
    if (!match.hasMatch())
        return std::nullopt;
    for (int group = 1; group <= 3; ++group) {
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    }
    return QString();
}

// Tables by name, each after the tables it refers to; then the full-text tables (whose content
// tables must be converted first).
std::vector<TableRef> orderedTables(const QSqlDatabase& db, std::vector<TableRef> tables)
{
    std::vector<std::vector<std::size_t>> references(tables.size());
    std::map<QString, std::size_t> byName;
    for (std::size_t i = 0; i < tables.size(); ++i)
        byName.emplace(tables[i].name.toLower(), i);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].id.isValid())
            continue; // a full-text table
        QSqlQuery keys = sql::run(db, QStringLiteral("SELECT DISTINCT \"table\" FROM pragma_foreign_key_list(?, 'main')"),
                                  {tables[i].name});
        while (sql::next(keys)) {
            if (auto found = byName.find(keys.value(0).toString().toLower()); found != byName.end() && found->second != i)
                references[i].push_back(found->second);
        }
    }
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].id.isValid()) {
            for (std::size_t other = 0; other < tables.size(); ++other) {
                if (!tables[other].id.isValid())
                    references[i].push_back(other);
            }
        }
    }
    return referencedFirst(std::move(tables), references);
}

class SqliteDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        // Shadow tables belong to virtual tables and the sqlite_ prefix to SQLite itself:
        // writing either behind the engine's back would corrupt it. Of the virtual tables, the
        // full-text ones hold text (TableRef::id: their module); others are left out. The engine
        // calls a table shadow by its name alone: a full-text table's external content table
        // may be one of the user's own that bears such a name.
        QSqlQuery query = sql::run(db, QStringLiteral(
            "SELECT l.name, l.type, lower(m.sql) FROM pragma_table_list AS l "
            "JOIN main.sqlite_master AS m ON m.name = l.name AND m.type = 'table' "
            "WHERE l.schema = 'main' AND l.type IN ('table', 'virtual', 'shadow') "
            "AND l.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY l.name"));
        static const QRegularExpression fullText(QStringLiteral("\\busing\\s+(fts[345])\\b"));
        std::vector<TableRef> tables;
        QStringList shadows;
        QStringList contents;
        while (sql::next(query)) {
            const QString name = query.value(0).toString();
            const QString type = query.value(1).toString();
            QVariant module;
            if (type == u"shadow") {
                shadows.append(name);
                continue;
            }
            if (type == u"virtual") {
                const QString declaration = query.value(2).toString();
                const QRegularExpressionMatch match = fullText.match(declaration);
                if (!match.hasMatch())
                    continue;
                module = match.captured(1);
                if (const std::optional<QString> content = contentTableOf(declaration); content && !content->isEmpty())
                    contents.append(*content);
            }
            tables.push_back({QString(), name, module});
        }
        for (const QString& name : shadows) {
            if (contents.contains(name, Qt::CaseInsensitive))
                tables.push_back({QString(), name, QVariant()});
        }
        return orderedTables(db, std::move(tables));
    }

    // A write transaction from the start: the table's lock against other writers is taken
    // (waiting at most the busy time-out) before anything is read, so that the pass never has
    // to upgrade a read lock, which the engine refuses at once when another connection writes.
    void beginTransaction(QSqlDatabase& db) const override { sql::run(db, QStringLiteral("BEGIN IMMEDIATE")); }

    std::unique_ptr<TableAccess> open(const QSqlDatabase& db, const TableRef& table,
                                      const ConversionOptions& options) const override
    {
        // A full-text table that keeps its own text is written through the table itself, so its
        // index follows; the others are rebuilt from their content.
        if (table.id.isValid()) {
            const std::optional<QString> content = contentTableOf(
                sql::scalar(db, QStringLiteral("SELECT lower(sql) FROM main.sqlite_master WHERE name = ?"), {table.name}).toString());
            if (content)
                return std::make_unique<FullTextIndex>(db, table, content->isEmpty());
        }
        return std::make_unique<SqliteTable>(db, shapeOf(db, table), options, *m_target);
    }

    void prepareSession(const QSqlDatabase& db, const ConnectionRequest&) const override
    {
        registerConvertFunction(db, *m_target);
        // A table's changes stay in memory up to this size instead of spilling to the file
        // (with a journal sync) in the middle of its transaction. This connection only.
        sql::run(db, QStringLiteral("PRAGMA cache_size = -32768"));
    }

private:
    // The connection's korvane_convert reads it; the dialect lives as long as the connection.
    std::unique_ptr<ConvertTarget> m_target = std::make_unique<ConvertTarget>();
};

} // namespace

std::unique_ptr<Dialect> makeSqliteDialect()
{
    return std::make_unique<SqliteDialect>();
}

} // namespace korvane
