#pragma once
// Converts one table in place, inside one transaction: each record's text values are read,
// converted and written back by that record's key (or its original values). A record that
// cannot be written is reported and left as it was; the other records are still converted.

#include "Dialect.h"

#include <QSqlDatabase>

#include <cstdint>
#include <functional>

namespace korvane {

class JobHost;

class TableConversion {
public:
    using ErrorReport = std::function<void(const QString& description)>;

    TableConversion(const QSqlDatabase& db, const Dialect& dialect, JobHost& host, int way, ErrorReport report);

    // True when every record was visited and the table's changes were committed. A failure that
    // stops the table (it cannot be read, or its changes cannot be committed) is reported and
    // leaves the table as it was where the engine has transactions.
    bool run(const TableRef& table);

private:
    class Pass;

    QSqlDatabase m_db;
    const Dialect& m_dialect;
    JobHost& m_host;
    int m_way;
    ErrorReport m_report;
};

} // namespace korvane
