// SPDX-License-Identifier: GPL-3.0-or-later
#include "UndoJournal.h"

#include "DatabaseError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {
namespace {

// The journal's three tables: one row in run for the whole run, one row in tables per table pass
// (its id is what changes.table_id holds), and one row in changes per changed value; old and new
// have no declared type, so each keeps the type it is bound with, text or blob.
const char* const Schema =
    "CREATE TABLE run (engine TEXT NOT NULL, database TEXT NOT NULL, direction TEXT NOT NULL, started TEXT NOT NULL);"
    "CREATE TABLE tables (id INTEGER PRIMARY KEY, schema TEXT NOT NULL, name TEXT NOT NULL, keys TEXT NOT NULL,"
    " row_id INTEGER NOT NULL, columns TEXT NOT NULL);"
    "CREATE TABLE changes (table_id INTEGER NOT NULL, record TEXT NOT NULL, records INTEGER NOT NULL,"
    " col TEXT NOT NULL, old NOT NULL, new NOT NULL);";

// Column and key lists are kept as compact JSON arrays: the list id, name becomes ["id","name"].
QByteArray listText(const QStringList& names)
{
    return QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact);
}

// A file name made of the database's name: no folder separators, no control characters.
QString fileNamePart(const QString& database)
{
    // Only the last path component is kept, so a database given as a file path names the journal
    // after that file alone.
    QString name = QFileInfo(database).fileName();
    for (QChar& ch : name) {
        if (ch == u'/' || ch == u'\\' || ch.category() == QChar::Other_Control || ch.isSpace())
            ch = u'_';
    }
    // A name with nothing left falls back to the word database.
    return name.isEmpty() ? QStringLiteral("database") : name;
}

} // namespace

// recordValues reads this text back. Bytes become an object holding their base64, so they stay
// apart from strings, and null stays null. For example, the single key 42 gives [42], and the keys
// 7 and "a" give [7,"a"].
QByteArray recordText(const std::vector<QVariant>& record)
{
    // Most records are found by one whole number: written directly, as JSON would.
    if (record.size() == 1 && (record[0].typeId() == QMetaType::LongLong || record[0].typeId() == QMetaType::Int))
        return '[' + QByteArray::number(record[0].toLongLong()) + ']';
    // Whole numbers, including UInt, and doubles go in as JSON numbers; every other type goes in
    // as its string form.
    QJsonArray array;
    for (const QVariant& value : record) {
        if (value.isNull())
            array.append(QJsonValue::Null);
        else if (value.typeId() == QMetaType::QByteArray)
            array.append(QJsonObject{{QStringLiteral("bytes"), QString::fromLatin1(value.toByteArray().toBase64())}});
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt)
            array.append(QJsonValue(value.toLongLong()));
        else if (value.typeId() == QMetaType::Double)
            array.append(value.toDouble());
        else
            array.append(value.toString());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Reverses recordText, and gives an empty vector for text that is not a JSON array.
std::vector<QVariant> recordValues(const QByteArray& text)
{
    std::vector<QVariant> values;
    // The common form, one whole number, as recordText writes it.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        // "[42]" yields the number 42 here. "[7,\"a\"]" fails as a whole number and is parsed as
        // JSON below.
        bool number = false;
        const qlonglong value = text.mid(1, text.size() - 2).toLongLong(&number);
        if (number) {
            values.emplace_back(value);
            return values;
        }
    }
    // Objects are taken as base64 bytes under "bytes". Numbers and booleans come back through
    // QJsonValue::toVariant.
    for (const QJsonValue value : QJsonDocument::fromJson(text).array()) {
        if (value.isNull())
            values.emplace_back();
        else if (value.isObject())
            values.emplace_back(QByteArray::fromBase64(value.toObject().value(QStringLiteral("bytes")).toString().toLatin1()));
        else if (value.isString())
            values.emplace_back(value.toString());
        else
            values.push_back(value.toVariant());
    }
    return values;
}

// The result has the form <generic data folder>/Korvane/journal/<today's ISO date>-<database
// name>.sqlite. The folder is made if it is missing.
std::string UndoJournal::defaultPath(const QString& database)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvane/journal");
    QDir().mkpath(folder);
    const QString stem = folder + u'/' + QDate::currentDate().toString(Qt::ISODate) + u'-' + fileNamePart(database);
    QString path = stem + QStringLiteral(".sqlite");
    // While the name is taken, -2, -3 and so on are tried in turn: stem-2.sqlite, then
    // stem-3.sqlite. If a file appears after this check, the O_EXCL create in the constructor
    // refuses it.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.sqlite").arg(n);
    return path.toStdString();
}

