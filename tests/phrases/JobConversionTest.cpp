// SPDX-License-Identifier: GPL-3.0-or-later
// How a job converts: the converter JobConversion gives for each mode and encoding class, fed
// whole, in two blocks cut at every place and byte by byte; the user's mappings in both modes;
// the output bound; the patched tables; and Unicode values for the database job.
#include "BlockSplits.h"
#include "ConversionTables.h"
#include "JobConversion.h"
#include "LegacyEncoding.h"
#include "MappedTables.h"
#include "PairKernel.h"
#include "TextConverter.h"
#include "UnicodeConversion.h"
#include "UserMappings.h"
#include "Utf8.h"
#include "SampleText.h"

#include <QtTest>

#include <random>

using korvane::ConversionMode;
using korvane::Direction;
using korvane::EncodingClass;
using korvane::JobConversion;
using korvane::UserMappings;
using korvane::testing::convertInBlocks;
using korvane::testing::Converted;
using korvane::testing::Big5Zhong;

Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(EncodingClass)
Q_DECLARE_METATYPE(ConversionMode)

namespace {

constexpr Direction GB = Direction::GBToBig;
constexpr Direction BIG = Direction::BigToGB;

QByteArray hexOf(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex();
}

// What the tables alone give: the converter of the class without any mappings.
std::string plainTables(Direction direction, EncodingClass encodingClass, std::string_view text)
{
    korvane::TextConverter converter(direction, encodingClass);
    return convertInBlocks(converter, {text}).bytes;
}

// Text in the source encoding of `direction` (GB2312/GBK or BIG5/CP950).
std::string encodeSource(Direction direction, std::u32string_view text)
{
    const Direction writing = direction == GB ? BIG : GB; // whose target is this source
    std::string bytes;
    for (const char32_t c : text) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        const korvane::DoubleByteCode code = korvane::encodeTarget(writing, c);
        bytes += static_cast<char>(code >> 8);
        bytes += static_cast<char>(code & 0xFF);
    }
    return bytes;
}

// Phrases whose characters have several counterparts, cut and glued with line ends, spaces,
// ASCII and punctuation, so that blocks end inside phrases and characters alike.
std::u32string phraseText(std::mt19937& random, bool traditional)
{
    static const std::u32string simplified[] = {U"头发", U"干燥", U"干部", U"后来", U"皇后",   U"里面",
                                                U"公里", U"面条", U"著作", U"着急", U"发展", U"理发",
                                                U"蛮干", U"反复制", U"中华人民共和国"};
    static const std::u32string traditionalWords[] = {U"頭髮", U"乾燥", U"幹部", U"後來", U"裡面",
                                                      U"麵條", U"著急", U"發展", U"理髮", U"乾隆"};
    static const std::u32string glue[] = {U"", U"", U"\n", U"\r\n", U"\r", U" ", U"ab1", U"，"};
    std::u32string text;
    for (int i = 0; i < 60; ++i) {
        const std::u32string& word = traditional ? traditionalWords[random() % std::size(traditionalWords)]
                                                 : simplified[random() % std::size(simplified)];
        text += random() % 4 == 0 ? word.substr(random() % word.size()) : word;
        text += glue[random() % std::size(glue)];
    }
    return text;
}

} // namespace

class JobConversionTest : public QObject {
    Q_OBJECT
private slots:
    void convert_data();
    void convert();
    void blockEndsChangeNothing();
    void outputStaysWithinItsBound();
    void patchedTablesDifferOnlyAtTheUsersCharacters();
    void countsTheMappingsItApplies();
    void values_data();
    void values();
};

