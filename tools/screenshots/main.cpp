// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-screenshots OUTDIR: runs the program's start-up, then drives a main window through a
// folder conversion (with its stop control in sight mid-job; then made larger, and again in a
// dark palette), the three work modes and the browse dialog, and saves what the screen shows as
// PNG files.
// Meant for a virtual X server (tools/screenshots.sh); message boxes are answered No.
#include "Fonts.h"
#include "QtTranslations.h"
#include "frmMain.h"
#include "frmSplash.h"
#include "modSys.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <utility>

using namespace korvane;

namespace {

void settle(int milliseconds = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool saveScreenOf(const QWidget& window, const QString& path)
{
    settle();
    const QRect frame = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull() || !shot.save(path, "PNG")) {
        std::fprintf(stderr, "korvane-screenshots: cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void clickToolbar(frmMain& window, const char* key)
{
    auto* toolbar = window.findChild<QToolBar*>(QStringLiteral("tbToolbar"));
    auto* action = toolbar->findChild<QAction*>(QString::fromLatin1(key));
    qobject_cast<QToolButton*>(toolbar->widgetForAction(action))->click();
    settle(100);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-screenshots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;
    // Start-up installs Qt's translations for its own run; the windows below get them here.
    const auto qtTexts = ui::installQtTranslations(QLocale::system());

    // The program's own start-up, until its main window is on the screen.
    QTimer::singleShot(800, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<frmMain*>(top); window && window->isVisible()) {
                ok = saveScreenOf(*window, out + "/start.png") && ok;
                window->close();
            }
        }
    });
    modSys::Main();

    frmSplash splash;
    splash.showAndPaint();
    ok = saveScreenOf(splash, out + "/splash.png") && ok;
    splash.close();

    // A folder conversion in file mode, with Chinese names in the tree.
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("资料"));
    writeFile(source + QStringLiteral("/说明.txt"), QByteArray("\xD6\xD0\xCE\xC4\r\n"));
    writeFile(source + QStringLiteral("/图片/标志.png"), QByteArray("PNG"));
    writeFile(source + QStringLiteral("/程序/readme.txt"), QByteArray("text\r\n"));
    writeFile(source + QStringLiteral("/旧稿.txt"), QByteArray("\xD6\xD0\x80\r\n")); // in no encoding
    frmMain window(work.filePath(QStringLiteral("txtfile.txt")).toStdString());
    // The question about the picture file comes mid-job: the stop control is in sight then.
    window.setMessageAnswerer([&](const Message& message) {
        if (message.topic == Topic::TextType)
            ok = saveScreenOf(window, out + "/stop-control.png") && ok;
        return message.buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    });
    window.show();
    settle();
    window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(source);
    window.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(work.filePath(QStringLiteral("繁體資料")));
    clickToolbar(window, "gb2big");
    ok = saveScreenOf(window, out + "/file-mode.png") && ok;
    // Made larger, the list and the fields show whole paths and results.
    const QSize designed = window.size();
    window.resize(designed.width() * 7 / 4, designed.height() * 3 / 2);
    ok = saveScreenOf(window, out + "/resized.png") && ok;
    // The same in a dark palette: the captions on the picture stay readable.
    const QPalette light = QApplication::palette();
    QPalette dark;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 48)}, {QPalette::WindowText, QColor(230, 230, 230)},
                                       {QPalette::Base, QColor(30, 30, 30)}, {QPalette::AlternateBase, QColor(50, 50, 50)},
                                       {QPalette::Text, QColor(230, 230, 230)}, {QPalette::Button, QColor(55, 55, 58)},
                                       {QPalette::ButtonText, QColor(230, 230, 230)}, {QPalette::Highlight, QColor(42, 130, 218)},
                                       {QPalette::HighlightedText, QColor(Qt::white)}, {QPalette::ToolTipBase, QColor(55, 55, 58)},
                                       {QPalette::ToolTipText, QColor(230, 230, 230)}})
        dark.setColor(role, colour);
    QApplication::setPalette(dark);
    ok = saveScreenOf(window, out + "/dark-palette.png") && ok;
    QApplication::setPalette(light);
    window.resize(designed);

    clickToolbar(window, "data");
    ok = saveScreenOf(window, out + "/database-mode.png") && ok;
    QTimer::singleShot(500, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ok = saveScreenOf(*dialog, out + "/connection.png") && ok;
            dialog->close();
        }
    });
    window.findChild<QToolButton*>(QStringLiteral("cmdopenData"))->click();

    clickToolbar(window, "conver");
    window.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(QStringLiteral("繁體"));
    ok = saveScreenOf(window, out + "/replace-mode.png") && ok;

    // The browse dialog, in the user's language; with chkAll checked it picks a folder.
    QTimer::singleShot(500, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ok = saveScreenOf(*dialog, out + "/browse-folder.png") && ok;
            dialog->close();
        }
    });
    window.findChild<QToolButton*>(QStringLiteral("cmdOpen"))->click();

    QTimer::singleShot(500, [&] {
        if (QWidget* about = QApplication::activeModalWidget()) {
            ok = saveScreenOf(*about, out + "/about.png") && ok;
            about->close();
        }
    });
    clickToolbar(window, "about");
    window.close();
    return ok ? 0 : 1;
}
