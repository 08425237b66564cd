#include "TableConversion.h"

#include "DatabaseError.h"
#include "JobHost.h"
#include "RecordReader.h"
#include "RecordWriter.h"
#include "Sql.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <algorithm>

namespace korvane {

// One run over one table: its reader, its writer and where the status line stands.
class TableConversion::Pass {
public:
    Pass(TableConversion& owner, const TableRef& table, const TablePlan& plan, RecordReader& reader)
        : m_owner(owner)
        , m_statusPrefix("正在转换表:" + table.displayName().toStdString() + "(")
        , m_reader(reader)
        , m_writer(owner.m_db, plan, owner.m_dialect, owner.m_way)
    {
    }

    void run()
    {
        for (std::vector<Record> chunk = m_reader.next(); !chunk.empty(); chunk = m_reader.next()) {
            if (m_owner.m_dialect.failureAbortsTransaction())
                writeGuarded(chunk);
            else
                writeEach(chunk);
            m_position += chunk.size();
        }
    }

private:
    void announce(std::uint64_t position)
    {
        JobHost& host = m_owner.m_host;
        host.yield();
        const std::uint64_t total = std::max(m_reader.total(), position);
        std::string status = m_statusPrefix;
        status += std::to_string(position);
        status += '/';
        status += std::to_string(total);
        status += ')';
        host.setStatus(status);
        host.setProgress(position, total);
    }

    // Engines where a failed statement undoes only itself.
    void writeEach(const std::vector<Record>& chunk)
    {
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            announce(m_position + i + 1);
            try {
                m_writer.write(chunk[i]);
            } catch (const DatabaseError& error) {
                recordFailed(error);
            }
        }
    }

    // Engines where a failed statement spoils the transaction. The chunk is written under one
    // savepoint; only if something in it fails is it rolled back and written again with a
    // savepoint per record, so that the failing records are reported and the others kept.
    void writeGuarded(const std::vector<Record>& chunk)
    {
        const QSqlDatabase& db = m_owner.m_db;
        sql::run(db, QStringLiteral("SAVEPOINT korvane_chunk"));
        try {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                announce(m_position + i + 1);
                m_writer.write(chunk[i]);
            }
        } catch (const DatabaseError&) {
            sql::run(db, QStringLiteral("ROLLBACK TO SAVEPOINT korvane_chunk"));
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                announce(m_position + i + 1);
                sql::run(db, QStringLiteral("SAVEPOINT korvane_record"));
                try {
                    m_writer.write(chunk[i]);
                    sql::run(db, QStringLiteral("RELEASE SAVEPOINT korvane_record"));
                } catch (const DatabaseError& error) {
                    sql::run(db, QStringLiteral("ROLLBACK TO SAVEPOINT korvane_record"));
                    recordFailed(error);
                }
            }
        }
        sql::run(db, QStringLiteral("RELEASE SAVEPOINT korvane_chunk"));
    }

    // The record is reported and the job goes on, unless the connection itself has gone:
    // then every further record would fail alike, and the table is given up.
    void recordFailed(const DatabaseError& error)
    {
        m_owner.m_report(error.description());
        QSqlQuery probe(m_owner.m_db);
        if (!probe.exec(QStringLiteral("SELECT 1")))
            throw DatabaseError(QStringLiteral("数据库连接已不可用，本表的转换已放弃"));
    }

    TableConversion& m_owner;
    std::string m_statusPrefix;
    RecordReader& m_reader;
    RecordWriter m_writer;
    std::uint64_t m_position = 0;
};

TableConversion::TableConversion(const QSqlDatabase& db, const Dialect& dialect, JobHost& host, int way,
                                 ErrorReport report)
    : m_db(db)
    , m_dialect(dialect)
    , m_host(host)
    , m_way(way)
    , m_report(std::move(report))
{
}

bool TableConversion::run(const TableRef& table)
{
    const bool transactions = m_db.driver()->hasFeature(QSqlDriver::Transactions);
    bool inTransaction = false;
    try {
        const TablePlan plan = m_dialect.plan(m_db, table);
        if (transactions) {
            if (!m_db.transaction())
                throw sql::failure(m_db.lastError(), m_db.driver());
            inTransaction = true;
        }
        {
            const std::unique_ptr<RecordReader> reader = openReader(m_db, plan);
            Pass(*this, table, plan, *reader).run();
        }
        if (inTransaction && !m_db.commit()) {
            // Some engines keep the transaction open after a failed commit; end it here so
            // that the next table starts clean.
            const DatabaseError failure = sql::failure(m_db.lastError(), m_db.driver());
            m_db.rollback();
            inTransaction = false;
            throw failure;
        }
        return true;
    } catch (const DatabaseError& error) {
        if (inTransaction)
            m_db.rollback();
        m_report(error.description());
        return false;
    }
}

} // namespace korvane
