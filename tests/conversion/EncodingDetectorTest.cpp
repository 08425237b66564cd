// SPDX-License-Identifier: GPL-3.0-or-later
// The encoding detector: each encoding it names, the short texts whose bytes fit more than one
// family, byte order marks, bytes no encoding takes, and texts cut into blocks anywhere.
#include "BlockSplits.h"
#include "EncodingDetector.h"

#include <QtTest>

#include <iconv.h>

#include <optional>
#include <string>

using korvane::Detection;
using korvane::EncodingDetector;
using korvane::EncodingFamily;
using korvane::TextEncoding;

// QTest::addColumn and QFETCH need each column type registered as a Qt metatype; these three are
// the ones below that Qt does not already know, unlike bool and quint64.
Q_DECLARE_METATYPE(TextEncoding)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<EncodingFamily>)

namespace {

// The UTF-8 text in `encoding`, through glibc's iconv.
std::string encoded(const char* utf8, const char* encoding)
{
    // iconv_open takes the target first and the source second, and reports failure as (iconv_t)-1
    // rather than a null handle.
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("iconv cannot convert to %s", encoding);
    std::string in(utf8);
    // Four output bytes per input byte plus slack covers every target used here, since the text
    // must convert in one call; a full buffer would make iconv fail with E2BIG and abort the run.
    std::string out(in.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    // Any character the target lacks, or any other conversion failure, stops the test run through
    // qFatal, so a row never gets partly converted bytes.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        qFatal("iconv cannot encode %s in %s", utf8, encoding);
    iconv_close(cd);
    // outLeft is the unused tail, so trimming it leaves exactly the converted bytes; zero bytes
    // may be among them, as in UTF-16. For example, "这是测试\n" is five UTF-16 units, so 10 bytes.
    out.resize(out.size() - outLeft);
    return out;
}

// The parts are views into the caller's string, which must outlive the call; they are fed in order
// to one detector before finish() gives the verdict.
Detection detectInBlocks(const std::vector<std::string_view>& parts, std::optional<EncodingFamily> hint)
{
    EncodingDetector detector(hint);
    for (const auto part : parts)
        detector.feed(part);
    return detector.finish();
}

// Short spelling for "no hint" in the rows below.
constexpr auto None = std::nullopt;

} // namespace

class EncodingDetectorTest : public QObject {
    Q_OBJECT
private slots:
    void detect_data();
    void detect();
    void longTextsStayCheckedToTheEnd_data();
    void longTextsStayCheckedToTheEnd();
    void lineEnds();
    void decidedOnceNothingIsLeft();
};

// The expected line is 1-based and 0 when every byte is accepted; tipped tells whether the hint
// decided an even case.
void EncodingDetectorTest::detect_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::optional<EncodingFamily>>("hint");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<bool>("sure");
    QTest::addColumn<bool>("tipped");
    QTest::addColumn<quint64>("invalidLine");

    const std::optional<EncodingFamily> gb = EncodingFamily::Gb;
    const std::optional<EncodingFamily> big5 = EncodingFamily::Big5;
    // The defaults fit a valid text: not tipped, no invalid line.
    auto row = [](const char* name, std::string bytes, std::optional<EncodingFamily> hint, TextEncoding encoding,
                  bool sure, bool tipped = false, quint64 invalidLine = 0) {
        // The words end in a newline, which is dropped from the row name so each name stays on one
        // line.
        QTest::newRow(QByteArray(name).replace('\n', "").constData()) << bytes << hint << encoding << sure << tipped << invalidLine;
    };

    // Short UTF-8 whose bytes are also valid GB2312 or BIG5, in either direction.
    for (const char* word : {"设置\n", "继续\n", "正确\n", "两个\n", "欧洲\n"}) {
        // Each UTF-8 word is tried under both hints, and neither may pull it away from UTF-8.
        row((std::string("utf-8 ") + word + " gb").c_str(), word, gb, TextEncoding::Utf8, true);
        row((std::string("utf-8 ") + word + " big5").c_str(), word, big5, TextEncoding::Utf8, true);
    }
    // Short BIG5 whose bytes are also GB2312 or GBK, and GB2312 that is also Big5-HKSCS.
    for (const char* word : {"選項\n", "參見\n", "繁體中文\n"})
        row((std::string("big5 ") + word).c_str(), encoded(word, "BIG5"), gb, TextEncoding::Big5, true);
    // The hint points to BIG5, yet the GB2312 reading must still win.
    row("gb2312 服务器 big5 job", encoded("服务器\n", "GB2312"), big5, TextEncoding::Gb2312, true);