void JobConversionTest::convert_data()
{
    QTest::addColumn<ConversionMode>("mode");
    QTest::addColumn<QByteArray>("mappings");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<EncodingClass>("encodingClass");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // hex; "tables" = what the tables alone give
    QTest::addColumn<int>("fills");
    QTest::addColumn<bool>("valid");
    const auto row = [](const char* name, ConversionMode mode, const char* mappings, Direction direction, EncodingClass c,
                        const char* in, const char* out, int fills = 0, bool valid = true) {
        QTest::newRow(name) << mode << QByteArray(mappings) << direction << c << QByteArray(in) << QByteArray(out) << fills << valid;
    };
    using C = EncodingClass;
    const auto P = ConversionMode::Phrases, T = ConversionMode::Tables;
    // 头发干燥\r\n理发 -> 頭髮乾燥\r\n理髮: phrases decide 发 and 干, whole across any block end.
    row("gb2312 phrases", P, "", GB, C::Strict, "cdb7b7a2b8c9d4ef0d0ac0edb7a2", "c059be76b0aec0ea0d0ab27abe76");
    // 头\n发 -> 頭\n發, not the phrase 頭髮.
    row("gb2312 phrase split by a line end", P, "", GB, C::Strict, "cdb70ab7a2", "c0590ab56f");
    // 頭髮，後來裡面 -> 头发，后来里面
    row("big5 phrases", P, "", BIG, C::Strict, "c059be76a141abe1a8d3b8ccadb1", "cdb7b7a2a3acbaf3c0b4c0efc3e6");
    // GBK 頭髮乾燥，头发啰嗦 -> 頭髮乾燥，頭髮囉嗦: 啰, which BIG5 lacks, has a counterpart it holds.
    row("gbk with traditional characters", P, "", GB, C::Wider, "ee5ef38cc7acd4efa3accdb7b7a286aae0c2",
        "c059be76b0aec0eaa141c059be76c56fb6db");
    // Big5-HKSCS 嘅頭髮 -> GBK 嘅, 头发
    row("big5-hkscs", P, "", BIG, C::Wider, "9defc059be76", "86fecdb7b7a2");
    // ・ and ― : BIG5 lacks them, the tables' counterparts · and — it holds; ∶ is filled.
    row("gb2312 the target lacks: counterpart, then fill", P, "", GB, C::Strict, "a1a4a1aaa1c3", "a150a158a140", 1);
    // ‧ -> the tables' ・; 訢's dictionary form is outside GBK, so 訢 itself (GBK D444); € filled.
    row("big5 the target lacks: counterpart, then fill", P, "", BIG, C::Strict, "a145b360a3e1", "a1a4d444a1a1", 1);
    row("gb2312 bytes of no character copied", P, "", GB, C::Strict, "cdb7ffb7a28140", "c059ffb56f8140", 0, false);
    row("utf-8 gb->big5", P, "", GB, C::Utf8, "e5a4b4e58f9120f09f988020e5b9b2e787a50ae790860ae58f91",
        "e9a0ade9abae20f09f988020e4b9bee787a50ae790860ae799bc");
    row("utf-8 big5->gb", P, "", BIG, C::Utf8, "e9a0ade9abae20f09f988020e5be8ce4be860a",
        "e5a4b4e58f9120f09f988020e5908ee69da50a");
    row("utf-8 invalid bytes copied", P, "", GB, C::Utf8, "e5a4b4ffe58f", "e9a0adffe58f", 0, false);
    row("empty text", P, "", BIG, C::Wider, "", "");
    // The user's mappings and the dictionary: the longer match wins, the user's a tie; a target
    // the encoding cannot hold (发 in BIG5) is written as the fill, counted.
    row("user's character in phrase mode", P, "干\t乾\n", GB, C::Strict, "b8c9a3ac", "b0aea141");
    row("user's character within a longer phrase", P, "干\t乾\n", GB, C::Strict, "b8c9b2bf", "b746b3a1");
    row("user's phrase in phrase mode", P, "头发\t頭发\n", GB, C::Strict, "cdb7b7a2b3a4", "c059a140aaf8", 1);
    row("user's phrase in utf-8", P, "头发\t頭发\n", GB, C::Utf8, "e5a4b4e58f91", "e9a0ade58f91");
    // Undecodable text has no characters: the tables convert it byte-wise, in phrase mode too.
    row("undecodable in phrase mode", P, "", GB, C::Undecodable, "cdb780b7a2", "tables");
    // Table mode: the tables, or the user's character wherever they give another.
    row("tables, no mappings", T, "", GB, C::Strict, "b8c9b2bfcdb7b7a2", "tables");
    row("tables, gb2312 with 干->乾", T, "干\t乾\n", GB, C::Strict, "b8c9b2bf", "b0aeb3a1");
    row("tables, gbk with 干->乾", T, "干\t乾\n", GB, C::Wider, "b8c981ed", "b0aea8d3");
    row("tables, utf-8 with 干->乾", T, "干\t乾\n", GB, C::Utf8, "e5b9b2e983a820f09f9880", "e4b9bee983a820f09f9880");
    row("tables, undecodable with 干->乾", T, "干\t乾\n", GB, C::Undecodable, "b8c980", "b0ae80");
    row("tables, big5 with 乾->乾 (GBK)", T, "[big2gb]\n乾\t乾\n", BIG, C::Strict, "b0aeb6a9", "c7acc2a1");
    row("tables leave out phrases", T, "干部\t乾部\n", GB, C::Strict, "b8c9b2bf", "tables");
    row("tables leave out a target BIG5 lacks", T, "干\t发\n", GB, C::Strict, "b8c9b2bf", "tables");
}

