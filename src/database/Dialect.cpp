// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialect.h"

#include "Sql.h"

#include <algorithm>

namespace korvane {

// The engine factories that makeDialect chooses from, one for each DatabaseDriver value.
std::unique_ptr<Dialect> makeSqliteDialect();
std::unique_ptr<Dialect> makePostgresDialect();
std::unique_ptr<Dialect> makeMariaDbDialect();
std::unique_ptr<Dialect> makeOdbcDialect();

namespace {

// Returns the part as it is unless it is empty or holds a dot, a double quote or whitespace. In
// those cases it wraps the part in double quotes and doubles any quote inside. Example: a"b
// becomes "a""b", and my table becomes "my table".
QString shownPart(const QString& part)
{
    const bool plain = std::none_of(part.begin(), part.end(),
                                    [](QChar ch) { return ch == u'.' || ch == u'"' || ch.isSpace(); });
    // An empty part is quoted too, so it shows as "" and does not vanish from the dotted name.
    if (plain && !part.isEmpty())
        return part;
    QString quoted = part;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString TableRef::displayName() const
{
    // Without a schema the bare name is returned unquoted even when it holds a dot. A name a.b
    // shows as a.b, while schema s with name a.b shows as s."a.b".
    return schema.isEmpty() ? name : shownPart(schema) + u'.' + shownPart(name);
}

QString unconvertedNote(const QStringList& columns)
{
    return QStringLiteral("未转换的列含非 ASCII 文字：") + columns.join(QStringLiteral(", "));
}

void Dialect::beginTransaction(QSqlDatabase& db) const
{
    sql::begin(db);
}

// Post-order depth-first walk: a table joins order only after every table it refers to has joined.
// Start indexes run in the given order, so tables that are unrelated keep that order.
std::vector<TableRef> referencedFirst(std::vector<TableRef> tables, const std::vector<std::vector<std::size_t>>& references)
{
    enum class Mark { New, Visiting, Done };
    // Visiting means the table is on the stack. A reference to a Visiting table closes a circle
    // and is not followed, so the walk ends.
    std::vector<Mark> marks(tables.size(), Mark::New);
    std::vector<std::size_t> order;
    order.reserve(tables.size());
    // Depth first, without recursion: a long chain of references must not exhaust the stack.
    std::vector<std::pair<std::size_t, std::size_t>> stack; // table, next reference to follow
    for (std::size_t start = 0; start < tables.size(); ++start) {
        if (marks[start] != Mark::New)
            continue;
        marks[start] = Mark::Visiting;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            // next is advanced before a push, because emplace_back may move the stack and leave
            // table and next dangling. Neither is touched after the push, since continue follows.
            auto& [table, next] = stack.back();
            if (next < references[table].size()) {
                const std::size_t referred = references[table][next++];
                // Indexes outside the table list are ignored, and so are tables already Visiting
                // or Done. A table is therefore pushed at most once, including one that refers to
                // itself.
                if (referred < tables.size() && marks[referred] == Mark::New) {
                    marks[referred] = Mark::Visiting;
                    stack.emplace_back(referred, 0);
                }
                continue;
            }
            // Example: A at index 0 refers to B at index 1. A pushes B, B has no references and
            // goes first, then A: the result is B, A.
            marks[table] = Mark::Done;
            order.push_back(table);
            stack.pop_back();
        }
    }
    std::vector<TableRef> ordered;
    ordered.reserve(tables.size());
    // order holds each index exactly once, because each table is marked before it is pushed and
    // pushed only while New. So every table is moved out exactly once.
    for (const std::size_t i : order)
        ordered.push_back(std::move(tables[i]));
    return ordered;
}

std::vector<TableRef> referencedFirst(std::vector<TableRef> tables, const std::map<QString, std::size_t>& index, QSqlQuery& pairs)
{
    std::vector<std::vector<std::size_t>> references(tables.size());
    // Each row is (referring name, referred name). A row is dropped when either name is missing
    // from index.
    while (sql::next(pairs)) {
        const auto from = index.find(pairs.value(0).toString());
        const auto to = index.find(pairs.value(1).toString());
        if (from != index.end() && to != index.end())
            references[from->second].push_back(to->second);
    }
    return referencedFirst(std::move(tables), references);
}

std::unique_ptr<Dialect> makeDialect(DatabaseDriver driver)
{
    switch (driver) {
    case DatabaseDriver::SQLite:
        return makeSqliteDialect();
    case DatabaseDriver::PostgreSQL:
        return makePostgresDialect();
    case DatabaseDriver::MariaDB:
        return makeMariaDbDialect();
    case DatabaseDriver::ODBC:
        return makeOdbcDialect();
    }
    // Reached only for a driver value outside the four cases above.
    return nullptr;
}

} // namespace korvane
