// SPDX-License-Identifier: GPL-3.0-or-later
// The phrase converter: known phrases with the shipped dictionaries, longest-match boundaries
// and line ends, text the dictionaries do not hold, conversion in parts, and agreement with the
// reference tool on text made of dictionary fragments.
#include "PhraseConverter.h"
#include "PhraseTableBuilder.h"
#include "Utf8.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using korvane::Direction;
using korvane::PhraseConverter;
using korvane::PhraseTable;

// Registering Direction as a metatype lets it serve as a QTest data column and a QFETCH type.
// Without it, addColumn<Direction> does not compile.
Q_DECLARE_METATYPE(korvane::Direction)

namespace {

// Each character becomes one element, including those outside the BMP, which QString stores as
// surrogate pairs. This lets counts returned by convertHead be taken as character counts.
std::u32string ucs4(const QString& text)
{
    const QList<uint> codes = text.toUcs4();
    return {codes.begin(), codes.end()};
}

// The reverse of ucs4; the size is cast because QString measures lengths in qsizetype.
QString qt(const std::u32string& text)
{
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// Converts the whole text in one call, as final input, into an output that starts empty.
QString converted(const PhraseConverter& converter, const QString& text)
{
    std::u32string out;
    converter.convert(ucs4(text), out);
    return qt(out);
}

// Converts in parts cut at the given sizes, the way a caller streaming a file would.
std::u32string convertedInParts(const PhraseConverter& converter, const std::u32string& text, std::mt19937& random)
{
    // out gathers the converted text. pending holds input already received but not yet converted:
    // the tail that convertHead held back plus the newest part.
    std::u32string out, pending;
    std::size_t at = 0;
    while (at < text.size()) {
        // Part sizes run from 0 to 39 and are clamped to what remains. For example, with 10 left
        // at position 5 and a draw of 37, the part is 5. Zero-size parts also occur, calling
        // convertHead again on unchanged pending text.
        const std::size_t size = std::min<std::size_t>(text.size() - at, random() % 40);
        pending.append(text, at, size);
        at += size;
        // convertHead appends the converted leading part of pending and returns how many
        // characters it consumed. Only those are erased, so a key that may still grow stays
        // pending.
        pending.erase(0, converter.convertHead(pending, out));
    }
    // Once all input is in, convert treats the held-back tail as the end of the text, so a key cut
    // there matches as it would in the whole-text run.
    converter.convert(pending, out);
    return out;
}

// Fails on a 60 s timeout, a crash or a nonzero exit code, logging the command and its standard
// error. A program that cannot start also fails, because waitForFinished returns false.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

// An unopenable file yields an empty array, so a missing output shows up as a line mismatch rather
// than an exception.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys and the first values of an exported reference dictionary.
QStringList keysAndValues(const QString& textFile)
{
    // Only lines with exactly two tab-separated fields count. The value field may list several
    // space-separated values, of which only the first is kept. For example, "k\tv1 v2" adds k and
    // v1.
    QStringList words;
    for (const QByteArray& line : readAll(textFile).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 2)
            words << QString::fromUtf8(fields[0]) << QString::fromUtf8(fields[1].split(' ').first());
    }
    return words;
}

// Text in which phrases overlap, are cut short, follow each other and are split by line ends.
std::u32string fragmentText(const QStringList& words, std::mt19937& random)
{
    // The empty glue appears three times in ten, so words often run straight into each other and
    // form new matches across their joins. The rest insert LF, CR LF, a space, ASCII, full-width
    // punctuation or a character outside the BMP.
    const std::u32string glue[] = {U"", U"", U"", U"\n", U"\r\n", U" ", U"ab12", U"，", U"😀", U"。"};
    std::u32string text;
    for (int i = 0; i < 40000; ++i) {
        // words is non-empty here because the caller checks it holds more than 500 entries before
        // calling.
        const std::u32string word = ucs4(words[static_cast<qsizetype>(random() % words.size())]);
        // cut runs from 0 to the word's length. Case 0 keeps a prefix, possibly empty, and case 1
        // a suffix. Cases 2 and 3 keep the whole word, so about half the words stay whole.
        const std::size_t cut = random() % (word.size() + 1);
        switch (random() % 4) {
        case 0: text += word.substr(0, cut); break;
        case 1: text += word.substr(cut); break;
        default: text += word; break;
        }
        text += glue[random() % std::size(glue)];
    }
    // The closing line end means the last line ends like the others. Splitting on '\n' then gives
    // a final empty element on both sides.
    return text + U"\n";
}

} // namespace

// Each _data slot supplies the rows for the slot of the same name without the suffix.
class PhraseConverterTest : public QObject {
    Q_OBJECT
private slots:
    void phrases_data();
    void phrases();
    void fixtureDictionary_data();
    void fixtureDictionary();
    void textOutsideTheDictionaries();
    void partsJoinToTheWhole();
    void matchesTheReferenceTool_data();
    void matchesTheReferenceTool();
};

