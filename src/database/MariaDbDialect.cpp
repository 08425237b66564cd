// SPDX-License-Identifier: GPL-3.0-or-later
// MariaDB and MySQL: base tables of the connection's database. The session runs in strict mode,
// so a character that a column's character set cannot hold fails its record instead of turning
// into "?". Text values are read as the bytes of their utf8mb4 form and decoded strictly, with
// a round trip through the column's own character set, so that a value whose bytes are not
// valid there is found and never written back.
//
// Columns declared latin1, and binary strings (BINARY, VARBINARY, BLOB), can hold Chinese only
// as raw GB2312/BIG5 bytes. They are converted only with the legacy-bytes option, as bytes: a
// value is read as its bytes, converted by clsGB2BIG when it is strict text of the source
// encoding and written back as bytes; any other value is left alone. Without the option a
// column whose values look like such bytes is named in the table's row.
//
// Each table's pass first keeps other connections from writing to it until it is committed,
// waiting at most the time-out for their locks: an InnoDB table by a locking read of every record
// (REPEATABLE READ, so that its gaps are locked too and nothing can be inserted; plain reads go
// on), a table of an engine without transactions (MyISAM, Aria, MEMORY, ...) by LOCK TABLES ...
// WRITE. Such a table cannot be rolled back: its records are written one statement each and
// counted as they are written, and a stop never cuts a statement short.
//
// No value, read or written, travels in a packet larger than the server's max_allowed_packet:
// chunks are bounded by bytes as well as records, a value too long to be read whole fails its
// record, and so does a converted value too long to be sent. JSON columns have their string
// values converted, never their keys.
//
// A table with a primary key: the keys present when the pass begins are numbered in a temporary
// table; each chunk is read by number and written by one UPDATE joined to a temporary table of
// new values. A table without one: its distinct text tuples are numbered instead, converted,
// and the table is written by one UPDATE that matches every record by its original bytes, so
// each record is converted exactly once, whatever its duplicates and other column types.
#include "Dialect.h"

#include "Identifier.h"
#include "NativeHandle.h"
#include "Sql.h"
#include "ValueConversion.h"
#include "clsGB2BIG.h"

#include <mysql.h>

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>

#include <functional>
#include <memory>
#include <map>
#include <optional>