UndoJournal::UndoJournal(const std::string& path, DatabaseDriver driver, const QString& database, const QString& direction)
    : m_path(path)
    , m_driver(driver)
{
    // Made new, never over something already there, and readable by its owner alone: it holds
    // the database's values.
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // EEXIST gets its own message, since the journal never replaces a file.
    if (made < 0) {
        const int error = errno;
        throw DatabaseError(error == EEXIST ? QStringLiteral("撤销日志文件已存在，不覆盖：%1").arg(QString::fromStdString(path))
                                            : QStringLiteral("无法创建撤销日志 %1：%2")
                                                  .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(made);
    // SQLite opens the empty file just made, refusing a symbolic link. A failed open can still
    // leave a handle whose message explains why; only a null handle means out of memory. The empty
    // file is removed either way.
    if (sqlite3_open_v2(path.c_str(), &m_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        const QString why = m_file ? QString::fromUtf8(sqlite3_errmsg(m_file)) : QStringLiteral("内存不足");
        sqlite3_close(m_file);
        m_file = nullptr;
        QFile::remove(QString::fromStdString(path));
        throw DatabaseError(QStringLiteral("无法创建撤销日志 %1：%2").arg(QString::fromStdString(path), why));
    }
    try {
        // FULL synchronous makes every later COMMIT durable before it returns, which flush()
        // relies on.
        exec("PRAGMA synchronous = FULL");
        // The schema and the run row are written in one transaction, so the file holds both or
        // neither.
        exec("BEGIN");
        exec(Schema);
        sqlite3_stmt* run = nullptr;
        if (sqlite3_prepare_v2(m_file, "INSERT INTO run VALUES (?, ?, ?, ?)", -1, &run, nullptr) != SQLITE_OK)
            fail(QStringLiteral("无法写入撤销日志"));
        // The four run values are bound in column order: engine name, database, direction, and
        // start time in UTC. SQLITE_TRANSIENT makes SQLite copy each one.
        const QByteArray texts[] = {QByteArray(driverName(driver)), database.toUtf8(), direction.toUtf8(),
                                    QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8()};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(run, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
        const int done = sqlite3_step(run);
        sqlite3_finalize(run);
        if (done != SQLITE_DONE)
            fail(QStringLiteral("无法写入撤销日志"));
        exec("COMMIT");
        // These two statements are prepared once and reused for every table and change until the
        // destructor finalizes them.
        if (sqlite3_prepare_v2(m_file, "INSERT INTO changes VALUES (?, ?, ?, ?, ?, ?)", -1, &m_insert, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(m_file, "INSERT INTO tables (schema, name, keys, row_id, columns) VALUES (?, ?, ?, ?, ?)", -1,
                                  &m_addTable, nullptr)
                != SQLITE_OK)
            fail(QStringLiteral("无法写入撤销日志"));
    } catch (...) {
        // Finalizing a null statement does nothing, so this cleanup also holds when the failure
        // came before either prepare. The file is removed, so a failed constructor leaves nothing
        // behind.
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_addTable);
        sqlite3_close(m_file);
        QFile::remove(QString::fromStdString(path));
        throw;
    }
    // The writer thread starts only after everything else succeeded, so the catch above never has
    // a thread to join.
    m_writer = std::thread([this] { run(); });
}

// run() returns only once the queue is empty, so work posted before destruction is still carried
// out. A transaction left open after that was never flushed, and it is rolled back.
UndoJournal::~UndoJournal()
{
    {
        const std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_wake.notify_all();
    m_writer.join();
    if (m_open)
        sqlite3_exec(m_file, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_addTable);
    sqlite3_close(m_file);
}

// fail() throws a table-scoped DatabaseError. On the writer thread, run() catches it and stores it
// for wait().
void UndoJournal::exec(const char* statement)
{
    if (sqlite3_exec(m_file, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("无法写入撤销日志"));
}

void UndoJournal::fail(const QString& what) const
{
    throw DatabaseError(QStringLiteral("%1 %2：%3").arg(what, QString::fromStdString(m_path), QString::fromUtf8(sqlite3_errmsg(m_file))),
                        DatabaseError::Scope::Table);
}

// Takes one queued item at a time and marks the journal busy while it runs. That is how wait()
// knows when the queue is empty and nothing is running. Items run in the order they were posted.
void UndoJournal::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_ending || !m_work.empty(); });
            if (m_work.empty())
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
            m_busy = true;
        }
        std::exception_ptr failure;
        // After a failure nothing more is written: the table's pass fails at its next wait.
        const bool failed = [this] {
            const std::lock_guard lock(m_lock);
            return bool(m_failure);
        }();
        if (!failed) {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(m_lock);
            if (failure)
                m_failure = failure;
            m_busy = false;
        }
        m_wake.notify_all();
    }
}

void UndoJournal::post(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_lock);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_all();
}

