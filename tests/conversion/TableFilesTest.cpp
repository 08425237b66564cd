// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped code tables themselves: file format, fill and pass-through cells, the
// user-defined rows, and known character pairs, read through the decoded tables.
#include "CodeChart.h"
#include "modBig2GB.h"

#include <QtTest>

#include <algorithm>

using namespace korvane;
namespace tables = korvane::modBig2GB;

namespace {

// The BIG5-to-GB table holds A1A1 where a BIG5 code has no GB counterpart; knownPairs shows it is
// also the real pair of the ideographic space.
constexpr DoubleByteCode GBFill = 0xA1A1;
// Likewise, the GB-to-BIG5 table holds A140 where a GB code has no BIG5 counterpart.
constexpr DoubleByteCode BigFill = 0xA140;

// The lead byte is the high byte, so {A4, A4} packs to A4A4.
DoubleByteCode code(CodePair pair)
{
    return static_cast<DoubleByteCode>(pair.Lead << 8 | pair.Trail);
}

// There is no bounds check; callers keep the lead in A1..FF and the trail in 40..FE.
DoubleByteCode bigToGB(int lead, int trail)
{
    return code(tables::BigToGBTable()[lead - tables::BigFirstLead][trail - tables::BigFirstTrail]);
}

DoubleByteCode gbToBig(int lead, int trail)
{
    // Rows below B0 are read six rows further on, so A1..A9 land where AA..AF would be. Callers
    // must therefore never pass AA..AF, which would alias rows B0..B5.
    const int row = lead < 0xB0 ? lead + 6 : lead;
    return code(tables::GBToBigTable()[row - tables::GBFirstRow][trail - tables::GBFirstTrail]);
}

// The tests take a 0 from chartDecode to mean the chart has no character at that code.
char16_t charOf(Charset charset, DoubleByteCode c)
{
    return chartDecode(charset, static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c & 0xFF));
}

// BIG5 trails are 40..7E and A1..FE; the band 7F..A0 in between holds none.
bool isBigTrail(int trail)
{
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
}

// GB rows AA..AF are left out of every check against the GB table.
bool isGBRowInFile(int lead)
{
    return lead < 0xAA || lead > 0xAF;
}

bool isGBUserDefinedRow(int lead)
{
    return lead >= 0xFA && lead <= 0xFD;
}

// The interpunct and the em dash: the same marks, spelled differently by the two charts.
bool sameSymbol(char16_t gb, char16_t big)
{
    // GB's U+30FB katakana middle dot matches BIG5's U+00B7 or U+2027, and U+2015 horizontal bar
    // matches U+2014 em dash.
    return gb == big || (gb == u'\u30FB' && (big == u'\u00B7' || big == u'\u2027'))
           || (gb == u'\u2015' && big == u'\u2014');
}

} // namespace

class TableFilesTest : public QObject {
    Q_OBJECT
private slots:
    void fileFormat();
    void passThroughBand();
    void bigToGBCellsAreFillOrCharacters();
    void gbToBigCellsAreFillOrCharacters();
    void symbolsKeepTheirIdentity();
    void mostCharactersHaveACounterpart();
    void gbUserDefinedRowsRunThroughBigUserDefinedCodes();
    void knownPairs_data();
    void knownPairs();
    void rowPastTheFilesIsZero();
};

void TableFilesTest::fileFormat()
{
    const auto big = tables::BigToGBFile();
    const auto gb = tables::GBToBigFile();
    // 94 BIG5 leads (A1..FE) × 191 trails (40..FE) × 2 bytes = 35908; 88 GB rows (94 minus AA..AF)
    // × 94 trails × 2 bytes = 16544.
    QCOMPARE(big.size(), std::size_t{35908});
    QCOMPARE(gb.size(), std::size_t{16544});
    // With no zero byte in either file, a zero cell in the decoded tables can only lie past the
    // files.
    QVERIFY2(std::find(big.begin(), big.end(), 0) == big.end(), "BigToGB.tbl holds a zero byte");
    QVERIFY2(std::find(gb.begin(), gb.end(), 0) == gb.end(), "GBToBig.tbl holds a zero byte");
}

void TableFilesTest::passThroughBand()
{
    // In the 7F..A0 band, which holds no BIG5 trail, each cell must equal its own code, so those
    // byte pairs come out unchanged.
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0x7F; trail <= 0xA0; ++trail) {
            if (bigToGB(lead, trail) != (lead << 8 | trail))
                QFAIL(qPrintable(QString("BIG5 %1 %2 does not pass through").arg(lead, 0, 16).arg(trail, 0, 16)));
        }
    }
}

