// Start-up's part of the window: the saved position, the about box, the string table.
#include "StringTable.h"
#include "Twips.h"
#include "WindowFixture.h"
#include "frmAbout.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>

using namespace korvane;
using korvane::test::WindowFixture;

namespace {

// The INI file as text, so the test sees the stored form itself.
QString storedValue(const WindowFixture& f, const QString& key)
{
    QSettings ini(f.settingsFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("Settings/") + key).toString();
}

void store(const WindowFixture& f, const QString& key, const QString& value)
{
    QSettings ini(f.settingsFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Settings/") + key, value);
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void positionSavedOnCloseAndRestoredAtTheNextStart();
    void nothingWrittenWhenClosedMinimised();
    void storedPosition_data();
    void storedPosition();
    void aboutBoxShowsTheLanguageOnceOnEachOpening();
    void stringTable_data();
    void stringTable();
};

void StartUpTest::positionSavedOnCloseAndRestoredAtTheNextStart()
{
    WindowFixture f;
    frmMain& first = f.openWindow();
    QVERIFY(!QFile::exists(f.settingsFile()));
    first.move(123, 77);
    QVERIFY(first.close());

    const ui::Dpi dpi = ui::screenDpi(&first);
    const QRegularExpression decimal(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString left = storedValue(f, QStringLiteral("MainLeft"));
    const QString top = storedValue(f, QStringLiteral("MainTop"));
    QVERIFY2(decimal.match(left).hasMatch(), qPrintable(left));
    QVERIFY2(decimal.match(top).hasMatch(), qPrintable(top));
    QCOMPARE(qRound(left.toDouble() * dpi.x / 1440.0), 123);
    QCOMPARE(qRound(top.toDouble() * dpi.y / 1440.0), 77);

    frmMain& second = f.openWindow();
    QCOMPARE(second.pos(), QPoint(123, 77));
}

void StartUpTest::nothingWrittenWhenClosedMinimised()
{
    WindowFixture f;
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
    const int defaultLeft = f.openWindow().x();
    QVERIFY(f.window->close());
    store(f, QStringLiteral("MainLeft"), left);
    store(f, QStringLiteral("MainTop"), QStringLiteral("750"));

    frmMain& window = f.openWindow();
    const ui::Dpi dpi = ui::screenDpi(&window);
    QCOMPARE(window.x(), expectedLeft == -1 ? defaultLeft : ui::twipsToPixels(expectedLeft * 15, dpi.x));
    QCOMPARE(window.y(), ui::twipsToPixels(750, dpi.y));
}

void StartUpTest::aboutBoxShowsTheLanguageOnceOnEachOpening()
{
    WindowFixture f;
    f.openWindow();
    QStringList captions;
    for (int opening = 0; opening < 2; ++opening) {
        QTimer::singleShot(0, f.window.get(), [&] {
            auto* about = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
            QVERIFY(about);
            captions << about->windowTitle();
            about->close();
        });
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
    for (int id : {ui::StringId::MakerLine, ui::StringId::ContactLine})
        QVERIFY(!ui::loadString(id, l).isEmpty());
    QVERIFY(ui::loadString(105, l).isEmpty());
}

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
