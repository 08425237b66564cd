// SQLite: ordinary tables of the main schema. Every column may hold text, whatever its declared
// type, so each record's text values are found by the engine (typeof) and converted there by
// korvane_convert; nothing is read into the program but the keys of failing records.
#include "Dialect.h"

#include "Identifier.h"
#include "Sql.h"
#include "SqliteFunction.h"

#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace korvane {
namespace {

constexpr int ChunkSize = 10000;

// The table's record identity and the columns that may hold text.
struct SqliteShape {
    QString table;          // main."name"
    QStringList identity;   // rowid alias, or the primary key columns of a table without rowid
    QStringList identityNames;
    QStringList columns;    // quoted
};

SqliteShape shapeOf(const QSqlDatabase& db, const TableRef& ref)
{
    const QSqlDriver* driver = db.driver();
    SqliteShape shape;
    shape.table = QStringLiteral("main.") + quoteIdentifier(driver, ref.name);
    const bool withoutRowid =
        sql::scalar(db, QStringLiteral("SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'"), {ref.name}).toInt() != 0;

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
        if (!(rowidAlias && integerKey))
            shape.columns.append(quoteIdentifier(driver, name));
    }
    return shape;
}

class SqliteTable final : public TableAccess {
public:
    SqliteTable(const QSqlDatabase& db, SqliteShape shape, const ConversionOptions& options)
        : m_db(db)
        , m_shape(std::move(shape))
        , m_options(options)
    {
        QStringList keys;
        for (int i = 0; i < m_shape.identity.size(); ++i)
            keys.append(QStringLiteral("k%1").arg(i + 1));
        m_keyList = keys.join(QStringLiteral(", "));
        m_member = QStringLiteral("(%1) IN (SELECT %2 FROM temp.korvane_keys WHERE rowid BETWEEN ? AND ?)")
                       .arg(m_shape.identity.join(QStringLiteral(", ")), m_keyList);
        // Which of the columns hold text in a record, as a text of 0s and 1s.
        QStringList tests;
        for (const QString& column : m_shape.columns)
            tests.append(QStringLiteral("(typeof(%1) = 'text')").arg(column));
        m_textMask = QStringLiteral("'' || ") + tests.join(QStringLiteral(" || "));
    }

    std::uint64_t begin() override
    {
        QStringList selected;
        for (int i = 0; i < m_shape.identity.size(); ++i)
            selected.append(QStringLiteral("%1 AS k%2").arg(m_shape.identity[i]).arg(i + 1));
        sql::run(m_db, QStringLiteral("DROP TABLE IF EXISTS temp.korvane_keys"));
        // Numbered 1..n by rowid, in key order. Records added later (by a trigger, say) are
        // not on the list and are left alone.
        sql::run(m_db, QStringLiteral("CREATE TEMP TABLE korvane_keys AS SELECT %1 FROM %2 ORDER BY %3")
                           .arg(selected.join(QStringLiteral(", ")), m_shape.table, m_shape.identity.join(QStringLiteral(", "))));
        m_count = sql::scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM temp.korvane_keys")).toULongLong();
        return m_count;
    }

    std::size_t nextChunk(std::vector<RecordFailure>&) override
    {
        m_first = m_last + 1;
        m_last = std::min<std::uint64_t>(m_count, m_last + ChunkSize);
        return m_last >= m_first ? std::size_t(m_last - m_first + 1) : 0;
    }

    void writeChunk() override { writeRange(m_first, m_last); }
    void writeRecord(std::size_t i) override { writeRange(m_first + i, m_first + i); }

    QString recordName(std::size_t i) override
    {
        QSqlQuery key = sql::run(m_db, QStringLiteral("SELECT %1 FROM temp.korvane_keys WHERE rowid = ?").arg(m_keyList),
                                 {QVariant::fromValue(m_first + i)});
        QStringList parts;
        if (sql::next(key)) {
            for (int k = 0; k < m_shape.identityNames.size(); ++k)
                parts.append(m_shape.identityNames[k] + u'=' + key.value(k).toString());
        }
        return parts.join(QStringLiteral(", "));
    }