// Unassigned BIG5 codes hold the fill; every other cell is a GB character.
void TableFilesTest::bigToGBCellsAreFillOrCharacters()
{
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!isBigTrail(trail))
                continue;
            const DoubleByteCode cell = bigToGB(lead, trail);
            const QString where = QString("BIG5 %1 %2 -> %3").arg(lead, 0, 16).arg(trail, 0, 16).arg(cell, 0, 16);
            // A 0 from the BIG5 chart marks an unassigned code, which must hold the fill; a code
            // that has a character must map to a decodable GB character.
            if (charOf(Charset::BIG5, static_cast<DoubleByteCode>(lead << 8 | trail)) == 0)
                QVERIFY2(cell == GBFill, qPrintable(where + ": unassigned code without the fill"));
            else
                QVERIFY2(charOf(Charset::GB2312, cell) != 0, qPrintable(where + ": no GB character"));
        }
    }
}

// Unassigned GB codes hold the fill; every other cell outside the user-defined rows is a BIG5 character.
void TableFilesTest::gbToBigCellsAreFillOrCharacters()
{
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        // Rows absent from the file are skipped, and the user-defined rows have their own test.
        if (!isGBRowInFile(lead) || isGBUserDefinedRow(lead))
            continue;
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const DoubleByteCode cell = gbToBig(lead, trail);
            const QString where = QString("GB %1 %2 -> %3").arg(lead, 0, 16).arg(trail, 0, 16).arg(cell, 0, 16);
            if (charOf(Charset::GB2312, static_cast<DoubleByteCode>(lead << 8 | trail)) == 0)
                QVERIFY2(cell == BigFill, qPrintable(where + ": unassigned code without the fill"));
            else
                QVERIFY2(charOf(Charset::BIG5, cell) != 0, qPrintable(where + ": no BIG5 character"));
        }
    }
}

// A symbol maps to the same symbol or to the fill, never to something that merely looks alike.
void TableFilesTest::symbolsKeepTheirIdentity()
{
    // Only GB rows A1..A9 and BIG5 leads A1..A3 are checked as symbols; mapping to the fill is
    // always allowed.
    for (int lead = 0xA1; lead <= 0xA9; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char16_t gb = charOf(Charset::GB2312, static_cast<DoubleByteCode>(lead << 8 | trail));
            const DoubleByteCode cell = gbToBig(lead, trail);
            if (gb != 0 && cell != BigFill && !sameSymbol(gb, charOf(Charset::BIG5, cell)))
                QFAIL(qPrintable(QString("GB %1 %2 -> BIG5 %3 is another symbol").arg(lead, 0, 16).arg(trail, 0, 16).arg(cell, 0, 16)));
        }
    }
    for (int lead = 0xA1; lead <= 0xA3; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!isBigTrail(trail))
                continue;
            const char16_t big = charOf(Charset::BIG5, static_cast<DoubleByteCode>(lead << 8 | trail));
            const DoubleByteCode cell = bigToGB(lead, trail);
            if (big != 0 && cell != GBFill && !sameSymbol(charOf(Charset::GB2312, cell), big))
                QFAIL(qPrintable(QString("BIG5 %1 %2 -> GB %3 is another symbol").arg(lead, 0, 16).arg(trail, 0, 16).arg(cell, 0, 16)));
        }
    }
}

// Nearly every GB2312 character exists in BIG5 in some form, and GB2312 holds nearly every
// frequently used BIG5 character (BIG5 A4 40 to C6 7E) in some form: at most one in ten may
// fall to the fill.
void TableFilesTest::mostCharactersHaveACounterpart()
{
    int gbCharacters = 0, gbFilled = 0;
    // Rows B0..F7 are GB2312's hanzi rows.
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (charOf(Charset::GB2312, static_cast<DoubleByteCode>(lead << 8 | trail)) == 0)
                continue;
            ++gbCharacters;
            gbFilled += gbToBig(lead, trail) == BigFill;
        }
    }
    int bigCharacters = 0, bigFilled = 0;
    // This walks every code from A440 to C67E, skipping bytes that are not BIG5 trails and codes
    // with no character.
    for (int c = 0xA440; c <= 0xC67E; ++c) {
        if (!isBigTrail(c & 0xFF) || charOf(Charset::BIG5, static_cast<DoubleByteCode>(c)) == 0)
            continue;
        ++bigCharacters;
        bigFilled += bigToGB(c >> 8, c & 0xFF) == GBFill;
    }
    // Lower bounds stop a chart that decodes too little from passing the ratio checks trivially.
    QVERIFY2(gbCharacters > 6000 && bigCharacters > 5000, "code charts unexpectedly small");
    // With GB2312's 6763 hanzi, for example, at most 676 may be filled, since 677 × 10 = 6770 is
    // not below 6763.
    QVERIFY2(gbFilled * 10 < gbCharacters, qPrintable(QString("%1 GB characters filled").arg(gbFilled)));
    QVERIFY2(bigFilled * 10 < bigCharacters, qPrintable(QString("%1 BIG5 characters filled").arg(bigFilled)));
}

