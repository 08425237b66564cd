// SPDX-License-Identifier: GPL-3.0-or-later
// The window's layout holds whatever it shows: toolbar buttons keep their places in every mode
// and during a job, long texts never push the status bar's panels away or hide the start of
// the connection string, and the connection dialog keeps a usable, stable size.
#include "JobVocabulary.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QMap>
#include <QScopeGuard>
#include <QTreeWidget>
#include <cmath>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

using namespace korvane;
using korvane::testing::WindowFixture;

namespace {

QList<QRect> toolbarPlaces(const WindowFixture& f)
{
    QList<QRect> places;
    for (QAction* action : f.toolbar()->actions())
        places << f.toolbar()->widgetForAction(action)->geometry();
    return places;
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void toolbarButtonsKeepTheirPlaces();
    void longTextsKeepThePanelsInSight();
    void connectionDialogKeepsAUsableStableSize();
    void windowGrowsFromItsDesign();
    void captionsReadInAnyPalette_data();
    void captionsReadInAnyPalette();
};

void LayoutTest::toolbarButtonsKeepTheirPlaces()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    const QList<QRect> designed = toolbarPlaces(f);
    for (const QRect& place : designed)
        QVERIFY(f.toolbar()->rect().contains(place));

    for (const char* mode : {"conver", "data", "file", "conver"}) {
        f.click(mode);
        QCOMPARE(toolbarPlaces(f), designed);
    }
    // During a job the first button reads "停止" in place of "开始".
    QDir().mkpath(f.dir.filePath(QStringLiteral("src")));
    QFile unknown(f.dir.filePath(QStringLiteral("src/a.xyz")));
    QVERIFY(unknown.open(QIODevice::WriteOnly) && unknown.write("x") == 1);
    unknown.close();
    f.control<QLineEdit>("Text1")->setText(f.dir.filePath(QStringLiteral("src")));
    f.control<QLineEdit>("Text2")->setText(QStringLiteral("find"));
    bool checked = false;
    f.onMessage = [&](const Message&) {
        checked = true;
        QCOMPARE(f.button("gb2big")->text(), QStringLiteral("停止"));
        QCOMPARE(toolbarPlaces(f), designed);
    };
    f.click("gb2big");
    QVERIFY(checked);
    QVERIFY(!window.jobRunning());
}

void LayoutTest::longTextsKeepThePanelsInSight()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    auto* bar = f.window->findChild<QStatusBar*>(QStringLiteral("sbStatusBar"));
    auto* hint = f.control<QLabel>("hint");
    auto* date = f.control<QLabel>("date");
    auto* time = f.control<QLabel>("time");
    const QRect datePlace = date->geometry();
    const QRect timePlace = time->geometry();

    const QString path = QStringLiteral("/档案/") + QString(300, QLatin1Char('x')) + QStringLiteral("/说明.txt");
    window.setStatus(("无法写入 " + path + "\r\n磁盘已满").toStdString());
    // Let the bar lay itself out again, as it would before the next paint.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QCOMPARE(hint->text(), "无法写入 " + path + "\r\n磁盘已满");
    QVERIFY(hint->toolTip().contains(path));
    QCOMPARE(date->geometry(), datePlace);
    QCOMPARE(time->geometry(), timePlace);
    QVERIFY(bar->rect().contains(time->geometry()));
    QVERIFY(hint->geometry().right() < date->geometry().left());

    // The connection string shows its start (the driver and the place), not its tail.
    f.click("data");
    const std::string connection = "QSQLITE;" + path.toStdString();
    window.setFieldText(Field::Text4, connection);
    auto* text4 = f.control<QLineEdit>("Text4");
    QCOMPARE(text4->text().toStdString(), connection);
    QCOMPARE(text4->cursorPosition(), 0);
}

void LayoutTest::connectionDialogKeepsAUsableStableSize()
{
    WindowFixture f;
    f.openWindow();
    f.click("data");
    const int usable = f.window->fontMetrics().averageCharWidth() * 30;
    QList<int> widths;
    QStringList narrowFields;
    // Each opening: look, then pick the next driver and cancel.
    for (int opening = 0; opening < 4; ++opening) {
        QTimer::singleShot(0, f.window.get(), [&] {
            auto* dialog = f.window->findChild<QDialog*>(QStringLiteral("ConnectionDialog"));
            for (const char* name : {"file", "dsn", "host", "database", "user"}) {
                auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
                if (field->isVisible() && field->width() < usable)
                    narrowFields << QStringLiteral("%1 %2 px").arg(name).arg(field->width());
            }
            widths << dialog->width();
            auto* driver = dialog->findChild<QComboBox*>(QStringLiteral("driver"));
            driver->setCurrentIndex((driver->currentIndex() + 1) % driver->count());
            widths << dialog->width();
            dialog->reject();
        });
        QTest::mouseClick(f.control<QToolButton>("cmdopenData"), Qt::LeftButton);
    }
    QCOMPARE(narrowFields, QStringList());
    QCOMPARE(widths.size(), 8);
    QCOMPARE(widths.count(widths.first()), widths.size());
}