    void dispose() noexcept override
    {
        QSqlQuery(m_db).exec(QStringLiteral("DROP TABLE IF EXISTS temp.korvane_keys"));
    }

private:
    // Every record numbered first..last, grouped by which of its columns hold text: one
    // UPDATE per group, naming only those columns, so that numbers, blobs and Nulls are never
    // written. OR ABORT: a conflict fails the record, whatever the table's own conflict clause
    // says (REPLACE would delete the other record).
    void writeRange(std::uint64_t first, std::uint64_t last)
    {
        if (m_shape.columns.isEmpty())
            return;
        if (!m_groups.isValid())
            m_groups = sql::prepare(m_db, QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE %3 GROUP BY 1")
                                              .arg(m_textMask, m_shape.table, m_member));
        m_groups.bindValue(0, QVariant::fromValue(first));
        m_groups.bindValue(1, QVariant::fromValue(last));
        sql::exec(m_groups);
        std::vector<std::pair<QString, qulonglong>> groups;
        while (sql::next(m_groups))
            groups.emplace_back(m_groups.value(0).toString(), m_groups.value(1).toULongLong());
        m_groups.finish();
        for (const auto& [mask, count] : groups) {
            if (!mask.contains(u'1'))
                continue;
            QSqlQuery& update = updateFor(mask);
            update.bindValue(0, QVariant::fromValue(first));
            update.bindValue(1, QVariant::fromValue(last));
            update.bindValue(2, mask);
            sql::exec(update);
            // A trigger may skip a record silently (RAISE(IGNORE)); it is then not written.
            if (qulonglong(update.numRowsAffected()) != count)
                throw DatabaseError(QStringLiteral("记录未能写回：数据库没有更新这条记录"));
        }
    }

    QSqlQuery& updateFor(const QString& mask)
    {
        if (auto found = m_updates.find(mask); found != m_updates.end())
            return found->second;
        QStringList assignments;
        for (qsizetype i = 0; i < m_shape.columns.size(); ++i) {
            if (mask[i] == u'1')
                assignments.append(QStringLiteral("%1 = korvane_convert(%1, %2, %3)")
                                       .arg(m_shape.columns[i])
                                       .arg(m_options.way)
                                       .arg(m_options.legacyBytes ? 1 : 0));
        }
        const QString statement = QStringLiteral("UPDATE OR ABORT %1 SET %2 WHERE %3 AND %4 = ?")
                                      .arg(m_shape.table, assignments.join(QStringLiteral(", ")), m_member, m_textMask);
        return m_updates.emplace(mask, sql::prepare(m_db, statement)).first->second;
    }

    QSqlDatabase m_db;
    SqliteShape m_shape;
    ConversionOptions m_options;
    QString m_keyList;
    QString m_member;
    QString m_textMask;
    QSqlQuery m_groups;
    std::map<QString, QSqlQuery> m_updates;
    std::uint64_t m_count = 0;
    std::uint64_t m_first = 1;
    std::uint64_t m_last = 0;
};

class SqliteDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        // Shadow tables belong to virtual tables and the sqlite_ prefix to SQLite itself:
        // writing either behind the engine's back would corrupt it.
        QSqlQuery query = sql::run(db, QStringLiteral(
            "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
        std::vector<TableRef> tables;
        while (sql::next(query))
            tables.push_back({QString(), query.value(0).toString(), QVariant()});
        return tables;
    }

    std::unique_ptr<TableAccess> open(const QSqlDatabase& db, const TableRef& table,
                                      const ConversionOptions& options) const override
    {
        return std::make_unique<SqliteTable>(db, shapeOf(db, table), options);
    }

    void prepareSession(const QSqlDatabase& db) const override
    {
        registerConvertFunction(db);
        // A table's changes stay in memory up to this size instead of spilling to the file
        // (with a journal sync) in the middle of its transaction. This connection only.
        sql::run(db, QStringLiteral("PRAGMA cache_size = -32768"));
    }
};

} // namespace

std::unique_ptr<Dialect> makeSqliteDialect()
{
    return std::make_unique<SqliteDialect>();
}

} // namespace korvane
