// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up's part of the window: the saved position, the about box, the string table.
#include "QtTranslations.h"
#include "ScreenPlacement.h"
#include "StringTable.h"
#include "Twips.h"
#include "WindowFixture.h"
#include "frmAbout.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

using namespace korvane;
using korvane::testing::WindowFixture;

namespace {

// The INI file as text, so the test sees the stored form itself.
QString storedValue(const WindowFixture& f, const QString& key)
{
    // Opens the fixture's INI file on each call and reads the key under the Settings group as
    // text, so a number is seen as written; a missing key gives an empty string.
    QSettings ini(f.settingsFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("Settings/") + key).toString();
}

// Writes the key under the Settings group before a window is opened, so the next opening reads it
// as a saved value.
void store(const WindowFixture& f, const QString& key, const QString& value)
{
    QSettings ini(f.settingsFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Settings/") + key, value);
}

} // namespace

// Each test fixture opens its own window. Each slot ending in _data fills the table rows that
// QtTest feeds, one at a time, to the slot of the same name without the suffix.
class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void positionSavedOnCloseAndRestoredAtTheNextStart();
    void nothingWrittenWhenClosedMinimised();
    void storedPosition_data();
    void storedPosition();
    void unreachablePositionMovesOntoTheScreen_data();
    void unreachablePositionMovesOntoTheScreen();
    void reachablePosition_data();
    void reachablePosition();
    void aboutBoxShowsTheLanguageOnceOnEachOpening();
    void stringTable_data();
    void stringTable();
    void qtTranslations_data();
    void qtTranslations();
};

void StartUpTest::positionSavedOnCloseAndRestoredAtTheNextStart()
{
    WindowFixture f;
    frmMain& first = f.openWindow();
    // The first opening writes nothing; the file appears only when the window is closed.
    QVERIFY(!QFile::exists(f.settingsFile()));
    const QSize designed = first.size();
    first.move(123, 77);
    first.resize(designed + QSize(150, 90));
    // Closing saves the position and size in twips (1440 per inch). At 96 dpi, 123 px is 1845
    // twips, and 1845 × 96 / 1440 gives 123 again.
    QVERIFY(first.close());

    const ui::Dpi dpi = ui::screenDpi(&first);
    // Only a plain decimal, with an optional minus sign and fraction, passes; exponents, spaces
    // and trailing text fail.
    const QRegularExpression decimal(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString left = storedValue(f, QStringLiteral("MainLeft"));
    const QString top = storedValue(f, QStringLiteral("MainTop"));
    QVERIFY2(decimal.match(left).hasMatch(), qPrintable(left));
    QVERIFY2(decimal.match(top).hasMatch(), qPrintable(top));
    QCOMPARE(qRound(left.toDouble() * dpi.x / 1440.0), 123);
    QCOMPARE(qRound(top.toDouble() * dpi.y / 1440.0), 77);

    for (const QString& key : {QStringLiteral("MainWidth"), QStringLiteral("MainHeight")})
        QVERIFY2(decimal.match(storedValue(f, key)).hasMatch(), qPrintable(storedValue(f, key)));
    // Width is checked against its value here; height is checked through the restored size below.
    QCOMPARE(qRound(storedValue(f, QStringLiteral("MainWidth")).toDouble() * dpi.x / 1440.0), designed.width() + 150);

    frmMain& second = f.openWindow();
    QCOMPARE(second.pos(), QPoint(123, 77));
    QCOMPARE(second.size(), designed + QSize(150, 90));

    // A stored size below the designed one gives the designed size, the window's least.
    QVERIFY(second.close());
    // At 96 dpi, 300 twips is 20 px, far below the designed width, so the width falls back to the
    // designed one while the stored height still gives the extra 90.
    store(f, QStringLiteral("MainWidth"), QStringLiteral("300"));
    QCOMPARE(f.openWindow().size(), QSize(designed.width(), designed.height() + 90));
}

void StartUpTest::nothingWrittenWhenClosedMinimised()
{
    WindowFixture f;
    // Values set in advance are distinct from anything the move to 300,300 would produce, so any
    // write on close would show as a change.
    store(f, QStringLiteral("MainLeft"), QStringLiteral("1500"));
    store(f, QStringLiteral("MainTop"), QStringLiteral("3000"));
    frmMain& window = f.openWindow();
    window.move(300, 300);
    window.showMinimized();
    QVERIFY(window.isMinimized());
    QVERIFY(window.close());

    QCOMPARE(storedValue(f, QStringLiteral("MainLeft")), QStringLiteral("1500"));
    QCOMPARE(storedValue(f, QStringLiteral("MainTop")), QStringLiteral("3000"));
}

void StartUpTest::storedPosition_data()
{
    QTest::addColumn<QString>("left");
    // Pixel values assume 15 twips per pixel (96 dpi); 1507.5 twips is 100.5 px, which rounds to
    // 101.
    QTest::addColumn<int>("expectedLeft"); // -1: the place the window has without a stored value

    QTest::newRow("twips") << "1500" << 100;
    QTest::newRow("fraction") << "1507.5" << 101;
    QTest::newRow("off the screen, applied unchanged") << "-3000" << -200;
    QTest::newRow("not a number") << "abc" << -1;
    QTest::newRow("number with trailing text") << "12abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("infinite") << "1e999" << -1;
    QTest::newRow("not a finite number") << "nan" << -1;
    QTest::newRow("beyond any screen") << "1e12" << -1;
}

void StartUpTest::storedPosition()
{
    QFETCH(QString, left);
    QFETCH(int, expectedLeft);

    WindowFixture f;
    // The left edge with no stored value is taken from a first opening. That close writes all four
    // keys; the two stores below then overwrite the left and top.
    const int defaultLeft = f.openWindow().x();
    QVERIFY(f.window->close());
    store(f, QStringLiteral("MainLeft"), left);
    store(f, QStringLiteral("MainTop"), QStringLiteral("750"));

    frmMain& window = f.openWindow();
    const ui::Dpi dpi = ui::screenDpi(&window);
    // Multiplying by 15 turns the 96-dpi pixel count back into twips, so the comparison holds at
    // the screen's real density.
    QCOMPARE(window.x(), expectedLeft == -1 ? defaultLeft : ui::twipsToPixels(expectedLeft * 15, dpi.x));
    // 750 twips is 50 px at 96 dpi.
    QCOMPARE(window.y(), ui::twipsToPixels(750, dpi.y));
}

void StartUpTest::unreachablePositionMovesOntoTheScreen_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    // The text is read by its start and end below, not compared as a whole.
    QTest::addColumn<QString>("expected"); // where on the screen the window must end up

    QTest::newRow("title bar above every screen") << "1500" << "-99999" << "left 100, top edge";
    QTest::newRow("beyond the right edge") << "99999" << "750" << "right edge, top 50";
    QTest::newRow("below the bottom") << "1500" << "99999" << "left 100, bottom edge";
}