namespace korvane {
namespace {

constexpr int ChunkSize = 2000;

struct MyColumn {
    QString name;
    QString quoted;
    QString charset;
    QString type;       // COLUMN_TYPE, for messages
    bool bytes = false; // latin1 or binary: converted only as legacy bytes
    bool json = false;  // JSON (a LONGTEXT checked by JSON_VALID)
};

struct MyPlan {
    QString name;
    QString table;
    std::vector<MyColumn> columns;      // converted
    std::vector<MyColumn> keys;         // primary key
    std::vector<MyColumn> others;       // enum and set: looked at, never converted
    std::vector<MyColumn> legacy;       // bytes columns left alone (no legacy-bytes option)
    bool transactional = true;
};

MyPlan planOf(const QSqlDatabase& db, const TableRef& table, bool legacyBytes)
{
    const QSqlDriver* driver = db.driver();
    MyPlan plan;
    plan.name = table.name;
    plan.table = quoteIdentifier(driver, table.name);
    // The plain test finds the table fast; the binary one keeps out a table whose name differs
    // only in case.
    QSqlQuery columns = sql::run(db, QStringLiteral(
        "SELECT COLUMN_NAME, DATA_TYPE, COALESCE(CHARACTER_SET_NAME, ''), COLUMN_KEY = 'PRI', "
        "EXTRA LIKE '%GENERATED%' OR EXTRA IN ('VIRTUAL', 'PERSISTENT', 'STORED'), COLUMN_TYPE "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
        "AND BINARY TABLE_NAME = ? ORDER BY ORDINAL_POSITION"), {table.name, table.name});
    static const QRegularExpression charsetName(QStringLiteral("^[a-z0-9_]+$"));
    static const QStringList textTypes = {QStringLiteral("char"), QStringLiteral("varchar"), QStringLiteral("tinytext"),
                                          QStringLiteral("text"), QStringLiteral("mediumtext"), QStringLiteral("longtext"),
                                          QStringLiteral("json")};
    static const QStringList byteTypes = {QStringLiteral("binary"), QStringLiteral("varbinary"), QStringLiteral("tinyblob"),
                                          QStringLiteral("blob"), QStringLiteral("mediumblob"), QStringLiteral("longblob")};
    // Columns that an ON UPDATE CASCADE keeps equal to a key: the cascade converts them.
    QSqlQuery cascaded = sql::run(db, QStringLiteral(
        "SELECT k.COLUMN_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS r JOIN information_schema.KEY_COLUMN_USAGE k "
        "ON k.CONSTRAINT_SCHEMA = r.CONSTRAINT_SCHEMA AND k.CONSTRAINT_NAME = r.CONSTRAINT_NAME AND k.TABLE_NAME = r.TABLE_NAME "
        "WHERE r.CONSTRAINT_SCHEMA = DATABASE() AND r.TABLE_NAME = ? AND BINARY r.TABLE_NAME = ? AND r.UPDATE_RULE = 'CASCADE'"),
        {table.name, table.name});
    QStringList followers;
    while (sql::next(cascaded))
        followers.append(cascaded.value(0).toString());
    while (sql::next(columns)) {
        const QString name = columns.value(0).toString();
        const QString type = columns.value(1).toString().toLower();
        MyColumn column{name, quoteIdentifier(driver, name), columns.value(2).toString(), columns.value(5).toString()};
        if (!column.charset.isEmpty() && !charsetName.match(column.charset).hasMatch())
            throw DatabaseError(QStringLiteral("列 %1 的字符集名称无法识别：%2").arg(name, column.charset));
        const bool generated = columns.value(4).toInt() != 0;
        if (columns.value(3).toInt() != 0)
            plan.keys.push_back(column);
        if (generated || followers.contains(name, Qt::CaseInsensitive))
            continue;
        column.bytes = byteTypes.contains(type) || (column.charset == u"latin1" && textTypes.contains(type));
        if (column.bytes)
            (legacyBytes ? plan.columns : plan.legacy).push_back(column);
        else if (column.charset.isEmpty() || column.charset == u"binary")
            continue;
        else if (textTypes.contains(type)) {
            column.json = type == u"json";
            plan.columns.push_back(column);
        }
        else if (type == u"enum" || type == u"set")
            plan.others.push_back(column);
    }
    // MariaDB's JSON is LONGTEXT with a JSON_VALID check named after the column.
    QSqlQuery checks = sql::run(db, QStringLiteral("SELECT CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS "
                                                   "WHERE CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = ? AND BINARY TABLE_NAME = ?"),
                                {table.name, table.name});
    while (sql::next(checks)) {
        const QString clause = checks.value(0).toString().simplified().toLower();
        for (MyColumn& column : plan.columns) {
            if (clause == QStringLiteral("json_valid(%1)").arg(column.quoted.toLower()))
                column.json = true;
        }
    }
    plan.transactional = sql::scalar(db, QStringLiteral(
        "SELECT COALESCE(MAX(e.TRANSACTIONS), 'YES') = 'YES' FROM information_schema.TABLES t "
        "LEFT JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
        "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME = ? AND BINARY t.TABLE_NAME = ?"),
        {table.name, table.name}).toBool();
    return plan;
}

// Reads that look at values in other character sets (the round trips below) run without strict
// mode, where a character that does not convert turns into "?" instead of failing the read.
// Writes to the user's tables always run strict.
QString lenient(const QString& statement)
{
    return QStringLiteral("SET STATEMENT sql_mode = '' FOR ") + statement;
}

QString bytesOf(const QString& value)
{
    return QStringLiteral("CAST(%1 AS BINARY)").arg(value);
}

// Whether a bytes column's value may be legacy text: it holds a byte above ASCII, and none that
// can be in no GB2312 or BIG5 text (0x80-0xA0, 0xFF). A superset of strict text, found by the
// server, so that other binary values (pictures, say) never travel to the program.
// Byte classes for REGEXP on binary strings, as SQL literals (which take one level of backslashes).
const QLatin1StringView HighByte(R"('[\\x80-\\xFF]')");
const QLatin1StringView NoLegacyByte(R"('[\\x80-\\xA0\\xFF]')");

QString mayBeLegacyText(const QString& value)
{
    return QStringLiteral("(%1 REGEXP %2 AND NOT %1 REGEXP %3)").arg(bytesOf(value), HighByte, NoLegacyByte);
}

// What is read of a column's value, two expressions:
//   text: its utf8mb4 form as bytes, and whether the value survives the way there and back
//     into its own character set (a byte that is not valid there comes back as "?"): 1 yes,
//     0 no, 2 the value is Null;
//   bytes: its bytes where they may be legacy text (Null otherwise), and whether it holds a byte
//     above ASCII at all.
QString readExpressions(const QString& prefix, const MyColumn& column)
{
    const QString value = prefix + column.quoted;
    if (column.bytes) {
        return QStringLiteral("IF(%1, %2, NULL), COALESCE(%2 REGEXP %3, 0)").arg(mayBeLegacyText(value), bytesOf(value), HighByte);
    }
    return QStringLiteral("%1, IF(%2 IS NULL, 2, %3 = %4)")
        .arg(bytesOf(QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(value)), value,
             bytesOf(QStringLiteral("CONVERT(CONVERT(%1 USING utf8mb4) USING %2)").arg(value, column.charset)),
             bytesOf(value));
}

// One value read by readExpressions: its new value (a QString for text, a QByteArray for legacy
// bytes; invalid when it stays as it is), whether it was left alone as bytes that are not strict
// legacy text, or a failure text for a text value that does not decode.
struct Converted {
    QVariant value;
    QVariant before; // the value read, where it is converted: text as a QString, bytes as they are
    bool leftAlone = false;
    QString failure;
};

Converted convertRead(const QSqlQuery& query, int at, const MyColumn& column, ValueConversion& values)
{
    const QVariant read = query.value(at);
    thread_local std::string converted;
    if (column.bytes) {
        if (read.isNull())
            return {QVariant(), QVariant(), query.value(at + 1).toInt() != 0, QString()};
        const QByteArray raw = read.toByteArray();
        if (!values.convertLegacyBytes(std::string_view(raw.constData(), std::size_t(raw.size())), converted))
            return {QVariant(), raw, true, QString()};
        return {QByteArray::fromStdString(converted), raw, false, QString()};
    }
    const QVariant whole = query.value(at + 1);
    if (read.isNull()) {
        // Null read from a value that is not Null: the server gave up on a value longer than
        // max_allowed_packet (with a warning) rather than send it.
        if (whole.toInt() == 2)
            return {};
        return {QVariant(), QVariant(), false, QStringLiteral("列 %1 的值超过服务器的 max_allowed_packet，无法完整读出，未转换").arg(column.name)};
    }
    const QByteArray raw = read.toByteArray();
    if (whole.toInt() == 0 || !values.convertUtf8(std::string_view(raw.constData(), std::size_t(raw.size())), converted))
        return {QVariant(), QVariant(), false, QStringLiteral("列 %1 的值不是有效的 %2 文本，未写回").arg(column.name, column.charset)};
    const QString before = raw.isEmpty() ? QStringLiteral("") : QString::fromUtf8(raw);
    if (column.json) {
        const std::optional<QString> json = values.convertJson(before);
        if (!json)
            return {QVariant(), QVariant(), false, QStringLiteral("列 %1 的值不是有效的 JSON 文本，未写回").arg(column.name)};
        return {*json, before, false, QString()};
    }
    // An empty text stays an empty (not a null) text.
    return {converted.empty() ? QStringLiteral("") : QString::fromStdString(converted), before, false, QString()};
}

// Fails the statement just run when it left warnings (strict mode turns most into errors).
void checkWarnings(const QSqlDatabase& db)
{
    if (sql::scalar(db, QStringLiteral("SELECT @@warning_count")).toInt() == 0)
        return;
    QSqlQuery warnings = sql::run(db, QStringLiteral("SHOW WARNINGS LIMIT 1"));
    const QString text = sql::next(warnings) ? warnings.value(2).toString() : QString();
    throw DatabaseError(QStringLiteral("数据库对写入给出警告：%1").arg(text));
}

QStringList names(const char* prefix, std::size_t count)
{
    QStringList list;
    for (std::size_t i = 0; i < count; ++i)
        list.append(QStringLiteral("%1%2").arg(QString::fromLatin1(prefix)).arg(i));
    return list;
}

// What both kinds of table share: the plan, the chunk of converted units and the temporary
// table korvane_new that carries a chunk's new values to the server.
class MyTable : public TableAccess {
public:
    MyTable(const QSqlDatabase& db, MyPlan plan, const ConversionOptions& options)
        : m_db(db)
        , m_plan(std::move(plan))
        , m_values(options.values)
        , m_dryRun(options.dryRun)
    {
    }

