// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataEnvironment.h"

#include "DatabaseError.h"
#include "Sql.h"
#include "StatementTimer.h"

#include <QFileInfo>
#include <QSqlError>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <set>

namespace korvane {
namespace {

// The process's open sockets, by descriptor and inode.
std::set<std::pair<int, std::string>> openSockets()
{
    std::set<std::pair<int, std::string>> sockets;
    const std::filesystem::path folder("/proc/self/fd");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:", 0) == 0) {
            int descriptor = -1;
            const std::string name = entry.path().filename().string();
            std::from_chars(name.data(), name.data() + name.size(), descriptor);
            sockets.emplace(descriptor, target);
        }
    }
    return sockets;
}

// The one socket that opening a connection added to `before`, or -1. An ODBC driver keeps its
// connection's socket to itself; this finds it, so that the statement timer can cut it.
int socketAddedSince(const std::set<std::pair<int, std::string>>& before)
{
    int added = -1;
    for (const auto& socket : openSockets()) {
        if (before.count(socket))
            continue;
        if (added >= 0)
            return -1; // more than one: none is known to be the connection's
        added = socket.first;
    }
    return added;
}

struct DriverInfo {
    const char* qtName;
    const char* displayName;
};

DriverInfo driverInfo(DatabaseDriver driver)
{
    switch (driver) {
    case DatabaseDriver::SQLite:
        return {"QSQLITE", "SQLite"};
    case DatabaseDriver::PostgreSQL:
        return {"QPSQL", "PostgreSQL"};
    case DatabaseDriver::MariaDB:
        return {"QMYSQL", "MariaDB"};
    case DatabaseDriver::ODBC:
        return {"QODBC", "ODBC"};
    }
    return {"", ""};
}

// Time limits for connecting; keep-alive probes find a server whose machine has gone. Statements
// get a StatementTimer.
QString connectOptions(DatabaseDriver driver, int timeout)
{
    const QString seconds = QString::number(std::max(1, timeout));
    switch (driver) {
    case DatabaseDriver::SQLite:
        // How long a statement waits for another connection's lock on the file.
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(1, timeout) * 1000);
    case DatabaseDriver::PostgreSQL:
        return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%1;keepalives_interval=5;keepalives_count=3")
            .arg(seconds);
    case DatabaseDriver::MariaDB:
        // Found rows, not changed rows: a record written back unchanged still counts as found.
        return QStringLiteral("CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(seconds);
    case DatabaseDriver::ODBC:
        return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(seconds);
    }
    return QString();
}

// Drivers do not normally repeat the password, but a description must never show it.
QString withoutSecret(QString text, const QString& secret)
{
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    return text;
}

void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

void checkSqliteFile(const std::string& file)
{
    const QFileInfo info(QString::fromStdString(file));
    if (file.empty() || !info.exists())
        throw DatabaseError(QStringLiteral("数据库文件不存在：%1").arg(info.filePath()));
    if (!info.isFile())
        throw DatabaseError(QStringLiteral("不是数据库文件：%1").arg(info.filePath()));
    // Converting writes in place; a read-only file would fail record by record.
    if (!info.isWritable())
        throw DatabaseError(QStringLiteral("数据库文件是只读的：%1").arg(info.filePath()));
}

} // namespace

DataEnvironment::DataEnvironment()
{
    static std::atomic<int> count{0};
    m_name = QStringLiteral("korvane-cntData-%1").arg(++count);
}

DataEnvironment::~DataEnvironment()
{
    release();
}

void DataEnvironment::release()
{
    m_timer.reset();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    m_dialect.reset();
    m_connectionText.clear();
    m_legacyBytes = false;
    m_phrases = false;
    m_mappingsFile.clear();
}

void DataEnvironment::watchStop(std::function<bool()> stopRequested)
{
    if (m_timer)
        m_timer->watchStop(std::move(stopRequested));
}

bool DataEnvironment::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase DataEnvironment::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void DataEnvironment::open(ConnectionRequest& request)
{
    release();
    const QString password = QString::fromStdString(request.password);
    wipe(request.password);
    const DriverInfo info = driverInfo(request.driver);
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(info.qtName)))
        throw DatabaseError(QStringLiteral("没有安装 %1 数据库驱动").arg(QString::fromLatin1(info.displayName)));
    if (request.driver == DatabaseDriver::SQLite)
        checkSqliteFile(request.file);

    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(info.qtName), m_name);
        db.setConnectOptions(connectOptions(request.driver, request.timeoutSeconds));
        switch (request.driver) {
        case DatabaseDriver::SQLite:
            db.setDatabaseName(QString::fromStdString(request.file));
            break;
        case DatabaseDriver::PostgreSQL:
        case DatabaseDriver::MariaDB:
            db.setHostName(QString::fromStdString(request.host));
            if (request.port > 0)
                db.setPort(request.port);
            db.setDatabaseName(QString::fromStdString(request.database));
            break;
        case DatabaseDriver::ODBC:
            db.setDatabaseName(QString::fromStdString(request.dsn));
            break;
        }
        const auto socketsBefore = request.driver == DatabaseDriver::ODBC ? openSockets()
                                                                          : std::set<std::pair<int, std::string>>();
        // This form of open() hands the password to the driver without keeping it.
        if (!db.open(QString::fromStdString(request.user), password)) {
            failure = withoutSecret(QStringLiteral("无法连接到 %1 数据库。\r\n").arg(QString::fromLatin1(info.displayName))
                                        + DatabaseError::engineText(db.lastError()),
                                    password);
        } else {
            try {
                m_dialect = makeDialect(request.driver);
                // SQLite opens lazily: only a first read shows whether the file is a database.
                if (request.driver == DatabaseDriver::SQLite)
                    sql::run(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
                int socket = m_dialect->socketOf(db);
                if (socket < 0 && request.driver == DatabaseDriver::ODBC)
                    socket = socketAddedSince(socketsBefore);
                if (socket >= 0)
                    m_timer = std::make_unique<StatementTimer>(db.driver(), socket,
                                                               std::chrono::seconds(std::max(1, request.timeoutSeconds)),
                                                               m_dialect->serverGreets(),
                                                               m_dialect->canceller(db, request, password));
                m_dialect->prepareSession(db, request);
            } catch (const DatabaseError& error) {
                failure = error.description();
            }
        }
    }
    if (!failure.isEmpty()) {
        release();
        throw DatabaseError(failure);
    }
    m_connectionText = korvane::connectionText(request);
    m_legacyBytes = request.legacyBytes;
    m_phrases = request.phrases;
    m_mappingsFile = request.mappingsFile;
}

} // namespace korvane