void StartUpTest::unreachablePositionMovesOntoTheScreen()
{
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(QString, expected);

    WindowFixture f;
    store(f, QStringLiteral("MainLeft"), left);
    store(f, QStringLiteral("MainTop"), top);
    frmMain& window = f.openWindow();
    const QRect screen = window.screen()->availableGeometry();
    // Placed at load, before the window manager's frame is known: by the window's own size.
    const QSize frame = window.size();
    // Because QRect::right() is left + width − 1, adding 1 before subtracting the width puts the
    // window's right edge flush with the screen's. The bottom works the same way.
    const QPoint wanted(expected.startsWith("left 100") ? 100 : screen.right() + 1 - frame.width(),
                        expected.endsWith("top 50")       ? 50
                        : expected.endsWith("top edge") ? screen.top()
                                                        : screen.bottom() + 1 - frame.height());
    QCOMPARE(window.pos(), wanted);
    // The values are only read: the corrected place is written when the window closes.
    QCOMPARE(storedValue(f, QStringLiteral("MainTop")), top);
}

void StartUpTest::reachablePosition_data()
{
    // Each row passes a window rectangle, a title-bar height of 20 and the available screen areas.
    // A top 10 px above the screen is kept, but 15 px above is moved to 0. A left edge at −390 on
    // a 400-wide window leaves 10 px showing and is moved to 0.
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("expected");

    const QRect one(0, 0, 800, 600);
    const QList<QRect> two{one, QRect(800, 0, 1024, 768)};
    const auto at = [](int x, int y, int width = 400, int height = 300) { return QRect(x, y, width, height); };
    QTest::newRow("on the screen") << at(100, 100) << QList{one} << QPoint(100, 100);
    QTest::newRow("partly off, enough of the title bar left") << at(-300, 50) << QList{one} << QPoint(-300, 50);
    QTest::newRow("title bar half above the top") << at(100, -10) << QList{one} << QPoint(100, -10);
    QTest::newRow("a sliver of the title bar") << at(-390, 50) << QList{one} << QPoint(0, 50);
    QTest::newRow("title bar above the top") << at(100, -15) << QList{one} << QPoint(100, 0);
    QTest::newRow("far above") << at(100, -6666) << QList{one} << QPoint(100, 0);
    // A top at 5000 ends at 600 − 300, with the bottom flush to the screen.
    QTest::newRow("below the bottom") << at(100, 5000) << QList{one} << QPoint(100, 300);
    QTest::newRow("under a panel at the top")
        << at(100, 0) << QList{QRect(0, 30, 800, 570)} << QPoint(100, 30);
    QTest::newRow("on the second screen") << at(900, 100) << two << QPoint(900, 100);
    // The nearest screen is the second one, which ends at 1824, so the left edge becomes 1824 −
    // 400.
    QTest::newRow("right of both: the nearest") << at(2000, 100) << two << QPoint(1424, 100);
    // At a top of 650 the window is below the 600-tall first screen but within the second. It
    // still goes to the first screen's bottom, at 300.
    QTest::newRow("below the shorter screen: the nearest") << at(100, 650) << two << QPoint(100, 300);
    QTest::newRow("larger than the screen") << at(50, -500, 1000, 900) << QList{one} << QPoint(0, 0);
    // With no screen given, the position comes back unchanged.
    QTest::newRow("no screen known") << at(-9999, -9999) << QList<QRect>{} << QPoint(-9999, -9999);
}

