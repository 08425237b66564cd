// SPDX-License-Identifier: GPL-3.0-or-later
// The connect step and StartConData against real engines: SQLite files, and the PostgreSQL and
// MariaDB servers started for the tests (PostgreSQL also through its ODBC driver).
#include "DatabaseJob.h"
#include "DatabaseHost.h"
#include "TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Runs the job and fails the test on any "有错发生" box.
void convertCleanly(DatabaseJob& job, DatabaseHost& host, int way)
{
    // Success here means three things: the job was not refused by its guard or by a No, no "有错发生"
    // box appeared, and the last status line is the bare completion text. A partial failure
    // appends a count of unconverted records to that text, so it would not match. QVERIFY and
    // QCOMPARE return only from this helper, so the calling test keeps running after a failure
    // here but is still marked failed.
    const JobResult summary = job.StartConData(way, host);
    QVERIFY(!summary.refused);
    const auto errors = host.messagesTitled("有错发生");
    QVERIFY2(errors.empty(), qPrintable(joined(errors)));
    QCOMPARE(host.statuses.back(), std::string("转换完成!"));
}

// Flattens the shown rows into one list that a single QCOMPARE can check. It holds each row's
// text, and after it a "(small icon,result,result icon)" entry only when the row departs from the
// plain success look ("happy", a result starting with "OK!", "ok2"). A table with one refused
// record therefore yields two entries, e.g. "u" then "(happy,已转换 3 条，失败 1 条,exclem)".
std::vector<std::string> rowTexts(const DatabaseHost& host)
{
    std::vector<std::string> texts;
    for (const ShownRow& row : host.rows) {
        texts.push_back(row.text);
        // rfind with start position 0 can only match at position 0, so "!= 0" means the result
        // does not begin with "OK!".
        if (row.smallIcon != "happy" || row.result.rfind("OK!", 0) != 0 || row.resultIcon != "ok2")
            texts.push_back("(" + row.smallIcon + "," + row.result + "," + row.resultIcon + ")");
    }
    return texts;
}

// A table's row name: PostgreSQL shows the schema of every table.
std::string named(const QString& engine, const std::string& table)
{
    // Expected row and status names follow the engine: "people" becomes "public.people" on
    // postgresql and odbc, and stays "people" on sqlite and mariadb.
    return engine == u"postgresql" || engine == u"odbc" ? "public." + table : table;
}

// A Null is written as "<null>" so that it differs from an empty string in the compared lists.
QStringList texts(const QVariantList& values)
{
    QStringList list;
    for (const QVariant& value : values)
        list.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
    return list;
}

// Column triggers that log any UPDATE naming one of the given columns in its SET list, written
// or not: proof that those columns are never part of a statement.
void logUpdatesOf(TestDatabase& db, const QString& table, const QString& columns)
{
    // zz_log is an ordinary table, so the job visits it too; convertsEveryTextValue therefore
    // expects a row for it whenever it exists.
    db.exec(QStringLiteral("CREATE TABLE zz_log (what %1)").arg(db.type(ColumnType::Text)));
    // SQLite takes the trigger body inline. The other branch relies on PL/pgSQL, which only the
    // PostgreSQL server (directly or through ODBC) runs, so callers skip MariaDB.
    if (db.engine() == u"sqlite") {
        db.exec(QStringLiteral("CREATE TRIGGER watch AFTER UPDATE OF %1 ON %2 BEGIN INSERT INTO zz_log VALUES ('x'); END")
                    .arg(columns, table));
    } else {
        db.exec(QStringLiteral("CREATE FUNCTION log_update() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN INSERT INTO zz_log VALUES ('x'); RETURN NEW; END $$"));
        // FOR EACH ROW means each updated row whose UPDATE lists any of these columns adds one
        // 'x', whether or not the value changed.
        db.exec(QStringLiteral("CREATE TRIGGER watch AFTER UPDATE OF %1 ON %2 FOR EACH ROW EXECUTE FUNCTION log_update()")
                    .arg(columns, table));
    }
}

} // namespace

