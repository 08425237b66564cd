#pragma once
// korvane_convert(value, way), registered on one SQLite connection so that a table is converted
// inside the engine with one UPDATE per chunk. A TEXT value is converted as convertText does;
// any other value comes back unchanged. A TEXT value that is not well-formed UTF-8 (raw GB or
// BIG5 bytes stored as TEXT) raises an error instead, so that the statement writing it fails
// and the record is reported and left as it was.

#include <QSqlDatabase>

namespace korvane {

// Throws DatabaseError when the connection offers no SQLite handle.
void registerConvertFunction(const QSqlDatabase& db);

// The error text the function raises for a value that does not decode.
extern const char* const UndecodableText;

} // namespace korvane
