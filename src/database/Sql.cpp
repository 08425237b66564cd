// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sql.h"

#include "DatabaseError.h"
#include "StatementTimer.h"
#include "Utf8.h"

#include <QSqlDriver>
#include <QSqlError>

namespace korvane::sql {
namespace {

// Arms the connection's statement timer while a call waits for the server.
class Waiting {
public:
    explicit Waiting(const QSqlDriver* driver)
        : m_timer(StatementTimer::of(driver))
    {
        // When StatementTimer::of finds no timer for the driver, nothing is armed.
        if (m_timer)
            m_timer->arm();
    }
    // Disarming here covers every exit, including a throw from the call being guarded.
    ~Waiting()
    {
        if (m_timer)
            m_timer->disarm();
    }
    // Not copyable, so each arming is matched by exactly one disarm.
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    StatementTimer* m_timer;
};

// The MariaDB driver reads a prepared statement's error text as Latin-1 although the server
// sends UTF-8 ("Duplicate entry 'å\u009c\u008b-1'" for 國-1). Each run of characters in
// U+0080..U+00FF whose bytes are well-formed UTF-8 is decoded again; genuine Latin-1 letters
// (a lone é, say) are not well-formed UTF-8 and stay.
QString repairedLatin1(const QString& text)
{
    QString repaired;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        // The inner loop collects the longest run of characters in U+0080..U+00FF starting at i.
        while (end < text.size() && text[end].unicode() >= 0x80 && text[end].unicode() <= 0xFF)
            ++end;
        // A character outside that range is copied alone.
        if (end == i) {
            repaired += text[i++];
            continue;
        }
        // Every character in the run is at most U+00FF, so toLatin1 gives back the bytes the
        // driver received.
        const QByteArray bytes = text.mid(i, end - i).toLatin1();
        std::u32string characters;
        // A lone é becomes the single byte E9, which opens a multi-byte sequence with nothing
        // after it, so decoding fails and the run is kept as it was.
        if (decodeUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())), characters))
            repaired += QString::fromUcs4(characters.data(), qsizetype(characters.size()));
        else
            repaired += text.mid(i, end - i);
        i = end;
    }
    return repaired;
}

// Errors after which no write to the table can succeed: the table fails once, not record by record.
DatabaseError::Scope scopeOf(const QSqlError& error, const QSqlDriver* driver)
{
    const QString code = error.nativeErrorCode();
    bool table = false;
    // A null driver or any other DBMS always gives Record scope.
    switch (driver ? driver->dbmsType() : QSqlDriver::UnknownDbms) {
    case QSqlDriver::SQLite:
        // SQLITE_PERM, BUSY, LOCKED, NOMEM, READONLY, IOERR, CORRUPT, FULL, CANTOPEN, NOLFS, AUTH,
        // NOTADB: about the file, never about one record.
        table = QStringList{"3", "5", "6", "7", "8", "10", "11", "13", "14", "22", "23", "26"}.contains(code);
        break;
    case QSqlDriver::PostgreSQL:
        // Connection, resources, privileges, locks, read-only transactions, the operator.
        table = code.startsWith(u"08") || code.startsWith(u"53") || code.startsWith(u"57") || code == u"42501"
            || code == u"55P03" || code == u"55006" || code == u"25006" || code == u"40P01" || code == u"40001";
        break;
    case QSqlDriver::MySqlServer:
        // Denied, read-only, locked or lock wait time-out, deadlock, out of space, gone away, packet.
        table = QStringList{"1036", "1037", "1041", "1044", "1045", "1099", "1100", "1142", "1143", "1153", "1205",
                            "1213", "1290", "1021", "1114", "2006", "2013"}.contains(code);
        break;
    default:
        break;
    }
    return table ? DatabaseError::Scope::Table : DatabaseError::Scope::Record;
}

// Each of these codes is also in scopeOf's table list; failure() checks this first and reports
// these errors as a busy table.
bool isLockFailure(const QSqlError& error, const QSqlDriver* driver)
{
    const QString code = error.nativeErrorCode();
    switch (driver ? driver->dbmsType() : QSqlDriver::UnknownDbms) {
    case QSqlDriver::SQLite:
        return code == u"5" || code == u"6";
    case QSqlDriver::PostgreSQL:
        return code == u"55P03";
    case QSqlDriver::MySqlServer:
        return code == u"1205" || code == u"1099" || code == u"1100";
    default:
        return false;
    }
}

} // namespace