// The whole batch moves into a single work item. clear() then leaves m_gathered empty and usable
// for the next batch.
void UndoJournal::postChanges()
{
    if (m_gathered.empty())
        return;
    post([this, changes = std::move(m_gathered)] {
        for (const ValueChange& change : changes)
            write(change);
    });
    m_gathered.clear();
}

// Runs on the job's thread. It returns once everything posted so far is done, then rethrows the
// stored failure, which later skipped items cannot replace, and clears it so the next wait starts
// clean.
void UndoJournal::wait()
{
    postChanges();
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [this] { return m_work.empty() && !m_busy; });
    if (m_failure) {
        const std::exception_ptr failure = m_failure;
        m_failure = nullptr;
        std::rethrow_exception(failure);
    }
}

// Every ChangeSink call only queues work, and SQLite is touched on the writer thread alone.
// Gathered changes are always posted first, so they keep their place before the marker that
// follows them.
void UndoJournal::beginTable(const TableRef& table, const ChangeShape& shape)
{
    postChanges();
    post([this, table, shape] { writeTable(table, shape); });
}

void UndoJournal::change(ValueChange change)
{
    // Handed over in batches: one hand-over per change would cost more than the change.
    m_gathered.push_back(std::move(change));
    // For example, the 4096th change gathered sends the whole batch at once.
    if (m_gathered.size() >= 4096)
        postChanges();
}

void UndoJournal::beginChunk()
{
    // Unit numbers start again at 0 in each chunk, so the unit-to-rows map is cleared at the same
    // point in the queue.
    postChanges();
    post([this] { m_units.clear(); });
}

void UndoJournal::unitFailed(std::size_t unit)
{
    postChanges();
    post([this, unit] { forget(unit); });
}

// A savepoint of the journal's own transaction.
void UndoJournal::mark()
{
    // mark() and keep() bracket one statement. keep(false) drops every entry recorded since
    // mark(), and the savepoint is released in both cases.
    postChanges();
    post([this] {
        if (!m_open) {
            exec("BEGIN");
            m_open = true;
        }
        exec("SAVEPOINT korvane_statement");
    });
}

void UndoJournal::keep(bool kept)
{
    postChanges();
    post([this, kept] {
        if (!kept)
            exec("ROLLBACK TO korvane_statement");
        exec("RELEASE korvane_statement");
    });
}

void UndoJournal::flush()
{
    // Waits, so the table's entries are committed to disk before the caller goes on. A journal
    // failure is thrown here, before anything of the table becomes permanent.
    postChanges();
    post([this] { commit(); });
    wait();
}

void UndoJournal::endTable(bool committed)
{
    // committed decides whether entries still open are committed or rolled back.
    postChanges();
    post([this, committed] { close(committed); });
    try {
        wait();
    } catch (const DatabaseError&) {
        // The table's pass is over: a journal that cannot be written fails the next table.
    }
}

