#pragma once
// Writes one record back: the conversion of each text value just read, in one UPDATE, so the
// record is written whole or not at all. Null, non-text values and columns that cannot hold
// text are never part of the statement.

#include "Dialect.h"
#include "RecordReader.h"

#include <QByteArray>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <map>

namespace korvane {

class RecordWriter {
public:
    RecordWriter(const QSqlDatabase& db, const TablePlan& plan, const Dialect& dialect, int way);

    // Throws DatabaseError when the statement fails or finds no record to write.
    void write(const Record& record);

private:
    QSqlQuery& statementFor(const std::vector<bool>& written, const QVariantList& originals);

    QSqlDatabase m_db;
    const TablePlan& m_plan;
    const Dialect& m_dialect;
    int m_way;
    // One prepared statement per shape (which columns are written, which originals are Null).
    std::map<std::vector<bool>, QSqlQuery> m_statements;
    // Found by values: identical records already written. The first write converts all copies.
    QSet<QByteArray> m_writtenCopies;
};

// The text converted in the job's direction (1 GB->BIG5, 2 BIG5->GB, else unchanged).
QString convertText(int way, const QString& text);

} // namespace korvane