// GB rows FA..FD take BIG5's user-defined codes one after the other from FA 40, over BIG5
// trails only.
void TableFilesTest::gbUserDefinedRowsRunThroughBigUserDefinedCodes()
{
    // The expected code walks BIG5 trails in order, 40..7E and then A1..FE, one step per GB cell.
    int expectedLead = 0xFA, expectedTrail = 0x40;
    for (int lead = 0xFA; lead <= 0xFD; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const DoubleByteCode expected = static_cast<DoubleByteCode>(expectedLead << 8 | expectedTrail);
            if (gbToBig(lead, trail) != expected)
                QFAIL(qPrintable(QString("GB %1 %2 -> %3, expected %4")
                                     .arg(lead, 0, 16).arg(trail, 0, 16).arg(gbToBig(lead, trail), 0, 16).arg(expected, 0, 16)));
            // After 7E the walk jumps past the non-trail band to A1, and after FE it moves to the
            // next lead at 40.
            expectedTrail = expectedTrail == 0x7E ? 0xA1 : expectedTrail + 1;
            if (expectedTrail > 0xFE) {
                ++expectedLead;
                expectedTrail = 0x40;
            }
        }
    }
    // Each BIG5 lead has 63 + 94 = 157 trails, so 376 = 157 + 157 + 62 fills FA and FB and ends at
    // FC 7D, leaving FC 7E as the next expected code.
    QCOMPARE(expectedLead << 8 | expectedTrail, 0xFC7E); // 376 codes: FA 40 .. FC 7D
}

void TableFilesTest::knownPairs_data()
{
    QTest::addColumn<bool>("fromGB");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("expected");
    struct Case { const char* name; bool fromGB; int source; int expected; };
    // The source and expected codes are packed lead-high, as code() builds them; a row's fill
    // value (A140 or A1A1) marks a character that has no counterpart.
    const Case cases[] = {
        {"GB 中", true, 0xD6D0, 0xA4A4},
        {"GB 、", true, 0xA1A2, 0xA142},
        {"GB 国 -> 國", true, 0xB9FA, 0xB0EA},
        {"GB 发 -> 發, not 髮", true, 0xB7A2, 0xB56F},
        {"GB 干 stays 干", true, 0xB8C9, 0xA47A},
        {"GB 后 -> 後", true, 0xBAF3, 0xABE1},
        {"GB 为 -> 為 (dictionary's 爲 is not in BIG5)", true, 0xCEAA, 0xACB0},
        {"GB 里 -> 裡 (Taiwan form of 裏)", true, 0xC0EF, 0xB8CC},
        {"GB 啊", true, 0xB0A1, 0xB0DA},
        {"GB ideographic space", true, 0xA1A1, 0xA140},
        {"GB 〖 has no BIG5 form", true, 0xA1BC, 0xA140},
        {"GB interpunct", true, 0xA1A4, 0xA150},
        {"GB em dash", true, 0xA1AA, 0xA158},
        {"BIG5 中", false, 0xA4A4, 0xD6D0},
        {"BIG5 、", false, 0xA142, 0xA1A2},
        {"BIG5 國 -> 国", false, 0xB0EA, 0xB9FA},
        {"BIG5 華 -> 华", false, 0xB5D8, 0xBBAA},
        {"BIG5 一", false, 0xA440, 0xD2BB},
        {"BIG5 髮 -> 发", false, 0xBE76, 0xB7A2},
        {"BIG5 幹 -> 干", false, 0xB746, 0xB8C9},
        {"BIG5 裡 -> 里", false, 0xB8CC, 0xC0EF},
        {"BIG5 ideographic space", false, 0xA140, 0xA1A1},
        {"BIG5 呎 has no GB form", false, 0xA760, 0xA1A1},
        {"BIG5 interpunct", false, 0xA145, 0xA1A4},
        {"BIG5 em dash", false, 0xA158, 0xA1AA},
    };
    for (const Case& c : cases)
        QTest::newRow(c.name) << c.fromGB << c.source << c.expected;
}

void TableFilesTest::knownPairs()
{
    QFETCH(bool, fromGB);
    QFETCH(int, source);
    QFETCH(int, expected);
    // The packed source is split back into bytes so it can index the tables.
    const int lead = source >> 8, trail = source & 0xFF;
    // QCOMPARE needs both sides to have one type, hence int{} around the table code.
    QCOMPARE(int{fromGB ? gbToBig(lead, trail) : bigToGB(lead, trail)}, expected);
}

void TableFilesTest::rowPastTheFilesIsZero()
{
    // Lead FF is one past the last lead the files cover; since no file byte is zero, every cell in
    // that row must decode to zero.
    for (const CodePair& cell : tables::BigToGBTable()[0xFF - tables::BigFirstLead])
        QCOMPARE(int{code(cell)}, 0);
    // The GB table's row at FF is read the same way, directly, without gbToBig's row shift.
    for (const CodePair& cell : tables::GBToBigTable()[0xFF - tables::GBFirstRow])
        QCOMPARE(int{code(cell)}, 0);
}

QTEST_GUILESS_MAIN(TableFilesTest)
#include "TableFilesTest.moc"
