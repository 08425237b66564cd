// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordWriter.h"

#include "DatabaseError.h"
#include "Sql.h"
#include "ValueConversion.h"

namespace korvane {
namespace {

// When the cache holds this many statements, all of them are dropped at once before the next one
// is added.
constexpr std::size_t StatementCacheLimit = 64;

bool isText(const QVariant& value)
{
    // A Null string counts as not text, as do numbers and byte arrays; such values are never
    // written.
    return !value.isNull() && value.typeId() == QMetaType::QString;
}

} // namespace

RecordWriter::RecordWriter(const QSqlDatabase& db, const TablePlan& plan, ValueConversion& values)
    : m_db(db)
    , m_plan(plan)
    , m_values(values)
{
}

// The record is looked at only when a statement is built. When records are found by values, its
// Null originals choose IS NULL over "= ?", and the shape's 'n'/'v' suffix encodes the same
// choice, so records that share a shape share these conditions.
QSqlQuery& RecordWriter::statementFor(const std::string& shape, const Record& record)
{
    if (auto found = m_statements.find(shape); found != m_statements.end())
        return found->second;

    QStringList assignments;
    QStringList conditions;
    for (std::size_t i = 0; i < m_plan.columns.size(); ++i) {
        if (shape[i] == 'w')
            assignments.append(m_plan.columns[i].quoted + QStringLiteral(" = ?"));
    }
    if (m_plan.keys.isEmpty()) {
        for (std::size_t i = 0; i < m_plan.columns.size(); ++i) {
            // Every column becomes a condition, including the ones not written. A Null original
            // needs IS NULL, since "= NULL" matches no record.
            conditions.append(record.values[i].isNull() ? m_plan.columns[i].quoted + QStringLiteral(" IS NULL")
                                                        : m_plan.columns[i].quoted + QStringLiteral(" = ?"));
        }
    } else {
        for (const QString& key : m_plan.keys)
            conditions.append(key + QStringLiteral(" = ?"));
    }
    // The cache is cleared before the new statement is added, so the reference returned below
    // stays valid for this record's write.
    if (m_statements.size() >= StatementCacheLimit)
        m_statements.clear();
    const QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                  .arg(m_plan.quotedTable, assignments.join(QStringLiteral(", ")),
                                       conditions.join(QStringLiteral(" AND ")));
    return m_statements.emplace(shape, sql::prepare(m_db, statement)).first->second;
}

void RecordWriter::write(const Record& record)
{
    const std::size_t columnCount = m_plan.columns.size();
    const bool byValues = m_plan.keys.isEmpty();
    // Only the first columnCount characters mark written columns; the buffer is reset for each
    // record.
    m_shape.assign(columnCount, '-');
    std::size_t textCount = 0;
    for (std::size_t i = 0; i < columnCount; ++i) {
        if (m_plan.columns[i].convertible && isText(record.values[i])) {
            m_shape[i] = 'w';
            ++textCount;
        }
    }
    // Nothing is executed for such a record, so it can never fail as not found.
    if (textCount == 0)
        return; // nothing in this record is text

    // With 3 columns where the second is not text and its original is Null, the shape "w-w"
    // becomes "w-wvnv"; with keys it stays "w-w".
    if (byValues) {
        for (const QVariant& value : record.values)
            m_shape += value.isNull() ? 'n' : 'v';
    }

    QSqlQuery& query = statementFor(m_shape, record);
    // Values must be bound in the order statementFor wrote the placeholders: the converted texts
    // in column order, then the conditions.
    int position = 0;
    for (std::size_t i = 0; i < columnCount; ++i) {
        if (m_shape[i] == 'w')
            query.bindValue(position++, m_values.convertText(record.values[i].toString()));
    }
    if (byValues) {
        // A Null original has an IS NULL condition and so no placeholder. The other originals are
        // bound unconverted, so they match the record as it is stored.
        for (const QVariant& original : record.values) {
            if (!original.isNull())
                query.bindValue(position++, original);
        }
    } else {
        for (const QVariant& key : record.keys)
            query.bindValue(position++, key);
    }
    sql::exec(query);
    // -1: the driver cannot tell; only a definite 0 means the record was not found.
    if (query.numRowsAffected() == 0)
        throw DatabaseError::recordGone();
}

} // namespace korvane
