// SPDX-License-Identifier: GPL-3.0-or-later
// The window's layout holds whatever it shows: toolbar buttons keep their places in every mode
// and during a job, long texts never push the status bar's panels away or hide the start of
// the connection string, and the connection dialog keeps a usable, stable size.
#include "WindowFixture.h"

#include <QComboBox>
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

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
