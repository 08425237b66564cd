#include "DataEnvironment.h"

#include "DatabaseError.h"
#include "Sql.h"

#include <QFileInfo>
#include <QSqlError>

#include <atomic>

namespace korvane {
namespace {

struct DriverInfo {
    const char* qtName;
    const char* displayName;
    const char* options;
};

DriverInfo driverInfo(DatabaseDriver driver)
{
    switch (driver) {
    case DatabaseDriver::SQLite:
        return {"QSQLITE", "SQLite", "QSQLITE_BUSY_TIMEOUT=5000"};
    case DatabaseDriver::PostgreSQL:
        return {"QPSQL", "PostgreSQL", "connect_timeout=15"};
    case DatabaseDriver::MariaDB:
        // Found rows, not changed rows: a record written back unchanged still counts as found.
        return {"QMYSQL", "MariaDB", "CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=15"};
    case DatabaseDriver::ODBC:
        return {"QODBC", "ODBC", ""};
    }
    return {"", "", ""};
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
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    m_dialect.reset();
    m_connectionText.clear();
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
        db.setConnectOptions(QString::fromLatin1(info.options));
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
        // This form of open() hands the password to the driver without keeping it.
        if (!db.open(QString::fromStdString(request.user), password)) {
            failure = withoutSecret(DatabaseError(db.lastError()).description(), password);
        } else if (request.driver == DatabaseDriver::SQLite) {
            // SQLite opens lazily: only a first read shows whether the file is a database.
            try {
                sql::run(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
                // A table's changes stay in memory up to this size instead of spilling to the
                // file (with a journal sync) in the middle of its transaction. This connection
                // only; the file's own settings are not changed.
                sql::run(db, QStringLiteral("PRAGMA cache_size = -65536"));
            } catch (const DatabaseError& error) {
                failure = error.description();
            }
        }
    }
    if (!failure.isEmpty()) {
        release();
        throw DatabaseError(failure);
    }
    m_dialect = makeDialect(request.driver);
    m_connectionText = korvane::connectionText(request);
}

} // namespace korvane