void PhraseConverterTest::phrases_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    struct Case { const char* name; Direction direction; const char* in; const char* out; };
    // Short names keep the case table in aligned columns.
    const Direction gb = Direction::GBToBig, big = Direction::BigToGB;
    const Case cases[] = {
        // Characters with several counterparts, each in a phrase that decides it.
        {"头发", gb, "头发", "頭髮"},     {"干燥", gb, "干燥", "乾燥"},     {"干部", gb, "干部", "幹部"},
        {"后来", gb, "后来", "後來"},     {"皇后", gb, "皇后", "皇后"},     {"里面", gb, "里面", "裡面"},
        {"公里", gb, "公里", "公里"},     {"面条", gb, "面条", "麵條"},     {"著作", gb, "著作", "著作"},
        {"着急", gb, "着急", "著急"},     {"乾隆", gb, "乾隆", "乾隆"},     {"发展", gb, "发展", "發展"},
        {"理发", gb, "理发", "理髮"},
        {"頭髮", big, "頭髮", "头发"},    {"乾燥", big, "乾燥", "干燥"},    {"幹部", big, "幹部", "干部"},
        {"後來", big, "後來", "后来"},    {"皇后", big, "皇后", "皇后"},    {"裡面", big, "裡面", "里面"},
        {"公里", big, "公里", "公里"},    {"麵條", big, "麵條", "面条"},    {"著作", big, "著作", "著作"},
        {"著急", big, "著急", "著急"},    {"乾隆", big, "乾隆", "乾隆"},    {"發展", big, "發展", "发展"},
        {"理髮", big, "理髮", "理发"},
        // A longer phrase wins over the phrase it starts with, and gives way to it when cut.
        {"蛮干 then 蛮干淨", gb, "蛮干，蛮干淨", "蠻幹，蠻乾淨"},
        {"反复 then 反复制", gb, "反复，反复制", "反覆，反複製"},
        // A phrase at the end of a line, and one split by a line end, which must not match.
        {"phrase before LF", gb, "理发\n理发", "理髮\n理髮"},
        {"phrase split by LF", gb, "理\n发", "理\n發"},
        {"phrase split by CR LF", gb, "头\r\n发", "頭\r\n發"},
        {"phrase split by CR", gb, "理\r发", "理\r發"},
        {"phrase split by LF, BIG5", big, "理\n髮", "理\n发"},
        {"empty", gb, "", ""},
    };
    // Each row is named after its case, and its texts are decoded from UTF-8 literals.
    for (const Case& c : cases)
        QTest::newRow(c.name) << c.direction << QString::fromUtf8(c.in) << QString::fromUtf8(c.out);
}

void PhraseConverterTest::phrases()
{
    QFETCH(Direction, direction);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // A converter made from a direction alone uses the shipped dictionaries for that direction.
    QCOMPARE(converted(PhraseConverter(direction), input), expected);
}

void PhraseConverterTest::fixtureDictionary_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Dictionary: a->A, ab->XY, abcd->WXYZ, c->C, cd->cd (its own output), e->EE.
    const char* cases[][3] = {
        {"longest key", "abcd", "WXYZ"},
        {"back to the longest complete key", "abce", "XYCEE"},
        {"single character", "a", "A"},
        {"key of its own output blocks a shorter one", "cd", "cd"},
        {"longer output", "ee", "EEEE"},
        {"text ends inside a key", "abc", "XYC"},
        {"no key", "xyz", "xyz"},
        {"line end between", "a\nb", "A\nb"},
    };
    // The case texts are ASCII, so QString's const char* constructor reads them unchanged.
    for (const auto& c : cases)
        QTest::newRow(c[0]) << QString(c[1]) << QString(c[2]);
}

void PhraseConverterTest::fixtureDictionary()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    korvane::PhraseTableBuilder builder;
    // The table is built in memory, so each case below can be traced by hand against these six
    // keys.
    for (const auto& [key, output] : {std::pair{U"a", U"A"}, {U"ab", U"XY"}, {U"abcd", U"WXYZ"}, {U"c", U"C"},
                                      {U"cd", U"cd"}, {U"e", U"EE"}})
        builder.add(key, output);
    const PhraseTable table = PhraseTable::fromBinary(builder.build());
    // Every key here is ASCII, so the table must report having an ASCII key.
    QVERIFY(table.hasAsciiKey());
    // Trace of "abce": at a, the walk passes ab toward abcd and fails at e, so it backs up to the
    // longest complete key, ab, giving XY. Next, c cannot extend to cd because e follows, so it
    // gives C. Finally e gives EE, for XYCEE in all.
    QCOMPARE(converted(PhraseConverter(table), input), expected);
}