    QStringList notes() const override
    {
        QStringList notes;
        if (!m_unconvertedWithText.isEmpty())
            notes.append(unconvertedNote(m_unconvertedWithText));
        if (!m_legacyFound.isEmpty())
            notes.append(QStringLiteral("以下列含以原始字节存放的 %1 文字，未转换（可选用“转换原始 GB2312/BIG5 字节”）：%2")
                             .arg(m_values.sourceEncodingName(), m_legacyFound.join(QStringLiteral(", "))));
        for (std::size_t c = 0; c < m_leftAlone.size(); ++c) {
            if (m_leftAlone[c] > 0)
                notes.append(QStringLiteral("列 %1 有 %2 个值不是有效的 %3 文本，保持原样")
                                 .arg(described(m_plan.columns[c]), QString::number(m_leftAlone[c]), m_values.sourceEncodingName()));
        }
        return notes;
    }

    // Only an InnoDB table (or another engine with transactions) can be rolled back.
    bool undoable() const override { return m_plan.transactional; }

    void dispose() noexcept override
    {
        dropTemporary();
        if (m_tableLocked) {
            QSqlQuery(m_db).exec(QStringLiteral("UNLOCK TABLES"));
            QSqlQuery(m_db).exec(QStringLiteral("SET autocommit = 1"));
            m_tableLocked = false;
        }
    }

protected:
    struct Unit {
        qlonglong number = 0;
        QString name;
        std::uint64_t records = 1;
        std::vector<QVariant> values; // new values; invalid where the value stays as it is
        std::vector<QVariant> key;    // a keyed table's key values
        bool hasText = false;         // any new value
        std::uint64_t bytes = 0;      // of its new values
    };

    virtual void dropTemporary() noexcept = 0;

    // The bytes of a record's values in the converted columns (prefix: the table's alias).
    QString sizeOf(const QString& prefix) const
    {
        QStringList lengths{QStringLiteral("0")};
        for (const MyColumn& column : m_plan.columns)
            lengths.append(QStringLiteral("COALESCE(LENGTH(%1%2), 0)").arg(prefix, column.quoted));
        return lengths.join(QStringLiteral(" + "));
    }

    // A text as an SQL string literal.
    static QString quoteString(const QString& text)
    {
        QString quoted = text;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''"));
        return u'\'' + quoted + u'\'';
    }

    // Keeps every other connection from writing to the table until the end of its pass, and
    // learns how large a packet the server takes.
    void lockTable()
    {
        if (m_dryRun) {
            // A dry run only reads, from the transaction's snapshot.
        } else if (m_plan.transactional) {
            // Every record and every gap between them locked for update: others' plain reads
            // go on, their writes wait.
            sql::run(m_db, QStringLiteral("SELECT COUNT(*) FROM %1 FOR UPDATE").arg(m_plan.table));
        } else {
            // Autocommit off first: LOCK TABLES ends a transaction begun the usual way, and the
            // job's own temporary tables still take savepoints.
            sql::run(m_db, QStringLiteral("SET autocommit = 0"));
            m_tableLocked = true;
            // Each alias the job's statements give the table is locked by its name too.
            QStringList locks{m_plan.table + QStringLiteral(" WRITE")};
            for (const QString& alias : {QStringLiteral("t"), QStringLiteral("korvane_t")}) {
                if (m_plan.name.compare(alias, Qt::CaseInsensitive) != 0)
                    locks.append(QStringLiteral("%1 AS %2 WRITE").arg(m_plan.table, alias));
            }
            sql::run(m_db, QStringLiteral("LOCK TABLES ") + locks.join(QStringLiteral(", ")));
        }
        m_packet = sql::scalar(m_db, QStringLiteral("SELECT @@max_allowed_packet")).toULongLong();
    }

    // How many bytes one statement may carry, with room for the statement itself.
    std::uint64_t packetRoom() const { return m_packet > 65536 ? m_packet - 65536 : m_packet / 2; }

    // The number after the last unit of the chunk that begins at unit `first`: at most
    // ChunkSize units, and no more bytes than half a packet where the sizes are known.
    qlonglong chunkEnd(qlonglong first, qlonglong last) const
    {
        qlonglong end = std::min(last + 1, first + ChunkSize);
        if (m_sizes.empty())
            return end;
        std::uint64_t bytes = 0;
        for (qlonglong n = first; n < end && std::size_t(n - 1) < m_sizes.size(); ++n) {
            bytes += m_sizes[std::size_t(n - 1)];
            if (bytes > packetRoom() / 2 && n > first)
                return n;
        }
        return end;
    }

    // The sizes of the units 1..n, by a query that gives them in order.
    void readSizes(const QString& query)
    {
        m_sizes.clear();
        QSqlQuery sizes = sql::run(m_db, query);
        while (sql::next(sizes))
            m_sizes.push_back(sizes.value(0).toULongLong());
    }

