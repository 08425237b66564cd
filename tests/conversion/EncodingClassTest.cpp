// SPDX-License-Identifier: GPL-3.0-or-later
// The encoding classes: the strict-code bitmaps, the classifier, the streaming converters of
// every class, and the fused strict check, over every vector width this CPU has.
#include "BlockSplits.h"
#include "CodeChart.h"
#include "LegacyEncoding.h"
#include "PairKernel.h"
#include "ReferenceConverter.h"
#include "StrictChart.h"
#include "TextClassifier.h"
#include "TextConverter.h"
#include "VectorWidths.h"

#include <QtTest>

#include <random>

using korvane::Direction;
using korvane::EncodingClass;
using korvane::TextClassifier;
using korvane::TextConverter;
using korvane::testing::blocks;
using korvane::testing::Converted;
using korvane::testing::everySplit;

// Registers both enums with Qt's meta-type system so they can be QTest data columns and be fetched
// with QFETCH.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(EncodingClass)

namespace {

// Hex form, so comparisons fail with readable bytes.
QByteArray hexOf(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex();
}

// A fresh converter per call, so no held bytes, fill count or offset carry over from one split to
// the next.
Converted convertInBlocks(Direction direction, EncodingClass encodingClass, const std::vector<std::string_view>& parts)
{
    TextConverter converter(direction, encodingClass);
    return korvane::testing::convertInBlocks(converter, parts);
}

// Random text, dense in the bytes that matter (leads, trails, line ends, UTF-8-like runs), with
// ASCII stretches long enough to fill whole 64-byte chunks.
std::string randomText(std::mt19937& random, std::size_t size)
{
    // The loop may overshoot size; the resize at the end cuts the text to exactly size, possibly
    // inside a pair or a UTF-8 run.
    std::string text;
    while (text.size() < size) {
        // One time in three an ASCII run of 0 to 149 bytes; otherwise up to 39 single bytes.
        if (random() % 3 == 0) {
            text.append(random() % 150, 'a');
            continue;
        }
        for (std::size_t n = random() % 40; n > 0; --n) {
            const auto kind = static_cast<unsigned>(random() % 8);
            // Kind 0 (one in eight) picks LF, CR, 'A' or '@'; kind 1 any byte below 0x80; kinds 2
            // to 7 (six in eight) a byte from 0x80 to 0xFF.
            text += static_cast<char>(kind == 0 ? "\n\rA@"[random() % 4] : kind == 1 ? random() % 0x80 : 0x80 + random() % 0x80);
        }
    }
    text.resize(size);
    return text;
}

constexpr Direction GB = Direction::GBToBig;
constexpr Direction BIG = Direction::BigToGB;

} // namespace

class EncodingClassTest : public QObject {
    Q_OBJECT
private slots:
    void strictCodesAreTheChartsCharacters();
    void classify_data();
    void classify();
    void classifyLongText();
    void convert_data();
    void convert();
    void sameCharacterInEveryClass();
    void strictStreamAgreesWithReference();
    void convertsWholeLinesInPlace();
    void widerStreamAgreesWithReference();
    void strictValue_data();
    void strictValue();
    void targetEncoders();

private:
    // Static, so lambdas that capture nothing can call it.
    static void convertWholeLinesInPlace();
};

// The bitmaps compiled in at build time against the charts read at run time, every code.
void EncodingClassTest::strictCodesAreTheChartsCharacters()
{
    int strict[2] = {0, 0};
    for (const Direction direction : {GB, BIG}) {
        // Every code, lead in the high byte: 0xD6D0 gives lead 0xD6 and trail 0xD0.
        for (unsigned code = 0; code < 65536; ++code) {
            const auto lead = static_cast<std::uint8_t>(code >> 8), trail = static_cast<std::uint8_t>(code);
            const bool expected = korvane::testing::chartHasStrict(direction, lead, trail);
            QCOMPARE(korvane::isStrictCode(direction, lead, trail), expected);
            // The bool indexes the array: slot 1 counts GB codes, slot 0 BIG codes.
            strict[direction == GB] += expected;
        }
    }
    QCOMPARE(strict[1], 7445);          // GB2312's characters
    QCOMPARE(strict[0], 13911 - 408);   // BIG5's, less the user-defined C6 A1 - C8 FE
}

