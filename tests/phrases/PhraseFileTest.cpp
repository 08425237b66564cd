// SPDX-License-Identifier: GPL-3.0-or-later
// A file's content converted by a JobConversion as the file jobs and the console filter run it:
// each encoding class in phrase mode, with the user's mappings in both modes, at block sizes
// that cut characters and phrases, to a new file (which a second pass may empty) and to an
// output that is never rewound.
#include "ContentConversion.h"
#include "UserMappings.h"

#include "TestMemoryFile.h"

#include <QTest>

using namespace korvane;
using korvane::testing::FileDescriptor;
using korvane::testing::contentsOf;
using korvane::testing::memoryFile;

Q_DECLARE_METATYPE(korvane::EncodingClass)

class PhraseFileTest : public QObject {
    Q_OBJECT

private slots:
    void convertsEachClass_data()
    {
        QTest::addColumn<bool>("phrases");
        QTest::addColumn<QByteArray>("mappings");
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("converted");
        QTest::addColumn<EncodingClass>("found");
        QTest::addColumn<int>("fills");
        const auto row = [](const char* name, bool phrases, const char* mappings, int way, const char* in,
                            const char* out, EncodingClass found, int fills) {
            QTest::newRow(name) << phrases << QByteArray(mappings) << way << QByteArray::fromHex(in)
                                << QByteArray::fromHex(out) << found << fills;
        };
        using C = EncodingClass;
        constexpr bool P = true, T = false;
        // 头发 干燥 -> 頭髮 乾燥, where the tables give 頭發 干燥.
        row("GB2312", P, "", 1, "cdb7b7a2 0a b8c9d4ef 0a", "c059be76 0a b0aec0ea 0a", C::Strict, 0);
        row("BIG5", P, "", 2, "c059be76 0d0a", "cdb7b7a2 0d0a", C::Strict, 0);
        // 歡 of GBK on line 2: the lines before were converted as strict text and are redone.
        row("GBK after strict lines", P, "", 1, "cdb7b7a2 0a 9a67 cdb7b7a2", "c059be76 0a c577 c059be76", C::Wider, 0);
        row("UTF-8", P, "", 1, "e5a4b4e58f91 0a", "e9a0ade9abae 0a", C::Utf8, 0);
        // Text in no class has no characters to segment: byte by byte, as in table mode.
        row("no class", P, "", 1, "cdb7b7a2 0a 80 cdb7b7a2", "c059b56f 0a 80 c059b56f", C::Undecodable, 0);
        // The user's phrase first; its 亁 is in no BIG5 code page, so it is the fill code.
        row("user's phrase the target lacks", P, "干燥\t亁燥\n", 1, "b8c9d4ef", "a140c0ea", C::Strict, 1);
        row("user's character in table mode", T, "发\t髮\n", 1, "cdb7b7a2 0a 9a67 b7a2", "c059be76 0a c577 be76", C::Wider, 0);
        row("table mode unchanged", T, "", 1, "cdb7b7a2 b8c9d4ef", "c059b56f a47ac0ea", C::Strict, 0);
    }
    void convertsEachClass()
    {
        QFETCH(bool, phrases);
        QFETCH(QByteArray, mappings);
        QFETCH(int, way);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, converted);
        QFETCH(EncodingClass, found);
        QFETCH(int, fills);
        const UserMappings user = UserMappings::parse(mappings.toStdString());
        QVERIFY(user.problems().empty());
        const JobConversion conversion(static_cast<Direction>(way), phrases ? ConversionMode::Phrases : ConversionMode::Tables,
                                       &user);
        for (const bool rewritable : {true, false}) {
            for (const std::size_t blockSize : {std::size_t(1), std::size_t(3), std::size_t(5), DefaultBlockSize}) {
                const FileDescriptor in = memoryFile(content.toStdString());
                const FileDescriptor out = memoryFile();
                const ContentResult result =
                    convertContent(in, out, &conversion, {.blockSize = blockSize, .outputRewritable = rewritable});
                const QString where = QStringLiteral("block size %1, rewritable %2").arg(blockSize).arg(rewritable);
                const QByteArray written = QByteArray::fromStdString(contentsOf(out));
                QVERIFY2(written == converted, qPrintable(where + ": " + written.toHex(' ')));
                QCOMPARE(result.bytesWritten, std::uint64_t(converted.size()));
                QCOMPARE(result.encodingClass, found);
                QCOMPARE(result.fills, std::uint64_t(fills));
            }
        }
    }
};

QTEST_GUILESS_MAIN(PhraseFileTest)
#include "PhraseFileTest.moc"
