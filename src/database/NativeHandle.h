// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The connection of the client library under a Qt SQL driver (sqlite3*, PGconn*, MYSQL*), for
// what Qt does not offer: an SQL function, a cancel request, the socket a statement timer
// watches. The connection stays the driver's: nothing here closes or frees it.

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace korvane {

// The driver's handle as a Handle*, when the driver names its type by one of typeNames (drivers
// name it by the library's type or by its struct, PGconn* or pg_conn*); nullptr otherwise.
template <typename Handle>
Handle* nativeHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames)
{
    const QVariant handle = db.driver()->handle();
    const auto named = [&handle](const char* name) { return std::strcmp(handle.typeName(), name) == 0; };
    if (!handle.isValid() || std::none_of(typeNames.begin(), typeNames.end(), named))
        return nullptr;
    return *static_cast<Handle* const*>(handle.constData());
}

} // namespace korvane