void EncodingClassTest::classify_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<EncodingClass>("expected");
    QTest::addColumn<int>("line");
    const auto row = [](const char* name, Direction d, const char* hex, EncodingClass c, int line) {
        QTest::newRow(name) << d << QByteArray::fromHex(hex) << c << line;
    };
    using C = EncodingClass;
    row("empty", GB, "", C::Strict, 0);
    row("ascii", BIG, "6162630a", C::Strict, 0);
    row("gb 中国", GB, "d6d0b9fa0a", C::Strict, 0);
    row("gb GBK 歡 on line 3 (LF)", GB, "410a0a9a67", C::Wider, 3);
    row("gb CR LF is one line end, a lone CR another", GB, "0d0a0d9a67", C::Wider, 3);
    row("gb GBK text of the issue", GB, "9a67d3ad81edb5bdd6d087f8a3acd6d0b9fabbb6d3adc4e3", C::Wider, 1);
    row("gb UTF-8 中國", GB, "e4b8ade59c8b", C::Utf8, 1);
    row("gb UTF-8 emoji", GB, "41f09f9880", C::Utf8, 1);
    row("gb 0x80 alone", GB, "d6d00a0a4180", C::Undecodable, 3);
    row("gb ends in a lead", GB, "41d6", C::Undecodable, 1);
    row("gb user-defined row FA", GB, "faa1", C::Undecodable, 1);
    row("gb row AA is no character", GB, "aaa1", C::Undecodable, 1);
    row("gb GBK then undecodable", GB, "9a670a80", C::Undecodable, 1);
    row("big 中國", BIG, "a4a4b0ea", C::Strict, 0);
    row("big euro sign", BIG, "a3e1", C::Strict, 0);
    row("big UTF-8 Café counts as BIG5", BIG, "436166c3a9", C::Strict, 0);
    row("big HKSCS 嘅 on line 2 (CR)", BIG, "a4a40d9def", C::Wider, 2);
    row("big user-defined C6 A1 is HKSCS ①", BIG, "a4a4c6a1", C::Wider, 1);
    row("big C6 A1 alone is UTF-8 ơ", BIG, "c6a1", C::Utf8, 1);
    row("big UTF-8 中國", BIG, "e4b8ade59c8b", C::Utf8, 1);
    row("big pass-through band pair", BIG, "a4a0", C::Undecodable, 1);
    row("big lead then line end", BIG, "a40a", C::Undecodable, 1);
    row("big undecodable on line 2", BIG, "a4a40d0a80", C::Undecodable, 2);
}

// Fed whole, in two blocks cut at every place, and byte by byte: the same class and line.
void EncodingClassTest::classify()
{
    QFETCH(Direction, direction);
    QFETCH(QByteArray, text);
    QFETCH(EncodingClass, expected);
    QFETCH(int, line);
    const std::string bytes = text.toStdString();
    for (const auto& parts : everySplit(bytes)) {
        // A new classifier per split, so each split is judged from a clean start.
        TextClassifier classifier(direction);
        for (const std::string_view part : parts)
            classifier.feed(part);
        QCOMPARE(classifier.finish(), expected);
        QCOMPARE(classifier.firstNonStrictLine(), static_cast<std::uint64_t>(line));
        // These rows expect decided() to be true exactly when the result is Undecodable, however
        // the text was split.
        QCOMPARE(classifier.decided(), expected == EncodingClass::Undecodable);
    }
}

