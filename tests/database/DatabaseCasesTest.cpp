// SPDX-License-Identifier: GPL-3.0-or-later
// What the database job must never do to users' data, engine by engine, as a table of cases:
// each case builds a small table, runs the job, and compares every value afterwards and the
// number of records the table's row says failed. Also the failure box's "don't ask again",
// and a stop in the middle of a table. These tests share the fault servers (one case changes a
// server-wide setting), never at the same time as the fault tests.
#include "DatabaseJob.h"
#include "DatabaseHost.h"
#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Every row of a query as one text, its columns joined by "|", Null as <null>.
QStringList lines(TestDatabase& db, const QString& query)
{
    QStringList result;
    for (const QVariantList& row : db.rows(query)) {
        QStringList values;
        for (const QVariant& value : row)
            values.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
        result.append(values.join(u'|'));
    }
    return result;
}

// A connection of the test's own to the job's database, named name, for another thread or a
// second client. SQLite waits up to a minute for a lock.
QSqlDatabase openOwn(const ConnectionRequest& r, const QString& name)
{
    const char* driver = r.driver == DatabaseDriver::SQLite ? "QSQLITE" : r.driver == DatabaseDriver::PostgreSQL ? "QPSQL" : "QMYSQL";
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(driver), name);
    db.setDatabaseName(QString::fromStdString(r.driver == DatabaseDriver::SQLite ? r.file : r.database));
    db.setHostName(QString::fromStdString(r.host));
    db.setPort(r.port);
    db.setConnectOptions(r.driver == DatabaseDriver::SQLite ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000") : QString());
    if (!db.open(QString::fromStdString(r.user), QString::fromStdString(r.password)))
        qFatal("cannot open a second connection: %s", qPrintable(db.lastError().text()));
    return db;
}

// A table t (id, v, n) of count records: v "简体<id>", n 0; keyed or not, of the engine's kind
// ("InnoDB", "MyISAM", ...; empty: the engine's own).
void createCountedTable(TestDatabase& db, int count, bool keyed, const QString& kind)
{
    const QString text = db.engine() == u"mariadb" ? QStringLiteral("VARCHAR(40)") : db.type(ColumnType::Text);
    db.exec(QStringLiteral("CREATE TABLE t (id %1 %2, v %3, n %1)%4")
                .arg(db.type(ColumnType::Integer), keyed ? QStringLiteral("PRIMARY KEY") : QString(), text,
                     kind.isEmpty() ? QString() : QStringLiteral(" ENGINE = ") + kind));
    QList<QVariantList> rows;
    for (int id = 1; id <= count; ++id)
        rows.append({id, QStringLiteral("简体%1").arg(id), 0});
    db.insertRows(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"), rows);
}

// The position in a status line "正在转换表:name(position/total)" of the given table, or 0.
int positionIn(const std::string& status, const std::string& table)
{
    const std::string prefix = "正在转换表:" + table + "(";
    return status.rfind(prefix, 0) == 0 ? std::stoi(status.substr(prefix.size())) : 0;
}

// The number before " 条" after "失败 " in a row's result, 0 when the row names no failure.
int failedIn(const std::string& result)
{
    const std::string marker = "失败 ";
    const std::size_t at = result.find(marker);
    return at == std::string::npos ? 0 : std::stoi(result.substr(at + marker.size()));
}

} // namespace

class DatabaseCasesTest : public QObject {
    Q_OBJECT

private slots:
    void valuesAfterTheJob_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("legacyBytes");
        QTest::addColumn<QString>("check"); // the query to compare; lines before it: statements that must succeed
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("rowNotes"); // a text the table's row must hold, if any