    // Each encoding, narrowest first within a family.
    const char* simplified = "这是一个简单的测试文件，用来检查编码。\n";
    const char* traditional = "這是一個簡單的測試檔案，用來檢查編碼。\n";
    // A CRLF line end keeps a text ASCII.
    row("ascii", "plain text\r\n", None, TextEncoding::Ascii, true);
    // Empty input is reported as sure ASCII.
    row("empty", "", None, TextEncoding::Ascii, true);
    row("utf-8", simplified, None, TextEncoding::Utf8, true);
    row("utf-8 traditional", traditional, None, TextEncoding::Utf8, true);
    row("utf-8 bom", std::string("\xEF\xBB\xBF") + simplified, None, TextEncoding::Utf8, true);
    // The UTF-8 mark passed through iconv becomes U+FEFF, written FF FE in UTF-16LE, so the text
    // carries its own byte order mark.
    row("utf-16le bom", encoded("\xEF\xBB\xBF这是测试\n", "UTF-16LE"), None, TextEncoding::Utf16LE, true);
    // The same mark comes out as FE FF in big-endian order.
    row("utf-16be bom", encoded("\xEF\xBB\xBF這是測試\n", "UTF-16BE"), None, TextEncoding::Utf16BE, true);
    row("gb2312", encoded(simplified, "GB2312"), None, TextEncoding::Gb2312, true);
    row("gbk", encoded("中華民國的簡體字與繁體字\n", "GBK"), None, TextEncoding::Gbk, true);
    // 𠀀 lies outside the Basic Multilingual Plane, so only GB18030 can give it a code, and that
    // code is four bytes long.
    row("gb18030 four-byte", encoded("这是一个测试𠀀字\n", "GB18030"), None, TextEncoding::Gb18030, true);
    row("big5", encoded(traditional, "BIG5"), None, TextEncoding::Big5, true);
    row("big5-hkscs", encoded("佢哋喺香港講嘢㗎\n", "BIG5-HKSCS"), None, TextEncoding::Big5Hkscs, true);
    // 88 62 stands for two characters (Ê and a combining macron).
    row("big5-hkscs code of two characters", encoded("佢哋喺香港講嘢\n", "BIG5-HKSCS") + "\x88\x62\n", None,
        TextEncoding::Big5Hkscs, true);
    // A hint for the other family does not override clear evidence.
    row("big5 in a gb job", encoded(traditional, "BIG5"), gb, TextEncoding::Big5, true);
    row("gb2312 in a big5 job", encoded(simplified, "GB2312"), big5, TextEncoding::Gb2312, true);

    // Bytes no candidate takes: the line of the first is reported.
    row("0xff", "x\xff" "es\n", None, TextEncoding::Unknown, true, false, 1);
    row("stray byte on line 2", std::string("ok\n") + encoded("测试", "GB2312") + "\x80\n", None,
        TextEncoding::Unknown, true, false, 2);
    row("utf-16le without bom", encoded("这是测试\n", "UTF-16LE"), gb, TextEncoding::Unknown, true, false, 2); // 0A 00
    // The mark and two characters make six bytes, and the "x" makes seven, an odd count that no
    // UTF-16 text can have.
    row("utf-16 odd length", encoded("\xEF\xBB\xBF测试", "UTF-16LE") + "x", None, TextEncoding::Unknown, true, false, 1);
    // 测试 is four bytes in GB2312; keeping three leaves a lead byte with no trail.
    row("cut at the end", encoded("测试", "GB2312").substr(0, 3), None, TextEncoding::Unknown, true, false, 1);

    // Too short to tell: flagged, and the direction settles only an even case.
    const std::string even = "\xB0\xB6\n"; // GB2312 and BIG5 decodings as likely
    // With no hint an even case falls to Big5, and it is marked unsure.
    row("even, no hint", even, None, TextEncoding::Big5, false);
    // This is the only row where the hint changes the answer, so tipped is true.
    row("even, gb job", even, gb, TextEncoding::Gb2312, false, true);
    // The big5 hint agrees with the no-hint answer, so nothing is tipped.
    row("even, big5 job", even, big5, TextEncoding::Big5, false);
    // An uneven case ignores the hint: Big5 wins in a gb job, and tipped stays false.
    row("uneven, gb job", "\xA4\xA4\n", gb, TextEncoding::Big5, false); // BIG5 中 against GB2312 kana
}

void EncodingDetectorTest::detect()
{
    QFETCH(std::string, bytes);
    QFETCH(std::optional<EncodingFamily>, hint);
    QFETCH(TextEncoding, encoding);
    QFETCH(bool, sure);
    QFETCH(bool, tipped);
    QFETCH(quint64, invalidLine);

    // Whole, cut once anywhere, and byte by byte: the same answer.
    for (const auto& parts : korvane::testing::everySplit(bytes)) {
        const Detection d = detectInBlocks(parts, hint);
        // Comparing names makes a failure print readable encoding names instead of raw enum
        // values.
        QCOMPARE(korvane::encodingName(d.encoding), korvane::encodingName(encoding));
        QCOMPARE(d.sure, sure);
        QCOMPARE(d.tippedByDirection, tipped);
        QCOMPARE(d.firstInvalidLine, invalidLine);
    }
}