DatabaseError failure(const QSqlError& error, const QSqlDriver* driver)
{
    // A fired timer takes precedence over whatever the error says; the message includes the
    // timer's limit in seconds.
    if (const StatementTimer* timer = StatementTimer::of(driver); timer && timer->fired())
        return DatabaseError(QStringLiteral("数据库服务器 %1 秒内没有应答，连接已断开").arg(timer->limit().count()));
    if (error.text().trimmed().isEmpty() && driver && !driver->isOpen())
        return DatabaseError(QStringLiteral("数据库连接已断开"));
    // The scope is taken from the native code, which the repair below passes through unchanged.
    const DatabaseError::Scope scope = scopeOf(error, driver);
    QSqlError shown = error;
    if (driver && driver->dbmsType() == QSqlDriver::MySqlServer)
        shown = QSqlError(repairedLatin1(error.driverText()), repairedLatin1(error.databaseText()), error.type(),
                          error.nativeErrorCode());
    // A lock failure keeps the repaired description but becomes a busy-table error instead of an
    // error with the computed scope.
    if (isLockFailure(error, driver))
        return DatabaseError::tableBusy(DatabaseError(shown).description());
    return DatabaseError(shown, scope);
}

QSqlQuery prepare(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    // Set before preparing, since QSqlQuery honours the setting only before the statement runs.
    query.setForwardOnly(true);
    // Preparing can wait for the server too, so it is timed like execution.
    const Waiting waiting(db.driver());
    if (!query.prepare(statement))
        throw failure(query.lastError(), query.driver());
    return query;
}

void exec(QSqlQuery& query)
{
    const Waiting waiting(query.driver());
    if (!query.exec())
        throw failure(query.lastError(), query.driver());
}

QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    // Without values the text is executed directly; with values it is prepared and bound by
    // position 0, 1, and so on, in order.
    if (values.isEmpty()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const Waiting waiting(db.driver());
        if (!query.exec(statement))
            throw failure(query.lastError(), query.driver());
        return query;
    }
    QSqlQuery query = prepare(db, statement);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    exec(query);
    return query;
}

bool next(QSqlQuery& query)
{
    const Waiting waiting(query.driver());
    // QSqlQuery::next returns false both at the end and on a failed fetch; only a valid lastError
    // tells the two apart.
    if (query.next())
        return true;
    if (query.lastError().isValid())
        throw failure(query.lastError(), query.driver());
    return false;
}

QVariant scalar(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    QSqlQuery query = run(db, statement, values);
    // A failed fetch throws through next, so an invalid value means only that there was no row.
    return next(query) ? query.value(0) : QVariant();
}

void begin(QSqlDatabase& db)
{
    const Waiting waiting(db.driver());
    if (!db.transaction())
        throw failure(db.lastError(), db.driver());
}

void commit(QSqlDatabase& db)
{
    const Waiting waiting(db.driver());
    if (!db.commit())
        throw failure(db.lastError(), db.driver());
}

void rollback(QSqlDatabase& db) noexcept
{
    const Waiting waiting(db.driver());
    // The result is ignored; the timer still keeps a frozen server from holding the call.
    db.rollback();
}

bool alive(const QSqlDatabase& db)
{
    // A fired timer means the connection is taken as lost without sending a probe.
    if (const StatementTimer* timer = StatementTimer::of(db.driver()); timer && timer->fired())
        return false;
    QSqlQuery probe(db);
    const Waiting waiting(db.driver());
    return probe.exec(QStringLiteral("SELECT 1"));
}

QString textArray(const std::vector<const QString*>& values)
{
    // The estimate counts 2 for the braces, each text's length plus 3 (two quotes and a comma),
    // and 5 for each Null (NULL and a comma): texts ab and Null give 12 for the 11 characters of
    // {"ab",NULL}.
    qsizetype size = 2;
    for (const QString* value : values)
        size += value ? value->size() + 3 : 5;
    QString literal;
    literal.reserve(size + size / 16); // room for a few escapes
    literal += u'{';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            literal += u',';
        if (!values[i]) {
            // An unquoted NULL is the array's Null; a text that reads NULL is quoted below and
            // stays text.
            literal += QStringLiteral("NULL");
            continue;
        }
        literal += u'"';
        for (const QChar ch : *values[i]) {
            // Quotes and backslashes inside an element are escaped with a backslash, so a"b
            // becomes "a\"b"; commas and braces need no escape inside the quotes.
            if (ch == u'"' || ch == u'\\')
                literal += u'\\';
            literal += ch;
        }
        literal += u'"';
    }
    return literal + u'}';
}

} // namespace korvane::sql