void JobConversionTest::convert()
{
    QFETCH(ConversionMode, mode);
    QFETCH(QByteArray, mappings);
    QFETCH(Direction, direction);
    QFETCH(EncodingClass, encodingClass);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, fills);
    QFETCH(bool, valid);
    const UserMappings userMappings = UserMappings::parse(mappings.toStdString());
    QVERIFY(userMappings.problems().empty());
    const JobConversion conversion(direction, mode, &userMappings);
    const std::string text = QByteArray::fromHex(input).toStdString();
    if (expected == "tables")
        expected = hexOf(plainTables(direction, encodingClass, text));
    for (const auto& parts : korvane::testing::everySplit(text)) {
        const auto converter = conversion.converterFor(encodingClass);
        const Converted result = convertInBlocks(*converter, parts);
        QCOMPARE(hexOf(result.bytes), expected);
        QCOMPARE(result.fills, static_cast<std::uint64_t>(fills));
        QCOMPARE(result.firstInvalid == korvane::BlockConverter::NoOffset, valid);
        QVERIFY(result.withinBound);
    }
}

// Phrase-dense text in every class, cut into random blocks: the same bytes as in one block,
// and for UTF-8 the same as converting the decoded text whole.
void JobConversionTest::blockEndsChangeNothing()
{
    std::mt19937 random(515);
    struct Case {
        Direction direction;
        EncodingClass encodingClass;
    };
    for (const Case c : {Case{GB, EncodingClass::Strict}, Case{GB, EncodingClass::Wider}, Case{GB, EncodingClass::Utf8},
                         Case{BIG, EncodingClass::Strict}, Case{BIG, EncodingClass::Wider}, Case{BIG, EncodingClass::Utf8}}) {
        const JobConversion conversion(c.direction, ConversionMode::Phrases);
        for (int round = 0; round < 60; ++round) {
            std::u32string chars = phraseText(random, c.direction == BIG);
            if (c.encodingClass == EncodingClass::Wider && c.direction == GB)
                chars += phraseText(random, true); // GBK holds traditional characters as well
            std::string text;
            if (c.encodingClass == EncodingClass::Utf8)
                korvane::encodeUtf8(chars, text);
            else
                text = encodeSource(c.direction, chars);
            if (c.encodingClass == EncodingClass::Wider && c.direction == BIG)
                text.insert(text.find('\n') + 1, "\x9D\xEF"); // HKSCS 嘅

            const auto whole = conversion.converterFor(c.encodingClass);
            const Converted expected = convertInBlocks(*whole, {text});
            QVERIFY(whole->valid());
            if (c.encodingClass == EncodingClass::Utf8) {
                std::u32string converted;
                korvane::PhraseConverter(c.direction).convert(chars, converted);
                std::string utf8;
                korvane::encodeUtf8(converted, utf8);
                QCOMPARE(hexOf(expected.bytes), hexOf(utf8));
            }
            std::vector<std::string_view> parts;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t size = std::min<std::size_t>(text.size() - at, random() % 12);
                parts.push_back(std::string_view(text).substr(at, size));
                at += size;
            }
            const auto inParts = conversion.converterFor(c.encodingClass);
            QCOMPARE(hexOf(convertInBlocks(*inParts, parts).bytes), hexOf(expected.bytes));
        }
    }
}