void StartUpTest::reachablePosition()
{
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, expected);

    QCOMPARE(ui::reachablePosition(frame, 20, screens), expected);
}

void StartUpTest::aboutBoxShowsTheLanguageOnceOnEachOpening()
{
    WindowFixture f;
    f.openWindow();
    QStringList captions;
    for (int opening = 0; opening < 2; ++opening) {
        // The queued call runs inside the modal dialog's own event loop, after the click opens it.
        // Closing the dialog there lets the click return; without it, the test would block.
        QTimer::singleShot(0, f.window.get(), [&] {
            auto* about = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
            QVERIFY(about);
            captions << about->windowTitle();
            // The licence is named, and the data's.
            const QString notice = about->findChild<QPlainTextEdit*>(QStringLiteral("txtDeclare"))->toPlainText();
            QVERIFY2(notice.contains(QStringLiteral("GPL-3.0-or-later")) && notice.contains(QStringLiteral("Apache-2.0")),
                     qPrintable(notice));
            about->close();
        });
        // Opening the box twice checks that the language id is added to the caption once, not
        // again on a second opening.
        f.click("about");
    }
    const QString expected = QStringLiteral("About (System Language ID:%1)").arg(ui::languageId());
    QCOMPARE(captions, (QStringList{expected, expected}));
}

void StartUpTest::stringTable_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("languageId");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("version");

    // The C locale and an unlisted language fall back to 1033 and the English strings. German
    // (Luxembourg) maps to the id for German in general.
    QTest::newRow("Chinese (PRC)") << "zh_CN" << 2052 << "Korvane 简繁转换" << "版本:1.0.0";
    QTest::newRow("English (US)") << "en_US" << 1033 << "Korvane" << "Version:1.0.0";
    QTest::newRow("Chinese (Taiwan)") << "zh_TW" << 1028 << "Korvane 簡繁轉換" << "版本:1.0.0";
    QTest::newRow("Chinese (Hong Kong): traditional script")
        << "zh_HK" << 3076 << "Korvane 簡繁轉換" << "版本:1.0.0";
    QTest::newRow("Chinese (Singapore): simplified script")
        << "zh_SG" << 4100 << "Korvane 简繁转换" << "版本:1.0.0";
    QTest::newRow("English (UK)") << "en_GB" << 2057 << "Korvane" << "Version:1.0.0";
    QTest::newRow("French (Canada)") << "fr_CA" << 3084 << "Korvane" << "Version:1.0.0";
    QTest::newRow("German (Luxembourg): the language's default") << "de_LU" << 1031 << "Korvane"
                                                                    << "Version:1.0.0";
    QTest::newRow("C locale") << "C" << 1033 << "Korvane" << "Version:1.0.0";
    QTest::newRow("unknown language") << "sw_KE" << 1033 << "Korvane" << "Version:1.0.0";
}

void StartUpTest::stringTable()
{
    QFETCH(QString, locale);
    QFETCH(int, languageId);
    QFETCH(QString, productName);
    QFETCH(QString, version);

    const QLocale l(locale);
    QCOMPARE(ui::languageId(l), languageId);
    QCOMPARE(ui::loadString(ui::StringId::ProductName, l), productName);
    QCOMPARE(ui::versionText(l), version);
    // The maker and contact lines only need to exist in every language; their wording is not
    // checked.
    for (int id : {ui::StringId::MakerLine, ui::StringId::ContactLine})
        QVERIFY(!ui::loadString(id, l).isEmpty());
    // Id 105 has no entry, and a missing entry gives an empty string.
    QVERIFY(ui::loadString(105, l).isEmpty());
}

void StartUpTest::qtTranslations_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("open"); // the standard Open button

    QTest::newRow("Chinese (PRC)") << "zh_CN" << "打开";
    QTest::newRow("Chinese (Taiwan)") << "zh_TW" << "開啟";
    QTest::newRow("Chinese (Hong Kong): traditional") << "zh_HK" << "開啟";
    QTest::newRow("Chinese (Singapore): simplified") << "zh_SG" << "打开";
    QTest::newRow("English (US): Qt's own") << "en_US" << "Open";
}

void StartUpTest::qtTranslations()
{
    QFETCH(QString, locale);
    QFETCH(QString, open);

    // The returned object is kept until the end of the test so the translations stay installed
    // while the button box is built.
    const auto translations = ui::installQtTranslations(QLocale(locale));
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    // The ampersand marks the keyboard shortcut and differs between translations, so it is removed
    // before comparing.
    QCOMPARE(buttons.button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')), open);
}

// QTEST_MAIN creates the QApplication that the windows and dialogs need. The moc include supplies
// the Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
