// SPDX-License-Identifier: GPL-3.0-or-later
#include "DryRunTally.h"

#include "JobHost.h"
#include "JobVocabulary.h"

namespace korvane {

// Raw bytes pass through, and any other value goes by its text in UTF-8. A text and the same bytes
// therefore make equal map keys.
QByteArray valueBytes(const QVariant& value)
{
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

DryRunTally::DryRunTally(JobHost& host, std::size_t show, KeyLookup keyExists)
    : m_host(host)
    , m_show(show)
    , m_keyExists(std::move(keyExists))
{
}

// Resets only the per-table figures. m_runValues and m_shown carry across tables, so the show
// limit counts for the whole run.
void DryRunTally::beginTable(const TableRef& table, const ChangeShape& shape)
{
    m_table = table;
    m_shape = shape;
    m_byColumn.assign(std::size_t(shape.columns.size()), 0);
    m_tableValues = 0;
    m_clashes = 0;
    m_newKeys.clear();
    m_newKeyValues.clear();
    m_oldKeys.clear();
}

void DryRunTally::change(ValueChange change)
{
    // Changes are only buffered here. They count in settle(), once unitFailed has named the units
    // of the chunk that will not be written.
    m_pending.push_back({change.unit, change.column, change.records});
    // Keeps a change for showing only while the shown rows plus those waiting stay under the run's
    // limit. Example: with show 10, 8 shown and 2 waiting, no further change is kept.
    if (m_shown + m_pendingShown.size() < m_show)
        m_pendingShown.push_back(change);
    // keyColumn is -1 when no converted column is the key by itself, and change.column never takes
    // that value, so nothing is collected then.
    if (change.column == m_shape.keyColumn)
        m_pendingKeys.push_back(std::move(change));
}

// The chunk's changes count once its failed units are known: those would not be written.
void DryRunTally::settle()
{
    for (const Pending& change : m_pending) {
        // A failed unit's changes are dropped, and so is a column index outside the shape's
        // columns.
        if (!m_failedUnits.count(change.unit) && std::size_t(change.column) < m_byColumn.size()) {
            m_byColumn[std::size_t(change.column)] += change.records;
            m_tableValues += change.records;
            m_runValues += change.records;
        }
    }
    for (const ValueChange& change : m_pendingShown) {
        if (!m_failedUnits.count(change.unit))
            show(change);
    }
    for (const ValueChange& change : m_pendingKeys) {
        if (m_failedUnits.count(change.unit))
            continue;
        // Keys are compared by their bytes. m_newKeys counts the records that would get each new
        // key, and m_oldKeys collects the keys being converted away.
        const QByteArray key = valueBytes(change.after);
        m_newKeys[key] += change.records;
        m_newKeyValues.emplace(key, change.after);
        m_oldKeys.insert(valueBytes(change.before));
    }
    m_pending.clear();
    m_pendingShown.clear();
    m_pendingKeys.clear();
    // Failed units are cleared with the chunk, because unit indexes restart in every chunk.
    m_failedUnits.clear();
}

void DryRunTally::show(const ValueChange& change)
{
    QStringList record;
    for (std::size_t i = 0; i < change.record.size(); ++i) {
        const QVariant& value = change.record[i];
        const QString shown = value.isNull() ? QStringLiteral("NULL") : QString::fromUtf8(valueBytes(value));
        // Names the record's values: the converted columns when the shape has no keys, otherwise
        // the shown key names or, when those are empty, the keys themselves.
        const QStringList& names = m_shape.keys.isEmpty() ? m_shape.columns
            : m_shape.shownKeys.isEmpty()                  ? m_shape.keys
                                                           : m_shape.shownKeys;
        record.append(QStringLiteral("%1=%2").arg(names.value(int(i)), shown));
    }
    // Values go out as their bytes: the front end shows what is not printable as escapes.
    const std::string name = (m_table.displayName() + QStringLiteral(" [") + record.join(QStringLiteral(", "))
                              + QStringLiteral("] ") + m_shape.columns.value(change.column))
                                 .toStdString();
    const std::string result = valueBytes(change.before).toStdString() + " → " + valueBytes(change.after).toStdString();
    // Rows are held until showChanges(), so they come after the table's own row.
    m_toShow.emplace_back(name, result);
    ++m_shown;
}

void DryRunTally::showChanges()
{
    for (const auto& [name, result] : m_toShow)
        m_host.addRow(name, icons::Happy, result, icons::Ok);
    m_toShow.clear();
}

void DryRunTally::endTable(bool)
{
    // The last chunk is settled here, because beginChunk() only settles the chunk before it.
    settle();
    // A converted key clashes when two records would get it, or a record whose key stays has it.
    for (const auto& [key, records] : m_newKeys) {
        // Example: two records whose keys both convert to the same value count 2 clashes. A single
        // record clashes only when the table already holds that key in a record whose own key is
        // not being converted away.
        if (records > 1)
            m_clashes += records;
        else if (!m_oldKeys.count(key) && m_keyExists(m_table, m_shape.columns.value(m_shape.keyColumn), m_newKeyValues[key]))
            m_clashes += records;
    }
    // A key that would clash is not written.
    m_tableValues -= std::min(m_tableValues, m_clashes);
    if (m_shape.keyColumn >= 0 && std::size_t(m_shape.keyColumn) < m_byColumn.size())
        m_byColumn[std::size_t(m_shape.keyColumn)] -= std::min(m_byColumn[std::size_t(m_shape.keyColumn)], m_clashes);
    m_runValues -= std::min(m_runValues, m_clashes);
}

std::string DryRunTally::tableSummary() const
{
    QStringList columns;
    for (std::size_t c = 0; c < m_byColumn.size(); ++c) {
        // Columns with no changes are left out of the summary.
        if (m_byColumn[c] > 0)
            columns.append(QStringLiteral("%1 %2 个").arg(m_shape.columns.value(int(c))).arg(m_byColumn[c]));
    }
    QString text = QStringLiteral("试运行: 将改动 %1 个值").arg(m_tableValues);
    if (!columns.isEmpty())
        text += QStringLiteral("（") + columns.join(QStringLiteral("，")) + QStringLiteral("）");
    if (m_clashes > 0)
        text += QStringLiteral("；%1 条记录转换后的主键将与其他记录相同").arg(m_clashes);
    return text.toStdString();
}

} // namespace korvane