        // Converting 發 gives 发, which the other record holds: a table's REPLACE clause would
        // delete that record; the conflict must fail the converted one instead.
        QTest::newRow("sqlite: UNIQUE ON CONFLICT REPLACE")
            << "sqlite"
            << QStringList{"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE ON CONFLICT REPLACE, w TEXT)",
                           "INSERT INTO t VALUES (1, '发', '國'), (2, '發', '國'), (3, '臺', NULL)"}
            << 2 << false << "SELECT id, v, w FROM t ORDER BY id"
            << QStringList{"1|发|国", "2|發|國", "3|台|<null>"} << 1 << QString();
        // Raw GB2312 bytes in a TEXT value: never written back (as U+FFFD), the record whole;
        // the failure names the option that converts them.
        QTest::newRow("sqlite: TEXT holding GB2312 bytes")
            << "sqlite"
            << QStringList{"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, w TEXT)",
                           "INSERT INTO t VALUES (1, CAST(X'D6D0CEC4' AS TEXT), '国'), (2, '国', '国')"}
            << 1 << false << "SELECT id, hex(v), w FROM t ORDER BY id"
            << QStringList{"1|D6D0CEC4|国", "2|E59C8B|國"} << 1 << "转换原始 GB2312/BIG5 字节";
        // With the legacy-bytes option: strict GB2312 bytes (中文, 国A) become BIG5 bytes
        // (中文, 國A) and stay TEXT; UTF-8 text converts as text; bytes that are neither UTF-8
        // nor strict GB2312 (a lead byte cut at the end, a GBK-only code) are left alone and
        // fail their record, whole.
        QTest::newRow("sqlite: legacy bytes, GB2312 to BIG5")
            << "sqlite"
            << QStringList{"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, w TEXT)",
                           "INSERT INTO t VALUES (1, CAST(X'D6D0CEC4' AS TEXT), '国'), (2, CAST(X'B9FA41' AS TEXT), NULL),"
                           " (3, CAST(X'41D6' AS TEXT), '国'), (4, CAST(X'8140' AS TEXT), NULL), (5, 'abc', NULL)"}
            << 1 << true << "SELECT id, hex(v), typeof(v), w FROM t ORDER BY id"
            << QStringList{"1|A4A4A4E5|text|國", "2|B0EA41|text|<null>", "3|41D6|text|国", "4|8140|text|<null>",
                           "5|616263|text|<null>"}
            << 2 << QString();
        QTest::newRow("sqlite: legacy bytes, BIG5 to GB2312")
            << "sqlite"
            << QStringList{"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)",
                           "INSERT INTO t VALUES (1, CAST(X'A4A4A4E5B0EA' AS TEXT)), (2, '國')"}
            << 2 << true << "SELECT id, hex(v), typeof(v) FROM t ORDER BY id"
            << QStringList{"1|D6D0CEC4B9FA|text", "2|E59BBD|text"} << 0 << QString();
        // A trigger that adds a record for every update: the records present at the start are
        // converted once each, and the job ends.
        QTest::newRow("sqlite: trigger inserting into the table")
            << "sqlite"
            << QStringList{"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)",
                           "CREATE TRIGGER grow AFTER UPDATE ON t BEGIN INSERT INTO t (v) VALUES ('幺'); END",
                           "INSERT INTO t (v) VALUES ('幺'), ('幺'), ('幺')"}
            << 1 << false << "SELECT v FROM t ORDER BY id" << QStringList{"么", "么", "么", "幺", "幺", "幺"} << 0 << QString();
        // Full-text tables: one that keeps its text is converted through itself, so its index
        // follows; an external-content index is rebuilt after its content table. Either way the
        // index passes its own check and finds the new text.
        QTest::newRow("sqlite: FTS5 with its own content")
            << "sqlite"
            << QStringList{"CREATE VIRTUAL TABLE f USING fts5(v, w)", "INSERT INTO f VALUES ('国 家', '幺'), ('简 体', NULL)"}
            << 1 << false
            << "INSERT INTO f (f) VALUES ('integrity-check')\nSELECT v, w FROM f WHERE f MATCH '國' OR f MATCH '簡' ORDER BY rowid"
            << QStringList{"國 家|么", "簡 體|<null>"} << 0 << QString();
        // The content table's name is that of a shadow table FTS5 would make for a table of its own.
        QTest::newRow("sqlite: FTS5 and FTS4 with external content")
            << "sqlite"
            << QStringList{"CREATE TABLE x5_content (id INTEGER PRIMARY KEY, v TEXT)",
                           "CREATE VIRTUAL TABLE x5 USING fts5(v, content='x5_content', content_rowid='id')",
                           "CREATE VIRTUAL TABLE x4 USING fts4(v, content=\"x5_content\")",
                           "INSERT INTO x5_content VALUES (1, '国 家'), (2, '幺')", "INSERT INTO x5 (x5) VALUES ('rebuild')",
                           "INSERT INTO x4 (x4) VALUES ('rebuild')"}
            << 1 << false
            << "INSERT INTO x5 (x5) VALUES ('integrity-check')\nINSERT INTO x4 (x4) VALUES ('integrity-check')\n"
               "SELECT (SELECT group_concat(rowid) FROM x5 WHERE x5 MATCH '國'), (SELECT group_concat(docid) FROM x4 "
               "WHERE x4 MATCH '么'), (SELECT count(*) FROM x5 WHERE x5 MATCH '国'), v FROM x5_content ORDER BY id"
            << QStringList{"1|2|0|國 家", "1|2|0|么"} << 0 << "全文索引已按其内容表重建";
        QTest::newRow("sqlite: table without rowid, text key")
            << "sqlite"
            << QStringList{"CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID",
                           "INSERT INTO t VALUES ('幺', '幺'), ('么', '么'), ('国', NULL)"}
            << 1 << false << "SELECT k, v FROM t ORDER BY k" << QStringList{"么|么", "國|<null>", "麼|麼"} << 0 << QString();

        // A child table inheriting from a parent is a table of its own: each is converted once.
        QTest::newRow("postgresql: inheritance, keyed and keyless")
            << "postgresql"
            << QStringList{"CREATE TABLE parent (id integer PRIMARY KEY, v text)", "CREATE TABLE child () INHERITS (parent)",
                           "INSERT INTO parent VALUES (1, '幺')", "INSERT INTO child VALUES (2, '幺')",
                           "CREATE TABLE loose (v text)", "CREATE TABLE loose_child (extra int) INHERITS (loose)",
                           "INSERT INTO loose VALUES ('幺')", "INSERT INTO loose_child VALUES ('幺', 1)"}
            << 1 << false << "SELECT v FROM parent UNION ALL SELECT v FROM loose"
            << QStringList{"么", "么", "么", "么"} << 0 << QString();
        QTest::newRow("postgresql: json, jsonb and text arrays")
            << "postgresql"
            << QStringList{"CREATE TABLE j (id integer PRIMARY KEY, a json, b jsonb, c text[], d varchar(10)[])",
                           "INSERT INTO j VALUES (1, '{\"国\": \"国家\"}', '{\"国\": [\"国\", 1]}', '{国,\"国 家\",NULL}', '{国}'),"
                           " (2, NULL, NULL, NULL, NULL)"}
            << 1 << false << "SELECT id, a::text, b::text, c::text, d::text FROM j ORDER BY id"
            << QStringList{"1|{\"国\": \"國家\"}|{\"国\": [\"國\", 1]}|{國,\"國 家\",NULL}|{國}", "2|<null>|<null>|<null>|<null>"}
            << 0 << QString();
        // Keys are names: two that would convert into one stay two. Text written as \u escapes
        // is converted too, and written back as valid JSON; a string that stays keeps its escapes.
        QTest::newRow("postgresql: json keys kept, escapes decoded")
            << "postgresql"
            << QStringList{"CREATE TABLE k (id integer PRIMARY KEY, a jsonb, b json)",
                           "INSERT INTO k VALUES (1, '{\"国\": 1, \"國\": \"国\"}', "
                           "'{\"\\u56fd\": \"\\u56fd\\n\\\"x\\\"\", \"n\": [\"a\\u0041\"]}')"}
            << 1 << false << "SELECT a::text, b::text, b->>'国' FROM k"
            << QStringList{"{\"国\": 1, \"國\": \"國\"}|{\"\\u56fd\": \"國\\n\\\"x\\\"\", \"n\": [\"a\\u0041\"]}|國\n\"x\""}
            << 0 << QString();
        QTest::newRow("postgresql: a type the job leaves alone is named")
            << "postgresql"
            << QStringList{"CREATE TABLE x (id integer PRIMARY KEY, v text, doc xml, tag xml)",
                           "INSERT INTO x VALUES (1, '国', '<a>国</a>', '<b/>')"}
            << 1 << false << "SELECT v, doc::text FROM x" << QStringList{"國|<a>国</a>"} << 0 << "doc (xml)";

