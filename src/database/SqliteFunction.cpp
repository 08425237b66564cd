#include "SqliteFunction.h"

#include "DatabaseError.h"
#include "UnicodeConversion.h"
#include "Utf8.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace korvane {

const char* const UndecodableText = "值不是有效的 UTF-8 文本（可能是以原始字节存放的 GB2312 或 BIG5），未写回";

namespace {

void convertValue(sqlite3_context* context, int, sqlite3_value** arguments)
{
    sqlite3_value* value = arguments[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        sqlite3_result_value(context, value);
        return;
    }
    const int way = sqlite3_value_int(arguments[1]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const std::string_view bytes(text ? text : "", std::size_t(sqlite3_value_bytes(value)));
    // Plain ASCII converts to itself.
    if (std::all_of(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) == 0; })) {
        sqlite3_result_value(context, value);
        return;
    }
    // One buffer pair for the whole connection's life: the function runs once per value.
    thread_local std::u16string units;
    thread_local std::string converted;
    if (!utf8::decode(bytes, units)) {
        sqlite3_result_error(context, UndecodableText, -1);
        return;
    }
    utf8::encode(convertUnicode(way, units), converted);
    sqlite3_result_text(context, converted.data(), int(converted.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerConvertFunction(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("SQLite 驱动没有提供连接句柄"));
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    // Direct calls only: a trigger or view in the file cannot call it behind the job's back.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(connection, "korvane_convert", 2, flags, nullptr, convertValue, nullptr, nullptr,
                                   nullptr)
        != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
}

} // namespace korvane