    static QString described(const MyColumn& column) { return QStringLiteral("%1 (%2)").arg(column.name, column.type); }

    void createNewValues()
    {
        QStringList columns{QStringLiteral("korvane_n BIGINT NOT NULL PRIMARY KEY")};
        for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
            columns.append(QStringLiteral("c%1 %2 NULL").arg(c).arg(m_plan.columns[c].bytes
                    ? QStringLiteral("LONGBLOB") : QStringLiteral("LONGTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")));
        }
        sql::run(m_db, QStringLiteral("CREATE TEMPORARY TABLE korvane_new (%1)").arg(columns.join(QStringLiteral(", "))));
    }

    // Reads one chunk of units from query: the unit's number, then per column its
    // readExpressions, starting at valuesAt.
    void readUnits(QSqlQuery& query, int valuesAt, std::vector<RecordFailure>& failures,
                   const std::function<void(Unit&)>& describe)
    {
        m_units.clear();
        while (sql::next(query)) {
            Unit unit;
            unit.number = query.value(0).toLongLong();
            describe(unit);
            unit.values.resize(m_plan.columns.size());
            m_leftAlone.resize(m_plan.columns.size());
            std::vector<QVariant> before(m_plan.columns.size());
            QString failure;
            for (std::size_t c = 0; c < m_plan.columns.size() && failure.isEmpty(); ++c) {
                Converted converted = convertRead(query, valuesAt + 2 * int(c), m_plan.columns[c], m_values);
                failure = converted.failure;
                before[c] = std::move(converted.before);
                m_leftAlone[c] += converted.leftAlone ? unit.records : 0;
                unit.hasText = unit.hasText || converted.value.isValid();
                unit.bytes += converted.value.typeId() == QMetaType::QString ? std::uint64_t(converted.value.toString().size()) * 3
                                                                              : std::uint64_t(converted.value.toByteArray().size());
                unit.values[c] = std::move(converted.value);
            }
            if (failure.isEmpty() && unit.bytes > packetRoom())
                failure = QStringLiteral("转换后的值超过服务器的 max_allowed_packet（%1 字节），无法写回").arg(m_packet);
            if (!failure.isEmpty()) {
                unit.hasText = false; // never written
                failures.push_back({m_units.size(), unit.name, failure, unit.records});
            } else if (m_sink) {
                reportChanges(unit, before);
            }
            m_units.push_back(std::move(unit));
        }
    }

    // The unit's changed values, the unit named by its key, or without one by all its
    // converted values as they will be.
    void reportChanges(const Unit& unit, const std::vector<QVariant>& before)
    {
        std::vector<QVariant> name = unit.key;
        if (m_plan.keys.empty()) {
            for (std::size_t c = 0; c < before.size(); ++c)
                name.push_back(unit.values[c].isValid() ? unit.values[c] : before[c]);
        }
        for (std::size_t c = 0; c < before.size(); ++c) {
            if (unit.values[c].isValid() && unit.values[c] != before[c])
                m_sink->change({m_units.size(), name, unit.records, int(c), before[c], unit.values[c]});
        }
    }

    bool reportsChanges() const override { return true; }

    ChangeShape changeShape() const override
    {
        ChangeShape shape;
        for (const MyColumn& key : m_plan.keys)
            shape.keys.append(key.name);
        for (const MyColumn& column : m_plan.columns) {
            if (m_plan.keys.size() == 1 && column.name == m_plan.keys[0].name)
                shape.keyColumn = int(shape.columns.size());
            shape.columns.append(column.name);
        }
        return shape;
    }

    // The units [first, first + count) of the chunk that hold text.
    std::vector<const Unit*> unitsWithText(std::size_t first, std::size_t count) const
    {
        std::vector<const Unit*> units;
        for (std::size_t i = first; i < first + count; ++i) {
            if (m_units[i].hasText)
                units.push_back(&m_units[i]);
        }
        return units;
    }

    // Adds the new values of units to korvane_new, as many at a time as a packet holds; their count.
    std::size_t addNewValues(const std::vector<const Unit*>& units)
    {
        std::size_t first = 0;
        while (first < units.size()) {
            std::size_t end = first;
            std::uint64_t bytes = 0;
            while (end < units.size() && (end == first || bytes + units[end]->bytes <= packetRoom())) {
                bytes += units[end]->bytes;
                ++end;
            }
            QSqlQuery& insert = insertFor(end - first);
            int position = 0;
            for (std::size_t i = first; i < end; ++i) {
                insert.bindValue(position++, units[i]->number);
                for (const QVariant& value : units[i]->values)
                    insert.bindValue(position++, orNull(value));
            }
            sql::exec(insert);
            first = end;
        }
        return units.size();
    }

    // A new value to bind: Null where the value stays as it is.
    static QVariant orNull(const QVariant& value)
    {
        return value.isValid() ? value : QVariant(QMetaType::fromType<QString>());
    }

    // enum and set columns are never converted; they are named when a value holds non-ASCII text.
    // Bytes columns left alone are named when a value looks like legacy text: it may be, and the
    // server's own character set of the source encoding takes its bytes.
    void findUnconverted()
    {
        const QString charset = m_values.direction() == Direction::BigToGB ? QStringLiteral("big5") : QStringLiteral("gb2312");
        for (const MyColumn& column : m_plan.legacy) {
            const QString bytes = bytesOf(column.quoted);
            const QString found = QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 AND %3 = %4)")
                                      .arg(m_plan.table, mayBeLegacyText(column.quoted),
                                           bytesOf(QStringLiteral("CONVERT(%1 USING %2)").arg(bytes, charset)), bytes);
            if (sql::scalar(m_db, lenient(found)).toBool())
                m_legacyFound.append(described(column));
        }
        for (std::size_t i = 0; i < m_plan.others.size(); ++i) {
            const QString& column = m_plan.others[i].quoted;
            const bool found = sql::scalar(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 <> %3)")
                                                     .arg(m_plan.table, bytesOf(QStringLiteral("CONVERT(%1 USING ascii)").arg(column)),
                                                          bytesOf(column)))
                                   .toBool();
            if (found)
                m_unconvertedWithText.append(described(m_plan.others[i]));
        }
    }

    QSqlDatabase m_db;
    MyPlan m_plan;
    ValueConversion& m_values;
    bool m_dryRun = false;
    std::vector<Unit> m_units;
    std::uint64_t m_packet = 16 * 1024 * 1024;
    std::vector<std::uint64_t> m_sizes; // bytes of each unit, by number from 1
    bool m_tableLocked = false;         // LOCK TABLES in force
    QStringList m_unconvertedWithText;
    QStringList m_legacyFound;
    std::vector<std::uint64_t> m_leftAlone; // per column: bytes values that are not strict text

