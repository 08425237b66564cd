#pragma once
// korvane_convert(value, way, legacy), registered on one SQLite connection so that a table is
// converted inside the engine. A TEXT value that is well-formed UTF-8 is converted as text
// (convertUtf8); any other value comes back unchanged. A TEXT value that is not UTF-8 (raw GB2312
// or BIG5 bytes stored as TEXT) is converted byte for byte, and stays TEXT, when legacy is 1 and
// the bytes are strict text of the direction's source encoding; otherwise the function raises an
// error, so that the statement writing it fails and the record is reported and left as it was.

#include <QSqlDatabase>

namespace korvane {

// Throws DatabaseError when the connection offers no SQLite handle.
void registerConvertFunction(const QSqlDatabase& db);

} // namespace korvane