// Each slot builds its own TestDatabase, connects a fresh DatabaseJob through connectTo, runs
// StartConData and then reads the stored values back through db. Slots with a _data partner run
// once per engine row.
class DatabaseJobTest : public QObject {
    Q_OBJECT

private slots:
    void convertsEveryTextValue_data() { addEngineRows(); }
    // One run over several tables checks four things: text columns are converted, non-text columns
    // come back untouched, keyless rows are found again, and oddly quoted names and other schemas
    // are reached.
    void convertsEveryTextValue()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        const QString text = db.type(ColumnType::Text);
        const QString integer = db.type(ColumnType::Integer);
        // Generated columns are recomputed by the engine; over ODBC they cannot be told apart.
        const QString generated = engine == u"odbc" ? QString()
            : QStringLiteral(", shout %1 GENERATED ALWAYS AS (upper(name)) STORED").arg(text);
        // name and note are text and must be converted. count, price and data must come back byte
        // for byte. The generated shout column (absent on ODBC, where its fragment is empty) is
        // recomputed by the engine.
        db.exec(QStringLiteral("CREATE TABLE people (id %1 PRIMARY KEY, name %2, note %2, count %1, price %3, data %4%5)")
                    .arg(integer, text, db.type(ColumnType::Real), db.type(ColumnType::Blob), generated));
        // Row 1 has a Null note and a blob with a zero byte. Row 2 has an empty name and Nulls in
        // every non-text column. Row 3 mixes a convertible character with é, an emoji and €, which
        // must pass through unchanged.
        db.insertRows(QStringLiteral("INSERT INTO people (id, name, note, count, price, data) VALUES (?, ?, ?, ?, ?, ?)"),
                      {{1, QStringLiteral("简体中文"), QVariant(), 7, 1.5, QByteArray("\x00\xff", 2)},
                       {2, QStringLiteral(""), QStringLiteral("国家"), QVariant(), QVariant(), QVariant()},
                       {3, QStringLiteral("国é😀€"), QStringLiteral("幺"), 0, 0.0, QVariant()}});
        // No key: found by rowid, ctid, or (MariaDB, ODBC) by every original value, including
        // identical copies and texts that the column's collation would count as equal.
        db.exec(QStringLiteral("CREATE TABLE tags (label %1, weight %2)").arg(text, integer));
        // Three 国家 rows, two of them fully identical, plus case and trailing-space variants of
        // abc国. The SUM check below (1+1+2+1+1+1+3 = 10) shows no row was lost or doubled while
        // they were matched.
        db.insertRows(QStringLiteral("INSERT INTO tags VALUES (?, ?)"),
                      {{QStringLiteral("国家"), 1}, {QStringLiteral("国家"), 1}, {QStringLiteral("国家"), 2},
                       {QStringLiteral("Abc国"), 1}, {QStringLiteral("abc国"), 1}, {QStringLiteral("abc国 "), 1},
                       {QVariant(), 3}});
        // Names that only survive when quoted whole.
        const QString odd = QStringLiteral("odd \"name`.x");
        // The table name holds a double quote, a backquote and a dot, and the column names hold
        // quotes and a dot, so only correct whole-name quoting reaches them.
        db.exec(QStringLiteral("CREATE TABLE %1 (%2 %3, %4 %5)")
                    .arg(db.quote(odd), db.quote(QStringLiteral("col \"a\"")), text, db.quote(QStringLiteral("n.b")), integer));
        db.exec(QStringLiteral("INSERT INTO %1 VALUES ('简', 1)").arg(db.quote(odd)));
        // A table in another schema, one of them under the same name as a table in the first.
        const bool schemas = engine == u"postgresql" || engine == u"odbc";
        // app.tags shares its name with public tags, so the job must tell the two apart by schema
        // and convert each.
        if (schemas) {
            db.exec(QStringLiteral("CREATE SCHEMA app"));
            db.exec(QStringLiteral("CREATE TABLE app.items (id %1 PRIMARY KEY, name %2)").arg(integer, text));
            db.exec(QStringLiteral("INSERT INTO app.items VALUES (1, '简')"));
            db.exec(QStringLiteral("CREATE TABLE app.tags (label %1)").arg(text));
            db.exec(QStringLiteral("INSERT INTO app.tags VALUES ('国')"));
        }
        // The logging triggers watch only the non-text columns of people; a later count of 0 in
        // zz_log proves no UPDATE ever named them.
        if (engine != u"mariadb")
            logUpdatesOf(db, QStringLiteral("people"), QStringLiteral("id, count, price, data"));
        const bool logged = engine != u"mariadb";

        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        convertCleanly(job, host, 1);

        // With schemas, names are shown schema-qualified. The odd name is then shown quoted, with
        // its inner quote doubled, while plain names stay bare.
        std::vector<std::string> expectedRows = {odd.toStdString(), "people", "tags"};
        if (schemas)
            expectedRows = {"app.items", "app.tags", "public.\"odd \"\"name`.x\"", "public.people", "public.tags"};
        if (logged)
            expectedRows.push_back(named(engine, "zz_log"));
        QCOMPARE(rowTexts(host), expectedRows);
        // The progress line "(3/3)" shows that all three records of people were counted.
        QVERIFY(std::find(host.statuses.begin(), host.statuses.end(), "正在转换表:" + named(engine, "people") + "(3/3)")
                != host.statuses.end());