// The designed size is the least; what the window gains goes to the path fields, the result
// list (both columns) and the status line, while the buttons beside the fields move along. A
// cell too narrow for its text has the whole of it as its tooltip.
void LayoutTest::windowGrowsFromItsDesign()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    const QSize designed = window.size();
    QCOMPARE(window.minimumSize(), designed);
    QVERIFY(window.maximumSize().width() > designed.width());
    const QStringList names{"Text1", "Text2", "cmdOpen", "chkAll", "cmdCnstr", "lvwResult", "Label1"};
    QMap<QString, QRect> before;
    for (const QString& name : names)
        before[name] = f.control<QWidget>(name.toLatin1().constData())->geometry();
    auto* list = f.control<QTreeWidget>("lvwResult");
    const int filenameColumn = list->columnWidth(0);
    const int resultColumn = list->columnWidth(1);
    const int hintWidth = f.control<QLabel>("hint")->width();

    const QSize grown(400, 250);
    window.resize(designed + grown);
    QTRY_COMPARE(window.size(), designed + grown);
    const auto now = [&](const char* name) { return f.control<QWidget>(name)->geometry(); };
    for (const char* field : {"Text1", "Text2"}) {
        QCOMPARE(now(field).width(), before[field].width() + grown.width());
        QCOMPARE(now(field).topLeft(), before[field].topLeft());
    }
    for (const char* button : {"cmdOpen", "chkAll", "cmdCnstr"})
        QCOMPARE(now(button), before[button].translated(grown.width(), 0));
    QCOMPARE(now("lvwResult").size(), before["lvwResult"].size() + grown);
    QCOMPARE(now("Label1"), before["Label1"]);
    // Both columns grow; together they fill the list, no blank strip at its right.
    QTRY_COMPARE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
    QVERIFY(list->columnWidth(0) >= filenameColumn + grown.width() / 2 && list->columnWidth(1) > resultColumn + grown.width() / 3);
    QTRY_COMPARE(f.control<QLabel>("hint")->width(), hintWidth + grown.width());

    // Smaller than designed it does not go.
    window.resize(designed - QSize(100, 100));
    QCOMPARE(window.size(), designed);

    const std::string path = "/档案/" + std::string(200, 'x') + "/说明.txt";
    const std::string result = "按字节转换, 不是有效的GB2312编码(第12行)";
    window.addRow(path, icons::Sad, result, icons::Exclem);
    const QTreeWidgetItem* item = list->topLevelItem(0);
    QCOMPARE(item->toolTip(0).toStdString(), path);
    QCOMPARE(item->toolTip(1).toStdString(), result);
    window.updateRow(0, "OK!", icons::Ok2);
    QCOMPARE(item->toolTip(1), QStringLiteral("OK!"));
}

void LayoutTest::captionsReadInAnyPalette_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(240, 240, 240) << QColor(Qt::black);
    QTest::newRow("dark") << QColor(40, 40, 40) << QColor(230, 230, 230);
}

// The field captions stand on the window's picture: whatever the palette's text colour, they
// keep a contrast of at least 4.5 : 1 with what lies around them.
void LayoutTest::captionsReadInAnyPalette()
{
    QFETCH(QColor, window);
    QFETCH(QColor, text);
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette palette = before;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    QApplication::setPalette(palette);

    WindowFixture f;
    f.openWindow();
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const QImage shown = f.control<QWidget>("clientArea")->grab().toImage();
    for (const char* name : {"Label1", "Label2", "Label4"}) {
        auto* caption = f.control<QLabel>(name);
        // What the caption stands on: the picture just above it.
        const QPoint beside = caption->geometry().topLeft() + QPoint(caption->width() / 2, -3);
        const double ground = luminance(shown.pixelColor(beside));
        const double ink = luminance(caption->palette().color(QPalette::WindowText));
        const double contrast = (std::max(ground, ink) + 0.05) / (std::min(ground, ink) + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: contrast %2").arg(QLatin1String(name)).arg(contrast)));
    }
}

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