// The transaction opens lazily, on the first write after a commit.
void UndoJournal::writeTable(const TableRef& table, const ChangeShape& shape)
{
    if (!m_open) {
        exec("BEGIN");
        m_open = true;
    }
    const QByteArray texts[] = {table.schema.toUtf8(), table.name.toUtf8(), listText(shape.keys)};
    for (int i = 0; i < 3; ++i)
        sqlite3_bind_text(m_addTable, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(m_addTable, 4, shape.rowId ? 1 : 0);
    const QByteArray columns = listText(shape.columns);
    sqlite3_bind_text(m_addTable, 5, columns.constData(), int(columns.size()), SQLITE_TRANSIENT);
    const int done = sqlite3_step(m_addTable);
    sqlite3_reset(m_addTable);
    if (done != SQLITE_DONE)
        fail(QStringLiteral("无法写入撤销日志"));
    // The new row's id tags every change that follows. Column names are encoded once, so each
    // change's column index looks up its text.
    m_table = sqlite3_last_insert_rowid(m_file);
    m_columnTexts.clear();
    for (const QString& column : shape.columns)
        m_columnTexts.append(column.toUtf8());
    // Clearing the cached record text forces the first record of the new table to be encoded
    // again.
    m_recordText.clear();
}

void UndoJournal::write(const ValueChange& change)
{
    if (!m_open) {
        exec("BEGIN");
        m_open = true;
    }
    // A record's changes come one after another: its name is made once.
    if (change.record != m_lastRecord || m_recordText.isEmpty()) {
        m_recordText = recordText(change.record);
        m_lastRecord = change.record;
    }
    const QByteArray& record = m_recordText;
    // A column index outside the list gives an empty name.
    const QByteArray column = m_columnTexts.value(change.column);
    sqlite3_bind_int64(m_insert, 1, m_table);
    // SQLITE_STATIC is enough here: record, column and values outlive the step. Each call binds
    // all six parameters again before stepping.
    sqlite3_bind_text(m_insert, 2, record.constData(), int(record.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_insert, 3, sqlite3_int64(change.records));
    sqlite3_bind_text(m_insert, 4, column.constData(), int(column.size()), SQLITE_STATIC);
    QByteArray values[2];
    const QVariant* given[2] = {&change.before, &change.after};
    for (int i = 0; i < 2; ++i) {
        const QVariant& value = *given[i];
        // SQLite's values are text, also where their bytes are not UTF-8; other engines' raw
        // bytes are blobs.
        if (value.typeId() == QMetaType::QByteArray && m_driver != DatabaseDriver::SQLite) {
            values[i] = value.toByteArray();
            sqlite3_bind_blob(m_insert, 5 + i, values[i].constData(), int(values[i].size()), SQLITE_STATIC);
        } else {
            values[i] = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            sqlite3_bind_text(m_insert, 5 + i, values[i].constData(), int(values[i].size()), SQLITE_STATIC);
        }
    }
    const int done = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    if (done != SQLITE_DONE)
        fail(QStringLiteral("无法写入撤销日志"));
    const qint64 row = sqlite3_last_insert_rowid(m_file);
    // Keeps each unit's first and last rowid. Entries at rows 10, 11 and 12 give the pair (10,
    // 12).
    auto [entry, added] = m_units.try_emplace(change.unit, row, row);
    entry->second.second = row;
}

// A unit that is not written keeps its values: its entries go.
void UndoJournal::forget(std::size_t unit)
{
    const auto found = m_units.find(unit);
    // There is nothing to delete when the unit has no entries, or when no transaction is open
    // because its entries were already committed.
    if (found == m_units.end() || !m_open)
        return;
    sqlite3_stmt* forget = nullptr;
    // Prepared on each call rather than once, and finalized at once.
    if (sqlite3_prepare_v2(m_file, "DELETE FROM changes WHERE rowid BETWEEN ? AND ?", -1, &forget, nullptr) != SQLITE_OK)
        fail(QStringLiteral("无法写入撤销日志"));
    sqlite3_bind_int64(forget, 1, found->second.first);
    sqlite3_bind_int64(forget, 2, found->second.second);
    // Deletes every row whose rowid lies between the unit's first and last entry.
    const int done = sqlite3_step(forget);
    sqlite3_finalize(forget);
    if (done != SQLITE_DONE)
        fail(QStringLiteral("无法写入撤销日志"));
    m_units.erase(found);
}

void UndoJournal::commit()
{
    // If nothing was written since the last commit, there is nothing to commit.
    if (!m_open)
        return;
    // synchronous = FULL: the commit returns once the entries are on disk.
    exec("COMMIT");
    m_open = false;
}

void UndoJournal::close(bool committed)
{
    // Errors are ignored here: endTable has no way to report them.
    if (m_open) {
        // Not flushed: nothing of the table was kept, or there was nothing to keep.
        sqlite3_exec(m_file, committed ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        m_open = false;
    }
}

} // namespace korvane
