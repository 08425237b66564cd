// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordReader.h"

#include "Sql.h"

#include <QSqlQuery>

namespace korvane {
namespace {

// Records handed out per call of SnapshotReader::next; the last chunk of a table may be shorter.
constexpr std::size_t ChunkSize = 1000;

// Keys come first, then the plan's columns, so readRecord finds key i at position i and column i
// at keys.size() + i: keys {id} with columns a, b give "id, a, b", read back as id at 0, a at 1, b
// at 2.
QString selectList(const TablePlan& plan)
{
    QStringList items = plan.keys;
    for (const ColumnPlan& column : plan.columns)
        items.append(column.quoted);
    return items.join(QStringLiteral(", "));
}

Record readRecord(const QSqlQuery& query, const TablePlan& plan)
{
    Record record;
    const int keyCount = int(plan.keys.size());
    record.keys.reserve(std::size_t(keyCount));
    for (int i = 0; i < keyCount; ++i)
        record.keys.push_back(query.value(i));
    record.values.reserve(plan.columns.size());
    for (int i = 0; i < int(plan.columns.size()); ++i)
        record.values.push_back(query.value(keyCount + i));
    return record;
}

// sql::next throws on a failed fetch, so this either returns every row or propagates the
// DatabaseError.
std::vector<Record> readAll(QSqlQuery& query, const TablePlan& plan)
{
    std::vector<Record> records;
    while (sql::next(query))
        records.push_back(readRecord(query, plan));
    return records;
}

// The whole table read before anything is written, handed out in chunks.
class SnapshotReader final : public RecordReader {
public:
    SnapshotReader(const QSqlDatabase& db, const TablePlan& plan)
    {
        QSqlQuery query = sql::run(db, QStringLiteral("SELECT %1 FROM %2").arg(selectList(plan), plan.quotedTable));
        m_records = readAll(query, plan);
    }

    std::uint64_t total() const override { return m_records.size(); }

    std::vector<Record> next() override
    {
        // Clamping to the size makes the end steady: 2500 records come out as 1000, 1000 and 500,
        // and every later call returns an empty chunk.
        const std::size_t end = std::min(m_records.size(), m_position + ChunkSize);
        // The records are moved out, so each is handed out once; the moved-from entries stay in
        // m_records, so total() keeps the count taken at the start.
        std::vector<Record> chunk(std::make_move_iterator(m_records.begin() + std::ptrdiff_t(m_position)),
                                  std::make_move_iterator(m_records.begin() + std::ptrdiff_t(end)));
        m_position = end;
        return chunk;
    }

private:
    std::vector<Record> m_records;
    std::size_t m_position = 0;
};

} // namespace

void dropUnconvertibleColumns(TablePlan& plan)
{
    // erase_if keeps the remaining columns in their order, which Record::values follows.
    std::erase_if(plan.columns, [](const ColumnPlan& column) { return !column.convertible; });
}

std::unique_ptr<RecordReader> openReader(const QSqlDatabase& db, const TablePlan& plan)
{
    return std::make_unique<SnapshotReader>(db, plan);
}

} // namespace korvane
