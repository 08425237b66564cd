// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerControl.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace korvane::testing {
namespace {

// Every failure in this file goes through here: it logs the text as a warning, then throws
// std::runtime_error, so a caller never continues past a failed step.
[[noreturn]] void fail(const QString& what)
{
    qWarning("%s", qPrintable(what));
    throw std::runtime_error(what.toStdString());
}

bool isPostgres(const ConnectionRequest& request)
{
    return request.driver == DatabaseDriver::PostgreSQL;
}

// The first row of a query on a connection of its own, closed again at once.
QVariantList queryOnce(const ConnectionRequest& request, const QString& statement)
{
    const QString name = QStringLiteral("korvane-server-control");
    QVariantList row;
    {
        QSqlDatabase db = openConnection(request, name);
        QSqlQuery query(db);
        if (!query.exec(statement))
            fail(QStringLiteral("%1: %2").arg(statement, query.lastError().text()));
        // Only the first row is kept. An empty result gives an empty list, and `value(0)` on it
        // then yields an empty string, which the PostgreSQL constructor path rejects.
        if (query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
        }
        db.close();
    }
    // The inner block has already destroyed the query and the handle, so no copy of the named
    // connection is still alive when it is removed here.
    QSqlDatabase::removeDatabase(name);
    return row;
}

void run(const QString& program, const QStringList& arguments)
{
    // `QProcess::execute` returns the exit code, or a negative value if the program could not
    // start or crashed, so any nonzero result counts as a failure.
    const int status = QProcess::execute(program, arguments);
    if (status != 0)
        fail(QStringLiteral("%1 %2 failed (%3)").arg(program, arguments.join(u' ')).arg(status));
}

// True while the process runs; a killed process nobody has reaped yet counts as gone.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No `/proc` entry means no such process, so a missing file counts as stopped.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')'); // the name in parentheses may hold spaces
    // The state letter follows ") ", so for "42 (mariadbd) Z 1 ..." the character at end + 2 is
    // 'Z' and the result is false. Text with no ')' counts as running.
    return end < 0 || text.mid(end + 2, 1) != "Z";
}

QSqlDatabase addConnection(const ConnectionRequest& request, const QString& name)
{
    // Any driver other than PostgreSQL is opened with the MySQL driver.
    QSqlDatabase db = QSqlDatabase::addDatabase(isPostgres(request) ? QStringLiteral("QPSQL") : QStringLiteral("QMYSQL"),
                                                name);
    db.setHostName(QString::fromStdString(request.host));
    db.setPort(request.port);
    db.setDatabaseName(QString::fromStdString(request.database));
    db.setUserName(QString::fromStdString(request.user));
    db.setPassword(QString::fromStdString(request.password));
    return db;
}

} // namespace

QSqlDatabase openConnection(const ConnectionRequest& request, const QString& name)
{
    QSqlDatabase db = addConnection(request, name);
    if (!db.open())
        fail(QStringLiteral("cannot reach the server: %1").arg(db.lastError().text()));
    return db;
}

