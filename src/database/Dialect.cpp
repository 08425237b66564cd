#include "Dialect.h"

#include "UnicodeConversion.h"

namespace korvane {

std::unique_ptr<Dialect> makeSqliteDialect();
std::unique_ptr<Dialect> makePostgresDialect();
std::unique_ptr<Dialect> makeMariaDbDialect();
std::unique_ptr<Dialect> makeOdbcDialect();

namespace {

QString shownPart(const QString& part)
{
    const bool plain = std::none_of(part.begin(), part.end(),
                                    [](QChar ch) { return ch == u'.' || ch == u'"' || ch.isSpace(); });
    if (plain && !part.isEmpty())
        return part;
    QString quoted = part;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString TableRef::displayName() const
{
    return schema.isEmpty() ? name : shownPart(schema) + u'.' + shownPart(name);
}

QString convertText(int way, const QString& text)
{
    const std::u16string converted =
        convertUnicode(way, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    // An empty result must stay an empty text: some drivers bind a null QString as Null.
    if (converted.empty())
        return QStringLiteral("");
    return QString::fromStdU16String(converted);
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
    return nullptr;
}

} // namespace korvane