// Once one family leads beyond doubt only it is followed (GB2312 and BIG5 by the strict pass):
// a wider character, a GB18030 four-byte code or a stray byte far on still counts, wherever
// the blocks end.
void EncodingDetectorTest::longTextsStayCheckedToTheEnd_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<quint64>("invalidLine");

    std::string simplified, traditional;
    for (int line = 0; line < 3000; ++line) {
        simplified += encoded("这是一个简单的测试文件，用来检查编码。\n", "GB2312");
        traditional += encoded("這是一個簡單的測試檔案，用來檢查編碼。\n", "BIG5");
    }
    QTest::newRow("gb2312") << simplified << TextEncoding::Gb2312 << quint64(0);
    QTest::newRow("gbk at the end") << simplified + encoded("中華", "GBK") << TextEncoding::Gbk << quint64(0);
    QTest::newRow("gb18030 at the end") << simplified + encoded("𠀀", "GB18030") << TextEncoding::Gb18030 << quint64(0);
    QTest::newRow("gb2312, stray byte") << simplified + "\x80\n" << TextEncoding::Unknown << quint64(3001);
    QTest::newRow("big5") << traditional << TextEncoding::Big5 << quint64(0);
    QTest::newRow("big5-hkscs at the end") << traditional + encoded("㗎", "BIG5-HKSCS") << TextEncoding::Big5Hkscs << quint64(0);
    // A lone A4 at the end is a BIG5 lead byte cut off from its trail.
    QTest::newRow("big5, cut at the end") << traditional + "\xA4" << TextEncoding::Unknown << quint64(3001);
    QTest::newRow("utf-8, stray byte") << std::string(3000, 'a') + "设置\n" + std::string(200000, 'b') + "\xE8\n"
                                       << TextEncoding::Unknown << quint64(2);
}

void EncodingDetectorTest::longTextsStayCheckedToTheEnd()
{
    QFETCH(std::string, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(quint64, invalidLine);
    // The blocks of 1000 and 4097 bytes cut inside characters at many places; 1 << 20 is larger
    // than every text here, about 117 KB for the GB2312 one (3000 lines of 39 bytes), so that text
    // is fed whole.
    for (const std::size_t block : {std::size_t(1000), std::size_t(4097), std::size_t(1) << 20}) {
        std::vector<std::string_view> parts;
        // The last part may be shorter, since substr stops at the end of the text.
        for (std::size_t at = 0; at < bytes.size(); at += block)
            parts.push_back(std::string_view(bytes).substr(at, block));
        const Detection d = detectInBlocks(parts, None);
        QCOMPARE(korvane::encodingName(d.encoding), korvane::encodingName(encoding));
        QCOMPARE(d.firstInvalidLine, invalidLine);
    }
}

// Counted in vector steps: every kind of line end at every offset, and across blocks.
void EncodingDetectorTest::lineEnds()
{
    // The CRLFs come after a and d, the lone LFs after b and at the very end, and the CR after c;
    // a CR followed by LF counts only as CRLF.
    const Detection d = korvane::detectEncoding("a\r\nb\nc\rd\r\n\n");
    QCOMPARE(d.crlf, quint64(2));
    QCOMPARE(d.lf, quint64(1 + 1));
    QCOMPARE(d.cr, quint64(1));

    std::string text;
    const char* ends[] = {"\n", "\r\n", "\r"};
    // k * 7 % 3 equals k % 3, so the ends cycle LF, CRLF, CR; when k % 37 is 0, an end directly
    // follows the previous one.
    for (unsigned k = 0; text.size() < 20000; ++k)
        text.append(k % 37, 'x') += ends[k * 7 % 3];
    std::uint64_t lf = 0, crlf = 0, cr = 0;
    // The reference counts read the finished text, so the CR of k = 110 followed by the bare LF of
    // k = 111 counts as one CRLF, as the detector sees it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool crlfHere = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        crlf += crlfHere;
        cr += text[i] == '\r' && !crlfHere;
        lf += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    }
    // This checks that every kind of line end actually occurs often, so none of the comparisons
    // below passes on zero.
    QVERIFY2(lf > 100 && crlf > 100 && cr > 100, qPrintable(QString("%1 %2 %3").arg(lf).arg(crlf).arg(cr)));
    // A block of 1 splits every CRLF across two feeds, 31 cuts at drifting offsets, and
    // text.size() feeds the text whole.
    for (const std::size_t block : {std::size_t(1), std::size_t(31), std::size_t(4096), text.size()}) {
        std::vector<std::string_view> parts;
        for (std::size_t at = 0; at < text.size(); at += block)
            parts.push_back(std::string_view(text).substr(at, block));
        const Detection counted = detectInBlocks(parts, None);
        QCOMPARE(counted.lf, lf);
        QCOMPARE(counted.crlf, crlf);
        QCOMPARE(counted.cr, cr);
    }
}

void EncodingDetectorTest::decidedOnceNothingIsLeft()
{
    EncodingDetector detector;
    detector.feed("abc\n");
    // ASCII alone still fits several candidates, so no decision is made yet.
    QVERIFY(!detector.decided());
    // After the FF bytes no candidate is left, so the detector is decided before finish().
    detector.feed("\xff\xff");
    QVERIFY(detector.decided());
    QCOMPARE(detector.finish().encoding, TextEncoding::Unknown);
}

QTEST_GUILESS_MAIN(EncodingDetectorTest)
#include "EncodingDetectorTest.moc"