// Long strict texts with every kind of line end, cut into random blocks, with one undecodable
// byte somewhere: its line is counted right across 16-byte steps, blocks and pieces.
void EncodingClassTest::classifyLongText()
{
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const std::size_t size = random() % 40000;
        while (text.size() < size) {
            const auto kind = static_cast<unsigned>(random() % 6);
            // Kinds 4 and 5 both give "ab", so a third of the pieces are ASCII; the rest are LF,
            // CR, CR LF or the pair D6 D0.
            text += kind == 0 ? "\n" : kind == 1 ? "\r" : kind == 2 ? "\r\n" : kind == 3 ? "\xD6\xD0" : "ab";
        }
        // An offset of a byte already in the text, or 0 when it is empty, where the byte 0x80 goes
        // in.
        const std::size_t bad = text.empty() ? 0 : random() % text.size();
        if (bad > 0 && text[bad - 1] == '\xD6')
            text.insert(bad - 1, 1, 'x'); // keep the pair whole, so the bad byte stands alone
        text.insert(bad, 1, '\x80');
        std::uint64_t line = 1;
        for (std::size_t i = 0; i < bad; ++i)
            line += text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
        TextClassifier classifier(GB);
        for (std::size_t at = 0; at < text.size();) {
            // Pieces of 1 to 20000 bytes; substr clamps at the end, so the last piece may be
            // shorter.
            const std::size_t length = 1 + random() % 20000;
            classifier.feed(std::string_view(text).substr(at, length));
            at += length;
        }
        QCOMPARE(classifier.finish(), EncodingClass::Undecodable);
        // Everything before the inserted byte is ASCII, a line end or a whole D6 D0, so the first
        // non-strict byte is the inserted one.
        QCOMPARE(classifier.firstNonStrictOffset(), static_cast<std::uint64_t>(bad));
        QCOMPARE(classifier.firstNonStrictLine(), line);
    }
}

