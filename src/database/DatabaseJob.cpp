// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseJob.h"

#include "DatabaseError.h"
#include "DryRunTally.h"
#include "Identifier.h"
#include "JournalUndo.h"
#include "Sql.h"
#include "UndoJournal.h"
#include "JobConversion.h"
#include "JobHost.h"
#include "JobVocabulary.h"
#include "TableConversion.h"
#include "UserMappings.h"
#include "ValueConversion.h"

#include <QSqlDriver>

#include <memory>
#include <optional>

namespace korvane {
namespace {

// Clears the busy flag however the job ends.
class BusyScope {
public:
    // Sets the flag on construction and clears it in the destructor, so an early return or an
    // exception leaving the job still ends the busy state; copying is deleted because a copy would
    // clear the flag a second time.
    explicit BusyScope(bool& busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

// An empty direction is any way other than the two conversions: the texts go back unchanged, and
// this text says so in the question and to the journal.
const char* directionText(std::optional<Direction> direction)
{
    if (!direction)
        return "不转换（文字原样写回）";
    return *direction == Direction::GBToBig ? "GB2312 → BIG5（简体 → 繁体）" : "BIG5 → GB2312（繁体 → 简体）";
}

// The job's failure boxes. Each offers to go on without asking again; from then on the failures
// are only counted, and the first of them listed in one box at the end.
class FailureLog {
public:
    explicit FailureLog(JobHost& host)
        : m_host(host)
    {
    }

    // Every failure is counted. Until the user answers StopAsking, each gets its own box; after
    // that only the first ListedAtMost are kept for the summary and the rest are counted. Example:
    // 25 failures with StopAsking on the first give one box, 20 listed, 4 unlisted and a count of
    // 25.
    void report(const QString& description)
    {
        ++m_count;
        if (!m_quiet) {
            const Answer answer = m_host.message(
                failureNotice(description.toStdString()));
            m_quiet = answer == Answer::StopAsking;
            return;
        }
        if (m_listed.size() < ListedAtMost)
            m_listed.push_back(description.toStdString());
        else
            ++m_unlisted;
    }

    void summarise()
    {
        // Nothing listed means every failure already had its box, or there were none, so no
        // summary box is shown.
        if (m_listed.empty())
            return;
        std::string text = "以下失败未逐一提示（失败的记录已保持原样）：";
        for (const std::string& failure : m_listed)
            text += "\r\n\r\n" + failure;
        if (m_unlisted > 0)
            text += "\r\n\r\n另有 " + std::to_string(m_unlisted) + " 处失败未列出。";
        m_host.message(notice(text, MessageIcon::Critical, texts::ErrorTitle));
    }

    std::size_t count() const { return m_count; }

private:
    static constexpr std::size_t ListedAtMost = 20;

    JobHost& m_host;
    bool m_quiet = false;
    std::size_t m_count = 0;
    std::vector<std::string> m_listed;
    std::size_t m_unlisted = 0;
};

// The question's lines on how the job converts: by phrases, and with which of the user's mappings.
std::string conversionLines(bool phrases, const UserMappings& mappings, const std::optional<JobConversion>& conversion)
{
    // The mapping counts appear only when a conversion exists, that is for a real direction; with
    // no mappings file the problems are not listed either, since the function returns first.
    std::string lines;
    if (phrases)
        lines += "\r\n转换方式：按词组";
    if (mappings.file().empty())
        return lines;
    lines += "\r\n用户映射：" + mappings.file().string();
    if (conversion) {
        lines += "（采用 " + std::to_string(conversion->mappingsApplied()) + " 条";
        if (conversion->mappingsLeftOut() > 0)
            lines += "，按字转换时未采用 " + std::to_string(conversion->mappingsLeftOut()) + " 条";
        lines += "）";
    }
    for (const UserMappings::Problem& problem : mappings.problems())
        lines += "\r\n    " + describe(problem);
    return lines;
}

// What a stop or a failure left of a table: nothing, or (where nothing can be rolled back) the
// records written before it.
std::string leftBehind(const TableOutcome& outcome)
{
    // undone means the table's writes were rolled back; otherwise the converted count tells how
    // many records stay written.
    return outcome.undone ? "本表保持原样" : "本表不支持事务: 已转换 " + std::to_string(outcome.converted) + " 条";
}

// The question's line naming the tables whose writes cannot be rolled back.
std::string nonTransactionalLine(const std::vector<TableRef>& tables)
{
    // Names are joined by 、; when every table is transactional the result is empty and the
    // question gets no line.
    std::string names;
    for (const TableRef& table : tables) {
        if (!table.transactional)
            names += (names.empty() ? "" : "、") + table.displayName().toStdString();
    }
    if (names.empty())
        return names;
    return "\r\n不支持事务的表（停止或失败时，已写入的记录无法撤销）：" + names;
}

// The table's row: how many records were converted and how many failed.
std::pair<std::string, std::string> resultOf(const TableOutcome& outcome)
{
    // Stopped and Failed rows keep their own icons; a Done row with failures, or any row with
    // notes that would otherwise show Ok2, gets Exclem.
    std::string text;
    std::string icon = icons::Ok2;
    switch (outcome.end) {
    case TableOutcome::End::Stopped:
        text = "已停止，" + leftBehind(outcome);
        icon = icons::Stop;
        break;
    case TableOutcome::End::Failed:
        text = "失败! " + leftBehind(outcome);
        icon = icons::Error;
        break;
    case TableOutcome::End::Done:
        if (outcome.failed == 0) {
            text = "OK! 已转换 " + std::to_string(outcome.converted) + " 条记录";
        } else {
            text = "已转换 " + std::to_string(outcome.converted) + " 条，失败 " + std::to_string(outcome.failed) + " 条";
            icon = icons::Exclem;
        }
        break;
    }
    if (!outcome.notes.isEmpty()) {
        text += "；" + outcome.notes.join(QStringLiteral("；")).toStdString();
        if (icon == icons::Ok2)
            icon = icons::Exclem;
    }
    return {text, icon};
}

} // namespace

bool DatabaseJob::connectStep(ConnectionPrompt& prompt, JobHost& host)
{
    // Refused while a job runs, because releasing would close the connection the job is using.
    if (m_busy)
        return false;
    try {
        // The old connection is closed before the prompt, so a cancel leaves none open; Text4 is
        // cleared with it, and an empty Text4 makes StartConData and undo refuse.
        m_data.release();
        std::optional<ConnectionRequest> request = prompt.askConnection();
        if (!request) { // the user's choice, not a failure: no box
            host.setFieldText(Field::Text4, std::string());
            host.setStatus("已取消打开数据库连接");
            return false;
        }
        m_data.open(*request);
        host.setFieldText(Field::Text4, m_data.connectionText());
        host.setStatus("成功打开数据库连接");
        return true;
    } catch (const DatabaseError& error) {
        // Releasing here covers any DatabaseError thrown in the try, so every failure ends with no
        // connection and an empty Text4.
        m_data.release();
        host.setFieldText(Field::Text4, std::string());
        const std::string description = error.description().toStdString();
        host.message(notice(description, MessageIcon::Critical, "连接失败"));
        host.setStatus(description);
        return false;
    }
}

namespace {

DatabaseDriver driverOf(const QSqlDatabase& db)
{
    // Any name not matched below, including QSQLITE, counts as SQLite; both MySQL driver names
    // count as MariaDB.
    const QString name = db.driverName();
    if (name == u"QPSQL")
        return DatabaseDriver::PostgreSQL;
    if (name == u"QMYSQL" || name == u"QMARIADB")
        return DatabaseDriver::MariaDB;
    if (name == u"QODBC")
        return DatabaseDriver::ODBC;
    return DatabaseDriver::SQLite;
}

// Whether the table holds a record whose column equals the value, by the engine's own
// comparison (its collation decides, as its unique index does).
bool keyExists(const QSqlDatabase& db, const TableRef& table, const QString& column, const QVariant& value)
{
    const QSqlDriver* driver = db.driver();
    // SQLite never finds a blob equal to a text value, so a byte array is bound as the text its
    // UTF-8 decoding gives; other engines get the value as it is.
    const QVariant bound = value.typeId() == QMetaType::QByteArray && driverOf(db) == DatabaseDriver::SQLite
        ? QVariant(QString::fromUtf8(value.toByteArray()))
        : value;
    return sql::scalar(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(quoteTable(driver, table.schema, table.name),
                                                                               quoteIdentifier(driver, column)),
                       {bound})
        .isValid();
}

} // namespace

JobResult DatabaseJob::StartConData(int way, JobHost& host, const RunChoices& choices)
{
    // Returning with refused still true means the guard or a declined question stopped the job;
    // the mappings failure below clears it so that it counts as a failed run.
    JobResult result{.refused = true};
    if (m_busy || !m_data.isOpen() || host.fieldText(Field::Text4).empty())
        return result;
    // The user's mappings are read afresh for every job, so that an edit counts at once.
    UserMappings mappings;
    if (!m_data.mappingsFile().empty()) {
        std::string error;
        // A file that cannot be read ends the job before the question and before any write, as one
        // failure.
        if (!UserMappings::load(m_data.mappingsFile(), mappings, &error)) {
            const std::string text = "无法读取用户映射文件 " + m_data.mappingsFile() + "：" + error;
            host.message(notice(text + "\r\n数据库未作任何改动。", MessageIcon::Critical, texts::ErrorTitle));
            host.setStatus(text);
            result.refused = false;
            result.failures = 1;
            return result;
        }
    }
    const std::optional<Direction> direction = directionOf(way);
    std::optional<JobConversion> jobConversion;
    // Without a direction there is no JobConversion, and ValueConversion gets a null one below.
    if (direction)
        jobConversion.emplace(*direction, m_data.phrases() ? ConversionMode::Phrases : ConversionMode::Tables, &mappings);
    std::string confirmation = "您确认作好备份并且可以开始转换了吗？\r\n\r\n数据库：" + host.fieldText(Field::Text4)
        + "\r\n转换方向：" + directionText(direction) + conversionLines(m_data.phrases(), mappings, jobConversion);
    if (m_data.legacyBytes())
        confirmation += "\r\n以原始 GB2312/BIG5 字节存放的值：一并转换";
    const QSqlDatabase db = m_data.database();
    std::vector<TableRef> tables;
    std::optional<QString> listingFailure;
    // A listing failure does not stop the question: tables stays empty, the failure is reported
    // once the job has begun, and the loop then converts nothing.
    try {
        tables = m_data.dialect().listTables(db);
    } catch (const DatabaseError& error) {
        listingFailure = error.description();
    }
    confirmation += nonTransactionalLine(tables);
    const DatabaseDriver driver = driverOf(db);
    // ODBC sources give no way to find a record again that the journal could rely on.
    const bool journalled = !choices.dryRun && choices.journal && driver != DatabaseDriver::ODBC;
    std::string journalPath;
    if (journalled) {
        // An empty journalPath takes the default place derived from the database's name.
        journalPath = choices.journalPath.empty() ? UndoJournal::defaultPath(db.databaseName()) : choices.journalPath;
        confirmation += "\r\n撤销日志：" + journalPath;
    } else if (!choices.dryRun) {
        confirmation += "\r\n撤销日志：不记录（无法撤销）";
    }
    // A dry run writes nothing: nothing to confirm.
    if (!choices.dryRun && host.message(question(confirmation, Answer::No, MessageIcon::Question, "提醒")) != Answer::Yes)
        return result;

    // The busy flag is set only once the user has agreed; every return above leaves it clear.
    const BusyScope busy(m_busy);
    result.refused = false;
    std::unique_ptr<UndoJournal> journal;
    if (journalled) {
        try {
            // A journal that cannot be created ends the job before any table is touched, counted
            // as one failure of an accepted run.
            journal = std::make_unique<UndoJournal>(journalPath, driver, db.databaseName(), QString::fromUtf8(directionText(direction)));
        } catch (const DatabaseError& error) {
            const std::string text = error.description().toStdString();
            host.message(notice(text + "\r\n数据库未作任何改动。", MessageIcon::Critical, texts::ErrorTitle));
            host.setStatus(text);
            result.failures = 1;
            return result;
        }
    }
    std::optional<DryRunTally> tally;
    if (choices.dryRun)
        tally.emplace(host, choices.show, [&db](const TableRef& table, const QString& column, const QVariant& value) {
            return keyExists(db, table, column, value);
        });
    // Journalling requires a real run, so at most one of tally and journal exists; with neither,
    // changes is null.
    TableChanges* changes = tally ? static_cast<TableChanges*>(&*tally) : journal.get();
    FailureLog failures(host);
    if (listingFailure)
        failures.report(QStringLiteral("无法列出数据库中的表：\r\n%1").arg(*listingFailure));
    // ValueConversion is given the addresses of jobConversion and mappings, locals that stay alive
    // until the job returns.
    ValueConversion values(jobConversion ? &*jobConversion : nullptr, &mappings);
    TableConversion conversion(db, m_data.dialect(), host, ConversionOptions{values, m_data.legacyBytes(), choices.dryRun},
                               [&failures](const QString& description) { failures.report(description); }, changes);
    // A stop cancels a long statement of the job's instead of waiting for it, where what the
    // statement wrote can be rolled back (TableConversion::cancellable).
    m_data.watchStop([&host, &conversion] { return conversion.cancellable() && host.stopRequested(); });
    // The stop callback captures host and conversion by reference; this scope, declared after
    // conversion and so destroyed before it, clears the callback on every way out, so it is never
    // left pointing at them.
    struct StopWatchScope {
        DataEnvironment& data;
        ~StopWatchScope() { data.watchStop({}); }
    } stopWatch{m_data};
    std::size_t finished = 0;
    std::string stoppedAt;
    std::string stoppedLeft;
    // A stop seen between tables sets stopped without a table name, so the status line names none.
    for (const TableRef& table : tables) {
        if (host.stopRequested()) {
            result.stopped = true;
            break;
        }
        const RowId row = host.addRow(table.displayName().toStdString(), icons::Happy,
                                      table.transactional ? "稍等..." : "稍等...（本表不支持事务：停止或失败时，已写入的记录无法撤销）",
                                      icons::Exclem);
        // Every table run counts in tables, and a Failed end counts once in failedTables; a Failed
        // table still counts as finished below.
        const TableOutcome outcome = conversion.run(table);
        ++result.tables;
        result.failedRecords += outcome.failed;
        result.failedTables += outcome.end == TableOutcome::End::Failed ? 1 : 0;
        host.yield();
        auto [text, icon] = resultOf(outcome);
        // In a dry run a finished table's row shows the tally's summary instead, and the tally's
        // key clashes count as failed records and turn the icon to Exclem.
        if (tally && outcome.end == TableOutcome::End::Done) {
            text = tally->tableSummary() + (outcome.failed > 0 ? "；将失败 " + std::to_string(outcome.failed) + " 条" : std::string());
            result.failedRecords += tally->tableClashes();
            icon = outcome.failed + tally->tableClashes() > 0 ? icons::Exclem : icons::Ok2;
            if (!outcome.notes.isEmpty())
                text += "；" + outcome.notes.join(QStringLiteral("；")).toStdString();
        }
        host.updateRow(row, text, icon);
        if (tally)
            tally->showChanges();
        // Only a stop or a lost connection ends the loop early; the table that ended it is not
        // counted in finished.
        if (outcome.end == TableOutcome::End::Stopped) {
            result.stopped = true;
            stoppedAt = table.displayName().toStdString();
            stoppedLeft = outcome.undone ? "保持原样" : "不支持事务: 已转换 " + std::to_string(outcome.converted) + " 条";
            break;
        }
        if (outcome.connectionLost) {
            result.connectionLost = true;
            break;
        }
        ++finished;
    }
    host.setProgress(0, 0);
    // The summary box comes before the status line; count includes the failures whose boxes were
    // suppressed.
    failures.summarise();
    result.failures = failures.count();
    // A stop's status tells how far the job got, e.g. 2 tables done and the third left as it was
    // or with its written records counted.
    if (result.stopped) {
        host.setStatus("转换已停止：已完成 " + std::to_string(finished) + " 个表"
                       + (stoppedAt.empty() ? std::string() : "，表 " + stoppedAt + " " + stoppedLeft));
    } else if (result.connectionLost) {
        host.setStatus("数据库连接已断开，转换中止：已完成 " + std::to_string(finished) + " 个表");
    } else if (tally) {
        // In a dry run, failed tables are tables that could not be read through, and failed
        // records include the tally's key clashes.
        std::string status = "试运行完成! 将改动 " + std::to_string(tally->runValues()) + " 个值，数据库未作任何改动";
        if (result.failedTables > 0)
            status += "；有 " + std::to_string(result.failedTables) + " 个表无法读完";
        if (result.failedRecords > 0)
            status += "；将有 " + std::to_string(result.failedRecords) + " 条记录无法转换";
        host.setStatus(status);
    } else {
        // Both counts can follow texts::ConversionDone; with e.g. 1 failed table and 3 failed
        // records, the two clauses are joined by a comma.
        std::string status = texts::ConversionDone;
        if (result.failedTables > 0)
            status += " 有 " + std::to_string(result.failedTables) + " 个表未能转换";
        if (result.failedRecords > 0)
            status += (result.failedTables > 0 ? "，" : " 有 ") + std::to_string(result.failedRecords) + " 条记录未能转换";
        // The journal's place was named in the question.
        host.setStatus(status);
    }
    // A failed record counts as a failure of the run, also where its box was not shown.
    if (tally)
        result.failures = std::max<std::size_t>(result.failures, result.failedRecords + result.failedTables);
    return result;
}

JobResult DatabaseJob::undo(const std::string& journalPath, JobHost& host)
{
    // Same guard as StartConData: refused while busy, without a connection or with an empty Text4.
    JobResult result{.refused = true};
    if (m_busy || !m_data.isOpen() || host.fieldText(Field::Text4).empty())
        return result;
    const QSqlDatabase db = m_data.database();
    const DatabaseDriver driver = driverOf(db);
    QString described;
    try {
        // A journal that describeJournal rejects for this driver ends the undo before the
        // question, with refused still true.
        described = describeJournal(journalPath, driver);
    } catch (const DatabaseError& error) {
        const std::string text = error.description().toStdString();
        host.message(notice(text + "\r\n数据库未作任何改动。", MessageIcon::Critical, texts::ErrorTitle));
        host.setStatus(text);
        return result;
    }
    const std::string confirmation = "按撤销日志恢复转换前的值吗？\r\n\r\n撤销日志：" + journalPath + "\r\n"
        + described.toStdString() + "\r\n当前连接：" + host.fieldText(Field::Text4)
        + "\r\n\r\n只恢复自转换后未被改动的值；其余记录逐一列出，保持原样。";
    if (host.message(question(confirmation, Answer::No, MessageIcon::Question, "提醒")) != Answer::Yes)
        return result;

    const BusyScope busy(m_busy);
    result.refused = false;
    FailureLog failures(host);
    try {
        undoJournal(journalPath, db, driver, m_data.dialect(), host, [&failures](const QString& text) { failures.report(text); },
                    result);
    } catch (const DatabaseError& error) {
        failures.report(error.description());
        ++result.failedTables;
    }
    failures.summarise();
    // failures is the larger of the reported count and the records plus tables not restored.
    result.failures = std::max<std::size_t>(failures.count(), result.failedRecords + result.failedTables);
    // Each nonzero count adds its own clause after the stopped or finished text.
    std::string status = result.stopped ? "恢复已停止" : "恢复完成!";
    if (result.failedTables > 0)
        status += " 有 " + std::to_string(result.failedTables) + " 个表未能恢复";
    if (result.failedRecords > 0)
        status += " 有 " + std::to_string(result.failedRecords) + " 条记录自转换后已被改动，未恢复";
    host.setStatus(status);
    return result;
}

} // namespace korvane