private:
    QSqlQuery& insertFor(std::size_t rows)
    {
        if (auto found = m_inserts.find(rows); found != m_inserts.end())
            return found->second;
        const QString row = u'(' + QStringList(qsizetype(m_plan.columns.size() + 1), QStringLiteral("?")).join(u',') + u')';
        const QString statement =
            QStringLiteral("INSERT INTO korvane_new VALUES ") + QStringList(qsizetype(rows), row).join(u',');
        if (m_inserts.size() > 4)
            m_inserts.clear();
        return m_inserts.emplace(rows, sql::prepare(m_db, statement)).first->second;
    }

    std::map<std::size_t, QSqlQuery> m_inserts;
};

// A table with a primary key.
class KeyedTable final : public MyTable {
public:
    using MyTable::MyTable;

    std::uint64_t begin() override
    {
        dropTemporary();
        lockTable();
        findUnconverted();
        QStringList keys;
        QStringList join;
        for (std::size_t k = 0; k < m_plan.keys.size(); ++k) {
            keys.append(QStringLiteral("%1 AS k%2").arg(m_plan.keys[k].quoted, QString::number(k)));
            join.append(QStringLiteral("t.%1 = k.k%2").arg(m_plan.keys[k].quoted, QString::number(k)));
        }
        m_join = QStringLiteral("%1 AS t JOIN korvane_keys AS k ON %2").arg(m_plan.table, join.join(QStringLiteral(" AND ")));
        // Numbered in key order. Records added later (by a trigger, say) are not on the list.
        // With each, the bytes of its values, so that a chunk can be bounded by bytes.
        keys.append(sizeOf(QString()) + QStringLiteral(" AS korvane_b"));
        sql::run(m_db, QStringLiteral("CREATE TEMPORARY TABLE korvane_keys (korvane_n BIGINT NOT NULL AUTO_INCREMENT "
                                      "PRIMARY KEY) SELECT %1 FROM %2 ORDER BY %3")
                           .arg(keys.join(QStringLiteral(", ")), m_plan.table, names("k", m_plan.keys.size()).join(u',')));
        createNewValues();
        readSizes(QStringLiteral("SELECT korvane_b FROM korvane_keys ORDER BY korvane_n"));
        m_count = m_sizes.size();

        QStringList selected{QStringLiteral("k.korvane_n")};
        for (const MyColumn& key : m_plan.keys)
            selected.append(QStringLiteral("CAST(t.%1 AS CHAR)").arg(key.quoted));
        for (const MyColumn& column : m_plan.columns)
            selected.append(readExpressions(QStringLiteral("t."), column));
        // FOR UPDATE: nobody changes a record between its reading and its writing.
        m_read = sql::prepare(m_db, lenient(QStringLiteral("SELECT %1 FROM %2 WHERE k.korvane_n BETWEEN ? AND ? "
                                                           "ORDER BY k.korvane_n%3"))
                                        .arg(selected.join(QStringLiteral(", ")), m_join,
                                             m_dryRun ? QString() : QStringLiteral(" FOR UPDATE")));
        QStringList chunkSet;
        QStringList recordSet;
        for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
            chunkSet.append(QStringLiteral("t.%1 = COALESCE(v.c%2, t.%1)").arg(m_plan.columns[c].quoted, QString::number(c)));
            // A text parameter as utf8mb4 like the chunk's, so that a value the column's
            // character set cannot hold fails as such, not as a mix of collations.
            recordSet.append(QStringLiteral("t.%1 = COALESCE(%2, t.%1)")
                                 .arg(m_plan.columns[c].quoted, m_plan.columns[c].bytes ? QStringLiteral("?")
                                                                                       : QStringLiteral("CONVERT(? USING utf8mb4)")));
        }
        if (!m_plan.columns.empty()) {
            m_writeChunk = sql::prepare(m_db, QStringLiteral("UPDATE %1 JOIN korvane_new AS v ON v.korvane_n = k.korvane_n SET %2")
                                                  .arg(m_join, chunkSet.join(QStringLiteral(", "))));
            m_writeRecord = sql::prepare(m_db, QStringLiteral("UPDATE %1 SET %2 WHERE k.korvane_n = ?")
                                                   .arg(m_join, recordSet.join(QStringLiteral(", "))));
        }
        return m_count;
    }

    std::size_t nextChunk(std::vector<RecordFailure>& failures) override
    {
        m_units.clear();
        // Records deleted since the pass began leave gaps; a range may come back empty.
        while (m_units.empty() && m_next <= m_count) {
            const qlonglong end = chunkEnd(qlonglong(m_next), qlonglong(m_count));
            m_read.bindValue(0, QVariant::fromValue(m_next));
            m_read.bindValue(1, QVariant::fromValue(end - 1));
            m_next = std::uint64_t(end);
            sql::exec(m_read);
            readUnits(m_read, 1 + int(m_plan.keys.size()), failures, [this](Unit& unit) {
                QStringList parts;
                for (std::size_t k = 0; k < m_plan.keys.size(); ++k) {
                    unit.key.push_back(m_read.value(1 + int(k)));
                    parts.append(m_plan.keys[k].name + u'=' + m_read.value(1 + int(k)).toString());
                }
                unit.name = parts.join(QStringLiteral(", "));
            });
            m_read.finish();
        }
        return m_units.size();
    }

    // Several units through korvane_new and one joined UPDATE; one unit by a statement of its own.
    void writeUnits(std::size_t first, std::size_t count, const Tick&) override
    {
        if (count == 1) {
            writeUnit(m_units[first]);
            return;
        }
        sql::run(m_db, QStringLiteral("DELETE FROM korvane_new"));
        const std::size_t rows = addNewValues(unitsWithText(first, count));
        if (rows == 0)
            return;
        sql::exec(m_writeChunk);
        checkWarnings(m_db);
        if (std::size_t(m_writeChunk.numRowsAffected()) != rows)
            throw DatabaseError::recordGone();
    }

    QString recordName(std::size_t i) override { return m_units[i].name; }
    bool atomic() const override { return m_plan.transactional; }

