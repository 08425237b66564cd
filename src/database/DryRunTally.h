// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a dry run of the database job finds in each table: how many values of which columns the
// job would change, how many converted keys would clash, and the first changes themselves, each
// shown as a result row (table, record, column; old → new).

#include "TableChanges.h"

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace korvane {

class JobHost;

class DryRunTally final : public TableChanges {
public:
    // Whether the table holds a record whose key (the shape's keyColumn) equals the value.
    using KeyLookup = std::function<bool(const TableRef& table, const QString& column, const QVariant& value)>;

    // show: how many changes of the run are shown as rows, at most.
    DryRunTally(JobHost& host, std::size_t show, KeyLookup keyExists);

    void beginTable(const TableRef& table, const ChangeShape& shape) override;
    void beginChunk() override { settle(); }
    void change(ValueChange change) override;
    void unitFailed(std::size_t unit) override { m_failedUnits.insert(unit); }
    void endTable(bool committed) override;

    // The table just ended: values that would change, by column, and records whose converted
    // key would clash with another's.
    std::uint64_t tableValues() const { return m_tableValues; }
    std::uint64_t tableClashes() const { return m_clashes; }
    std::string tableSummary() const;
    std::uint64_t runValues() const { return m_runValues; }
    // Adds the rows of the table's changes to be shown: after the table's own row is done.
    void showChanges();

private:
    void settle();
    void show(const ValueChange& change);

    JobHost& m_host;
    std::size_t m_show;
    std::size_t m_shown = 0;
    KeyLookup m_keyExists;
    TableRef m_table;
    ChangeShape m_shape;
    std::vector<std::uint64_t> m_byColumn;
    std::uint64_t m_tableValues = 0;
    std::uint64_t m_clashes = 0;
    std::uint64_t m_runValues = 0;
    // The current chunk, until its failed units are known.
    struct Pending {
        std::size_t unit;
        int column;
        std::uint64_t records;
    };
    std::vector<Pending> m_pending;
    std::vector<ValueChange> m_pendingShown;
    std::vector<std::pair<std::string, std::string>> m_toShow; // rows: record and column, old → new
    std::set<std::size_t> m_failedUnits;
    std::vector<ValueChange> m_pendingKeys;
    // Converted keys of the table: how many records would get each, and the keys that change.
    std::map<QByteArray, std::uint64_t> m_newKeys;
    std::map<QByteArray, QVariant> m_newKeyValues;
    std::set<QByteArray> m_oldKeys;
};

// A value as the bytes of its text (UTF-8, or the raw bytes it holds), for rows and comparisons.
QByteArray valueBytes(const QVariant& value);

} // namespace korvane