        // Server default not strict: the job's own session is, so 國, which a gb2312 column
        // cannot hold, fails its record (whole) instead of being stored as "?".
        QTest::newRow("mariadb: gb2312 column on a non-strict server")
            << "mariadb"
            << QStringList{"SET GLOBAL sql_mode = ''",
                           "CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(10) CHARACTER SET gb2312, w VARCHAR(10) CHARACTER SET gb2312)",
                           "INSERT INTO t VALUES (1, '中文', '国'), (2, '中文', '字')"}
            << 1 << false << "SELECT id, v, w FROM t ORDER BY id" << QStringList{"1|中文|国", "2|中文|字"} << 1
            << "Incorrect string value"; // not a mix of collations
        QTest::newRow("mariadb: gb2312 column without a key")
            << "mariadb"
            << QStringList{"CREATE TABLE t (v VARCHAR(10) CHARACTER SET gb2312, n INT)",
                           "INSERT INTO t VALUES ('国', 1), ('国', 2), ('中文', 3)"}
            << 1 << false << "SELECT v, n FROM t ORDER BY n" << QStringList{"国|1", "国|2", "中文|3"} << 2 << QString();
        // latin1 and binary columns hold Chinese only as raw bytes. Without the option they are
        // left alone and named; with it, strict GB2312 (or BIG5) bytes are converted as bytes,
        // other values (Latin-1 text, a picture's bytes) stay as they are and are counted.
        QTest::newRow("mariadb: latin1 column holding GB2312 bytes, no option")
            << "mariadb"
            << QStringList{"CREATE TABLE o (id INT PRIMARY KEY, v VARCHAR(20) CHARACTER SET latin1, w VARCHAR(20))",
                           "INSERT INTO o VALUES (1, X'D6D0CEC4', '国'), (2, 'Café', NULL)"}
            << 1 << false << "SELECT HEX(v), w FROM o ORDER BY id" << QStringList{"D6D0CEC4|國", "436166E9|<null>"} << 0
            << "以原始字节存放的 GB2312 文字，未转换（可选用“转换原始 GB2312/BIG5 字节”）：v (varchar(20))";
        QTest::newRow("mariadb: legacy bytes, GB2312 to BIG5")
            << "mariadb"
            << QStringList{"CREATE TABLE g (id INT PRIMARY KEY, v VARCHAR(20) CHARACTER SET latin1, b VARBINARY(20), p BLOB, "
                           "u VARCHAR(20))",
                           "INSERT INTO g VALUES (1, X'D6D0CEC4', X'B9FA41', X'89504E47', '国'), (2, 'Café', NULL, X'D6D0', NULL),"
                           " (3, 'plain', 'x', NULL, NULL)"}
            << 1 << true << "SELECT HEX(v), HEX(b), HEX(p), u FROM g ORDER BY id"
            << QStringList{"A4A4A4E5|B0EA41|89504E47|國", "436166E9|<null>|A4A4|<null>", "706C61696E|78|<null>|<null>"} << 0
            << "列 v (varchar(20)) 有 1 个值不是有效的 GB2312 文本，保持原样";
        QTest::newRow("mariadb: legacy bytes without a key, BIG5 to GB2312")
            << "mariadb"
            << QStringList{"CREATE TABLE h (v VARCHAR(20) CHARACTER SET latin1, n INT)",
                           "INSERT INTO h VALUES (X'A4A4A4E5', 1), (X'A4A4A4E5', 2), (X'B0EA', 3), ('Café', 4)"}
            << 2 << true << "SELECT HEX(v), n FROM h ORDER BY n"
            << QStringList{"D6D0CEC4|1", "D6D0CEC4|2", "B9FA|3", "436166E9|4"} << 0
            << "列 v (varchar(20)) 有 1 个值不是有效的 BIG5 文本，保持原样";
        QTest::newRow("mariadb: binary collations and JSON")
            << "mariadb"
            << QStringList{"CREATE TABLE m (id INT PRIMARY KEY, a VARCHAR(10) BINARY, b TEXT COLLATE utf8mb4_bin, c JSON, "
                           "e ENUM('国', 'x'), d JSON)",
                           "INSERT INTO m VALUES (1, '国', '国家', '{\"国\": [\"国\", 1]}', '国', '{\"k\": \"\\\\u56fd\"}')"}
            << 1 << false << "SELECT a, b, c, e, d FROM m" << QStringList{"國|國家|{\"国\": [\"國\", 1]}|国|{\"k\": \"國\"}"} << 0
            << "e (enum('国','x'))";
        QTest::newRow("mariadb: no key, columns named like the job's own")
            << "mariadb"
            << QStringList{"CREATE TABLE q (c0 VARCHAR(10), o0 VARCHAR(10), korvane_n INT)",
                           "INSERT INTO q VALUES ('国', '国', 1), ('幺', '么', 2)"}
            << 1 << false << "SELECT c0, o0, korvane_n FROM q ORDER BY korvane_n" << QStringList{"國|國|1", "么|麼|2"} << 0 << QString();
        // A keyed text column: the key itself changes, and a converted key equals a later one's
        // original (幺 -> 么, 么 -> 麼).
        QTest::newRow("mariadb: VARCHAR key converted")
            << "mariadb"
            << QStringList{"CREATE TABLE t (k VARCHAR(10) PRIMARY KEY, v VARCHAR(10))",
                           "INSERT INTO t VALUES ('幺', '幺'), ('么', '么'), ('国', NULL)"}
            << 1 << false << "SELECT k, v FROM t" << QStringList{"么|么", "國|<null>", "麼|麼"} << 0 << QString();