protected:
    void dropTemporary() noexcept override
    {
        QSqlQuery(m_db).exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS korvane_keys, korvane_new"));
    }

private:
    void writeUnit(const Unit& unit)
    {
        if (!unit.hasText)
            return;
        int position = 0;
        for (const QVariant& value : unit.values)
            m_writeRecord.bindValue(position++, orNull(value));
        m_writeRecord.bindValue(position, unit.number);
        sql::exec(m_writeRecord);
        checkWarnings(m_db);
        if (m_writeRecord.numRowsAffected() == 0)
            throw DatabaseError::recordGone();
    }

    QString m_join;
    QSqlQuery m_read;
    QSqlQuery m_writeChunk;
    QSqlQuery m_writeRecord;
    std::uint64_t m_count = 0;
    std::uint64_t m_next = 1;
};

// A table without a primary key, written by value.
class KeylessTable final : public MyTable {
public:
    using MyTable::MyTable;

    std::uint64_t begin() override
    {
        dropTemporary();
        lockTable();
        findUnconverted();
        const std::size_t count = m_plan.columns.size();
        QStringList raw;
        for (const MyColumn& column : m_plan.columns)
            raw.append(bytesOf(column.quoted));
        // Grouping and matching by the full bytes: the hash covers what a blob's grouping key
        // would cut off, the bytes what a hash could confuse.
        const auto hashOf = [this](const QString& prefix) {
            QStringList parts;
            for (const MyColumn& column : m_plan.columns)
                parts.append(bytesOf(prefix + column.quoted));
            return hashOfValues(parts);
        };
        const QString hash = hashOf(QString());
        m_hashOfTable = hashOf(QStringLiteral("korvane_t."));
        QStringList definitions{QStringLiteral("korvane_n BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY"),
                                QStringLiteral("korvane_h BINARY(32) NOT NULL"),
                                QStringLiteral("korvane_rows BIGINT NOT NULL"),
                                QStringLiteral("korvane_b BIGINT NOT NULL"),
                                QStringLiteral("korvane_after BINARY(32) NULL")};
        QStringList filled{QStringLiteral("korvane_h"), QStringLiteral("korvane_rows"), QStringLiteral("korvane_b")};
        QStringList selected{hash, QStringLiteral("COUNT(*)"), QStringLiteral("MAX(%1)").arg(sizeOf(QString()))};
        for (std::size_t c = 0; c < count; ++c) {
            definitions.append(QStringLiteral("o%1 LONGBLOB, u%1 LONGBLOB, ok%1 TINYINT").arg(c));
            filled.append(QStringLiteral("o%1, u%1, ok%1").arg(c));
            selected.append(raw[int(c)] + QStringLiteral(", ") + readExpressions(QString(), m_plan.columns[c]));
        }
        definitions.append(QStringLiteral("KEY (korvane_h)"));
        if (!m_plan.transactional)
            definitions.append(QStringLiteral("KEY (korvane_after)"));
        sql::run(m_db, QStringLiteral("CREATE TEMPORARY TABLE korvane_map (%1)").arg(definitions.join(QStringLiteral(", "))));
        if (count > 0) {
            sql::run(m_db, lenient(QStringLiteral("INSERT INTO korvane_map (%1) SELECT %2 FROM %3 GROUP BY %4"))
                               .arg(filled.join(QStringLiteral(", ")), selected.join(QStringLiteral(", ")), m_plan.table,
                                    (QStringList{hash} + raw).join(QStringLiteral(", "))));
        } else {
            sql::run(m_db, QStringLiteral("INSERT INTO korvane_map (korvane_h, korvane_rows) SELECT '', COUNT(*) FROM %1 "
                                          "HAVING COUNT(*) > 0").arg(m_plan.table));
        }
        createNewValues();
        readSizes(QStringLiteral("SELECT korvane_b FROM korvane_map ORDER BY korvane_n"));
        m_unitCount = m_sizes.size();

        // A group is named by its first text as it was.
        QString name = QStringLiteral("''");
        for (std::size_t c = 0; c < count; ++c) {
            if (!m_plan.columns[c].bytes) {
                name = QStringLiteral("CONCAT(%1, '=', IFNULL(LEFT(CONVERT(CAST(o%2 AS CHAR CHARACTER SET %3) USING utf8mb4), 40), 'NULL'))")
                           .arg(quoteString(m_plan.columns[c].name), QString::number(c), m_plan.columns[c].charset);
                break;
            }
        }
        m_name = name;
        QStringList read{QStringLiteral("korvane_n"), QStringLiteral("korvane_rows"), name};
        // The table's own columns, named through its alias: a column of the user's may carry
        // the name of one of the job's.
        QStringList matches{QStringLiteral("m.korvane_h = ") + hashOf(QStringLiteral("korvane_t."))};
        QStringList assignments;
        for (std::size_t c = 0; c < count; ++c) {
            read.append(QStringLiteral("u%1, ok%1").arg(c));
            matches.append(QStringLiteral("CAST(korvane_t.%1 AS BINARY) <=> m.o%2").arg(m_plan.columns[c].quoted, QString::number(c)));
            // The value kept where there is no new one is the original's, taken from the map
            // (bytes as they are, text in its own character set) rather than from the record:
            // a statement whose assignments read no column it writes updates each record as
            // its scan meets it, instead of collecting every new value in a temporary table.
            const MyColumn& column = m_plan.columns[c];
            const QString original = column.bytes ? QStringLiteral("m.o%1").arg(c)
                                                  : QStringLiteral("CAST(m.o%1 AS CHAR CHARACTER SET %2)").arg(QString::number(c), column.charset);
            assignments.append(QStringLiteral("korvane_t.%1 = COALESCE(v.c%2, %3)").arg(column.quoted, QString::number(c), original));
        }
        m_read = sql::prepare(m_db, QStringLiteral("SELECT %1 FROM korvane_map WHERE korvane_n BETWEEN ? AND ? "
                                                   "ORDER BY korvane_n").arg(read.join(QStringLiteral(", "))));
        // One statement over the table, joined once to the new values: every record is matched
        // by its original bytes (the join sees a record's values before the statement writes
        // it) to at most one set of texts, and written once, however many records are alike.
        if (count > 0) {
            m_write = QStringLiteral("SET STATEMENT sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION,SIMULTANEOUS_ASSIGNMENT' "
                                     "FOR UPDATE %1 AS korvane_t JOIN korvane_map AS m ON %2 "
                                     "JOIN korvane_new AS v ON v.korvane_n = m.korvane_n SET %3")
                          .arg(m_plan.table, matches.join(QStringLiteral(" AND ")), assignments.join(QStringLiteral(", ")));
        }
        return m_unitCount;
    }

