// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmAbout.h"
#include "ui_frmAbout.h"

#include "DesignedLabel.h"
#include "Fonts.h"
#include "Pictures.h"
#include "StringTable.h"

namespace korvane {

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frmAbout>())
{
    m_ui->setupUi(this);
    // This replaces the default flags, so the dialog gets a title bar and close box but no
    // minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setWindowIcon(ui::programIcon());
    setFont(ui::songTi(9));
    const ui::Dpi dpi = ui::screenDpi(this);
    // At 96 dpi the dialog is 347 by 231 pixels. It is fixed, so the twips places below always fit
    // inside it.
    setFixedSize(ui::twipsToPixels(5205, dpi.x), ui::twipsToPixels(3465, dpi.y));
    new ui::BackgroundPicture(this, QStringLiteral(":/pictures/about.png"));

    // Load, in this order: the four texts, then the caption's language suffix.
    m_ui->lblProductName->setText(ui::loadString(ui::StringId::ProductName));
    m_ui->lblVersion->setText(ui::versionText());
    m_ui->lblCopyright->setText(ui::loadString(ui::StringId::MakerLine));
    m_ui->lblEmail->setText(ui::loadString(ui::StringId::ContactLine));
    // The suffix is appended to the caption that setupUi set, e.g. "About (System Language
    // ID:2052)" on zh_CN, so calling it twice on one dialog would append it twice.
    setWindowTitle(windowTitle() + QStringLiteral("(System Language ID:%1)").arg(ui::languageId()));

    const QColor blue(0x00, 0x00, 0xff);
    // Each entry gives a label, its left and top in twips, its text colour and an optional font;
    // only the product name has its own font.
    const ui::LabelDesign designs[] = {
        {m_ui->lblProductName, {2235, 225}, QColor(0xff, 0x00, 0x00), ui::songTi(11.25, true)},
        {m_ui->lblVersion, {2505, 570}, QColor(0x00, 0x00, 0xc0), std::nullopt},
        {m_ui->lblCopyright, {2490, 840}, blue, std::nullopt},
        {m_ui->lblEmail, {2505, 1080}, blue, std::nullopt},
        {m_ui->Label1, {2490, 1305}, blue, std::nullopt},
    };
    for (const ui::LabelDesign& design : designs)
        ui::applyDesign(design, dpi);

    // The notice ends at 30 + 5145 = 5175 twips across and 2205 + 1230 = 3435 twips down, inside
    // the 5205 by 3465 dialog.
    ui::placeInTwips(m_ui->txtDeclare, {30, 2205, 5145, 1230}, dpi);
    // Only the Text role changes; every other colour in the palette stays as the widget had it.
    QPalette notice = m_ui->txtDeclare->palette();
    notice.setColor(QPalette::Text, QColor(0x80, 0x80, 0xff));
    m_ui->txtDeclare->setPalette(notice);
}

frmAbout::~frmAbout() = default;

} // namespace korvane