void EncodingClassTest::convert_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<EncodingClass>("encodingClass");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("fills");
    // fills counts the fill codes written; valid means no first invalid offset was recorded.
    QTest::addColumn<bool>("valid");
    const auto row = [](const char* name, Direction d, EncodingClass c, const char* in, const char* out, int fills, bool valid) {
        // Input and output are given as hex text and decoded in convert; the expected bytes stay
        // in hex there for comparison.
        QTest::newRow(name) << d << c << QByteArray(in) << QByteArray(out) << fills << valid;
    };
    using C = EncodingClass;
    row("gb strict 中国", GB, C::Strict, "41d6d0b9fa0d0a", "41a4a4b0ea0d0a", 0, true);
    // A failed strict check still writes the byte-wise conversion and only marks the text invalid.
    row("gb strict check fails, output is byte-wise", GB, C::Strict, "9a67d6d0", "9a67a4a4", 0, false);
    row("gb wider: GBK text of the issue", GB, C::Wider, "9a67d3ad81edb5bdd6d087f8a3acd6d0b9fabbb6d3adc4e3",
        "c577aaefa8d3a8eca4a4b0eaa141a4a4b0eac577aaefa741", 0, true);
    row("gb wider: 們 and 鏮 (GBK only)", GB, C::Wider, "8283e75f0a", "adccf36e0a", 0, true);
    row("gb wider: 啰 has no CP950 code", GB, C::Wider, "d6d086aa41", "a4a4a14041", 1, true);
    row("gb wider: an ASCII trail keeps GBK in step", GB, C::Wider, "81405c", "a1405c", 1, true);
    row("gb wider: 0x80 copied", GB, C::Wider, "d6d080", "a4a480", 0, false);
    row("gb UTF-8 中国 emoji accent", GB, C::Utf8, "e4b8ade59bbd20f09f988020c3a00a", "e4b8ade59c8b20f09f988020c3a00a", 0, true);
    // UTF-8 output may differ in length from its input, here by one byte shorter.
    row("gb UTF-8 ・ becomes ·, a byte shorter", GB, C::Utf8, "e383bb", "c2b7", 0, true);
    row("gb UTF-8 invalid bytes copied", GB, C::Utf8, "e4b8ff80e59bbd", "e4b8ff80e59c8b", 0, false);
    row("gb UTF-8 cut at the end copied", GB, C::Utf8, "e59bbde59b", "e59c8be59b", 0, false);
    row("gb undecodable is byte-wise", GB, C::Undecodable, "d6d080b9fa", "a4a480b0ea", 0, true);
    // Pairs the tables give no counterpart of their own stay as they were: lead or trail 0xFF,
    // an unassigned code, the rows 0xAA-0xAF; a user-defined code keeps the tables' own; a
    // lone lead at the end is kept.
    row("gb undecodable keeps what the tables cannot map", GB, C::Undecodable, "80ffa1a1ffa2a1aaa1faa1d6",
        "80ffa1a1ffa2a1aaa1fa40d6", 0, true);
    row("gb strict 叁: BIG5 lacks it, a counted fill", GB, C::Strict, "c8fed6d0", "a140a4a4", 1, true);
    row("gb undecodable 叁: the same fill, counted", GB, C::Undecodable, "80c8fe", "80a140", 1, true);
    row("big strict 中國", BIG, C::Strict, "a4a4b0ea", "d6d0b9fa", 0, true);
    row("big wider: 嘅 ① 𠵱 呎 中", BIG, C::Wider, "9defc6a19f4da760a4a4", "86fea2d9a1a185d5d6d0", 1, true);
    row("big wider: Ê̄ is two characters, filled", BIG, C::Wider, "8862", "a1a1", 1, true);
    row("big UTF-8 中國 emoji", BIG, C::Utf8, "e4b8ade59c8b20f09f9880", "e4b8ade59bbd20f09f9880", 0, true);
    row("big UTF-8 · becomes ・, a byte longer", BIG, C::Utf8, "c2b7", "e383bb", 0, true);
    row("big undecodable is byte-wise", BIG, C::Undecodable, "a4a480a4", "d6d080a4", 0, true);
    // The leading FF FE byte-order mark is copied, and only the UTF-16 units after it change.
    row("gb UTF-16LE 中国 😀 keeps its mark", GB, C::Utf16LE, "fffe2d4efd563dd800de", "fffe2d4e0b573dd800de", 0, true);
    row("gb UTF-16BE 中国 keeps its mark", GB, C::Utf16BE, "feff4e2d56fd000a", "feff4e2d570b000a", 0, true);
    row("big UTF-16LE 國 and an odd last byte", BIG, C::Utf16LE, "fffe0b5741", "fffefd5641", 0, true);
    row("big undecodable: x 0xFF e s stays", BIG, C::Undecodable, "78ff65730a", "78ff65730a", 0, true);
    row("big undecodable: unassigned and user-defined codes stay", BIG, C::Undecodable, "80c87ec6a1ff40a4",
        "80c87ec6a1ff40a4", 0, true);
    row("big strict 暱 呎: kept in GBK, as in the wider class", BIG, C::Strict, "bccaa760a140", "95bf85d5a1a1", 0, true);
}

// Converted whole, in two blocks cut at every place, and byte by byte, with every vector width:
// the same bytes, fill count and validity.
void EncodingClassTest::convert()
{
    QFETCH(Direction, direction);
    QFETCH(EncodingClass, encodingClass);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, fills);
    QFETCH(bool, valid);
    const std::string text = QByteArray::fromHex(input).toStdString();
    korvane::testing::forEveryVectorWidth([&] {
        for (const auto& parts : everySplit(text)) {
            const Converted result = convertInBlocks(direction, encodingClass, parts);
            QCOMPARE(hexOf(result.bytes), expected);
            QCOMPARE(result.fills, static_cast<std::uint64_t>(fills));
            // Valid rows must leave firstInvalid at NoOffset; invalid ones must record an offset.
            QCOMPARE(result.firstInvalid == TextConverter::NoOffset, valid);
        }
    });
}

