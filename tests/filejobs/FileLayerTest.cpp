// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer: line reading and appending, the content functions that convert and replace
// file bytes block by block, the job host's yield, path texts, folder listings and identities.
#include "BackgroundClose.h"
#include "ContentConversion.h"
#include "ContentReplace.h"
#include "ScriptedHost.h"
#include "FileSystem.h"
#include "HelperThread.h"
#include "JobConversion.h"
#include "NewFile.h"
#include "TextStream.h"
#include "TestFiles.h"
#include "ReferenceConverter.h"
#include "ReferenceLines.h"
#include "TestMemoryFile.h"
#include "SampleText.h"
#include "VectorWidths.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

using namespace korvane;
using korvane::testing::readFile;
using korvane::testing::writeFile;
using korvane::testing::byLines;
using korvane::testing::FileDescriptor;
using korvane::testing::contentsOf;
using korvane::testing::memoryFile;
using korvane::testing::referenceLines;
using korvane::testing::referenceReplaceLine;
using korvane::testing::Big5Zhong;
using korvane::testing::GbZhong;

// Registers the two enums as Qt metatypes, so the data tables can hold them in columns and QFETCH
// can read them back as EncodingClass and Direction.
Q_DECLARE_METATYPE(korvane::EncodingClass)
Q_DECLARE_METATYPE(korvane::Direction)

namespace {

// Reads every line of the file at path through TextReader, in order and without its line end,
// until readLine returns false. The tests compare this list with the lines they expect.
std::vector<std::string> readAllLines(const std::string& path)
{
    TextReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.readLine(line))
        lines.push_back(line);
    return lines;
}

// Block sizes that cut lines, CR LF pairs, double-byte characters and find texts at every
// place, and the size the jobs use.
const std::size_t BlockSizes[] = {1, 2, 3, 5, 64, DefaultBlockSize};

// Holds what one call of replaceIn saw. opened records whether replaceContent asked for its
// output, so output stays empty when no match ever opened one.
struct ReplaceRun {
    std::string output;
    ContentResult result;
    bool opened = false;
};

// Runs replaceContent on an in-memory copy of content. The output is opened lazily through the
// callback, so the tests can check that a file with no match never creates an output. A second
// opening is treated as a fatal error.
ReplaceRun replaceIn(std::string_view content, const TextSearcher& searcher, std::string_view with,
                     LineEnds lineEnds, std::size_t blockSize)
{
    ReplaceRun run;
    const FileDescriptor in = memoryFile(content);
    FileDescriptor out;
    // The callback returns a reference to out, which is declared outside the lambda, so the
    // descriptor outlives the call that opened it.
    run.result = replaceContent(in, [&]() -> const FileDescriptor& {
            if (run.opened)
                qFatal("the output was opened twice");
            run.opened = true;
            out = memoryFile();
            return out;
        }, searcher, with, {.lineEnds = lineEnds, .blockSize = blockSize});
    // The output is read only if the callback ran. Otherwise out was never given a file.
    if (run.opened)
        run.output = contentsOf(out);
    return run;
}

// Finds the first line of /proc/self/status that starts with field and parses the number after it.
// std::stoul skips the blanks and stops at the unit, so "VmHWM:   12345 kB" gives 12345. It
// returns 0 when no line matches.
std::size_t statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::stoul(line.substr(std::strlen(field)));
    }
    return 0;
}

} // namespace

