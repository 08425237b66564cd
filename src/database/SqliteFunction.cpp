// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqliteFunction.h"

#include "DatabaseError.h"
#include "NativeHandle.h"
#include "Utf8.h"
#include "ValueConversion.h"

#include <sqlite3.h>

namespace korvane {
namespace {

thread_local std::uint64_t convertCalls = 0;

} // namespace

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    sqlite3* const handle = nativeHandle<sqlite3>(db, {"sqlite3*"});
    if (!handle)
        throw DatabaseError(QStringLiteral("SQLite 驱动没有提供连接句柄"));
    return handle;
}

namespace {

// With a second argument (a look that writes nothing: the dry run, the undo journal), a value
// that cannot be converted gives Null instead of an error.
void fail(sqlite3_context* context, int arguments, const QString& message)
{
    if (arguments == 2)
        sqlite3_result_null(context);
    else
        sqlite3_result_error(context, message.toUtf8().constData(), -1);
}

void convertValue(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    ++convertCalls;
    sqlite3_value* value = arguments[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        sqlite3_result_value(context, value);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const std::string_view bytes(text ? text : "", std::size_t(sqlite3_value_bytes(value)));
    const auto& target = *static_cast<const ConvertTarget*>(sqlite3_user_data(context));
    if (!target.values) {
        sqlite3_result_error(context, "korvane_convert is only for the conversion job", -1);
        return;
    }
    ValueConversion& values = *target.values;
    // Plain ASCII mostly converts to itself.
    if (values.leavesAscii() && utf8::asciiRun(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) == bytes.size()) {
        sqlite3_result_value(context, value);
        return;
    }
    // One buffer for the whole connection's life: the function runs once per value.
    thread_local std::string converted;
    // Nothing may unwind through the engine: a capture that fails fails the statement.
    const auto capture = [&] {
        try {
            if (count == 3 && target.capture && std::string_view(converted) != bytes)
                target.capture->captured(sqlite3_value_int64(arguments[1]), sqlite3_value_int(arguments[2]), bytes, converted);
            return true;
        } catch (...) {
            sqlite3_result_error(context, "korvane: the change could not be kept for the undo journal", -1);
            return false;
        }
    };
    if (values.convertUtf8(bytes, converted)) {
        if (!capture())
            return;
        sqlite3_result_text(context, converted.data(), int(converted.size()), SQLITE_TRANSIENT);
        return;
    }
    const QString encoding = values.sourceEncodingName();
    if (values.convertLegacyBytes(bytes, converted)) {
        if (target.legacyBytes) {
            // The bytes go back as they are: TEXT, in the target encoding.
            if (!capture())
                return;
            sqlite3_result_text(context, converted.data(), int(converted.size()), SQLITE_TRANSIENT);
            return;
        }
        fail(context, count, QStringLiteral("值是以原始字节存放的 %1 文本（不是 UTF-8），未写回；"
                                            "要转换这样的值，请选用“转换原始 GB2312/BIG5 字节”")
                                 .arg(encoding));
        return;
    }
    fail(context, count, QStringLiteral("值既不是有效的 UTF-8 文本，也不是有效的 %1 文本，未写回").arg(encoding));
}

} // namespace

void registerConvertFunction(const QSqlDatabase& db, const ConvertTarget& target)
{
    sqlite3* connection = sqliteHandle(db);
    // Direct calls only: a trigger or view in the file cannot call it behind the job's back.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    for (const int arguments : {1, 2, 3}) {
        if (sqlite3_create_function_v2(connection, "korvane_convert", arguments, flags, const_cast<ConvertTarget*>(&target),
                                       convertValue, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
    }
}

std::uint64_t convertedValueCount()
{
    return convertCalls;
}

StatementWatch::StatementWatch(const QSqlDatabase& db, std::function<bool()> tick)
    : m_connection(sqliteHandle(db))
    , m_tick(std::move(tick))
{
    // A step is a handful of machine instructions: a thousand of them take microseconds.
    constexpr int StepsPerTick = 1000;
    sqlite3_progress_handler(
        m_connection, StepsPerTick,
        [](void* watch) {
            // Nothing may unwind through the engine.
            try {
                return static_cast<StatementWatch*>(watch)->m_tick() ? 0 : 1;
            } catch (...) {
                return 1;
            }
        },
        this);
}

StatementWatch::~StatementWatch()
{
    sqlite3_progress_handler(m_connection, 0, nullptr, nullptr);
}

} // namespace korvane