        // Functions placed before pg_catalog on the database's search path are never what the
        // job's statements call: each of these fails when called.
        QTest::newRow("postgresql: search_path with functions of the same names first")
            << "postgresql"
            << QStringList{"CREATE SCHEMA evil",
                           "CREATE FUNCTION evil.octet_length(text) RETURNS integer LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION 'evil octet_length'; END $$",
                           "CREATE FUNCTION evil.char_length(text) RETURNS integer LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION 'evil char_length'; END $$",
                           "CREATE FUNCTION evil.unnest(anyarray) RETURNS SETOF anyelement LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION 'evil unnest'; END $$",
                           "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET search_path = evil, pg_catalog, public', "
                           "current_database()); END $$",
                           "CREATE TABLE e (id integer PRIMARY KEY, v text, doc xml)", "INSERT INTO e VALUES (1, '国', '<a>国</a>')"}
            << 1 << false << "SELECT v FROM e" << QStringList{"國"} << 0 << "doc (xml)";
        // A deferrable key is checked per record: one clash fails its record, not the table.
        QTest::newRow("postgresql: deferrable unique key")
            << "postgresql"
            << QStringList{"CREATE TABLE d (id integer PRIMARY KEY, v text UNIQUE DEFERRABLE INITIALLY DEFERRED)",
                           "INSERT INTO d VALUES (1, '简'), (2, '国'), (3, '國')"}
            << 1 << false << "SELECT id, v FROM d ORDER BY id" << QStringList{"1|簡", "2|国", "3|國"} << 1 << QString();
        // A key referenced by the table itself with ON UPDATE CASCADE, its children a chunk
        // later: the cascade converts their reference (once: 幺 -> 么, never 麼), and records it
        // moved are still found. A child table listed before its parent waits for it.
        QTest::newRow("postgresql: cascading self-reference and a child listed first")
            << "postgresql"
            << QStringList{"CREATE TABLE tree (k text PRIMARY KEY, up text REFERENCES tree (k) ON UPDATE CASCADE, v text)",
                           "INSERT INTO tree VALUES ('幺', NULL, '幺')",
                           "INSERT INTO tree SELECT 'n' || g, NULL, '国' FROM generate_series(1, 2500) g",
                           "INSERT INTO tree SELECT 'c' || g, '幺', '幺' FROM generate_series(1, 300) g",
                           "CREATE TABLE z_parent (k text PRIMARY KEY)", "INSERT INTO z_parent VALUES ('幺')",
                           "CREATE TABLE a_child (id integer PRIMARY KEY, p text REFERENCES z_parent (k) ON UPDATE CASCADE)",
                           "INSERT INTO a_child VALUES (1, '幺')"}
            << 1 << false
            << "SELECT (SELECT count(*) FROM tree), (SELECT count(*) FROM tree WHERE up = '么' AND v = '么'), "
               "(SELECT count(*) FROM tree WHERE v = '國'), (SELECT k FROM tree WHERE up IS NULL AND v = '么'), "
               "(SELECT p FROM a_child)"
            << QStringList{"2801|300|2500|么|么"} << 0 << QString();
        // Hash partitions on the converted key: records move between partitions, written
        // through the parent, and the partitions are not converted again on their own.
        QTest::newRow("postgresql: hash partitions on text")
            << "postgresql"
            << QStringList{"CREATE TABLE hp (k text PRIMARY KEY, v text) PARTITION BY HASH (k)",
                           "CREATE TABLE hp0 PARTITION OF hp FOR VALUES WITH (MODULUS 4, REMAINDER 0)",
                           "CREATE TABLE hp1 PARTITION OF hp FOR VALUES WITH (MODULUS 4, REMAINDER 1)",
                           "CREATE TABLE hp2 PARTITION OF hp FOR VALUES WITH (MODULUS 4, REMAINDER 2)",
                           "CREATE TABLE hp3 PARTITION OF hp FOR VALUES WITH (MODULUS 4, REMAINDER 3)",
                           "INSERT INTO hp SELECT '国' || g, '幺' || g FROM generate_series(1, 1000) g"}
            << 1 << false << "SELECT count(*), count(*) FILTER (WHERE k LIKE '國%' AND v LIKE '么%') FROM hp"
            << QStringList{"1000|1000"} << 0 << QString();
        QTest::newRow("mariadb: child listed first, ON UPDATE CASCADE")
            << "mariadb"
            << QStringList{"CREATE TABLE z_parent (k VARCHAR(10) PRIMARY KEY) ENGINE = InnoDB",
                           "CREATE TABLE a_child (id INT PRIMARY KEY, p VARCHAR(10), FOREIGN KEY (p) REFERENCES z_parent (k) "
                           "ON UPDATE CASCADE) ENGINE = InnoDB",
                           "INSERT INTO z_parent VALUES ('幺')", "INSERT INTO a_child VALUES (1, '幺')"}
            << 1 << false << "SELECT k, p FROM z_parent JOIN a_child" << QStringList{"么|么"} << 0 << QString();
        // Values longer than a packet once read as utf8mb4 (a gbk value) fail their record;
        // values that fit go in batches no larger than a packet.
        QTest::newRow("mariadb: values near and over max_allowed_packet")
            << "mariadb"
            << QStringList{"CREATE TABLE big (id INT PRIMARY KEY, v LONGTEXT CHARACTER SET gbk, w LONGTEXT)",
                           "INSERT INTO big VALUES (1, REPEAT('国', 400000), NULL)",
                           "INSERT INTO big VALUES (2, NULL, REPEAT('国', 300000)), (3, NULL, REPEAT('国', 300000)), "
                           "(4, NULL, REPEAT('国', 300000))",
                           "SET GLOBAL max_allowed_packet = 1048576"}
            << 1 << false << "SELECT id, LEFT(v, 1), LEFT(w, 1), CHAR_LENGTH(v), CHAR_LENGTH(w) FROM big ORDER BY id"
            << QStringList{"1|国|<null>|400000|<null>", "2|<null>|國|<null>|300000", "3|<null>|國|<null>|300000",
                           "4|<null>|國|<null>|300000"}
            << 1 << QString();

