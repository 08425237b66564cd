// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmSplash.h"
#include "ui_frmSplash.h"

#include "DesignedLabel.h"
#include "Fonts.h"
#include "Pictures.h"
#include "StringTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

namespace korvane {

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_ui(std::make_unique<Ui::frmSplash>())
{
    m_ui->setupUi(this);
    // The splash never ends the program when it closes; the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(ui::songTi(9));
    const ui::Dpi dpi = ui::screenDpi(this);
    setFixedSize(ui::twipsToPixels(4635, dpi.x), ui::twipsToPixels(2505, dpi.y));
    if (const QScreen* screen = this->screen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    new ui::BackgroundPicture(this, QStringLiteral(":/pictures/splash.png"));

    // Load, in this order.
    m_ui->lblProductName->setText(ui::loadString(ui::StringId::ProductName));
    m_ui->lblVersion->setText(ui::versionText());
    m_ui->lblCopyright->setText(ui::loadString(ui::StringId::MakerLine));
    m_ui->lblEmail->setText(ui::loadString(ui::StringId::ContactLine));

    const QColor blue(0x00, 0x00, 0xff);
    const ui::LabelDesign designs[] = {
        {m_ui->lblProductName, {2070, 585}, QColor(0xff, 0x00, 0x00), ui::songTi(11.25, true)},
        {m_ui->lblVersion, {2235, 1005}, QColor(0x00, 0x00, 0xc0), ui::songTi(9.75)},
        {m_ui->lblCopyright, {2235, 1365, 2355, 255}, blue, std::nullopt},
        {m_ui->lblEmail, {2235, 1650, 2355, 255}, blue, std::nullopt},
        {m_ui->Label1, {2235, 1935, 2355, 255}, blue, std::nullopt},
    };
    for (const ui::LabelDesign& design : designs)
        ui::applyDesign(design, dpi);
}

frmSplash::~frmSplash() = default;

void frmSplash::showAndPaint()
{
    show();
    // The main window then loads in this same thread, so the splash must reach the screen
    // now; a window system that never exposes it is not waited for long.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    repaint();
    QCoreApplication::processEvents();
}

} // namespace korvane