// Each private slot is one test, and the slot with the same name plus _data supplies its rows.
// Every file the tests write lives under m_dir.
class FileLayerTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function. A temporary folder that could not be created fails the test
    // at once, instead of failing later on a file path.
    void init() { QVERIFY(m_dir.isValid()); }

    // One row for each kind of line end. In "CR then CR LF" the lone CR ends "a", then the CR LF
    // ends an empty line, so three lines come out.
    void readsLinesAtEveryLineEnd_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("last line without line end") << QByteArray("a\nb") << QStringList{"a", "b"};
        // CR LF, LF and CR each end one empty line. CR LF counts as a single end, not two.
        QTest::newRow("empty lines") << QByteArray("\r\n\n\r") << QStringList{"", "", ""};
        QTest::newRow("CR then CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    }
    // Writes the row's bytes to a file and reads them back as lines. A fresh reader must report
    // the end of the stream only for the empty file.
    void readsLinesAtEveryLineEnd()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        const std::string path = m_dir.filePath("in.txt").toStdString();
        writeFile(path, content);
        QStringList read;
        for (const std::string& line : readAllLines(path))
            read << QString::fromStdString(line);
        QCOMPARE(read, lines);
        TextReader reader(path);
        QCOMPARE(reader.AtEndOfStream(), lines.isEmpty());
    }

    // Lines across the reader's block boundaries (a CR LF split between two reads, lines longer
    // than a block) come out as a plain split gives them.
    void largeFileReadsLikeAPlainSplit()
    {
        // The fixed seed makes the same 5 MB text on every run, so a failure can be reproduced.
        std::mt19937 random(7);
        std::string text;
        const char* ends[] = {"\n", "\r\n", "\r"};
        while (text.size() < 5'000'000) {
            // One line in eight is up to 1.5 million bytes long, longer than the 1 MiB block, so
            // some lines span several reads. The others are under 120 bytes.
            const std::size_t length = random() % 8 == 0 ? random() % 1'500'000 : random() % 120;
            for (std::size_t i = 0; i < length; ++i)
                text += static_cast<char>(0x80 + random() % 0x80);
            text += ends[random() % 3];
        }
        // A CR LF exactly across the first block boundary of 1 MiB.
        text[(1 << 20) - 1] = '\r';
        // The text is at least 5 MB long, so both indexes lie inside it. Overwriting two bytes may
        // split a line or add an empty one, and referenceLines sees the same text.
        text[1 << 20] = '\n';
        const std::string path = m_dir.filePath("large.txt").toStdString();
        writeFile(path, QByteArray::fromStdString(text));
        // The reader's lines must equal referenceLines splitting the whole text at once.
        QCOMPARE(readAllLines(path), referenceLines(text));
    }

    // Conversion of a file's bytes: line ends kept as read or all made CR LF, at every block size.
    void convertContentHandlesLineEnds_data()
    {
        // Sample byte pairs for one character, in GB2312 and in BIG5, from the test helpers.
        const QByteArray& gb = GbZhong;
        const QByteArray& big5 = Big5Zhong;
        // The way column is turned into the optional direction by directionOf. Row values 1 and 2
        // name the two directions.
        QTest::addColumn<int>("way"); // 0: bytes copied unchanged
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("converted");
        QTest::newRow("empty file") << 1 << false << QByteArray() << QByteArray();
        QTest::newRow("LF kept") << 1 << false << QByteArray("a\nb\n") << QByteArray("a\nb\n");
        QTest::newRow("CR LF kept") << 1 << false << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone CR kept") << 1 << false << QByteArray("a\rb\r") << QByteArray("a\rb\r");
        QTest::newRow("no line end added") << 1 << false << QByteArray("a\nb") << QByteArray("a\nb");
        QTest::newRow("GB to BIG5, mixed ends") << 1 << false << gb + "\n" + gb + "\r\n" + gb + "\r" + gb
                                                << big5 + "\n" + big5 + "\r\n" + big5 + "\r" + big5;
        QTest::newRow("BIG5 to GB") << 2 << false << big5 + "\r\n" << gb + "\r\n";
        // A lead byte with no trail byte at the very end of the file is copied unchanged, not
        // dropped.
        QTest::newRow("lone lead byte at the end") << 1 << false << QByteArray("x\xD6") << QByteArray("x\xD6");
        // The lone lead byte before LF does not take the LF as its trail byte. The next line is
        // still converted.
        QTest::newRow("lone lead byte before a line end") << 1 << false << "\xD6\n" + gb << "\xD6\n" + big5;
        QTest::newRow("CR LF: every end made CR LF") << 1 << true << QByteArray("a\nb\rc\r\n") << QByteArray("a\r\nb\r\nc\r\n");
        // In CrLf mode the last line gets a CR LF even though the input has none, unlike the
        // AsRead row "no line end added".
        QTest::newRow("CR LF: last line ended") << 1 << true << gb + "\n" + gb << big5 + "\r\n" + big5 + "\r\n";
        // The lone CR and the CR LF are two line ends, so two CR LF pairs are written.
        QTest::newRow("CR LF: CR then CR LF") << 1 << true << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("CR LF: empty lines") << 1 << true << QByteArray("\n\r") << QByteArray("\r\n\r\n");
        QTest::newRow("CR LF: empty file stays empty") << 1 << true << QByteArray() << QByteArray();
        // With no direction the bytes stay the same, but CrLf mode still rewrites the line ends.
        QTest::newRow("CR LF: unconverted copy") << 0 << true << gb + "\n" << gb + "\r\n";
    }
    void convertContentHandlesLineEnds()
    {
        QFETCH(int, way);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, converted);
        const std::optional<Direction> direction = directionOf(way);
        // Every block size must give the same bytes, and bytesWritten must equal the length of the
        // expected output.
        for (const std::size_t blockSize : BlockSizes) {
            const FileDescriptor in = memoryFile(content.toStdString());
            const FileDescriptor out = memoryFile();
            const ContentResult result = convertContent(in, out, direction,
                                                        {.lineEnds = crlf ? LineEnds::CrLf : LineEnds::AsRead, .blockSize = blockSize});
            QCOMPARE(QByteArray::fromStdString(contentsOf(out)), converted);
            QCOMPARE(result.bytesWritten, std::uint64_t(converted.size()));
        }
    }

    // Random double-byte text with every kind of line end, converted block by block at many
    // block sizes, equals each line converted on its own by the plain reference converter.
    void convertContentEqualsLineByLineReference()
    {
        // A different fixed seed from the large reading test, so this text is reproducible.
        std::mt19937 random(11);
        std::string text;
        const char* ends[] = {"\n", "\r\n", "\r"};
        while (text.size() < 300'000) {
            const std::size_t length = random() % 16 == 0 ? random() % 40'000 : random() % 90;
            for (std::size_t i = 0; i < length; ++i)
                text += static_cast<char>(random() % 4 == 0 ? 0x20 + random() % 0x60 : 0xA1 + random() % 0x5F);
            text += ends[random() % 3];
        }
        text += "\xB0"; // a last line that ends in a lone lead byte
        for (const Direction direction : {Direction::GBToBig, Direction::BigToGB}) {
            const auto convertLine = [direction](const std::string& line) { return testing::referenceConvertText(direction, line); };
            for (const bool crlf : {false, true}) {
                // byLines applies convertLine to each line on its own and joins the results. crlf
                // decides whether each end is kept as read or written as CR LF.
                const std::string expected = byLines(text, crlf, convertLine);
                // Blocks of 7 and 4093 bytes put the block ends at shifting offsets within lines
                // and pairs. DefaultBlockSize is the size the jobs use.
                for (const std::size_t blockSize : {std::size_t(7), std::size_t(4093), DefaultBlockSize}) {
                    const FileDescriptor in = memoryFile(text);
                    const FileDescriptor out = memoryFile();
                    convertContent(in, out, direction, {.lineEnds = crlf ? LineEnds::CrLf : LineEnds::AsRead, .blockSize = blockSize});
                    QVERIFY2(contentsOf(out) == expected, qPrintable(QString("block size %1").arg(blockSize)));
                }
            }
        }
    }

    // Each encoding class at every block size: a byte that proves a file is not strict may come
    // after blocks already converted as strict text, which are then thrown away.
    void convertContentInEachClass_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("converted");
        QTest::addColumn<EncodingClass>("found");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("fills");
        // Rows give bytes as hex with blanks for readability. QByteArray::fromHex skips the
        // blanks.
        const auto row = [](const char* name, int way, const char* in, const char* out, EncodingClass found, int line, int fills) {
            QTest::newRow(name) << way << QByteArray::fromHex(in) << QByteArray::fromHex(out) << found << line << fills;
        };
        using C = EncodingClass;
        // An empty file counts as strict and has no line, so line and fills are 0.
        row("empty", 1, "", "", C::Strict, 0, 0);
        row("strict", 2, "a4a4 0a b0ea", "d6d0 0a b9fa", C::Strict, 0, 0);
        row("GBK on line 3", 1, "d6d0 0a d6d0 0d0a 9a67 d6d0", "a4a4 0a a4a4 0d0a c577 a4a4", C::Wider, 0, 0);
        // 86aa is written as a140 and counted once in fills.
        row("GBK with a fill", 1, "d6d0 0a 86aa", "a4a4 0a a140", C::Wider, 0, 1);
        row("HKSCS on line 2", 2, "a4a4 0d 9def", "d6d0 0d 86fe", C::Wider, 0, 0);
        // Bytes that form valid UTF-8 are classed Utf8 even though their first pair looks like
        // GB2312. They are converted within UTF-8, and only the second character changes.
        row("UTF-8 that starts like GB2312", 1, "e4b8ad e59bbd", "e4b8ad e59c8b", C::Utf8, 0, 0);
        row("undecodable after strict lines", 1, "d6d0 0a d6d0 80 d6d0", "a4a4 0a a4a4 80 a4a4", C::Undecodable, 2, 0);
        row("undecodable after GBK: the line of the byte no encoding takes", 1, "9a67 0a 80", "9a67 0a 80", C::Undecodable, 2, 0);
    }
    // Checks each row at every block size: the output bytes (compared as hex so failures are
    // readable), the byte count, the class, the first non-strict line and the fill count.
    void convertContentInEachClass()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, converted);
        QFETCH(EncodingClass, found);
        QFETCH(int, line);
        QFETCH(int, fills);
        for (const std::size_t blockSize : BlockSizes) {
            const FileDescriptor in = memoryFile(content.toStdString());
            const FileDescriptor out = memoryFile();
            const ContentResult result = convertContent(in, out, static_cast<Direction>(way), {.blockSize = blockSize});
            QCOMPARE(QByteArray::fromStdString(contentsOf(out)).toHex(' '), converted.toHex(' '));
            QCOMPARE(result.bytesWritten, std::uint64_t(converted.size()));
            QCOMPARE(result.encodingClass, found);
            QCOMPARE(result.firstNonStrictLine, std::uint64_t(line));
            QCOMPARE(result.fills, std::uint64_t(fills));
        }
    }

    // A long file is converted on two threads, each block split at line ends between two
    // converters: in each class, direction and mode, with lines longer than a block and with the byte that
    // proves a file not strict far into it, the result equals the file converted as one block.
    void longFileOnTwoThreadsEqualsOneBlock_data()
    {
        // Chooses ConversionMode::Phrases or Tables for the JobConversion built in the test.
        QTest::addColumn<bool>("phrases");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("late"); // put in at a line start two thirds into the text
        QTest::addColumn<EncodingClass>("found");
        using C = EncodingClass;
        // Every row is added twice, once per mode, and the mode is appended to the row name to
        // keep names unique.
        for (const bool phrases : {false, true}) {
            const auto row = [phrases](const char* name, Direction direction, bool utf8, const QByteArray& late, C found) {
                QTest::newRow(qPrintable(QString(name) + (phrases ? ", phrases" : ", tables")))
                    << phrases << direction << utf8 << late << found;
            };
            row("strict", Direction::GBToBig, false, "", C::Strict);
            row("GBK", Direction::GBToBig, false, "\x9A\x67", C::Wider);
            row("GBK without a counterpart", Direction::GBToBig, false, "\x86\xAA", C::Wider);
            row("undecodable", Direction::GBToBig, false, "\x80", C::Undecodable);
            // A lead byte directly before a line end makes the file undecodable.
            row("lone lead byte at a line end", Direction::GBToBig, false, "\xD6\n", C::Undecodable);
            row("UTF-8", Direction::GBToBig, true, "", C::Utf8);
            row("BIG5", Direction::BigToGB, false, "", C::Strict);
            row("Big5-HKSCS", Direction::BigToGB, false, "\x9D\xEF", C::Wider);
        }
    }
    void longFileOnTwoThreadsEqualsOneBlock()
    {
        QFETCH(bool, phrases);
        QFETCH(Direction, direction);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, late);
        QFETCH(EncodingClass, found);
        // Fixed seed, so each row builds the same 400 KB text.
        std::mt19937 random(5);
        std::string text;
        const char* ends[] = {"\n", "\r\n", "\r"};
        while (text.size() < 400'000) {
            // After about two thirds of the 400 000 bytes, the late bytes are put in once at a
            // line start. Clearing late keeps them from being added again.
            if (text.size() > 260'000 && !late.isEmpty()) {
                text += late.toStdString();
                late.clear();
            }
            // One line in 32 is 5 000 to 25 000 bytes long, longer than the 1000 and 4093-byte
            // blocks tried below.
            const std::size_t length = random() % 32 == 0 ? 5'000 + random() % 20'000 : random() % 80;
            // The index moves by two per character. ASCII letters are written as letter plus blank
            // so every step adds at least two bytes, while UTF-8 steps add three.
            for (std::size_t i = 0; i < length; i += 2) {
                if (random() % 5 == 0) {
                    text += static_cast<char>('a' + random() % 26);
                    text += ' ';
                } else if (utf8) { // a CJK ideograph, three bytes
                    // A code point from 0x4E00 to 0x9DFF, encoded as three UTF-8 bytes. For
                    // example, 0x4E2D gives E4 B8 AD.
                    const auto c = static_cast<unsigned>(0x4E00 + random() % 0x5000);
                    text += static_cast<char>(0xE0 | c >> 12);
                    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                    text += static_cast<char>(0x80 | (c & 0x3F));
                } else if (direction == Direction::GBToBig) { // every cell of rows B0 to D6 is a GB2312 character
                    // 0x27 rows from B0 to D6 and 0x5E cells from A1 to FE.
                    text += static_cast<char>(0xB0 + random() % 0x27);
                    text += static_cast<char>(0xA1 + random() % 0x5E);
                } else { // and every cell A1 to FE of rows A4 to C5 a BIG5 one
                    // 0x22 rows from A4 to C5, with the same 94 cells.
                    text += static_cast<char>(0xA4 + random() % 0x22);
                    text += static_cast<char>(0xA1 + random() % 0x5E);
                }
            }
            text += ends[random() % 3];
        }
        // One conversion object serves every block size, so all runs use the same tables or
        // phrases.
        const JobConversion conversion(direction, phrases ? ConversionMode::Phrases : ConversionMode::Tables);
        const auto convert = [&](std::size_t blockSize) {
            const FileDescriptor in = memoryFile(text);
            const FileDescriptor out = memoryFile();
            const ContentResult result = convertContent(in, out, &conversion, {.blockSize = blockSize});
            return std::pair(result, contentsOf(out));
        };
        // A 1 MiB block holds the whole text of about 400 KB, so this run is the one-block
        // reference every smaller block size must match.
        const auto [whole, expected] = convert(1 << 20);
        QCOMPARE(whole.encodingClass, found);
        for (const std::size_t blockSize : {std::size_t(1000), std::size_t(4093)}) {
            const auto [result, converted] = convert(blockSize);
            QVERIFY2(converted == expected, qPrintable(QString("block size %1").arg(blockSize)));
            QCOMPARE(result.encodingClass, whole.encodingClass);
            QCOMPARE(result.firstNonStrictLine, whole.firstNonStrictLine);
            QCOMPARE(result.fills, whole.fills);
            QCOMPARE(result.bytesWritten, std::uint64_t(expected.size()));
        }
    }

    // The replace job's texts by the file's class, at every block size: a UTF-8 file is searched
    // again with the UTF-8 texts, the output of the legacy search, opened at a match before the
    // first non-strict byte, thrown away.
    void replaceByClassInEachClass_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A null expected output means no match was found, so no output is opened.
        QTest::addColumn<QByteArray>("replaced"); // null: no match, nothing written
        QTest::addColumn<EncodingClass>("found");
        QTest::addColumn<int>("line");
        const auto row = [](const char* name, const char* in, const char* out, EncodingClass found, int line) {
            QTest::newRow(name) << QByteArray::fromHex(in) << (out ? QByteArray::fromHex(out) : QByteArray()) << found << line;
        };
        using C = EncodingClass;
        // The letter a before the GB2312 pairs is replaced. The pairs themselves are left alone.
        row("GB2312", "61 d6d0 0a d6d0", "3c3e d6d0 0a d6d0", C::Strict, 0);
        row("GBK", "d6d0 0a 9a67 61", "d6d0 0a 9a67 3c3e", C::Wider, 0);
        // The trail byte of the GBK pair 8161 is the letter a, but a match must start at a
        // character start, so nothing is matched and nothing is written.
        row("GBK trail byte is the letter", "d6d0 8161", nullptr, C::Wider, 0);
        row("UTF-8 that starts like GB2312", "61 e4b8ad e59bbd 61", "3c3e e4b8ad e59bbd 3c3e", C::Utf8, 0);
        // The final e4b8ad would be a lone lead byte as GBK, but as UTF-8 it is a whole character.
        row("UTF-8 ends like a lone lead", "61 e4b8ad", "3c3e e4b8ad", C::Utf8, 0);
        row("undecodable: never written", "61 0a 80 61", nullptr, C::Undecodable, 2);
    }
    void replaceByClassInEachClass()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, replaced);
        QFETCH(EncodingClass, found);
        QFETCH(int, line);
        // The same legacy texts serve the GB, GB18030 and BIG5 classes, so any of them replaces a
        // with <>. The UTF-8 class uses its own searcher, with the same replacement.
        const EncodedTexts legacy{TextSearcher("a", TextSearcher::Characters::DoubleByte), "<>"};
        const ReplaceTexts texts{.family = Direction::GBToBig, .forced = std::nullopt, .legacy = {}, .gb = legacy,
                                 .gb18030 = legacy, .big5 = legacy,
                                 .utf8 = {TextSearcher("a", TextSearcher::Characters::Utf8), "<>"}};
        for (const std::size_t blockSize : BlockSizes) {
            const FileDescriptor in = memoryFile(content.toStdString());
            FileDescriptor out;
            const ContentResult result = replaceByClass(in, [&]() -> const FileDescriptor& {
                out = memoryFile(); // a second opening replaces the first
                return out;
            }, texts, {.blockSize = blockSize});
            QCOMPARE(result.matched, !replaced.isNull());
            // A descriptor that was never given a file is read as empty, which matches the null
            // expected array.
            QCOMPARE(out.get() >= 0 ? QByteArray::fromStdString(contentsOf(out)).toHex(' ') : QByteArray(), replaced.toHex(' '));
            QCOMPARE(result.encodingClass, found);
            QCOMPARE(result.firstNonStrictLine, std::uint64_t(line));
        }
    }

    // Replacing in a file's bytes: matches only at character starts and within lines, changed
    // lines counted once, nothing opened without a match, at every block size.
    void replaceContentMatchesWholeCharacters_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("find");
        QTest::addColumn<QByteArray>("with");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("replaced"); // null: no match, nothing written
        QTest::addColumn<int>("lines");
        QTest::newRow("two matches in a line count once") << QByteArray("abxab\n") << QByteArray("ab") << QByteArray("<>") << false << false << QByteArray("<>x<>\n") << 1;
        QTest::newRow("letter case counts") << QByteArray("ABC") << QByteArray("abc") << QByteArray("<>") << false << false << QByteArray() << 0;
        // Scanning resumes after the end of a match, so "aaa" holds one match of "aa", not two.
        QTest::newRow("no overlaps") << QByteArray("aaa") << QByteArray("aa") << QByteArray("<>") << false << false << QByteArray("<>a") << 1;
        // A5 5C is one BIG5 character whose trail byte is a backslash, so the backslash is not
        // matched.
        QTest::newRow("BIG5 trail byte is a backslash") << QByteArray("\xA5\x5C") << QByteArray("\\") << QByteArray("<>") << false << false << QByteArray() << 0;
        QTest::newRow("backslash after a BIG5 character") << QByteArray("\xA5\x5C\\") << QByteArray("\\") << QByteArray("<>") << false << false << QByteArray("\xA5\x5C<>") << 1;
        QTest::newRow("GBK trail byte is a letter") << QByteArray("\x81\x61") << QByteArray("a") << QByteArray("<>") << false << false << QByteArray() << 0;
        // The bytes A4 A4 lie across two characters (C1 A4 and A4 E5), so they are not a match.
        QTest::newRow("pair across two characters") << QByteArray("\xC1\xA4\xA4\xE5") << QByteArray("\xA4\xA4") << QByteArray("<>") << false << false << QByteArray() << 0;
        QTest::newRow("pair after a single byte") << QByteArray("x\xA4\xA4") << QByteArray("\xA4\xA4") << QByteArray("<>") << false << false << QByteArray("x<>") << 1;
        // A line end ends a pending lead byte, so the backslash on the next line starts a
        // character and matches.
        QTest::newRow("lead byte before a line end") << QByteArray("\xA5\n\\") << QByteArray("\\") << QByteArray("<>") << false << false << QByteArray("\xA5\n<>") << 1;
        QTest::newRow("UTF-8 text") << QByteArray("a中b中") << QByteArray("中") << QByteArray("<>") << true << false << QByteArray("a<>b<>") << 1;
        // "xa", "ya" and "za a" change and "b" does not, so 3 lines are counted. The second a on
        // the last line adds nothing.
        QTest::newRow("lines counted at every line end") << QByteArray("xa\nb\rya\r\nza a") << QByteArray("a") << QByteArray("<>") << false << false
                                                         << QByteArray("x<>\nb\ry<>\r\nz<> <>") << 3;
        QTest::newRow("no match across a line end") << QByteArray("a\nb\r\n") << QByteArray("ab") << QByteArray("<>") << false << false << QByteArray() << 0;
        // A find text that holds a line end can never match, since matches stay within lines.
        QTest::newRow("find text holding a line end") << QByteArray("a\nb") << QByteArray("a\nb") << QByteArray("<>") << false << false << QByteArray() << 0;
        QTest::newRow("empty replace text deletes") << QByteArray("banana") << QByteArray("a") << QByteArray("") << false << false << QByteArray("bnn") << 1;
        QTest::newRow("replace text holding the find text") << QByteArray("aba") << QByteArray("a") << QByteArray("aa") << false << false << QByteArray("aabaa") << 1;
        QTest::newRow("match at the very end") << QByteArray("xy\nxxab") << QByteArray("ab") << QByteArray("<>") << false << false << QByteArray("xy\nxx<>") << 1;
        // "a\rb\nab" becomes three CR LF lines. "b" and "ab" change, so 2 lines are counted.
        QTest::newRow("CR LF: every line ended") << QByteArray("a\rb\nab") << QByteArray("b") << QByteArray("c") << false << true << QByteArray("a\r\nc\r\nac\r\n") << 2;
        // The LF inside the replacement text is not turned into CR LF. Only the file's own line
        // ends are.
        QTest::newRow("CR LF: replacement written as it is") << QByteArray("a\nb") << QByteArray("a") << QByteArray("x\n") << false << true << QByteArray("x\n\r\nb\r\n") << 1;
        // Even in CrLf mode, no match means no output is opened and nothing is written.
        QTest::newRow("CR LF: no match, nothing written") << QByteArray("a\n") << QByteArray("z") << QByteArray("<>") << false << true << QByteArray() << 0;
    }
    // Checks each row at every block size: whether a match was found, whether the output was
    // opened, the output bytes, the changed-line count, and that bytesWritten equals the output
    // length.
    void replaceContentMatchesWholeCharacters()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, find);
        QFETCH(QByteArray, with);
        QFETCH(bool, utf8);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, replaced);
        QFETCH(int, lines);
        const TextSearcher searcher(find.toStdString(), utf8 ? TextSearcher::Characters::Utf8 : TextSearcher::Characters::DoubleByte);
        for (const std::size_t blockSize : BlockSizes) {
            const ReplaceRun run = replaceIn(content.toStdString(), searcher, with.toStdString(),
                                             crlf ? LineEnds::CrLf : LineEnds::AsRead, blockSize);
            QCOMPARE(run.result.matched, !replaced.isNull());
            // Opening must happen exactly when there is a match. replaceIn aborts if it happens
            // twice.
            QCOMPARE(run.opened, !replaced.isNull());
            QCOMPARE(QByteArray::fromStdString(run.output), replaced.isNull() ? QByteArray("") : replaced);
            QCOMPARE(run.result.linesChanged, std::uint64_t(lines));
            QCOMPARE(run.result.bytesWritten, std::uint64_t(run.output.size()));
        }
    }

    // Random double-byte text over a small alphabet, so that the find text stands often, at
    // character starts and inside characters, across block ends: block-wise replacing equals
    // the line-by-line definition, bytes and changed lines alike, at each vector width.
    void replaceContentEqualsLineByLineReference()
    {
        std::mt19937 random(5);
        // Letters, a backslash and bytes that start double-byte characters, so pairs form and cut
        // across the find texts often.
        const char alphabet[] = {'a', 'b', '\\', '\xA5', '\x81', '\xA4'};
        const char* ends[] = {"\n", "\r\n", "\r"};
        std::string text;
        while (text.size() < 30'000) {
            // One line in ten is up to 5 000 bytes long, longer than the 509-byte block.
            const std::size_t length = random() % 10 == 0 ? random() % 5'000 : random() % 30;
            for (std::size_t i = 0; i < length; ++i)
                text += alphabet[random() % std::size(alphabet)];
            text += ends[random() % 3];
        }
        // The literal "\xA4\xA4" "a" is split in two because a hex escape would otherwise take the
        // a as one more hex digit.
        for (const std::string find : {"\\", "ab", "\xA5\\", "\xA4\xA4" "a", "a\xA5\xA4\\"}) {
            const TextSearcher searcher(find, TextSearcher::Characters::DoubleByte);
            for (const bool crlf : {false, true}) {
                std::uint64_t lines = 0;
                // The expected output is built line by line with referenceReplaceLine, and each
                // changed line is counted for the check below.
                const std::string expected = byLines(text, crlf, [&](const std::string& line) {
                    bool changed = false;
                    std::string out = referenceReplaceLine(line, find, "<>", changed);
                    lines += changed;
                    return out;
                });
                // The body is repeated for every vector width the searcher can use, so each code
                // path must give the same result.
                testing::forEveryVectorWidth([&] {
                    for (const std::size_t blockSize : {std::size_t(1), std::size_t(6), std::size_t(509), DefaultBlockSize}) {
                        const ReplaceRun run = replaceIn(text, searcher, "<>", crlf ? LineEnds::CrLf : LineEnds::AsRead, blockSize);
                        QVERIFY2(run.output == expected, qPrintable(QString("find %1, block size %2").arg(QByteArray::fromStdString(find).toHex()).arg(blockSize)));
                        QCOMPARE(run.result.linesChanged, lines);
                    }
                });
            }
        }
    }

    // One line of 80 MB, converted and searched: the memory in use grows by the blocks only, and
    // matches that straddle blocks are found.
    void longLineStreamsInBoundedMemory()
    {
        // Resetting the peak needs write access to clear_refs. Without it the measurement would be
        // meaningless, so the test is skipped.
        if (!std::ofstream("/proc/self/clear_refs").good())
            QSKIP("the peak memory cannot be reset here");
        const std::string path = m_dir.filePath("one-line.txt").toStdString();
        // 80 MiB, much larger than any block.
        constexpr std::size_t Size = 80u << 20;
        {
            // 中 over and over; "xyz" stands across every boundary between two chunks.
            std::string chunk = "yz";
            // The chunk starts with "yz" and then repeats the two-byte character; the "ax" added
            // next ends it. When chunks follow each other, "ax" meets "yz" and forms "xyz" at each
            // join, but never at the file's start or end.
            while (chunk.size() < DefaultBlockSize - 2)
                chunk += GbZhong.toStdString();
            chunk += "ax";
            std::ofstream out(path, std::ios::binary);
            for (std::size_t written = 0; written < Size; written += chunk.size())
                out << chunk;
        }
        // A sink that discards every byte, so no output file adds to the memory in use.
        const FileDescriptor sink(::open("/dev/null", O_WRONLY | O_CLOEXEC), "/dev/null");
        std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak from here
        // VmHWM is the peak resident memory in kB. It is read after the reset, so only the growth
        // caused by the two calls below is measured.
        const std::size_t before = statusKilobytes("VmHWM:");

        const FileDescriptor toConvert = FileDescriptor::openForReading(path);
        // Conversion keeps the length (two-byte characters and ASCII), so every one of the Size
        // bytes is written.
        QCOMPARE(convertContent(toConvert, sink, Direction::GBToBig, {}).bytesWritten, std::uint64_t(Size));
        const FileDescriptor toSearch = FileDescriptor::openForReading(path);
        const TextSearcher searcher("xyz", TextSearcher::Characters::DoubleByte);
        // The opener hands out the same sink every time. The empty replacement deletes each "xyz".
        const ContentResult replaced = replaceContent(toSearch, [&]() -> const FileDescriptor& { return sink; }, searcher, "", {});
        // The whole file is one line, so all matches count as one changed line.
        QCOMPARE(replaced.linesChanged, std::uint64_t(1));
        // There are Size / DefaultBlockSize chunks and one join fewer, and each join loses the
        // three bytes of "xyz".
        QCOMPARE(replaced.bytesWritten, std::uint64_t(Size - 3 * (Size / DefaultBlockSize - 1)));

        const std::size_t grown = statusKilobytes("VmHWM:") - before;
        // The peak may grow by less than 16 MiB, far below the 80 MiB file.
        QVERIFY2(grown < 16 * 1024, qPrintable(QString("the peak grew by %1 kB").arg(grown)));
    }

    // A file of many blocks is written on a helper thread: a read that fails here or a write that
    // fails there fails the conversion.
    void failureOnAHelperThreadIsThrown()
    {
        // 20 000 lines of three bytes make 60 000 bytes, which is many 1024-byte blocks, so the
        // writing happens on a helper thread.
        const FileDescriptor in = memoryFile((GbZhong + "\n").repeated(20'000).toStdString());
        // The output is opened read-only, so every write fails.
        const FileDescriptor readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC), "/dev/null");
        QVERIFY_THROWS_EXCEPTION(FileError, convertContent(in, readOnly, Direction::GBToBig, {.blockSize = 1024}));

        // The memory file is reopened write-only through its /proc/self/fd entry, giving a
        // descriptor that cannot be read.
        const std::string inPath = "/proc/self/fd/" + std::to_string(in.get());
        // The name given here is the one that must appear in the error text checked below.
        const FileDescriptor unreadable(::open(inPath.c_str(), O_WRONLY | O_CLOEXEC), "unreadable");
        QVERIFY(unreadable.get() >= 0);
        const FileDescriptor out = memoryFile();
        try {
            convertContent(unreadable, out, Direction::GBToBig, {.blockSize = 1024});
            QFAIL("a file that cannot be read was converted");
        } catch (const FileError& failure) {
            // The message must start with "Cannot read" followed by the descriptor's name.
            QVERIFY2(std::string(failure.what()).starts_with("Cannot read unreadable"), failure.what());
        }
    }

    // Where no helper thread can be started (a limit on threads), a long file is converted and
    // written on this thread alone, to the same bytes, and a descriptor given to be closed in the background
    // is closed at once.
    void refusedHelperThreadsFailNothing()
    {
        // The test forces helper threads to be refused. The scope guard turns this off again even
        // when a check fails and returns early.
        refuseHelperThreads(true);
        const auto allowAgain = qScopeGuard([] { refuseHelperThreads(false); });
        // Six bytes per line times 20 000 lines is 120 000 bytes, the count expected below.
        const FileDescriptor in = memoryFile(QByteArray("\xD6\xD0\xB9\xFA\r\n").repeated(20'000).toStdString());
        const FileDescriptor out = memoryFile();
        const ContentResult result = convertContent(in, out, Direction::GBToBig, {.blockSize = 1024});
        QCOMPARE(result.bytesWritten, std::uint64_t(120'000));
        QVERIFY(contentsOf(out) == QByteArray("\xA4\xA4\xB0\xEA\r\n").repeated(20'000).toStdString());

        BackgroundClose closer;
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // The Fd takes ownership of the descriptor and hands it to the closer.
        closer.close(Fd(fd));
        // F_GETFD fails on a closed descriptor, which shows the close finished before close()
        // returned.
        QVERIFY(::fcntl(fd, F_GETFD) < 0);
    }

    // A copy keeps the holes of a sparse file, as cp does: the same bytes, about as few blocks
    // (a hole at the start, between data and at the end), and a file without holes is copied whole.
    void copyKeepsHoles_data()
    {
        QTest::addColumn<QList<qint64>>("data"); // offsets of 4 KB stretches of data, then the size
        // 4 KB of data at 8 and 24 MiB in a 40 MiB file, so holes lie before, between and after
        // the data.
        QTest::newRow("holes around and between") << QList<qint64>{8 << 20, 24 << 20, 40 << 20};
        // Data at offset 0 and a size of 4096 leave no hole.
        QTest::newRow("no hole") << QList<qint64>{0, 4096};
        // No data at all, just a 16 MiB size.
        QTest::newRow("only a hole") << QList<qint64>{16 << 20};
    }
    void copyKeepsHoles()
    {
        QFETCH(QList<qint64>, data);
        const std::string from = m_dir.filePath("sparse").toStdString();
        const std::string to = m_dir.filePath("copy").toStdString();
        {
            const Fd out(::open(from.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            // Every entry but the last is a data offset. The last is the file size, set by
            // ftruncate.
            for (qsizetype i = 0; i + 1 < data.size(); ++i)
                QCOMPARE(::pwrite(out.get(), std::string(4096, 'x').data(), 4096, data[i]), 4096);
            QCOMPARE(::ftruncate(out.get(), data.back()), 0);
        }
        const Fd in(::open(from.c_str(), O_RDONLY));
        const Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        const struct stat source = statusOf(in.get(), from);
        copyBytes(in.get(), static_cast<std::uint64_t>(source.st_size), out.get(), from, to);
        const struct stat copy = statusOf(out.get(), to);
        QCOMPARE(copy.st_size, source.st_size);
        // st_blocks counts 512-byte units, so the slack of 8 allows one extra 4 KB block.
        QVERIFY2(copy.st_blocks <= source.st_blocks + 8, qPrintable(QString("%1 blocks, the source %2").arg(copy.st_blocks).arg(source.st_blocks)));
        QVERIFY(testing::readFile(to) == testing::readFile(from));
    }

    // Descriptors given to be closed in the background are all closed once finish() returns,
    // more of them than may wait at once included; it can be used again afterwards.
    void backgroundCloseClosesEveryDescriptor()
    {
        BackgroundClose closer;
        for (int round = 0; round < 2; ++round) {
            std::vector<int> given;
            // 100 descriptors per round. The second round shows the closer works again after
            // finish().
            for (int i = 0; i < 100; ++i) {
                const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                QVERIFY(fd >= 0);
                given.push_back(fd);
                closer.close(Fd(fd));
            }
            closer.finish();
            for (const int fd : given)
                QVERIFY2(::fcntl(fd, F_GETFD) < 0, qPrintable(QString("descriptor %1 is open").arg(fd)));
        }
    }

    // A stop request made while a content function yields abandons the file at once, a file of
    // many blocks (written on a helper thread) too.
    void stopRequestAbandonsTheFile()
    {
        // A short text and a 60 000-byte text, the second long enough at 1024-byte blocks to be
        // written on a helper thread.
        for (const std::string& text : {std::string("a\nb\n"), QByteArray("\xD6\xD0\n").repeated(20'000).toStdString()}) {
            testing::ScriptedHost host;
            // Every yield requests a stop, so the first yield inside a content function must end
            // the job.
            host.onYield = [&] { host.requestStop(); };
            const FileDescriptor in = memoryFile(text);
            const FileDescriptor out = memoryFile();
            QVERIFY_THROWS_EXCEPTION(JobStopped, convertContent(in, out, Direction::GBToBig, {.host = &host, .blockSize = 1024}));
            const TextSearcher searcher("a", TextSearcher::Characters::DoubleByte);
            // The replace is stopped too, even though the opener just returns out.
            QVERIFY_THROWS_EXCEPTION(JobStopped, replaceContent(in, [&]() -> const FileDescriptor& { return out; }, searcher, "b", {.host = &host}));
            // Neither function left any bytes in the output.
            QCOMPARE(contentsOf(out), std::string());
        }
    }

    // The yield runs the event loop at once, then at most every 15 ms however often it is
    // called, and again soon after calls that come far apart.
    void yieldRunsTheEventLoopAtMostEvery15Ms()
    {
        testing::ScriptedHost host;
        int runs = 0;
        host.onYield = [&] { ++runs; };
        // The first yield runs the event loop at once.
        host.yield();
        QCOMPARE(runs, 1);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3'000'000; ++i)
            host.yield();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Over a run of 100 ms, for example, at most 2 + 100/15 = 8 runs are allowed (durations
        // divide as integers).
        QVERIFY2(runs <= 2 + elapsed / std::chrono::milliseconds(15), qPrintable(QString::number(runs)));
        runs = 0;
        // Sleeping longer than the 15 ms spacing means the next yield must run the loop again.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < 64; ++i)
            host.yield();
        // Of 64 quick calls after the pause, only one runs the loop.
        QCOMPARE(runs, 1);
    }

    void longLineIsCutAtTheLimitAndSkipped()
    {
        const std::string path = m_dir.filePath("oneline.bin").toStdString();
        // A 3 MB line followed by a short line without a line end.
        writeFile(path, QByteArray(3'000'000, 'x') + "\nnext");
        TextReader reader(path);
        std::string_view line;
        // With a limit of 100 the line is cut to 100 bytes, and the rest of it is skipped up to
        // its line end.
        QVERIFY(reader.readLine(line, 100));
        QCOMPARE(line.size(), std::size_t(100));
        QVERIFY(reader.readLine(line, 100));
        QCOMPARE(std::string(line), std::string("next"));
        QVERIFY(!reader.readLine(line, 100));
    }

    void everyByteSurvivesReadAndWrite()
    {
        std::string line;
        // All 254 byte values except CR and LF, so the line holds no line end of its own.
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != '\n')
                line += static_cast<char>(b);
        }
        const std::string path = m_dir.filePath("bytes.txt").toStdString();
        // appendLine ends each line with CR LF. The empty line adds only the CR LF.
        fso::appendLine(path, line);
        fso::appendLine(path, "");
        QCOMPARE(readFile(path), QByteArray::fromStdString(line) + "\r\n\r\n");
        // Reading back gives the full line and then an empty line, so no byte was changed.
        QCOMPARE(readAllLines(path), (std::vector<std::string>{line, ""}));
    }

    void appendWritesAfterTheLastByte()
    {
        const std::string path = m_dir.filePath("list.txt").toStdString();
        // The existing file already ends with CR LF. The new line must follow it with no blank
        // line between.
        writeFile(path, "TXT:YES\r\n");
        fso::appendLine(path, "MD:NO");
        QCOMPARE(readFile(path), QByteArray("TXT:YES\r\nMD:NO\r\n"));
    }

    void pathTexts_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension of readme") << "ext" << "readme" << "";
        QTest::newRow("extension of a.b.txt") << "ext" << "a.b.txt" << "txt";
        QTest::newRow("extension ends at the last component") << "ext" << "/x.d/readme" << "";
        // A name ending in a dot has an empty extension.
        QTest::newRow("extension after a final dot") << "ext" << "a." << "";
        QTest::newRow("parent of /a/b") << "parent" << "/a/b" << "/a";
        // The parent of a top-level entry is the root.
        QTest::newRow("parent of /a") << "parent" << "/a" << "/";
        // A bare name and the root itself have no parent, so the result is empty.
        QTest::newRow("parent of a bare name") << "parent" << "a" << "";
        QTest::newRow("parent of /") << "parent" << "/" << "";
        // A trailing separator is ignored, so /a/b/ has the parent /a.
        QTest::newRow("parent of /a/b/") << "parent" << "/a/b/" << "/a";
        QTest::newRow("parent of a relative path") << "parent" << "a/b" << "a";
    }
    void pathTexts()
    {
        QFETCH(QString, function);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const std::string p = path.toStdString();
        // The function column chooses which path function is tested.
        const std::string result = function == "ext" ? fso::GetExtensionName(p) : fso::GetParentFolderName(p);
        QCOMPARE(QString::fromStdString(result), expected);
    }

    void resolvedPathsAndContainment()
    {
        const std::string root = m_dir.path().toStdString();
        QDir(m_dir.path()).mkpath("src/sub");
        // link points to src, so both resolve to the same path.
        QVERIFY(QFile::link(m_dir.filePath("src"), m_dir.filePath("link")));
        const std::string src = fso::resolvePath(root + "/src");
        // The link and the trailing separator are resolved away.
        QCOMPARE(fso::resolvePath(root + "/link/"), src);
        QCOMPARE(fso::resolvePath(root + "/src/sub/../."), src);
        // The parts that do not exist are appended to the resolved part that does.
        QCOMPARE(fso::resolvePath(root + "/link/new/deeper"), src + "/new/deeper");
        QVERIFY(fso::isSameOrInside(src, src));
        QVERIFY(fso::isSameOrInside(src + "/sub", src));
        // src2 shares src as a text prefix but is not inside it, so containment is decided by path
        // components.
        QVERIFY(!fso::isSameOrInside(src + "2", src));
        // Every absolute path is inside the root.
        QVERIFY(fso::isSameOrInside(src, "/"));
    }

    // One listing: every entry but "." and "..", sorted by name, each with its kind; a link is a
    // link whatever it points at.
    void listingSortsAndKindsEntries()
    {
        const QString root = m_dir.filePath("list");
        writeFile((root + "/b.txt").toStdString(), "b");
        writeFile((root + "/a.txt").toStdString(), "a");
        QDir(root).mkpath("z");
        QVERIFY(QFile::link(root + "/a.txt", root + "/c-link.txt"));
        QVERIFY(QFile::link(root + "/z", root + "/folder-link"));
        // A link to a missing target is still listed, and still as a link.
        QVERIFY(QFile::link(root + "/nowhere", root + "/dangling"));
        // A FIFO is listed as a special entry.
        QCOMPARE(::mkfifo((root + "/pipe").toLocal8Bit().constData(), 0600), 0);

        const Fd folder = openFolder(root.toStdString());
        QStringList seen;
        for (const FolderEntry& entry : listFolder(folder.get(), root.toStdString()))
            seen << QString::fromStdString(entry.name) + ":" + QString::number(static_cast<int>(entry.kind));
        // Regular 0, Folder 1, Link 2, Special 3
        QCOMPARE(seen, (QStringList{"a.txt:0", "b.txt:0", "c-link.txt:2", "dangling:2", "folder-link:2", "pipe:3", "z:1"}));

        // Opening for reading never follows a link and never waits on a FIFO.
        struct stat status {};
        // Opening a link or a FIFO throws FileError instead of following the link or blocking on
        // the pipe.
        for (const char* name : {"c-link.txt", "pipe"})
            QVERIFY_THROWS_EXCEPTION(FileError, File::listed(folder.get(), name, name, EntryKind::Regular).openForReading(status));
        // A regular entry opens.
        QVERIFY(File::listed(folder.get(), "a.txt", "a.txt", EntryKind::Regular).openForReading(status));
        // linkTarget returns the stored target even though it does not exist.
        QCOMPARE(File::listed(folder.get(), "dangling", "dangling", EntryKind::Link).linkTarget(), (root + "/nowhere").toStdString());
    }

    void pathsAreNormalAsAShellTakesThem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normal");
        QTest::newRow("absolute") << "/a/b" << "/a/b";
        QTest::newRow("dot and doubled separators") << "/a/./b//c/" << "/a/b/c";
        QTest::newRow("dot dot") << "/a/b/../c" << "/a/c";
        // .. above the root stays at the root.
        QTest::newRow("above the root") << "/../a" << "/a";
        // Relative paths are taken from the working folder, so the expected value holds a
        // placeholder.
        QTest::newRow("relative") << "x/../y" << "{cwd}/y";
        QTest::newRow("the working folder") << "." << "{cwd}";
        QTest::newRow("its parent") << ".." << "{parent}";
        // Trailing blanks are part of the name and are kept.
        QTest::newRow("a name with blanks kept") << "/a/sp " << "/a/sp ";
    }
    void pathsAreNormalAsAShellTakesThem()
    {
        QFETCH(QString, path);
        QFETCH(QString, normal);
        const QString cwd = QDir::currentPath();
        // The placeholders are replaced with the real working folder and its parent before
        // comparing.
        normal.replace("{cwd}", cwd).replace("{parent}", QString::fromStdString(fso::GetParentFolderName(cwd.toStdString())));
        QCOMPARE(QString::fromStdString(fso::normalPath(path.toStdString())), normal);
    }

    // Inside by identity: through a link, and for a folder that does not exist yet.
    void belowAFolderByIdentity()
    {
        const std::string root = m_dir.filePath("below").toStdString();
        QDir().mkpath(QString::fromStdString(root + "/src/sub"));
        QDir().mkpath(QString::fromStdString(root + "/other"));
        QVERIFY(QFile::link(QString::fromStdString(root + "/src"), QString::fromStdString(root + "/link")));
        QVERIFY(fso::isBelowFolder(root + "/src", root + "/src"));
        QVERIFY(fso::isBelowFolder(root + "/link/sub", root + "/src"));
        // A folder that does not exist yet, reached through the link, still counts as below src.
        QVERIFY(fso::isBelowFolder(root + "/link/new/deeper", root + "/src"));
        QVERIFY(!fso::isBelowFolder(root + "/other", root + "/src"));
        // A parent is not below its own child.
        QVERIFY(!fso::isBelowFolder(root, root + "/src"));
    }

    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        // A leading dot, the original name, the marker and six letters or digits.
        QTest::newRow("made by NewFile") << ".a.txt.korvane-Ab3xY9" << true;
        QTest::newRow("plain name") << "a.txt" << false;
        QTest::newRow("no leading dot") << "a.txt.korvane-Ab3xY9" << false;
        // Three random characters are too few.
        QTest::newRow("short random part") << ".a.txt.korvane-Ab3" << false;
        // A hyphen inside the random part is refused.
        QTest::newRow("other characters") << ".a.txt.korvane-Ab3-Y9" << false;
        // The marker alone, with no original name before it, is refused.
        QTest::newRow("marker alone") << ".korvane-Ab3xY9" << false;
    }
    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(isTemporaryName(name.toStdString()), temporary);
    }

private:
    // The temporary folder is removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Builds a main function that creates a QCoreApplication, without any GUI, and runs every test
// slot.
QTEST_GUILESS_MAIN(FileLayerTest)
#include "FileLayerTest.moc"