        // A column named with "%2" next to one named x1: the statements the job builds name each
        // column as it is, keyed and keyless.
        QTest::newRow("mariadb: column names holding %n")
            << "mariadb"
            << QStringList{"CREATE TABLE p (id INT PRIMARY KEY, x1 VARCHAR(10), `x%2` VARCHAR(10))",
                           "CREATE TABLE pk (x1 VARCHAR(10), `x%2` VARCHAR(10))", "INSERT INTO p VALUES (1, '国', '国家')",
                           "INSERT INTO pk VALUES ('国', '国家')"}
            << 1 << false << "SELECT x1, `x%2` FROM p UNION ALL SELECT x1, `x%2` FROM pk" << QStringList{"國|國家", "國|國家"}
            << 0 << QString();
        QTest::newRow("postgresql: column names holding %n")
            << "postgresql"
            << QStringList{"CREATE TABLE p (id int PRIMARY KEY, x1 text, \"x%2\" text)", "INSERT INTO p VALUES (1, '国', '国家')"}
            << 1 << false << "SELECT x1, \"x%2\" FROM p" << QStringList{"國|國家"} << 0 << QString();

        // Tables without a key, with columns that cannot be matched by value (floating point,
        // fractional times, bits), identical records, and texts that convert into each other's
        // originals: every record converted exactly once.
        const char* keyless[][2] = {
            {"sqlite", "CREATE TABLE k (v TEXT, f REAL, d TEXT, b INTEGER)"},
            {"postgresql", "CREATE TABLE k (v text, f double precision, d timestamp(6), b bit(3))"},
            {"mariadb", "CREATE TABLE k (v VARCHAR(20), f FLOAT, d DATETIME(6), b BIT(3))"},
            {"odbc", "CREATE TABLE k (v text, f double precision, d timestamp(6), b bit(3))"},
        };
        for (const auto& [engine, create] : keyless) {
            const QString bits = QString::fromLatin1(engine) == u"sqlite" ? QStringLiteral("5") : QStringLiteral("b'101'");
            QStringList setup{QString::fromUtf8(create)};
            for (const char* v : {"幺", "幺", "么", "幺么", "国"})
                setup.append(QStringLiteral("INSERT INTO k VALUES ('%1', 0.1, '2024-01-02 03:04:05.123456', %2)")
                                 .arg(QString::fromUtf8(v), bits));
            QTest::addRow("%s: no key, duplicates and inexact columns", engine)
                << QString::fromLatin1(engine) << setup << 1 << false << "SELECT v FROM k ORDER BY v"
                << QStringList{"么", "么", "么麼", "國", "麼"} << 0 << QString();
        }
    }

    void valuesAfterTheJob()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, setup);
        QFETCH(int, way);
        QFETCH(bool, legacyBytes);
        QFETCH(QString, check);
        QFETCH(QStringList, expected);
        QFETCH(int, failed);
        QFETCH(QString, rowNotes);
        TestDatabase db(engine);
        // Server-wide settings a case changes go back to their defaults afterwards.
        QStringList globals;
        for (const QString& statement : setup) {
            if (statement.startsWith(QStringLiteral("SET GLOBAL ")))
                globals.append(statement.section(u' ', 2, 2));
        }
        const auto restore = qScopeGuard([&] {
            for (const QString& name : globals)
                db.exec(QStringLiteral("SET GLOBAL %1 = DEFAULT").arg(name));
        });
        for (const QString& statement : setup)
            db.exec(statement);

        DatabaseHost host;
        DatabaseJob job;
        ConnectionRequest request = db.request();
        request.legacyBytes = legacyBytes;
        QVERIFY(connectTo(job, host, request));
        const JobResult summary = job.StartConData(way, host);
        QVERIFY(!summary.refused);
        QStringList statements = check.split(u'\n');
        const QString query = statements.takeLast();
        for (const QString& statement : statements)
            db.exec(statement);
        QStringList seen = lines(db, query);
        if (!query.contains(QStringLiteral("ORDER BY")))
            seen.sort();
        QCOMPARE(seen, expected);
        int failedInRows = 0;
        QString results;
        for (const Message& message : host.messages)
            results += QString::fromStdString("[" + message.title + "] " + message.text + "\n");
        for (const ShownRow& row : host.rows) {
            failedInRows += failedIn(row.result);
            results += QString::fromStdString(row.text + ": " + row.result + " (" + row.resultIcon + ")\n");
            QVERIFY2(row.resultIcon != "error", qPrintable(results));
        }
        QVERIFY2(failedInRows == failed, qPrintable(results));
        QCOMPARE(summary.failedRecords, std::uint64_t(failed));
        if (!rowNotes.isEmpty()) {
            QVERIFY2(results.contains(rowNotes), qPrintable(results));
            QVERIFY2(results.contains(QStringLiteral("(exclem)")), qPrintable(results));
        }
    }

    // 40 records fail; the first box offers to go on without asking, the user takes it: no
    // further box until one summary at the end, and the table's row counts all 40.
    void failureBoxOffersToStopAsking()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        db.exec(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY, v TEXT UNIQUE)"));
        QList<QVariantList> rows;
        for (int i = 0; i < 40; ++i) {
            rows.append({2 * i, QStringLiteral("发%1").arg(i)});
            rows.append({2 * i + 1, QStringLiteral("發%1").arg(i)}); // becomes 发i: taken
        }
        db.insertRows(QStringLiteral("INSERT INTO u VALUES (?, ?)"), rows);
        DatabaseHost host;
        host.failureAnswer = Answer::StopAsking;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        const JobResult summary = job.StartConData(2, host);

        QCOMPARE(summary.failures, std::size_t(40));
        QCOMPARE(summary.failedRecords, std::uint64_t(40));
        QCOMPARE(host.messages.size(), std::size_t(3)); // the question, one failure, the summary
        QCOMPARE(host.messages[1].buttons, Buttons::OkOrStopAsking);
        const Message& last = host.messages[2];
        QCOMPARE(last.buttons, Buttons::Ok);
        QCOMPARE(last.title, std::string("有错发生"));
        const QString listed = QString::fromStdString(last.text);
        QCOMPARE(listed.count(QStringLiteral("未能转换")), 20);
        QVERIFY(listed.contains(QStringLiteral("id=3 ")));
        QVERIFY(listed.endsWith(QStringLiteral("另有 19 处失败未列出。")));
        QCOMPARE(host.rows.at(0).result, std::string("已转换 40 条，失败 40 条"));
        QCOMPARE(host.rows.at(0).resultIcon, std::string("exclem"));
        QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM u WHERE v LIKE '發%'")).value(0).toInt(), 40);
    }

    // Another client updates and inserts records while the job is in the middle of the table:
    // it waits for the table's lock, so that no update is lost and nothing written meanwhile
    // stays unconverted; it goes on once the table is committed. The job's row counts exactly
    // the records that were there.
    void concurrentWriterWaitsForTheTable_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<QString>("kind");
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s keyed", engine) << QString::fromLatin1(engine) << true << QString();
            QTest::addRow("%s keyless", engine) << QString::fromLatin1(engine) << false << QString();
        }
        for (const char* kind : {"InnoDB", "MyISAM", "Aria"}) {
            QTest::addRow("mariadb %s keyed", kind) << "mariadb" << true << QString::fromLatin1(kind);
            QTest::addRow("mariadb %s keyless", kind) << "mariadb" << false << QString::fromLatin1(kind);
        }
        QTest::newRow("mariadb MEMORY keyed") << "mariadb" << true << "MEMORY";
    }
    void concurrentWriterWaitsForTheTable()
    {
        QFETCH(QString, engine);
        QFETCH(bool, keyed);
        QFETCH(QString, kind);
        constexpr int Records = 2500; // more than one chunk
        TestDatabase db(engine);
        createCountedTable(db, Records, keyed, kind);
        const ConnectionRequest request = db.request();
        const std::string table = engine == u"postgresql" ? "public.t" : "t";
        const QString suffixed = engine == u"mariadb" ? QStringLiteral("CONCAT(v, '国')") : QStringLiteral("v || '国'");

        using Clock = std::chrono::steady_clock;
        std::atomic<bool> writerFailed{false};
        Clock::time_point writerStarted;
        Clock::time_point writerDone;
        Clock::time_point lastTableStatus;
        std::thread writer;
        DatabaseHost host;
        host.onStatus = [&](const std::string& status) {
            const int position = positionIn(status, table);
            if (position == 0)
                return;
            lastTableStatus = Clock::now();
            if (position < 1500 || writer.joinable())
                return;
            writerStarted = Clock::now();
            writer = std::thread([&] {
                {
                    QSqlDatabase own = openOwn(request, QStringLiteral("writer"));
                    QSqlQuery query(own);
                    QStringList inserted;
                    for (int id = Records + 1; id <= Records + 50; ++id)
                        inserted.append(QStringLiteral("(%1, '简体%1', 0)").arg(id));
                    writerFailed = !query.exec(QStringLiteral("UPDATE t SET v = %1, n = n + 1 WHERE id <= 100 OR id > %2")
                                                   .arg(suffixed).arg(Records - 100))
                        || !query.exec(QStringLiteral("INSERT INTO t VALUES %1").arg(inserted.join(u',')));
                    if (writerFailed)
                        qWarning("writer: %s", qPrintable(query.lastError().text()));
                    writerDone = Clock::now();
                }
                QSqlDatabase::removeDatabase(QStringLiteral("writer"));
            });
        };
        DatabaseJob job;
        QVERIFY(connectTo(job, host, request));
        const JobResult summary = job.StartConData(1, host);
        QVERIFY2(writer.joinable(), qPrintable(joined(host.messagesTitled("有错发生"))));
        writer.join();
        QVERIFY(!writerFailed);
        QVERIFY2(summary.failures == 0, qPrintable(joined(host.messagesTitled("有错发生"))));
        QCOMPARE(host.rows.at(0).result, "OK! 已转换 " + std::to_string(Records) + " 条记录");
        // The writer tried while the table was in progress and got through only after it.
        QVERIFY(writerStarted < lastTableStatus);
        QVERIFY(writerDone > lastTableStatus);
        const auto count = [&](const QString& where) {
            return db.column(QStringLiteral("SELECT COUNT(*) FROM t WHERE %1").arg(where)).value(0).toInt();
        };
        const QString converted = engine == u"mariadb" ? QStringLiteral("CONCAT('簡體', id)") : QStringLiteral("'簡體' || id");
        QCOMPARE(count(QStringLiteral("1 = 1")), Records + 50);
        QCOMPARE(count(QStringLiteral("n = 1 AND v = %1").arg(engine == u"mariadb" ? QStringLiteral("CONCAT(%1, '国')").arg(converted)
                                                                                   : converted + QStringLiteral(" || '国'"))),
                 200);
        QCOMPARE(count(QStringLiteral("n = 0 AND id <= %1 AND v = %2").arg(Records).arg(converted)), Records - 200);
        QCOMPARE(count(QStringLiteral("id > %1 AND v LIKE '简体%'").arg(Records)), 50);
    }

    // A stop in the middle of a table whose engine has no transactions: what was written stays,
    // the row and the status line say exactly how much, and the question named the table.
    void stopOnATableWithoutTransactions_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<QString>("kind");
        QTest::newRow("MyISAM keyed") << true << "MyISAM";
        QTest::newRow("Aria keyed") << true << "Aria";
        QTest::newRow("MEMORY keyed") << true << "MEMORY";
        QTest::newRow("MyISAM keyless") << false << "MyISAM";
    }
    void stopOnATableWithoutTransactions()
    {
        QFETCH(bool, keyed);
        QFETCH(QString, kind);
        TestDatabase db(QStringLiteral("mariadb"));
        createCountedTable(db, 5000, keyed, kind);
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        host.onStatus = [&](const std::string& status) {
            if (positionIn(status, "t") >= 2000)
                host.requestStop();
        };
        const JobResult summary = job.StartConData(1, host);
        QVERIFY(summary.stopped);
        QVERIFY2(host.messages.at(0).text.find("不支持事务的表（停止或失败时，已写入的记录无法撤销）：t") != std::string::npos,
                 host.messages.at(0).text.c_str());
        const int written = db.column(QStringLiteral("SELECT COUNT(*) FROM t WHERE v LIKE '簡體%'")).value(0).toInt();
        const int untouched = db.column(QStringLiteral("SELECT COUNT(*) FROM t WHERE v LIKE '简体%'")).value(0).toInt();
        QCOMPARE(written + untouched, 5000);
        if (keyed)
            QVERIFY(written >= 2000 && written < 5000);
        const std::string count = std::to_string(written);
        QCOMPARE(host.rows.at(0).result, "已停止，本表不支持事务: 已转换 " + count + " 条");
        QCOMPARE(host.statuses.back(), "转换已停止：已完成 0 个表，表 t 不支持事务: 已转换 " + count + " 条");
    }

    // Problems of a whole table fail it once, with one message, and leave it as it was: a
    // SQLite file another connection holds a write lock on (after the busy time-out), a
    // PostgreSQL table the user may only read. A table whose rows row-level security hides
    // in part is converted as far as the user sees it, and its row says so.
    void wholeTableProblemsToldOnce()
    {
        TestDatabase lite(QStringLiteral("sqlite"));
        createCountedTable(lite, 3000, true, QString());
        lite.exec(QStringLiteral("CREATE TABLE u (v TEXT)"));
        lite.exec(QStringLiteral("INSERT INTO u VALUES ('国')"));
        ConnectionRequest request = lite.request();
        request.timeoutSeconds = 1;
        {
            QSqlDatabase holder = openOwn(request, QStringLiteral("holder"));
            QSqlQuery hold(holder);
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            DatabaseHost host;
            DatabaseJob job;
            QVERIFY(connectTo(job, host, request));
            QElapsedTimer waited;
            waited.start();
            const JobResult summary = job.StartConData(1, host);
            QVERIFY(waited.elapsed() >= 1900); // the busy time-out, once per table
            QCOMPARE(summary.failedTables, std::size_t(2));
            const std::vector<std::string> failures = host.messagesTitled("有错发生");
            QCOMPARE(failures.size(), std::size_t(2));
            QVERIFY2(failures[0].find("表正被其他连接使用") != std::string::npos, failures[0].c_str());
            for (const ShownRow& row : host.rows)
                QVERIFY2(row.result == "失败! 本表保持原样", row.result.c_str());
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QCOMPARE(lite.column(QStringLiteral("SELECT COUNT(*) FROM t WHERE v LIKE '简体%'")).value(0).toInt(), 3000);

        TestDatabase pg(QStringLiteral("postgresql"));
        const QString role = QStringLiteral("korvane_reader_%1").arg(QCoreApplication::applicationPid());
        pg.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
        const auto dropRole = qScopeGuard([&] {
            pg.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
            pg.exec(QStringLiteral("DROP ROLE %1").arg(role));
        });
        createCountedTable(pg, 3000, true, QString());
        pg.exec(QStringLiteral("GRANT SELECT ON t TO %1").arg(role));
        pg.exec(QStringLiteral("CREATE TABLE p (id integer PRIMARY KEY, v text)"));
        pg.exec(QStringLiteral("INSERT INTO p VALUES (1, '国'), (2, '国'), (3, '国')"));
        pg.exec(QStringLiteral("GRANT SELECT, UPDATE ON p TO %1").arg(role));
        pg.exec(QStringLiteral("ALTER TABLE p ENABLE ROW LEVEL SECURITY"));
        pg.exec(QStringLiteral("CREATE POLICY mine ON p USING (id <= 2)"));
        ConnectionRequest reader = pg.request();
        reader.user = role.toStdString();
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, reader));
        const JobResult summary = job.StartConData(1, host);
        QCOMPARE(summary.failures, std::size_t(1));
        QCOMPARE(summary.failedTables, std::size_t(1));
        QCOMPARE(host.rows.at(0).text, std::string("public.p"));
        QVERIFY2(host.rows.at(0).result.find("OK! 已转换 2 条记录；本表启用了行级安全策略") == 0, host.rows.at(0).result.c_str());
        QCOMPARE(host.rows.at(0).resultIcon, std::string("exclem"));
        QCOMPARE(host.rows.at(1).result, std::string("失败! 本表保持原样"));
        QCOMPARE(pg.column(QStringLiteral("SELECT v FROM p ORDER BY id")),
                 QVariantList({QStringLiteral("國"), QStringLiteral("國"), QStringLiteral("国")}));
        QCOMPARE(pg.column(QStringLiteral("SELECT COUNT(*) FROM t WHERE v LIKE '简体%'")).value(0).toInt(), 3000);
    }

    // A stop request in the middle of table b, once 2000 of its records are written (SQLite
    // writes a table in one statement: the stop interrupts it): b stays as it was, a stays
    // converted, c is not visited, and the row and the status line say so.
    void stopInTheMiddleOfATable_data()
    {
        addEngineRows(NativeEngines);
    }
    void stopInTheMiddleOfATable()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        const std::map<QString, int> sizes = {{QStringLiteral("a"), 300}, {QStringLiteral("b"), 9000}, {QStringLiteral("c"), 300}};
        for (const auto& [table, size] : sizes)
            db.createNumberedTable(table, size, QStringLiteral("简体"));
        const std::string b = engine == u"postgresql" ? "public.b" : "b";
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        const std::string shownForB = "正在转换表:" + b + "(";
        host.onStatus = [&](const std::string&) {
            const std::string& status = host.statuses.back();
            if (status.rfind(shownForB, 0) == 0 && std::stoi(status.substr(shownForB.size())) >= 2000)
                host.requestStop(); // as the stop button would
        };
        const JobResult summary = job.StartConData(1, host);
        QVERIFY(summary.stopped);
        QCOMPARE(host.rows.size(), std::size_t(2));
        QCOMPARE(host.rows[1].result, std::string("已停止，本表保持原样"));
        QCOMPARE(host.statuses.back(), "转换已停止：已完成 1 个表，表 " + b + " 保持原样");
        for (const auto& [table, size] : sizes) {
            const QString prefix = table == u"a" ? QStringLiteral("簡體") : QStringLiteral("简体");
            QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = %2").arg(table, db.engine() == u"mariadb"
                                                   ? QStringLiteral("CONCAT('%1', id)").arg(prefix)
                                                   : QStringLiteral("'%1' || id").arg(prefix)))
                         .value(0).toInt(),
                     size);
        }
    }

    // A stop while one long statement runs (MariaDB writes a keyless table in one statement,
    // PostgreSQL 2000 records at a time; a trigger makes each record take a millisecond) cancels
    // the statement instead of waiting for it: the trigger's calls, counted where no rollback
    // reaches (a MyISAM table, a sequence), stop short of the statement's records, and the
    // table is as it was.
    void stopCancelsALongStatement_data()
    {
        addEngineRows({QStringLiteral("postgresql"), QStringLiteral("mariadb")});
    }
    void stopCancelsALongStatement()
    {
        QFETCH(QString, engine);
        TestDatabase db(engine);
        constexpr int Records = 3000;
        const bool pg = engine == u"postgresql";
        db.exec(QStringLiteral("CREATE TABLE b (v %1)").arg(db.type(ColumnType::Text)));
        QList<QVariantList> values;
        for (int i = 1; i <= Records; ++i)
            values.append({QStringLiteral("简体%1").arg(i)});
        db.insertRows(QStringLiteral("INSERT INTO b VALUES (?)"), values);
        if (pg) {
            db.exec(QStringLiteral("CREATE SEQUENCE calls"));
            db.exec(QStringLiteral("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN PERFORM nextval('calls'), pg_sleep(0.001); RETURN NEW; END $$"));
            db.exec(QStringLiteral("CREATE TRIGGER slow BEFORE UPDATE ON b FOR EACH ROW EXECUTE FUNCTION slow()"));
        } else {
            db.exec(QStringLiteral("CREATE TABLE calls (n INT AUTO_INCREMENT PRIMARY KEY) ENGINE = MyISAM"));
            db.exec(QStringLiteral("CREATE TRIGGER slow BEFORE UPDATE ON b FOR EACH ROW "
                                   "BEGIN INSERT INTO calls VALUES (); SET @pause = SLEEP(0.001); END"));
        }
        DatabaseHost host;
        DatabaseJob job;
        QVERIFY(connectTo(job, host, db.request()));
        std::thread stopper;
        host.onStatus = [&](const std::string&) {
            if (!stopper.joinable() && host.statuses.back().rfind("正在转换表:", 0) == 0) {
                stopper = std::thread([&host] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    host.requestStop(); // as Ctrl-C would, while the statement runs
                });
            }
        };
        const JobResult summary = job.StartConData(1, host);
        QVERIFY(stopper.joinable());
        stopper.join();
        QVERIFY(summary.stopped);
        const std::vector<std::string> failures = host.messagesTitled("有错发生");
        QVERIFY2(failures.empty(), failures.empty() ? "" : failures.front().c_str());
        QCOMPARE(host.rows.at(0).result, std::string("已停止，本表保持原样"));
        const int calls = db.column(pg ? QStringLiteral("SELECT last_value FROM calls") : QStringLiteral("SELECT COUNT(*) FROM calls"))
                              .value(0).toInt();
        QVERIFY2(calls < (pg ? 2000 : Records), qPrintable(QString::number(calls)));
        QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM b WHERE v LIKE '简体%'")).value(0).toInt(), Records);
    }
};

QTEST_GUILESS_MAIN(DatabaseCasesTest)
#include "DatabaseCasesTest.moc"