ServerControl::ServerControl(const ConnectionRequest& request)
    : m_request(request)
{
    if (isPostgres(request)) {
        m_dataDir = queryOnce(request, QStringLiteral("SHOW data_directory")).value(0).toString();
        if (m_dataDir.isEmpty())
            fail(QStringLiteral("the PostgreSQL server did not name its data folder"));
        // pg_ctl of the running server's own version, as the owner of the data folder (which
        // root is not).
        QFile options(m_dataDir + QStringLiteral("/postmaster.opts"));
        if (!options.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1").arg(options.fileName()));
        // The first space-separated word of `postmaster.opts` is the server binary, and pg_ctl is
        // taken from the same folder. For example, "/opt/pg/bin/postgres -D ..." gives
        // "/opt/pg/bin/pg_ctl".
        const QString server = QString::fromLocal8Bit(options.readAll().split(' ').value(0));
        m_command = {QFileInfo(server).absolutePath() + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dataDir};
        const QString owner = QFileInfo(m_dataDir).owner();
        // When running as root, the command is prefixed with `runuser`, so pg_ctl acts as the data
        // folder's owner.
        if (::geteuid() == 0 && owner != u"root")
            m_command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), owner, QStringLiteral("--")} + m_command;
        // PostgreSQL is steered only through `m_command`, so `m_pid` is left untouched on this
        // path.
        return;
    }
    const QVariantList row = queryOnce(request, QStringLiteral("SELECT @@pid_file, @@datadir"));
    // `absolutePath` drops a trailing slash: "/var/lib/mysql/" becomes "/var/lib/mysql", so
    // `restart` places the log in "/var/lib" rather than inside the data folder.
    m_dataDir = QDir(row.value(1).toString()).absolutePath();
    QFile pidFile(row.value(0).toString());
    if (!pidFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the MariaDB pid file %1").arg(pidFile.fileName()));
    // Text that is not a number parses as 0, which the check below rejects.
    m_pid = pidFile.readAll().trimmed().toLongLong();
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(m_pid));
    if (m_pid <= 0 || !commandLine.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot find the MariaDB server process %1").arg(m_pid));
    // The command line is NUL-separated with a trailing NUL, so empty parts are skipped. The kept
    // words are replayed as-is by `restart`.
    for (const QByteArray& part : commandLine.readAll().split('\0')) {
        if (!part.isEmpty())
            m_command.append(QString::fromLocal8Bit(part));
    }
    // The test servers leave committing to the operating system's pace, which a killed server
    // may not live to see. Here a commit must outlast the kill, as on a real server.
    queryOnce(request, QStringLiteral("SET GLOBAL innodb_flush_log_at_trx_commit = 1"));
}

void ServerControl::stopHard()
{
    if (!isPostgres(m_request)) {
        // SIGKILL gives the server no shutdown at all. `restart` then waits for the process to
        // vanish before starting a new one.
        if (::kill(pid_t(m_pid), SIGKILL) != 0)
            fail(QStringLiteral("cannot kill the MariaDB server %1").arg(m_pid));
        return;
    }
    // Immediate mode stops without a clean shutdown, and -W returns without waiting for the stop
    // to finish.
    run(m_command[0], m_command.mid(1) + QStringList{QStringLiteral("-m"), QStringLiteral("immediate"),
                                                     QStringLiteral("-W"), QStringLiteral("stop")});
}

void ServerControl::restart()
{
    // The log sits in the parent folder of the data folder and is appended to on each restart.
    const QString log = QFileInfo(m_dataDir).absolutePath() + QStringLiteral("/server.log");
    if (isPostgres(m_request)) {
        // restart starts a stopped server anyway, with the options it last ran with.
        run(m_command[0], m_command.mid(1) + QStringList{QStringLiteral("-l"), log, QStringLiteral("-w"),
                                                         QStringLiteral("-t"), QStringLiteral("60"),
                                                         QStringLiteral("restart")});
    } else {
        // This polls every 50 ms for up to 10 s. A process left as a zombie already counts as
        // gone.
        const QDeadlineTimer gone(10000);
        while (running(m_pid) && !gone.hasExpired())
            QThread::msleep(50);
        if (running(m_pid))
            fail(QStringLiteral("the killed MariaDB server %1 is still running").arg(m_pid));
        QProcess server;
        server.setProgram(m_command[0]);
        server.setArguments(m_command.mid(1));
        server.setStandardInputFile(QProcess::nullDevice());
        server.setStandardOutputFile(log, QIODevice::Append);
        server.setStandardErrorFile(log, QIODevice::Append);
        // `startDetached` writes the new process id into `m_pid`, so a later `stopHard` kills the
        // new server.
        if (!server.startDetached(&m_pid))
            fail(QStringLiteral("cannot start %1").arg(m_command[0]));
    }
    // Both paths return only once a connection succeeds, or throw after a minute.
    waitUntilReachable();
}

void ServerControl::waitUntilReachable()
{
    const QString name = QStringLiteral("korvane-server-probe");
    // Each attempt opens a fresh connection under a fixed name and removes it before the next try,
    // polling every 200 ms.
    const QDeadlineTimer deadline(60000);
    for (;;) {
        bool reached = false;
        {
            QSqlDatabase db = addConnection(m_request, name);
            reached = db.open();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (reached)
            return;
        if (deadline.hasExpired())
            fail(QStringLiteral("the server did not come back within a minute"));
        QThread::msleep(200);
    }
}

} // namespace korvane::testing
