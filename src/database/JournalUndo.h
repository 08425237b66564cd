// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Puts back what one run of the database job changed, from its undo journal (UndoJournal.h):
// table by table, the last converted first, each in one transaction. A value is put back only
// where the record still holds the value the run wrote; a record that changed since, or is
// gone, is reported and left as it is. Values already as they were before the run (a record
// the run failed to write) need nothing. Records are written set-based: a chunk of the
// journal's records goes to the server in a temporary table, and one UPDATE joined to it puts
// their old values back.
//
// A table without a key was journaled by the values its records got: a record is found again
// by all of them. Where records the run made alike cannot be told apart any more (several of
// them, or one that was alike before), they are reported and left as they are.

#include "ConnectionRequest.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <string>

namespace korvane {

class Dialect;
class JobHost;
struct JobResult;

// What the journal says of itself, for the question before the undo. Throws DatabaseError when
// the file is no journal, or one of another engine.
QString describeJournal(const std::string& path, DatabaseDriver driver);

// Puts the journal's old values back into db; one row per table. report tells of each record not
// put back.
void undoJournal(const std::string& path, const QSqlDatabase& db, DatabaseDriver driver, const Dialect& dialect,
                 JobHost& host, const std::function<void(const QString&)>& report, JobResult& result);

} // namespace korvane