        const QList<QVariantList> people =
            db.rows(QStringLiteral("SELECT name, note, count, price, data FROM people ORDER BY id"));
        // 简体中文 becomes 簡體中文, the empty name stays empty, and in 国é😀€ only 国 changes.
        QCOMPARE(texts({people[0][0], people[1][0], people[2][0]}),
                 QStringList({QStringLiteral("簡體中文"), QString(), QStringLiteral("國é😀€")}));
        // texts() renders empty and null alike as an empty QString in the comparison above, so the
        // empty value is checked for non-Null on its own.
        QVERIFY(!people[1][0].isNull()); // empty stays empty, not Null
        QCOMPARE(texts({people[0][1], people[1][1], people[2][1]}),
                 QStringList({QStringLiteral("<null>"), QStringLiteral("國家"), QStringLiteral("么")}));
        QCOMPARE(people[0][2].toInt(), 7);
        QCOMPARE(people[0][3].toDouble(), 1.5);
        QCOMPARE(people[0][4].toByteArray(), QByteArray("\x00\xff", 2));
        QVERIFY(people[1][2].isNull());
        // upper() leaves CJK characters as they are, so the recomputed shout equals the converted
        // name.
        if (!generated.isEmpty())
            QCOMPARE(db.column(QStringLiteral("SELECT shout FROM people WHERE id = 1")).value(0).toString(),
                     QStringLiteral("簡體中文"));
        if (logged)
            QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM zz_log")).value(0).toInt(), 0);

