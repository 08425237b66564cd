// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the connection prompt hands to the connect step: the driver and the fields it needs.
// The password travels only from the prompt to the open call; nothing keeps or shows it.

#include <optional>
#include <string>

namespace korvane {

enum class DatabaseDriver { SQLite, PostgreSQL, MariaDB, ODBC };

struct ConnectionRequest {
    DatabaseDriver driver = DatabaseDriver::SQLite;
    std::string file;     // SQLite: the database file, which must exist
    std::string host;     // PostgreSQL, MariaDB
    int port = 0;         // 0: the driver's default port
    std::string database; // PostgreSQL, MariaDB
    std::string user;     // PostgreSQL, MariaDB, ODBC
    std::string password; // PostgreSQL, MariaDB, ODBC
    std::string dsn;      // ODBC: a data source name or a DRIVER=... connection string
    // Servers: how long a connection attempt or a statement may go without an answer before
    // the connection counts as lost (a frozen or unreachable server).
    int timeoutSeconds = DefaultTimeoutSeconds;
    // The jobs on this connection also convert values stored as raw GB2312/BIG5 bytes (SQLite
    // TEXT that is not UTF-8, MariaDB latin1 and binary columns). Off: such values are left
    // alone and named in the table's row.
    bool legacyBytes = false;
    // The jobs on this connection convert by phrases (the phrase dictionaries) instead of one
    // character at a time.
    bool phrases = false;
    // The user's mappings file the jobs apply (in both modes); empty: none. Which file is the
    // user's by default is the front end's choice.
    std::string mappingsFile;

    static constexpr int DefaultTimeoutSeconds = 30;
};

// The connection prompt. Returns no request when the user cancels.
class ConnectionPrompt {
public:
    virtual ~ConnectionPrompt() = default;
    virtual std::optional<ConnectionRequest> askConnection() = 0;
};

// The connection string shown in Text4: every field of the request but the password, and an
// ODBC connection string with its PWD/PASSWORD items taken out.
std::string connectionText(const ConnectionRequest& request);

// "sqlite", "postgresql", "mariadb" (or "mysql"), "odbc"; no value for anything else.
std::optional<DatabaseDriver> driverFromName(const std::string& name);
// The name driverFromName takes.
const char* driverName(DatabaseDriver driver);

} // namespace korvane