    std::size_t nextChunk(std::vector<RecordFailure>& failures) override
    {
        m_units.clear();
        if (m_next > m_unitCount)
            return 0;
        const qlonglong end = chunkEnd(qlonglong(m_next), qlonglong(m_unitCount));
        m_read.bindValue(0, QVariant::fromValue(m_next));
        m_read.bindValue(1, QVariant::fromValue(end - 1));
        m_next = std::uint64_t(end);
        sql::exec(m_read);
        readUnits(m_read, 3, failures, [this](Unit& unit) {
            unit.records = m_read.value(1).toULongLong();
            unit.name = groupName(m_read.value(2).toString(), unit.records);
        });
        m_read.finish();
        return m_units.size();
    }

    // New values are only gathered in korvane_new; the table itself is written once, in finish().
    void writeUnits(std::size_t first, std::size_t count, const Tick&) override { addNewValues(unitsWithText(first, count)); }

    QString recordName(std::size_t i) override { return m_units[i].name; }
    std::uint64_t recordsOf(std::size_t i) const override { return m_units[i].records; }
    // The chunks only fill the map, the job's own temporary table; whether the table itself
    // can be rolled back is its engine's matter (undoable()). Savepoints are refused while a
    // table of an engine without transactions is locked: then one unit at a time.
    bool atomic() const override { return m_plan.transactional; }
    bool writesAtFinish() const override { return true; }

    void finish(std::vector<RecordFailure>& failures) override
    {
        if (m_write.isEmpty())
            return;
        dropUnstorable(failures);
        if (!m_plan.transactional)
            markAfter();
        sql::run(m_db, m_write);
        checkWarnings(m_db);
    }

    // The records that hold their group's new values now, where those are no group's original
    // values (the table is locked: nobody else wrote them).
    std::uint64_t writtenByFailedFinish() override
    {
        try {
            return sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1 AS korvane_t "
                                                    "JOIN korvane_map AS m ON m.korvane_after = %2 "
                                                    "WHERE m.korvane_after NOT IN (SELECT korvane_h FROM korvane_map)")
                                         .arg(m_plan.table, m_hashOfTable))
                .toULongLong();
        } catch (const DatabaseError&) {
            return 0;
        }
    }

protected:
    void dropTemporary() noexcept override
    {
        QSqlQuery(m_db).exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS korvane_map, korvane_new"));
    }

private:
    static QString groupName(const QString& sample, std::uint64_t records)
    {
        return QStringLiteral("（无主键，按值）%1 共 %2 条").arg(sample, QString::number(records));
    }

    // Each group's hash as its records will be once written, for writtenByFailedFinish().
    void markAfter()
    {
        QStringList parts;
        for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
            const MyColumn& column = m_plan.columns[c];
            const QString stored = column.bytes ? QStringLiteral("v.c%1").arg(c)
                                                : bytesOf(QStringLiteral("CONVERT(v.c%1 USING %2)").arg(QString::number(c), column.charset));
            parts.append(QStringLiteral("COALESCE(%1, m.o%2)").arg(stored, QString::number(c)));
        }
        sql::run(m_db, QStringLiteral("UPDATE korvane_map AS m JOIN korvane_new AS v ON v.korvane_n = m.korvane_n SET m.korvane_after = %1")
                           .arg(hashOfValues(parts)));
    }

    // New values that a column's character set cannot hold would fail the one statement that
    // writes the table: those records fail alone, before it runs, and are left as they were.
    void dropUnstorable(std::vector<RecordFailure>& failures)
    {
        QStringList unstorable;
        for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
            const QString& charset = m_plan.columns[c].charset;
            // Legacy bytes go back as bytes, which a latin1 or binary column always holds.
            if (charset == u"utf8mb4" || m_plan.columns[c].bytes)
                continue;
            unstorable.append(QStringLiteral("%1 <> %2").arg(
                bytesOf(QStringLiteral("CONVERT(CONVERT(v.c%1 USING %2) USING utf8mb4)").arg(c).arg(charset)),
                bytesOf(QStringLiteral("v.c%1").arg(c))));
        }
        if (unstorable.isEmpty())
            return;
        const QString condition = unstorable.join(QStringLiteral(" OR "));
        QSqlQuery bad = sql::run(m_db, lenient(QStringLiteral("SELECT m.korvane_n, m.korvane_rows, %2 FROM korvane_new AS v "
                                                              "JOIN korvane_map AS m ON m.korvane_n = v.korvane_n WHERE %1"))
                                           .arg(condition, m_name));
        while (sql::next(bad)) {
            failures.push_back({0, groupName(bad.value(2).toString(), bad.value(1).toULongLong()),
                                QStringLiteral("转换后的文字无法存入该列的字符集"), bad.value(1).toULongLong()});
        }
        QStringList cleared;
        for (std::size_t c = 0; c < m_plan.columns.size(); ++c)
            cleared.append(QStringLiteral("c%1 = NULL").arg(c));
        sql::run(m_db, lenient(QStringLiteral("UPDATE korvane_new AS v SET %1 WHERE %2")).arg(cleared.join(QStringLiteral(", ")), condition));
    }

    // The hash by which a set of values (as bytes, one expression each) is grouped.
    static QString hashOfValues(const QStringList& bytes)
    {
        QStringList parts;
        for (const QString& value : bytes)
            parts.append(QStringLiteral("IFNULL(CONCAT(LENGTH(%1), ':', %1), '-')").arg(value));
        return QStringLiteral("UNHEX(SHA2(CONCAT_WS('|', %1), 256))").arg(parts.join(QStringLiteral(", ")));
    }

    QSqlQuery m_read;
    QString m_write;
    QString m_name;        // the expression naming a group of korvane_map
    QString m_hashOfTable; // the hash of a record of the table, aliased korvane_t
    std::uint64_t m_unitCount = 0;
    std::uint64_t m_next = 1;
};

class MariaDbDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        QSqlQuery query = sql::run(db, QStringLiteral(
            "SELECT t.TABLE_NAME, COALESCE(e.TRANSACTIONS, 'YES') = 'YES' FROM information_schema.TABLES t "
            "LEFT JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
            "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED') "
            "ORDER BY t.TABLE_NAME"));
        std::vector<TableRef> tables;
        std::map<QString, std::size_t> byName;
        while (sql::next(query)) {
            byName.emplace(query.value(0).toString(), tables.size());
            tables.push_back({QString(), query.value(0).toString(), QVariant(), query.value(1).toBool()});
        }
        // Referenced tables first: a key converted there is followed by the references to it.
        QSqlQuery keys = sql::run(db, QStringLiteral(
            "SELECT DISTINCT TABLE_NAME, REFERENCED_TABLE_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS "
            "WHERE CONSTRAINT_SCHEMA = DATABASE() AND UNIQUE_CONSTRAINT_SCHEMA = DATABASE() "
            "AND TABLE_NAME <> REFERENCED_TABLE_NAME"));
        return referencedFirst(std::move(tables), byName, keys);
    }

    std::unique_ptr<TableAccess> open(const QSqlDatabase& db, const TableRef& table,
                                      const ConversionOptions& options) const override
    {
        MyPlan plan = planOf(db, table, options.legacyBytes);
        if (plan.keys.empty())
            return std::make_unique<KeylessTable>(db, std::move(plan), options);
        return std::make_unique<KeyedTable>(db, std::move(plan), options);
    }

    int socketOf(const QSqlDatabase& db) const override
    {
        MYSQL* connection = connectionOf(db);
        return connection ? int(mysql_get_socket(connection)) : -1;
    }

    // KILL QUERY, sent from a connection of its own to the same server as the same user,
    // opened now while the password is at hand. Without it (the server refuses a second
    // connection) a stop waits for the statement.
    std::function<void()> canceller(const QSqlDatabase& db, const ConnectionRequest& request,
                                    const QString& password) const override
    {
        MYSQL* connection = connectionOf(db);
        if (!connection)
            return {};
        const std::string kill = "KILL QUERY " + std::to_string(mysql_thread_id(connection));
        const std::shared_ptr<MYSQL> control(mysql_init(nullptr), mysql_close);
        if (!control)
            return {};
        const unsigned int seconds = unsigned(std::max(1, request.timeoutSeconds));
        mysql_options(control.get(), MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
        mysql_options(control.get(), MYSQL_OPT_READ_TIMEOUT, &seconds);
        mysql_options(control.get(), MYSQL_OPT_WRITE_TIMEOUT, &seconds);
        QByteArray secret = password.toUtf8();
        const bool open = mysql_real_connect(control.get(), request.host.empty() ? nullptr : request.host.c_str(),
                                             request.user.c_str(), secret.constData(), nullptr,
                                             unsigned(std::max(0, request.port)), nullptr, 0)
            != nullptr;
        secret.fill('\0');
        if (!open)
            return {};
        return [control, kill] { mysql_real_query(control.get(), kill.data(), kill.size()); };
    }

private:
    static MYSQL* connectionOf(const QSqlDatabase& db)
    {
        return nativeHandle<MYSQL>(db, {"MYSQL*", "st_mysql*"});
    }

public:
    // A statement writing a whole table without a key may run long; the server is asked
    // meanwhile whether it still answers.
    bool serverGreets() const override { return true; }

    void prepareSession(const QSqlDatabase& db, const ConnectionRequest& request) const override
    {
        // Strict: a value a column cannot hold fails its statement instead of being cut or
        // turned into "?". utf8mb4 both ways, whatever the server's default.
        sql::run(db, QStringLiteral("SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION'"));
        sql::run(db, QStringLiteral("SET NAMES utf8mb4"));
        // A table's locking read locks its gaps too, so that nothing is inserted meanwhile.
        sql::run(db, QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        // Another connection's lock is waited for as long as the time-out, then the table fails
        // (a long statement of the job's own is given more time while the server answers).
        const int wait = std::max(1, request.timeoutSeconds);
        sql::run(db, QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1").arg(wait));
    }
};

} // namespace

std::unique_ptr<Dialect> makeMariaDbDialect()
{
    return std::make_unique<MariaDbDialect>();
}

} // namespace korvane