void PhraseConverterTest::textOutsideTheDictionaries()
{
    // ASCII, Latin, symbols, kana, hangul, an emoji, and values that are no code point.
    std::u32string text = U"Hello, wörld!\r\n\t~ ½ ‰ かなカナ 한국어 😀 \U0010FFFF";
    // A lone surrogate, a value one past the last code point, and all ones. None is a code point,
    // yet each must come out unchanged.
    text += {char32_t(0xD800), char32_t(0x110000), char32_t(0xFFFFFFFF), U'\n'};
    for (const Direction direction : {Direction::GBToBig, Direction::BigToGB}) {
        // Starting from a non-empty output checks that convert appends rather than replaces.
        std::u32string out = U"kept:";
        PhraseConverter(direction).convert(text, out);
        QVERIFY(out == U"kept:" + text);
    }
}

void PhraseConverterTest::partsJoinToTheWhole()
{
    // The fixed seed makes failures reproducible. The generator is shared across rounds and
    // directions, so every round cuts the text differently.
    std::mt19937 random(7);
    // The 300 x's are far longer than any part, so several parts hold no key at all. Phrases sit
    // at both ends of the text.
    const std::u32string text = ucs4(QString::fromUtf8("蛮干淨，蛮干。头发\n理发\r\n反复制反复 ab 后来皇后里面公里面条")).append(300, U'x')
                                + ucs4(QString::fromUtf8("乾隆著作着急发展理"));
    for (const Direction direction : {Direction::GBToBig, Direction::BigToGB}) {
        const PhraseConverter converter(direction);
        std::u32string whole;
        // One call over the whole text gives the result that every way of cutting it must
        // reproduce.
        converter.convert(text, whole);
        for (int round = 0; round < 50; ++round)
            QVERIFY(convertedInParts(converter, text, random) == whole);
    }
    // A key still open at the end of a part is held back, and converted once it is complete.
    std::u32string out;
    const PhraseConverter converter(Direction::GBToBig);
    // 好 can be settled, but 蛮干 may still grow into 蛮干淨, so only one character is consumed and out
    // holds just 好.
    QCOMPARE(converter.convertHead(U"好蛮干", out), std::size_t(1));
    QCOMPARE(qt(out), QString::fromUtf8("好"));
}

void PhraseConverterTest::matchesTheReferenceTool_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("dictionaries");
    // config selects the reference tool's settings. The listed dictionaries are exported to supply
    // the words from which the input text is built.
    QTest::newRow("GB->BIG5") << Direction::GBToBig << "s2tw.json" << QStringList{"STPhrases", "TWVariants", "TSPhrases"};
    QTest::newRow("BIG5->GB") << Direction::BigToGB << "t2s.json" << QStringList{"TSPhrases", "STPhrases"};
}

void PhraseConverterTest::matchesTheReferenceTool()
{
    QFETCH(Direction, direction);
    QFETCH(QString, config);
    QFETCH(QStringList, dictionaries);
    // The temporary folder, with the exported dictionaries and both text files, is removed when
    // the test ends.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QStringList words;
    for (const QString& name : dictionaries) {
        const QString text = work.filePath(name + ".txt");
        // Each binary dictionary is exported as text, one key and its values per line. The test
        // fails if the tool is absent or fails.
        QVERIFY(run("opencc_dict", {"-i", "/usr/share/opencc/" + name + ".ocd2", "-o", text, "-f", "ocd2", "-t", "text"}));
        words += keysAndValues(text);
    }
    // Guards against an export that yields almost nothing, which would make the comparison say
    // little.
    QVERIFY(words.size() > 500);
    // A fixed seed gives the same input text on every run.
    std::mt19937 random(20240611);
    const std::u32string input = fragmentText(words, random);
    std::string utf8;
    korvane::encodeUtf8(input, utf8);
    QFile in(work.filePath("in.txt"));
    // The input is never empty, so a write of zero bytes signals a failure.
    QVERIFY(in.open(QIODevice::WriteOnly) && in.write(utf8.data(), qint64(utf8.size())) > 0);
    in.close();
    QVERIFY(run("opencc", {"-c", config, "-i", in.fileName(), "-o", work.filePath("out.txt")}));

    std::u32string out;
    PhraseConverter(direction).convert(input, out);
    // Both outputs are split at LF and compared line by line, so a mismatch names one line
    // together with its input.
    const QStringList expected = QString::fromUtf8(readAll(work.filePath("out.txt"))).split('\n');
    const QStringList actual = qt(out).split('\n');
    // The line counts are checked first so that indexing actual below stays in range.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype line = 0; line < expected.size(); ++line) {
        if (actual[line] != expected[line])
            QFAIL(qPrintable(QString("line %1: input %2\n  reference %3\n  converted %4")
                                 .arg(line + 1).arg(qt(input).split('\n')[line], expected[line], actual[line])));
    }
}

// Builds a main without a GUI application. The moc include supplies the meta-object code that the
// Q_OBJECT class defined in this file needs.
QTEST_GUILESS_MAIN(PhraseConverterTest)
#include "PhraseConverterTest.moc"