// A character converts alike whatever class its text is in: its counterpart in the tables, or,
// where the tables only fill it, itself where the target encoding holds it; a fill is written
// (and counted) only where the target cannot hold the result. Strict, Undecodable (behind a
// byte of no character), Wider, UTF-8 and UTF-16 agree.
void EncodingClassTest::sameCharacterInEveryClass()
{
    using korvane::Charset;
    const auto convertWhole = [](Direction direction, EncodingClass encodingClass, const std::string& text) {
        return convertInBlocks(direction, encodingClass, {text});
    };
    const auto utf8Of = [](char32_t ch) { return QString::fromUcs4(&ch, 1).toStdString(); };
    const std::u32string characters = U"中国發暱呎叁〖干髮后";
    for (const Direction direction : {GB, BIG}) {
        const Charset source = direction == GB ? Charset::GB2312 : Charset::BIG5;
        // Towards BIG the target is BIG5; towards GB it is GBK, the encoding the wider class
        // writes.
        const Charset target = direction == GB ? Charset::BIG5 : Charset::GBK;
        for (const char32_t ch : characters) {
            const korvane::DoubleByteCode code = korvane::chartEncode(source, static_cast<char16_t>(ch));
            // A code of 0 means the source chart lacks the character, so there is no pair to test.
            if (code == 0)
                continue;
            // The Unicode classes give the counterpart.
            const Converted utf8 = convertWhole(direction, EncodingClass::Utf8, utf8Of(ch));
            const QString counterpart = QString::fromStdString(utf8.bytes);
            // The counterpart must be a single code point, or the UTF-16 and legacy checks below
            // would not apply.
            QCOMPARE(counterpart.toUcs4().size(), 1);
            const char32_t mapped = counterpart.toUcs4()[0];
            // A byte-order mark FF FE, then the character's low and high byte; each sample is in
            // the BMP, so one unit holds it.
            const std::string utf16{'\xFF', '\xFE', static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
            const std::string utf16Expected{'\xFF', '\xFE', static_cast<char>(mapped & 0xFF), static_cast<char>(mapped >> 8)};
            QCOMPARE(hexOf(convertWhole(direction, EncodingClass::Utf16LE, utf16).bytes), hexOf(utf16Expected));
            // The legacy classes write that character in the target, or a counted fill.
            const std::string pair{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            const korvane::DoubleByteCode held = korvane::encodeTarget(direction, mapped);
            // Expected is the target code when the target holds the counterpart, else that
            // direction's fill code.
            const korvane::DoubleByteCode expected = held != 0 ? held : korvane::fillCode(direction);
            const std::string expectedPair{static_cast<char>(expected >> 8), static_cast<char>(expected & 0xFF)};
            for (const EncodingClass encodingClass : {EncodingClass::Strict, EncodingClass::Wider}) {
                const Converted legacy = convertWhole(direction, encodingClass, pair);
                QCOMPARE(hexOf(legacy.bytes), hexOf(expectedPair));
                // Exactly one fill counted when the target lacks the counterpart, none otherwise.
                QCOMPARE(legacy.fills, std::uint64_t{held == 0});
            }
            // A leading 0x80 makes the text byte-wise; the same 0x80 is expected back unchanged in
            // front of the pair.
            const Converted byteWise = convertWhole(direction, EncodingClass::Undecodable, "\x80" + pair);
            QCOMPARE(hexOf(byteWise.bytes), hexOf("\x80" + expectedPair));
            QCOMPARE(byteWise.fills, std::uint64_t{held == 0});
            // When held, the target chart must read the written code back as the counterpart
            // itself.
            if (held != 0)
                QCOMPARE(korvane::chartCharacter(target, static_cast<std::uint8_t>(held >> 8), static_cast<std::uint8_t>(held & 0xFF)), mapped);
        }
    }
}

// Random texts cut into random blocks: the fused strict pass writes exactly the byte-wise
// conversion and finds exactly the first non-strict byte.
void EncodingClassTest::strictStreamAgreesWithReference()
{
    korvane::testing::forEveryVectorWidth([] {
        // A fixed seed, so every width converts the same texts.
        std::mt19937 random(777);
        for (const Direction direction : {GB, BIG}) {
            for (int round = 0; round < 3000; ++round) {
                std::string text = randomText(random, random() % 400);
                if (round % 2 == 0) // mostly strict text, so the first non-strict byte lies anywhere
                    text = korvane::testing::referenceConvert(direction == GB ? BIG : GB,
                                                              korvane::testing::referenceConvert(direction, text));
                std::vector<std::size_t> cuts;
                // The first cut falls at 0 to 129, the rest 1 to 130 apart; a cut at 0 gives an
                // empty first part.
                for (std::size_t at = random() % 130; at < text.size(); at += 1 + random() % 130)
                    cuts.push_back(at);
                std::vector<std::string_view> parts;
                std::size_t from = 0;
                for (const std::size_t cut : cuts) {
                    parts.push_back(std::string_view(text).substr(from, cut - from));
                    from = cut;
                }
                // The last part runs from the last cut to the end; with no cuts it is the whole
                // text.
                parts.push_back(std::string_view(text).substr(from));
                const Converted result = convertInBlocks(direction, EncodingClass::Strict, parts);
                std::uint64_t fills = 0;
                QCOMPARE(result.bytes, korvane::testing::referenceConvertText(direction, text, fills));
                QCOMPARE(result.fills, fills);
                const std::uint64_t expected = korvane::testing::referenceFirstNonStrict(direction, text);
                // The reference marks no non-strict byte by NoInvalid, the converter by NoOffset,
                // so one is translated to the other.
                QCOMPARE(result.firstInvalid, expected == korvane::testing::NoInvalid ? TextConverter::NoOffset : expected);
                QCOMPARE(korvane::isStrictText(direction, text), expected == korvane::testing::NoInvalid);
            }
        }
    });
}

// Blocks of whole lines converted in their own buffer, as a file job may: the same bytes, first
// invalid byte and fill count as converting into a separate one.
void EncodingClassTest::convertsWholeLinesInPlace()
{
    korvane::testing::forEveryVectorWidth([] { convertWholeLinesInPlace(); });
}

void EncodingClassTest::convertWholeLinesInPlace()
{
    std::mt19937 random(31);
    for (const EncodingClass encodingClass : {EncodingClass::Strict, EncodingClass::Wider, EncodingClass::Undecodable}) {
        for (int round = 0; round < 300; ++round) {
            const std::string text = randomText(random, random() % 600);
            std::uint64_t fills = 0;
            // The wider class has a reference of its own; Strict and Undecodable both expect the
            // byte-wise conversion.
            const std::string expected = encodingClass == EncodingClass::Wider
                ? korvane::testing::referenceConvertWider(GB, text, fills)
                : korvane::testing::referenceConvertText(GB, text, fills);
            std::string buffer = text;
            TextConverter converter(GB, encodingClass);
            std::size_t from = 0;
            while (from < buffer.size()) {
                const std::size_t end = buffer.find('\n', from);
                const std::size_t next = end == std::string::npos ? buffer.size() : end + 1;
                // Each earlier piece ended in LF, so no lead can be held back at the start of a
                // line.
                QVERIFY(converter.heldBack().empty());
                if (next < buffer.size() || buffer.back() == '\n')
                    QCOMPARE(converter.convert(std::string_view(buffer).substr(from, next - from), buffer.data() + from), next - from);
                else // the last line, without a line end, may end in a held lead
                    converter.convert(std::string_view(buffer).substr(from), buffer.data() + from);
                from = next;
            }
            // The held-back bytes at the end were not converted yet; they are cut off and replaced
            // by what finish writes into tail, whose length it returns.
            buffer.resize(buffer.size() - converter.heldBack().size());
            char tail[4];
            buffer.append(tail, converter.finish(tail));
            QCOMPARE(hexOf(buffer), hexOf(expected));
            const Converted separate = convertInBlocks(GB, encodingClass, {text});
            // Offsets and fills must match a conversion into a separate buffer of the whole text.
            QCOMPARE(converter.firstInvalidOffset(), separate.firstInvalid);
            QCOMPARE(converter.fillCount(), separate.fills);
        }
    }
}

void EncodingClassTest::widerStreamAgreesWithReference()
{
    korvane::testing::forEveryVectorWidth([] {
        std::mt19937 random(4242);
        for (const Direction direction : {GB, BIG}) {
            for (int round = 0; round < 3000; ++round) {
                const std::string text = randomText(random, random() % 400);
                // One random cut splits the text into two blocks; blocks at a cut of 0 gives an
                // empty first block.
                const std::size_t cut = text.empty() ? 0 : random() % text.size();
                const Converted result = convertInBlocks(direction, EncodingClass::Wider, blocks(text, {cut}));
                std::uint64_t fills = 0;
                QCOMPARE(result.bytes, korvane::testing::referenceConvertWider(direction, text, fills));
                QCOMPARE(result.fills, fills);
            }
        }
    });
}

void EncodingClassTest::strictValue_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("strict");
    QTest::newRow("empty") << GB << QByteArray() << true;
    QTest::newRow("gb 中国") << GB << QByteArray::fromHex("d6d0b9fa") << true;
    // Ending inside a pair makes the value non-strict.
    QTest::newRow("gb cut inside a pair") << GB << QByteArray::fromHex("d6d0b9") << false;
    QTest::newRow("gb UTF-8 中") << GB << QByteArray::fromHex("e4b8ad") << false;
    QTest::newRow("big 中國 with ASCII") << BIG << QByteArray::fromHex("41a4a4b0ea5c") << true;
    QTest::newRow("big HKSCS 嘅 is not strict") << BIG << QByteArray::fromHex("a4a49def") << false;
    // A value of 10000 bytes, all 中 in BIG5.
    QTest::newRow("big long strict value") << BIG << QByteArray::fromHex(QByteArray("a4a4").repeated(5000)) << true;
    // The same long value with a lone lead at the end is not strict.
    QTest::newRow("big long value, last pair cut") << BIG << QByteArray::fromHex(QByteArray("a4a4").repeated(5000) + "a4") << false;
}

void EncodingClassTest::strictValue()
{
    QFETCH(Direction, direction);
    QFETCH(QByteArray, value);
    QFETCH(bool, strict);
    QCOMPARE(korvane::isStrictText(direction, value.toStdString()), strict);
}

// The encoders the phrase mode writes with: strict chart first, wider one for the rest.
void EncodingClassTest::targetEncoders()
{
    using korvane::TargetRange;
    QCOMPARE(korvane::encodeTarget(GB, U'國'), 0xB0EA);
    // 0 means the target cannot hold the character.
    QCOMPARE(korvane::encodeTarget(GB, U'啰'), 0);
    QCOMPARE(korvane::encodeTarget(GB, U'€', TargetRange::Strict), 0xA3E1);
    QCOMPARE(korvane::encodeTarget(GB, U'\uF6B1', TargetRange::Strict), 0); // user-defined C6 A1
    QCOMPARE(korvane::encodeTarget(BIG, U'国'), 0xB9FA);
    QCOMPARE(korvane::encodeTarget(BIG, U'呎'), 0x85D5);
    // 呎 is held only in the wider range, so limiting to the strict chart gives 0.
    QCOMPARE(korvane::encodeTarget(BIG, U'呎', TargetRange::Strict), 0);
    QCOMPARE(korvane::encodeTarget(BIG, U'\u00B7'), 0xA1A4); // GBK's spelling of GB2312's ・
    // A character outside the BMP is held by neither target chart.
    QCOMPARE(korvane::encodeTarget(BIG, U'😀'), 0);
}

QTEST_GUILESS_MAIN(EncodingClassTest)
#include "EncodingClassTest.moc"
