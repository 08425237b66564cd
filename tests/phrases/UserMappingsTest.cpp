// SPDX-License-Identifier: GPL-3.0-or-later
// The user's mappings file: what is read, what is reported and skipped, and how the mappings
// take precedence in the phrase converter.
#include "PhraseConverter.h"
#include "UserMappings.h"

#include <QTemporaryDir>
#include <QtTest>

using korvane::Direction;
using korvane::PhraseConverter;
using korvane::UserMappings;

// Needed for Direction columns and QFETCH in the data-driven tests.
Q_DECLARE_METATYPE(korvane::Direction)

namespace {

// Renders each problem as "line kind", indexing names by the kind's integer value, so the array
// must follow ProblemKind's order. A Repeated problem also names its earlier line, as in "11
// Repeated of 10".
QStringList problemsOf(const UserMappings& mappings)
{
    static const char* const names[] = {"NotUtf8",     "NoTab",            "ExtraTab",      "EmptySource", "EmptyTarget",
                                        "SpaceAround", "ControlCharacter", "TargetTooLong", "Repeated",    "UnknownSection"};
    QStringList list;
    for (const auto& problem : mappings.problems()) {
        list << QString("%1 %2").arg(problem.line).arg(names[static_cast<int>(problem.kind)]);
        if (problem.kind == UserMappings::ProblemKind::Repeated)
            list.back() += QString(" of %1").arg(problem.earlierLine);
    }
    return list;
}

// The converter holds a pointer to mappings and lives only within this statement, so the mappings
// outlive it.
QString converted(Direction direction, const UserMappings& mappings, const QString& text)
{
    const QList<uint> codes = text.toUcs4();
    std::u32string out;
    PhraseConverter(direction, &mappings).convert(std::u32string(codes.begin(), codes.end()), out);
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace

class UserMappingsTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void describesAProblem();
    void takesPrecedence_data();
    void takesPrecedence();
    void keepsOneCharacterMappingsForTableMode();
    void load();
    void loadFromFolder();
};

// Each row gives the file's bytes, the problems expected in order, and the number of mappings kept
// for each direction.
void UserMappingsTest::parse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<int>("gbToBig");
    QTest::addColumn<int>("bigToGB");
    // Blank lines, whitespace-only lines and comment lines starting with #, even indented, are
    // skipped. Lines outside any section count for both directions.
    QTest::newRow("mappings, comments, blank lines")
        << QByteArray("# my fixes\n头发\t頭髮\n\n   \n  # indented\n干\t乾\n") << QStringList{} << 2 << 2;
    // The byte order mark is dropped, and the CR before LF is not taken into the target.
    QTest::newRow("byte order mark and CR LF")
        << QByteArray("\xEF\xBB\xBF头发\t頭髮\r\n干\t乾\r\n") << QStringList{} << 2 << 2;
    // A lone CR ends a line, and a last line without a line end is still read.
    QTest::newRow("lone CR, no last line end") << QByteArray("头发\t頭髮\r干\t乾") << QStringList{} << 2 << 2;
    QTest::newRow("malformed lines")
        << QByteArray("头发 頭髮\n"            // 1: a space for the TAB
                      "头发\t頭髮\t頭发\n"     // 2
                      "\t頭髮\n"               // 3
                      "头发\t\n"               // 4
                      "头发 \t頭髮\n"          // 5: would never match
                      "\xFF\xFE\t\xE9\n"       // 6: Latin-1, not UTF-8
                      "头\x01发\t頭髮\n"       // 7
                      "[gb2bog]\n"             // 8
                      "面\t" + QString(256, QChar(0x9EB5)).toUtf8() + "\n" // 9
                      "理发\t理髮\n"           // 10: the one good line
                      "理发\t理發\n")          // 11
        << QStringList{"1 NoTab", "2 ExtraTab", "3 EmptySource", "4 EmptyTarget", "5 SpaceAround", "6 NotUtf8",
                       "7 ControlCharacter", "8 UnknownSection", "9 TargetTooLong", "11 Repeated of 10"}
        << 1 << 1;
    QTest::newRow("sections")
        << QByteArray("头发\t頭髮\n[gb2big]\n干\t乾\n[BIG2GB]\n干\t幹\n乾\t干\n") << QStringList{} << 2 << 3;
    QTest::newRow("a line for both directions, then one for one of them")
        << QByteArray("干\t乾\n[big2gb]\n干\t幹\n") << QStringList{"3 Repeated of 1"} << 1 << 1;
    // An empty file gives no problems and no mappings.
    QTest::newRow("empty file") << QByteArray() << QStringList{} << 0 << 0;
}