// A user's mapping that makes 255 characters of one: each call writes within maxOutputSize().
void JobConversionTest::outputStaysWithinItsBound()
{
    const std::u32string longTarget(255, U'中');
    std::string file = "a\t";
    korvane::encodeUtf8(longTarget, file);
    const UserMappings mappings = UserMappings::parse(file + "\n");
    QCOMPARE(mappings.count(GB), std::size_t(1));
    const JobConversion conversion(GB, ConversionMode::Phrases, &mappings);
    std::mt19937 random(9);
    for (const EncodingClass encodingClass : {EncodingClass::Strict, EncodingClass::Utf8}) {
        const std::string text(3000, 'a');
        std::string expected;
        if (encodingClass == EncodingClass::Utf8) {
            korvane::encodeUtf8(longTarget, expected);
        } else {
            expected.reserve(510);
            for (int k = 0; k < 255; ++k)
                expected += Big5Zhong.toStdString();
        }
        std::vector<std::string_view> parts;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = std::min<std::size_t>(text.size() - at, 1 + random() % 700);
            parts.push_back(std::string_view(text).substr(at, size));
            at += size;
        }
        const auto converter = conversion.converterFor(encodingClass);
        const Converted result = convertInBlocks(*converter, parts);
        QVERIFY(result.withinBound);
        QCOMPARE(result.bytes.size(), text.size() * expected.size());
        QVERIFY(result.bytes.starts_with(expected) && result.bytes.ends_with(expected));
    }
}

// Every cell of the patched tables is the shipped one but at the codes of the user's
// characters: 干 (GB2312 B8C9) and 們, which only GBK holds (8283), both written as BIG5 乾.
void JobConversionTest::patchedTablesDifferOnlyAtTheUsersCharacters()
{
    const std::vector<korvane::CharacterMapping> mappings{{U'干', U'乾'}, {U'們', U'乾'}, {U'干', U'幹'}, {U'中', U'发'}};
    const korvane::MappedTables tables(GB, mappings);
    QCOMPARE(tables.applied(), (std::vector<korvane::CharacterMapping>{{U'干', U'乾'}, {U'們', U'乾'}}));
    QCOMPARE(tables.notApplied(), (std::vector<korvane::CharacterMapping>{{U'干', U'幹'}, {U'中', U'发'}}));
    const std::uint32_t qian = korvane::kernel::cellWriting(0xB0AE) | korvane::kernel::ValidCell;
    struct Expected {
        EncodingClass encodingClass;
        std::vector<unsigned> codes;
    };
    for (const auto& [encodingClass, codes] : {Expected{EncodingClass::Strict, {0xB8C9}}, Expected{EncodingClass::Wider, {0xB8C9, 0x8283}}}) {
        const auto& shipped = encodingClass == EncodingClass::Strict ? korvane::textPairTable(GB) : korvane::widerPairTable(GB);
        const auto& patched = tables.pairTable(encodingClass);
        for (unsigned code = 0; code < 65536; ++code) {
            const bool users = std::find(codes.begin(), codes.end(), code) != codes.end();
            if (patched.cell[code] != (users ? qian : shipped.cell[code]))
                QFAIL(qPrintable(QString("cell %1").arg(code, 4, 16)));
        }
        QCOMPARE(patched.minLead, shipped.minLead);
        QCOMPARE(patched.minTrail, shipped.minTrail);
    }
    const auto& shippedMap = korvane::CharacterMap::forDirection(GB);
    for (char32_t ch = 0; ch < 0x10000; ++ch) {
        const char32_t expected = ch == U'干' || ch == U'們' ? U'乾' : shippedMap(ch);
        if (tables.characterMap()(ch) != expected)
            QFAIL(qPrintable(QString("character U+%1").arg(unsigned(ch), 4, 16)));
    }
}

