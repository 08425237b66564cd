// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes one record back: the conversion of each text value just read, in one UPDATE, so the
// record is written whole or not at all. Null, non-text values and columns that cannot hold
// text are never part of the statement. In a table without a key, the statement writes every
// record that holds the same texts (TablePlan::keys).

#include "Dialect.h"
#include "RecordReader.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <map>
#include <string>

namespace korvane {

class RecordWriter {
public:
    RecordWriter(const QSqlDatabase& db, const TablePlan& plan, ValueConversion& values);

    // Throws DatabaseError when the statement fails or finds no record to write.
    void write(const Record& record);

private:
    QSqlQuery& statementFor(const std::string& shape, const Record& record);

    QSqlDatabase m_db;
    const TablePlan& m_plan;
    ValueConversion& m_values;
    // One prepared statement per shape: per column 'w' when written, then (found by values)
    // per column 'n' when the original is Null.
    std::map<std::string, QSqlQuery> m_statements;
    std::string m_shape; // reused for every record
};

} // namespace korvane