void UserMappingsTest::parse()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, problems);
    QFETCH(int, gbToBig);
    QFETCH(int, bigToGB);
    const UserMappings mappings = UserMappings::parse(file.toStdString());
    QCOMPARE(problemsOf(mappings), problems);
    QCOMPARE(int(mappings.count(Direction::GBToBig)), gbToBig);
    QCOMPARE(int(mappings.count(Direction::BigToGB)), bigToGB);
    // The direction's table is empty exactly when no mapping applies to that direction.
    QCOMPARE(mappings.table(Direction::GBToBig).empty(), gbToBig == 0);
}

void UserMappingsTest::describesAProblem()
{
    const UserMappings mappings = UserMappings::parse("理发\t理髮\n\n理发\t理發\n");
    QCOMPARE(mappings.problems().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(describe(mappings.problems()[0])),
             QString("line 3: the source is mapped already on line 1; line skipped"));
}

void UserMappingsTest::takesPrecedence_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const Direction gb = Direction::GBToBig, big = Direction::BigToGB;
    // Without mappings, the shipped dictionaries alone decide the output.
    QTest::newRow("no mappings") << gb << QByteArray() << "头发很长，干部" << "頭髮很長，幹部";
    QTest::newRow("a phrase") << gb << QByteArray("头发\t頭发\n") << "头发很长" << "頭发很長";
    // One longest match over the user's keys and the dictionary's, the user's winning a tie.
    QTest::newRow("a character yields to a longer dictionary phrase")
        << gb << QByteArray("干\t乾\n") << "干部，干" << "幹部，乾";
    // The user's one-character key loses to the dictionary's 头发 where that phrase occurs, and
    // converts the lone 头.
    QTest::newRow("头->頭 leaves 头发 to the dictionary") << gb << QByteArray("头\t頭\n") << "头发，头" << "頭髮，頭";
    // 头发 and 发出 are longer dictionary matches, so 发 becomes 發 in them. Only the last 发, covered by
    // no longer phrase, takes the user's 髮.
    QTest::newRow("发->髮 where no longer phrase covers it, over the dictionary's 发")
        << gb << QByteArray("发\t髮\n") << "头发，发出，发" << "頭髮，發出，髮";
    // Both keys are two characters long, and the tie goes to the user's.
    QTest::newRow("a user's phrase as long as the dictionary's wins") << gb << QByteArray("头发\t头髮\n") << "头发" << "头髮";
    // The user's 干部们 (3) beats the dictionary's 干部 (2). The second 干部 falls to the dictionary,
    // since 2 beats the user's 干 (1).
    QTest::newRow("a longer user phrase") << gb << QByteArray("干\t乾\n干部们\t幹部們!\n") << "干部们干部" << "幹部們!幹部";
    // Matching runs left to right, longest at each position. At 理, the dictionary's 理发 is taken,
    // so the user's 发展 is never tried there.
    QTest::newRow("a dictionary phrase starting before the user's key")
        << gb << QByteArray("发展\t发展\n") << "理发展，发展" << "理髮展，发展";
    // The target goes out as it stands, with no further conversion.
    QTest::newRow("target written as it stands") << gb << QByteArray("里\t裏\n") << "里" << "裏";
    // Keys match case-sensitively, so "ok" passes through unchanged.
    QTest::newRow("an ASCII key") << gb << QByteArray("OK\t好\n") << "OK, ok, OK" << "好, ok, 好";
    QTest::newRow("BIG5->GB phrase") << big << QByteArray("頭髮\t头髮\n") << "頭髮" << "头髮";
    // A mapping in the [big2gb] section does not apply when converting GB->BIG.
    QTest::newRow("a section of the other direction") << gb << QByteArray("[big2gb]\n头发\t头髮\n") << "头发" << "頭髮";
    QTest::newRow("a section of this direction") << big << QByteArray("[big2gb]\n乾隆\t干隆\n") << "乾隆" << "干隆";
    // The line with a space before the TAB is skipped (SpaceAround), so the dictionary's
    // conversion stands.
    QTest::newRow("a skipped line changes nothing") << gb << QByteArray("头发 \t头发\n") << "头发" << "頭髮";
}