void JobConversionTest::countsTheMappingsItApplies()
{
    // 干->乾 applies everywhere; the phrase, the emoji target and the BIG5-only section line
    // apply only in phrase mode, or only BIG5->GB.
    const UserMappings mappings = UserMappings::parse("干\t乾\n头发\t頭髮\n中\t😀\n[big2gb]\n乾\t乾\n");
    struct Case {
        Direction direction;
        ConversionMode mode;
        std::size_t applied, leftOut;
    };
    for (const Case c : {Case{GB, ConversionMode::Tables, 1, 2}, Case{GB, ConversionMode::Phrases, 3, 0},
                         Case{BIG, ConversionMode::Tables, 2, 2}, Case{BIG, ConversionMode::Phrases, 4, 0}}) {
        const JobConversion conversion(c.direction, c.mode, &mappings);
        QCOMPARE(conversion.mappingsApplied(), c.applied);
        QCOMPARE(conversion.mappingsLeftOut(), c.leftOut);
    }
    const JobConversion none(GB, ConversionMode::Tables);
    QCOMPARE(none.mappingsApplied() + none.mappingsLeftOut(), std::size_t(0));
}

void JobConversionTest::values_data()
{
    QTest::addColumn<ConversionMode>("mode");
    QTest::addColumn<QByteArray>("mappings");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    const auto P = ConversionMode::Phrases, T = ConversionMode::Tables;
    const QString lone(QChar(0xD800));
    QTest::newRow("phrases") << P << QByteArray() << GB << QString("头发 😀 干燥 é") << QString("頭髮 😀 乾燥 é");
    QTest::newRow("phrases keep a lone surrogate") << P << QByteArray() << GB << "头" + lone + "发" << "頭" + lone + "發";
    QTest::newRow("phrases big5->gb") << P << QByteArray() << BIG << QString("後來裡面") << QString("后来里面");
    QTest::newRow("phrases, user's phrase") << P << QByteArray("头发\t头髮\n") << GB << QString("头发长") << QString("头髮長");
    QTest::newRow("tables") << T << QByteArray() << GB << QString("头发干燥 😀") << QString("頭發干燥 😀");
    QTest::newRow("tables, user's character") << T << QByteArray("干\t乾\n") << GB << QString("干燥") << QString("乾燥");
    QTest::newRow("empty") << P << QByteArray() << GB << QString() << QString();
}

void JobConversionTest::values()
{
    QFETCH(ConversionMode, mode);
    QFETCH(QByteArray, mappings);
    QFETCH(Direction, direction);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const UserMappings userMappings = UserMappings::parse(mappings.toStdString());
    const JobConversion conversion(direction, mode, &userMappings);
    korvane::ValueConverter converter(conversion);
    const std::u16string_view units(reinterpret_cast<const char16_t*>(value.utf16()), std::size_t(value.size()));
    const std::u16string_view converted = converter.convert(units);
    QCOMPARE(QString::fromUtf16(converted.data(), qsizetype(converted.size())), expected);

    if (!value.isValidUtf16())
        return; // a lone surrogate has no UTF-8 form
    std::string out = "left alone";
    QVERIFY(converter.convertUtf8(value.toStdString(), out));
    QCOMPARE(QString::fromStdString(out), expected);
    QVERIFY(!converter.convertUtf8("\xE5\xA4", out)); // cut short: not UTF-8
    QCOMPARE(QString::fromStdString(out), expected);
}

QTEST_GUILESS_MAIN(JobConversionTest)
#include "JobConversionTest.moc"