        // Sorted because a keyless table has no defined order. All three 國家 copies survive, and
        // Abc國, abc國 and "abc國 " stay distinct even where a collation would count them equal.
        QStringList tags = texts(db.column(QStringLiteral("SELECT label FROM tags")));
        tags.sort();
        QCOMPARE(tags, QStringList({QStringLiteral("<null>"), QStringLiteral("Abc國"), QStringLiteral("abc國"),
                                    QStringLiteral("abc國 "), QStringLiteral("國家"), QStringLiteral("國家"),
                                    QStringLiteral("國家")}));
        QCOMPARE(db.column(QStringLiteral("SELECT SUM(weight) FROM tags")).value(0).toInt(), 10);
        // The quoted column of the oddly named table went from 简 to 簡.
        QCOMPARE(db.column(QStringLiteral("SELECT %1 FROM %2").arg(db.quote(QStringLiteral("col \"a\"")), db.quote(odd))),
                 QVariantList({QStringLiteral("簡")}));
        if (schemas) {
            QCOMPARE(db.column(QStringLiteral("SELECT name FROM app.items")), QVariantList({QStringLiteral("簡")}));
            QCOMPARE(db.column(QStringLiteral("SELECT label FROM app.tags")), QVariantList({QStringLiteral("國")}));
        }
    }

    // For every engine: way 1 converts GB to BIG5 and way 2 converts BIG5 to GB. Ways 0, 3 and -1
    // leave the mixed text 简体國 as it was, yet still pass convertCleanly, so they complete without
    // any box.
    void directions_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        for (const QString& engine : AllEngines) {
            const auto row = [&](const char* name, int way, const char* before, const char* after) {
                QTest::addRow("%s %s", qPrintable(engine), name)
                    << engine << way << QString::fromUtf8(before) << QString::fromUtf8(after);
            };
            row("GB to BIG5", 1, "简体字国家", "簡體字國家");
            row("BIG5 to GB", 2, "繁體字國家", "繁体字国家");
            row("way 0 leaves text", 0, "简体國", "简体國");
            row("way 3 leaves text", 3, "简体國", "简体國");
            row("way -1 leaves text", -1, "简体國", "简体國");
        }
    }
    void directions()
    {
        QFETCH(QString, engine);
        QFETCH(int, way);
        QFETCH(QString, before);
        QFETCH(QString, after);
        TestDatabase db(engine);
        db.exec(QStringLiteral("CREATE TABLE t (id %1 PRIMARY KEY, v %2)").arg(db.type(ColumnType::Integer), db.type(ColumnType::Text)));
        // The text is bound as a parameter, so the engine stores it as given, without going
        // through SQL literal parsing.
        db.exec(QStringLiteral("INSERT INTO t VALUES (1, ?)"), {before});

        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        convertCleanly(job, host, way);
        // A single entry with no bracketed triple after it means the only table showed the plain
        // success look.
        QCOMPARE(rowTexts(host), std::vector<std::string>{named(engine, "t")});
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t")), QVariantList{after});
    }

    // The connection's choices: by phrases or by the tables, with or without a user's mappings
    // file. SQLite converts inside the engine, PostgreSQL from QStrings, MariaDB from UTF-8
    // bytes: every path gives the same text.
    void phrasesAndMappings_data()
    {
        // mappings holds the file's bytes; when empty, no file is written and request.mappingsFile
        // stays as db.request() gave it.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("phrases");
        QTest::addColumn<QByteArray>("mappings"); // the file's text; empty: no file
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        for (const QString& engine : NativeEngines) {
            const auto row = [&](const char* name, int way, bool phrases, const char* mappings, const char* before,
                                 const char* after) {
                QTest::addRow("%s %s", qPrintable(engine), name) << engine << way << phrases
                                                     << QByteArray(mappings) << QString::fromUtf8(before)
                                                     << QString::fromUtf8(after);
            };
            // Phrase mode picks 髮 and 乾 by context and keeps 后 inside 皇后. The character tables
            // (next row) give 發, leave 干 and turn 后 into 後.
            row("GB to BIG5 by phrases", 1, true, "", "头发干燥，皇后", "頭髮乾燥，皇后");
            row("GB to BIG5 by the tables", 1, false, "", "头发干燥，皇后", "頭發干燥，皇後");
            row("BIG5 to GB by phrases", 2, true, "", "乾隆頭髮", "乾隆头发");
            // Converting back by the tables turns the 乾 of 乾隆 into 干, while phrase mode keeps it.
            row("BIG5 to GB by the tables", 2, false, "", "乾隆頭髮", "干隆头发");
            // The user's phrase replaces the built-in 頭髮 with 秀髮, and 干燥 still converts by phrase
            // to 乾燥.
            row("a user's phrase", 1, true, "头发\t秀髮\n", "头发干燥", "秀髮乾燥");
            // A single-character entry under [gb2big] is honoured in table mode: 干 now becomes 乾,
            // while 头发 still becomes 頭發 as the tables give it.
            row("a user's character in table mode", 1, false, "[gb2big]\n干\t乾\n", "头发干燥", "頭發乾燥");
            // A user's entry applies even to text with no Chinese in it: abc becomes ABC.
            row("a user's ASCII phrase", 1, true, "abc\tABC\n", "abc", "ABC");
        }
    }
    void phrasesAndMappings()
    {
        QFETCH(QString, engine);
        QFETCH(int, way);
        QFETCH(bool, phrases);
        QFETCH(QByteArray, mappings);
        QFETCH(QString, before);
        QFETCH(QString, after);
        TestDatabase db(engine);
        db.exec(QStringLiteral("CREATE TABLE t (id %1 PRIMARY KEY, v %2)").arg(db.type(ColumnType::Integer), db.type(ColumnType::Text)));
        db.exec(QStringLiteral("INSERT INTO t VALUES (1, ?)"), {before});
        // The mappings file lives in a temporary folder removed when the test returns.
        QTemporaryDir folder;
        ConnectionRequest request = db.request();
        request.phrases = phrases;
        if (!mappings.isEmpty()) {
            request.mappingsFile = folder.filePath(QStringLiteral("mappings.txt")).toStdString();
            QFile file(QString::fromStdString(request.mappingsFile));
            // write() returns the number of bytes written; comparing it with the size catches a
            // short write.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(mappings) == mappings.size());
        }

        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, request));
        convertCleanly(job, host, way);
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t")), QVariantList{after});
        // The confirmation question reflects the choices: it contains 按词组 exactly when phrases is
        // on, and names the mappings file after 用户映射：.
        const std::string question = host.messagesTitled("提醒").at(0);
        QCOMPARE(question.find("按词组") != std::string::npos, phrases);
        if (!mappings.isEmpty())
            QVERIFY(question.find("用户映射：" + request.mappingsFile) != std::string::npos);
    }

    // A table without a key over ODBC: texts whose conversions go round in a circle (the user
    // swapped 甲 and 乙) cannot be told apart once written, so they are reported and kept; the
    // others are converted.
    void keylessCircleOverOdbc()
    {
        TestDatabase db(QStringLiteral("odbc"));
        db.exec(QStringLiteral("CREATE TABLE k (v text, n integer)"));
        // Rows 1 and 4 hold the same text, so without a key they are indistinguishable, and the
        // swap 甲↔乙 makes rows 1, 2 and 4 a circle.
        db.exec(QStringLiteral("INSERT INTO k VALUES ('甲', 1), ('乙', 2), ('丙', 3), ('甲', 4)"));
        QTemporaryDir folder;
        ConnectionRequest request = db.request();
        request.mappingsFile = folder.filePath(QStringLiteral("mappings.txt")).toStdString();
        QFile file(QString::fromStdString(request.mappingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("甲\t乙\n乙\t甲\n丙\t丁\n");
        file.close();
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, request));
        const JobResult summary = job.StartConData(1, host);
        // The three circle records (甲, 乙, 甲) are refused and kept, and only 丙 becomes 丁: 1
        // converted, 3 failed.
        QCOMPARE(summary.failedRecords, std::uint64_t(3));
        QCOMPARE(host.rows.at(0).result, std::string("已转换 1 条，失败 3 条"));
        QCOMPARE(texts(db.column(QStringLiteral("SELECT v FROM k ORDER BY n"))),
                 QStringList({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丁"), QStringLiteral("甲")}));
    }

    // A mappings file that cannot be read ends the job before anything is written; a malformed
    // line is named in the question with its number, and the other lines apply.
    void mappingsFileProblems()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        db.exec(QStringLiteral("INSERT INTO t VALUES (1, '头发干燥')"));
        QTemporaryDir folder;
        ConnectionRequest request = db.request();
        request.phrases = true;
        request.mappingsFile = folder.filePath(QStringLiteral("missing.txt")).toStdString();
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, request));
        // The missing file fails the job before the question: one error box, no 提醒 question, no
        // table rows, and the value is unchanged.
        JobResult summary = job.StartConData(1, host);
        QCOMPARE(summary.failures, std::size_t(1));
        QCOMPARE(host.messagesTitled("有错发生").size(), std::size_t(1));
        QVERIFY(host.messagesTitled("提醒").empty()); // never asked: nothing would be done
        QVERIFY(host.rows.empty());
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t")), QVariantList{QStringLiteral("头发干燥")});

        QFile file(QString::fromStdString(request.mappingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# mine\n干燥 \t乾燥了\n头发\t秀髮\n");
        file.close();
        DatabaseHost again;
        // The same job is connected again with a fresh host, so the question checked below is this
        // run's first.
        QVERIFY(connectTo(job, again, request));
        convertCleanly(job, again, 1);
        QVERIFY2(again.messagesTitled("提醒").at(0).find("line 2") != std::string::npos, again.messagesTitled("提醒").at(0).c_str());
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t")), QVariantList{QStringLiteral("秀髮乾燥")});
    }

    void noTablesThenAnEmptyTable_data() { addEngineRows(); }
    void noTablesThenAnEmptyTable()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));

        // With no tables there is no row and no progress line: besides the status left by
        // connecting, only the completion text.
        convertCleanly(job, host, 1);
        QVERIFY(host.rows.empty());
        QCOMPARE(host.statuses, (std::vector<std::string>{"成功打开数据库连接", "转换完成!"}));

        db.exec(QStringLiteral("CREATE TABLE empty (v %1)").arg(db.type(ColumnType::Text)));
        db.exec(QStringLiteral("CREATE VIEW shown AS SELECT v FROM empty"));
        // Clearing the statuses isolates the second run: an empty table gets a row but no "正在转换表"
        // progress line, and the view gets no row at all.
        host.statuses.clear();
        convertCleanly(job, host, 1);
        QCOMPARE(rowTexts(host), std::vector<std::string>{named(engine, "empty")}); // the view is not a table
        QCOMPARE(host.statuses, std::vector<std::string>{"转换完成!"});
    }

    void guardAndQuestion_data() { addEngineRows(); }
    void guardAndQuestion()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        db.exec(QStringLiteral("CREATE TABLE t (v %1)").arg(db.type(ColumnType::Text)));
        db.exec(QStringLiteral("INSERT INTO t VALUES ('简')"));
        DatabaseHost host;
        DatabaseJob job;

        // Not connected: nothing at all, not even the question.
        QVERIFY(job.StartConData(1, host).refused);
        QVERIFY(host.messages.empty());

        QVERIFY(connectTo(job, host, db.request()));
        // Text4 holds the shown connection text; the job treats an empty one as not connected and
        // refuses again without a message.
        const std::string text4 = host.fields[Field::Text4];
        host.fields[Field::Text4].clear(); // an empty Text4 counts as no connection
        QVERIFY(job.StartConData(1, host).refused);
        QVERIFY(host.messages.empty());

        host.fields[Field::Text4] = text4;
        // With a scripted No, the question is shown once, and then the job refuses and writes
        // nothing.
        host.answers = {Answer::No};
        QVERIFY(job.StartConData(1, host).refused);
        QCOMPARE(host.messages.size(), std::size_t(1));
        const Message& question = host.messages[0];
        // The design's question, then the database, the direction and where the undo journal
        // goes (which a No leaves unmade).
        const QString asked = QString::fromStdString(question.text);
        // The expected text is the question, then the database as shown in Text4, then the
        // direction, then the label for the undo journal; whatever follows the label is the
        // journal's place.
        const QString designed = QStringLiteral("您确认作好备份并且可以开始转换了吗？\r\n\r\n数据库：%1\r\n转换方向：GB2312 → BIG5（简体 → 繁体）\r\n撤销日志：")
                                     .arg(QString::fromStdString(text4));
        QVERIFY2(asked.startsWith(designed), qPrintable(asked));
        const QString journal = asked.mid(designed.size());
        // ODBC keeps no journal. The others name a .sqlite file under
        // $XDG_DATA_HOME/Korvane/journal/, which the No leaves uncreated.
        if (engine == u"odbc") {
            QCOMPARE(journal, QStringLiteral("不记录（无法撤销）"));
        } else {
            QVERIFY2(journal.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Korvane/journal/"))
                         && journal.endsWith(QStringLiteral(".sqlite")),
                     qPrintable(journal));
            QVERIFY(!QFile::exists(journal));
        }
        QCOMPARE(question.buttons, Buttons::YesNo);
        QCOMPARE(question.defaultButton, Answer::No);
        QCOMPARE(question.icon, MessageIcon::Question);
        QCOMPARE(question.title, std::string("提醒"));
        QVERIFY(host.rows.empty());
        // The refusal adds no status line; only the one left by connecting remains.
        QCOMPARE(host.statuses, std::vector<std::string>{"成功打开数据库连接"});
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t")), QVariantList{QStringLiteral("简")});
    }

    void connectStep_data() { addEngineRows(); }
    void connectStep()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        const bool server = engine != u"sqlite";
        DatabaseHost host;
        DatabaseJob job;

        QVERIFY(connectTo(job, host, db.request()));
        // After connecting, Text4 shows connectionText of the request. On a server,
        // otherConnections counts exactly one other session, the job's own.
        QCOMPARE(host.fields[Field::Text4], connectionText(db.request()));
        QCOMPARE(host.statuses.back(), std::string("成功打开数据库连接"));
        if (server)
            QCOMPARE(db.otherConnections(), 1);

        // A second connect closes the first before it asks; cancelling leaves no connection,
        // and is no failure: no box, the status line says so.
        FixedPrompt cancelled(std::nullopt);
        // The cancelled prompt returns no request. The earlier connection is already closed by
        // then, so Text4 is cleared, no box appears and only the status line reports the cancel.
        QVERIFY(!job.connectStep(cancelled, host));
        QVERIFY(!job.isConnected());
        // QTRY_COMPARE polls until the server has dropped the closed session or its timeout runs
        // out.
        if (server) // the server may take a moment to notice the closed connection
            QTRY_COMPARE(db.otherConnections(), 0);
        QVERIFY(host.fields[Field::Text4].empty());
        QVERIFY(host.messages.empty());
        QCOMPARE(host.statuses.back(), std::string("已取消打开数据库连接"));

        // A request the engine refuses fails the same way.
        ConnectionRequest broken = db.request();
        // Each engine gets a request it must refuse: a missing SQLite file, a wrong MariaDB
        // password, an unknown PostgreSQL database or an unknown ODBC DSN.
        if (engine == u"sqlite")
            broken.file += ".missing";
        else if (engine == u"mariadb")
            broken.password = "not-the-password";
        else if (engine == u"postgresql")
            broken.database = "no_such_database";
        else
            broken.dsn += "_missing";
        FixedPrompt refused(broken);
        // Reconnecting first means the refused attempt starts from a live connection and must
        // leave none behind.
        QVERIFY(connectTo(job, host, db.request()));
        QVERIFY(!job.connectStep(refused, host));
        QVERIFY(!job.isConnected());
        QVERIFY(host.fields[Field::Text4].empty());
        QCOMPARE(host.messages.size(), std::size_t(1));
        const Message& box = host.messages[0];
        QCOMPARE(box.title, std::string("连接失败"));
        QCOMPARE(box.icon, MessageIcon::Critical);
        QCOMPARE(box.buttons, Buttons::Ok);
        // The failure box's text is also the final status line.
        QCOMPARE(host.statuses.back(), box.text);
        // One sentence, then the engine's own lines: no tab, no driver's tag ("QPSQL: ...").
        if (engine != u"sqlite")
            QVERIFY2(box.text.starts_with("无法连接到 ") && box.text.find("数据库。\r\n") != std::string::npos, box.text.c_str());
        QVERIFY2(box.text.find('\t') == std::string::npos && box.text.find("QPSQL") == std::string::npos
                     && box.text.find("QMYSQL") == std::string::npos && box.text.find("QODBC") == std::string::npos,
                 box.text.c_str());
        // A refused SQLite open must not create the missing file.
        if (engine == u"sqlite")
            QVERIFY(!QFile::exists(QString::fromStdString(broken.file))); // not created by the attempt
    }

    void failingRecordIsReportedAndOthersConverted_data() { addEngineRows(); }
    void failingRecordIsReportedAndOthersConverted()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        // The UNIQUE column makes record 2's conversion (国 → 國) clash with record 3, which already
        // holds 國.
        db.exec(QStringLiteral("CREATE TABLE u (id %1 PRIMARY KEY, v %2 UNIQUE)")
                    .arg(db.type(ColumnType::Integer), db.type(ColumnType::Text)));
        // Converting record 2 would duplicate record 3.
        db.insertRows(QStringLiteral("INSERT INTO u VALUES (?, ?)"),
                      {{1, QStringLiteral("简")}, {2, QStringLiteral("国")}, {3, QStringLiteral("國")}, {4, QStringLiteral("体")}});
        db.exec(QStringLiteral("CREATE TABLE w (v %1)").arg(db.type(ColumnType::Text)));
        db.exec(QStringLiteral("INSERT INTO w VALUES ('简')"));
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));

        // Records 1 and 4 still convert (簡, 體), record 2 stays 国, and table w is converted after
        // u's failure, so one refused record does not stop the job.
        const JobResult summary = job.StartConData(1, host);
        QCOMPARE(summary.failures, std::size_t(1));
        QCOMPARE(host.messagesTitled("有错发生").size(), std::size_t(1));
        QCOMPARE(host.messages.back().icon, MessageIcon::Critical);
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM u ORDER BY id")),
                 QVariantList({QStringLiteral("簡"), QStringLiteral("国"), QStringLiteral("國"), QStringLiteral("體")}));
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM w")), QVariantList{QStringLiteral("簡")});
        QCOMPARE(rowTexts(host), (std::vector<std::string>{named(engine, "u"), "(happy,已转换 3 条，失败 1 条,exclem)",
                                                           named(engine, "w")}));
        QCOMPARE(host.statuses.back(), std::string("转换完成! 有 1 条记录未能转换"));
        // The box names the table and the record, then gives the engine's own text.
        const std::string box = host.messagesTitled("有错发生").front();
        // The box starts with the table and key of the refused record (id=2), followed by the
        // engine's error text.
        QVERIFY2(box.rfind("表 " + named(engine, "u") + " 的记录 id=2 未能转换，已保持原样：\r\n", 0) == 0, box.c_str());
        // The box offers OkOrStopAsking, unlike the plain Ok of the connect failure.
        QCOMPARE(host.messages.back().buttons, Buttons::OkOrStopAsking);
        // The servers name the clashing value; it must arrive decoded (MariaDB's driver reads
        // the text of a prepared statement's error as Latin-1).
        if (engine != u"sqlite")
            QVERIFY2(QString::fromStdString(box).contains(QStringLiteral("國")), box.c_str());
    }

    // A record that the engine silently skips (a trigger) is reported, not counted as written.
    void recordNotWrittenIsReported_data()
    {
        addEngineRows({QStringLiteral("sqlite"), QStringLiteral("postgresql")});
    }
    // Both triggers make the UPDATE of record 1 change nothing without raising an error. The job
    // still counts that record as failed: 1 converted, 1 failed, and record 1 keeps 简.
    void recordNotWrittenIsReported()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        db.exec(QStringLiteral("CREATE TABLE s (id integer PRIMARY KEY, v text)"));
        db.insertRows(QStringLiteral("INSERT INTO s VALUES (?, ?)"), {{1, QStringLiteral("简")}, {2, QStringLiteral("国")}});
        if (engine == u"sqlite") {
            db.exec(QStringLiteral("CREATE TRIGGER skip BEFORE UPDATE ON s WHEN OLD.id = 1 BEGIN SELECT RAISE(IGNORE); END"));
        } else {
            db.exec(QStringLiteral("CREATE FUNCTION skip_one() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN IF OLD.id = 1 THEN RETURN NULL; END IF; RETURN NEW; END $$"));
            db.exec(QStringLiteral("CREATE TRIGGER skip BEFORE UPDATE ON s FOR EACH ROW EXECUTE FUNCTION skip_one()"));
        }
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        QCOMPARE(job.StartConData(1, host).failures, std::size_t(1));
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM s ORDER BY id")),
                 QVariantList({QStringLiteral("简"), QStringLiteral("國")}));
        QCOMPARE(rowTexts(host), (std::vector<std::string>{named(engine, "s"), "(happy,已转换 1 条，失败 1 条,exclem)"}));
    }

    // More records than one chunk, with and without a key. 幺 turns into 么 once and into 麼
    // twice, so a record met twice shows.
    void everyRecordOfALargeTableConvertedOnce_data() { addEngineRows(); }
    // 2500 records in a keyed and a keyless table. A record written twice would read 麼 instead of
    // 么, so the sorted comparison proves each was met exactly once.
    void everyRecordOfALargeTableConvertedOnce()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        const int count = 2500;
        const QString text = db.type(ColumnType::Text);
        db.exec(QStringLiteral("CREATE TABLE keyed (id %1 PRIMARY KEY, v %2)").arg(db.type(ColumnType::Integer), text));
        db.exec(QStringLiteral("CREATE TABLE loose (v %1)").arg(text));
        QList<QVariantList> keyed;
        QList<QVariantList> loose;
        for (int i = 0; i < count; ++i) {
            keyed.append({i, QStringLiteral("幺%1").arg(i)});
            loose.append({QStringLiteral("幺%1").arg(i)});
        }
        db.insertRows(QStringLiteral("INSERT INTO keyed VALUES (?, ?)"), keyed);
        db.insertRows(QStringLiteral("INSERT INTO loose VALUES (?)"), loose);

        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        convertCleanly(job, host, 1);
        // The last progress line reaches 2500/2500, and yields > 0 shows the job handed control
        // back during the run.
        QVERIFY(std::find(host.statuses.begin(), host.statuses.end(), "正在转换表:" + named(engine, "keyed") + "(2500/2500)")
                != host.statuses.end());
        QVERIFY(host.yields > 0);
        for (const char* table : {"keyed", "loose"}) {
            QStringList values = texts(db.column(QStringLiteral("SELECT v FROM %1").arg(QString::fromLatin1(table))));
            QCOMPARE(values.size(), count);
            QStringList expected;
            for (int i = 0; i < count; ++i)
                expected.append(QStringLiteral("么%1").arg(i));
            // Both sides are sorted, since the keyless table returns rows in no set order.
            values.sort();
            expected.sort();
            QCOMPARE(values, expected);
        }
    }

    // The job yields to the event loop; a connect click or a second job arriving then is refused.
    void refusesConnectAndSecondJobWhileRunning()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        db.exec(QStringLiteral("CREATE TABLE t (v TEXT)"));
        db.exec(QStringLiteral("INSERT INTO t VALUES ('简')"));
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));

        FixedPrompt prompt(db.request());
        bool connectAccepted = true;
        bool secondJobRan = true;
        bool tried = false;
        // std::exchange returns the old value, so the body runs on the first yield only; later
        // yields return at once.
        host.onYield = [&] {
            if (std::exchange(tried, true))
                return;
            QVERIFY(job.busy());
            // While busy, connectStep is refused without even asking the prompt (asked stays 0),
            // and a nested StartConData is refused.
            connectAccepted = job.connectStep(prompt, host);
            secondJobRan = !job.StartConData(1, host).refused;
        };
        convertCleanly(job, host, 1);
        QVERIFY(tried);
        QVERIFY(!connectAccepted);
        QCOMPARE(prompt.asked, 0);
        QVERIFY(!secondJobRan);
        // After the run the job is still connected and no longer busy, and the one record was
        // converted.
        QVERIFY(job.isConnected());
        QVERIFY(!job.busy());
        QCOMPARE(db.column(QStringLiteral("SELECT v FROM t")), QVariantList{QStringLiteral("簡")});
    }

    void passwordNeverShown()
    {
        TestDatabase db(QStringLiteral("mariadb"));
        db.exec(QStringLiteral("CREATE TABLE t (v VARCHAR(20))"));
        db.exec(QStringLiteral("INSERT INTO t VALUES ('简')"));
        const ConnectionRequest request = db.request();
        QVERIFY(!request.password.empty());
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        convertCleanly(job, host, 1);

        ConnectionRequest wrong = request;
        wrong.password = "Wrong-Secret-4711";
        FixedPrompt refused(wrong);
        QVERIFY(!job.connectStep(refused, host));

        // Collects every text the user could see: statuses, message texts, each row's text and
        // result, and the connection text. None may contain the real password or the wrong one
        // tried.
        std::vector<std::string> shown = host.statuses;
        for (const Message& message : host.messages)
            shown.push_back(message.text);
        for (const ShownRow& row : host.rows)
            shown.push_back(row.text + row.result);
        shown.push_back(connectionText(request));
        for (const std::string& text : shown) {
            QVERIFY2(text.find(request.password) == std::string::npos, text.c_str());
            QVERIFY2(text.find(wrong.password) == std::string::npos, text.c_str());
        }
    }

    // connectionText prefixes "Driver=ODBC;" and appends ";User=" with the user. A bare DSN
    // becomes "DSN=name". PWD and Password items are dropped whatever their case and spacing
    // around "=", and a braced value containing ";" is dropped whole.
    void connectionTextLeavesOutPasswords_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << "Sales" << "Driver=ODBC;DSN=Sales;User=u";
        QTest::newRow("PWD item") << "DRIVER={X};SERVER=h;PWD=secret" << "Driver=ODBC;DRIVER={X};SERVER=h;User=u";
        QTest::newRow("Password item, any case") << "DSN=a;password = secret;UID=v" << "Driver=ODBC;DSN=a;UID=v;User=u";
        // Traced: "DSN=a;PWD={se;cret};X=1" loses the whole braced PWD item, keeps DSN=a and X=1,
        // then adds User=u.
        QTest::newRow("braced value with ;") << "DSN=a;PWD={se;cret};X=1" << "Driver=ODBC;DSN=a;X=1;User=u";
    }
    void connectionTextLeavesOutPasswords()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, expected);
        ConnectionRequest request;
        request.driver = DatabaseDriver::ODBC;
        request.dsn = dsn.toStdString();
        request.user = "u";
        request.password = "secret";
        QCOMPARE(QString::fromStdString(connectionText(request)), expected);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, and the .moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(DatabaseJobTest)
#include "DatabaseJobTest.moc"