void UserMappingsTest::takesPrecedence()
{
    QFETCH(Direction, direction);
    QFETCH(QByteArray, file);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const UserMappings mappings = UserMappings::parse(file.toStdString());
    QCOMPARE(converted(direction, mappings, input), expected);
}

void UserMappingsTest::keepsOneCharacterMappingsForTableMode()
{
    // Only mappings whose source and target are one character each are kept. 头发 and the
    // two-character target of 後 drop out. 乾→乾 lies in [big2gb], so only BigToGB gets it, after 干
    // in file order.
    const UserMappings mappings = UserMappings::parse("干\t乾\n头发\t頭髮\n後\t后来\n[big2gb]\n乾\t乾\n");
    using List = std::vector<korvane::CharacterMapping>;
    QCOMPARE(mappings.characterMappings(Direction::GBToBig), (List{{U'干', U'乾'}}));
    QCOMPARE(mappings.characterMappings(Direction::BigToGB), (List{{U'干', U'乾'}, {U'乾', U'乾'}}));
}

void UserMappingsTest::load()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("mappings.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("头发\t頭髮\nbad line\n") > 0);
    file.close();

    // load fills an existing object and reports failure through the error string.
    UserMappings mappings;
    std::string error;
    // Problem lines do not make load fail; they are recorded and skipped.
    QVERIFY(UserMappings::load(path.toStdString(), mappings, &error));
    QCOMPARE(mappings.count(Direction::GBToBig), std::size_t(1));
    QCOMPARE(QString::fromStdString(mappings.file().string()), path);
    QCOMPARE(problemsOf(mappings), QStringList{"2 NoTab"});

    // Both a missing file and a folder fail to load. The error starts with the path and ": ", and
    // the mappings read earlier stay.
    for (const QString& unreadable : {folder.filePath("missing.txt"), folder.path()}) {
        error.clear();
        QVERIFY(!UserMappings::load(unreadable.toStdString(), mappings, &error));
        QVERIFY2(QString::fromStdString(error).startsWith(unreadable + ": "), error.c_str());
        QCOMPARE(mappings.count(Direction::GBToBig), std::size_t(1)); // left as it was
    }
}

// The configuration folder's file: none there means no mappings; one that cannot be read fails.
void UserMappingsTest::loadFromFolder()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Starting with a mapping shows that a folder without the file leaves no mappings and no file
    // path.
    UserMappings mappings = UserMappings::parse("头发\t頭髮\n");
    std::string error;
    QVERIFY(UserMappings::loadFromFolder(folder.path().toStdString(), mappings, &error));
    QCOMPARE(mappings.count(Direction::GBToBig), std::size_t(0));
    QVERIFY(mappings.file().empty());

    // FileName is the name looked for inside the configuration folder.
    const QString path = folder.filePath(UserMappings::FileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("干\t乾\n") > 0);
    file.close();
    QVERIFY(UserMappings::loadFromFolder(folder.path().toStdString(), mappings, &error));
    QCOMPARE(mappings.count(Direction::GBToBig), std::size_t(1));
    QCOMPARE(QString::fromStdString(mappings.file().string()), path);

    // A folder standing in place of the file cannot be read, so loading fails with the path at the
    // start of the error.
    QVERIFY(QFile::remove(path) && QDir(folder.path()).mkdir(UserMappings::FileName));
    QVERIFY(!UserMappings::loadFromFolder(folder.path().toStdString(), mappings, &error));
    QVERIFY2(QString::fromStdString(error).startsWith(path + ": "), error.c_str());
}

// Builds a main without a GUI application for this test class.
QTEST_GUILESS_MAIN(UserMappingsTest)
#include "UserMappingsTest.moc"
