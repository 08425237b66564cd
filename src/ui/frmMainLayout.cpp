// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as designed: places in twips, the toolbar's buttons, the status bar's panels.
#include "frmMain.h"
#include "ui_frmMain.h"

#include "AnchoredPlaces.h"
#include "ElidedLabel.h"
#include "Fonts.h"
#include "OpenDialog.h"
#include "ToolbarKeys.h"
#include "Twips.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace korvane {

namespace {

using ui::TwipsRect;

constexpr int clientWidth = 6030;
constexpr int clientHeight = 4620;
constexpr int toolbarHeight = 525;
constexpr int statusBarHeight = 285;
constexpr int dateAndTimeWidth = 1000;
constexpr int filenameColumnWidth = 4500;

enum class ButtonKind { Push, Separator, Group };

struct ToolbarButton {
    const char* caption;
    const char* key;
    const char* toolTip;
    const char* image;
    ButtonKind kind;
    QKeySequence::StandardKey standardShortcut = QKeySequence::UnknownKey;
    QKeyCombination shortcut = {}; // when there is no standard one
};

namespace key = ui::toolbarKey;
namespace image = ui::toolbarImage;

// Each button's key is named in its tooltip. The first direction button (开始 in replace mode)
// is also pressed by Return in the mode's last field.
const ToolbarButton toolbarButtons[] = {
    {ui::directionCaption::GB2Big, key::GB2Big, "国标码转换为大五码", image::GB2Big, ButtonKind::Push, {},
     Qt::CTRL | Qt::Key_Return},
    {ui::directionCaption::Big2GB, key::Big2GB, "大五码转换为国标码", image::Big2GB, ButtonKind::Push, {},
     Qt::CTRL | Qt::SHIFT | Qt::Key_Return},
    {nullptr, nullptr, nullptr, nullptr, ButtonKind::Separator},
    {"文件", key::File, "转换文件", image::OpenFolder, ButtonKind::Group, {}, Qt::CTRL | Qt::Key_1},
    {"数据库", key::Data, "转换数据库", image::Data, ButtonKind::Group, {}, Qt::CTRL | Qt::Key_2},
    {"替换", key::Conver, "替换字符串", image::Find, ButtonKind::Group, {}, Qt::CTRL | Qt::Key_3},
    {nullptr, nullptr, nullptr, nullptr, ButtonKind::Separator},
    {"关于", key::About, "关于本软件信息", image::View, ButtonKind::Push, QKeySequence::HelpContents},
};

// The designed toolbar is 525 twips high, the height of a 16-pixel image with its caption
// under it; the default style's margins round the buttons would need more, and cut the captions.
class CompactToolbarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ToolBarItemMargin:
        case PM_ToolBarFrameWidth:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_ToolButton)
            return size + QSize(8, 0);
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

} // namespace

void frmMain::buildWindow()
{
    setWindowIcon(ui::programIcon());
    setFont(ui::songTi(9));
    const ui::Dpi dpi = ui::screenDpi(this);
    // The designed size is where the window starts and the least it can be made; the result
    // list, the path fields and the status line grow with it.
    const QSize designed(ui::twipsToPixels(clientWidth, dpi.x), ui::twipsToPixels(clientHeight, dpi.y));
    setMinimumSize(designed);
    resize(designed);
    const auto* background = new ui::BackgroundPicture(m_ui->clientArea, QStringLiteral(":/pictures/main.png"));
    // The captions stand on the picture, not on the palette's window colour: they take the
    // colour that reads on the picture, whatever the palette (a dark one would give light text).
    for (QLabel* caption : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4}) {
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, background->textColour());
        caption->setPalette(palette);
    }

    buildToolbar();
    buildStatusBar();
    placeControls();
    orderTabs();

    m_ui->Text4->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(224, 224, 224); }"));
    for (QToolButton* browse : {m_ui->cmdOpen, m_ui->cmdCnstr, m_ui->cmdopenData}) {
        browse->setIcon(ui::openFolderPicture());
        browse->setIconSize(QSize(16, 16));
    }
    m_ui->lvwResult->setFont(ui::songTi(9));
    m_ui->lvwResult->setIconSize(QSize(16, 15));
    m_ui->lvwResult->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The result column (designed 1000 twips) takes the rest of the list's width, at least that:
    // no blank strip at its right.
    m_ui->lvwResult->header()->setStretchLastSection(true);

    m_openDlg = new ui::OpenDialog(this);

    // The window keeps its place on the screen where it is loaded: centred, unless InitSize
    // moves it to the saved place.
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
}

void frmMain::buildToolbar()
{
    QToolBar* toolbar = m_ui->tbToolbar;
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setFixedHeight(ui::twipsToPixels(toolbarHeight, ui::screenDpi(this).y));
    auto* modes = new QActionGroup(toolbar);
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const ToolbarButton& entry : toolbarButtons) {
        if (entry.kind == ButtonKind::Separator) {
            toolbar->addSeparator();
            continue;
        }
        QAction* action = toolbar->addAction(m_toolbarImages.icon(QString::fromLatin1(entry.image)),
                                             QString::fromUtf8(entry.caption));
        action->setObjectName(QString::fromLatin1(entry.key));
        const QKeySequence shortcut = entry.shortcut.key() != Qt::Key(0) ? QKeySequence(entry.shortcut)
                                                                         : QKeySequence(entry.standardShortcut);
        action->setShortcut(shortcut);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(entry.toolTip),
                                                         shortcut.toString(QKeySequence::NativeText)));
        if (entry.kind == ButtonKind::Group) {
            action->setCheckable(true);
            modes->addAction(action);
        }
    }
    button(ui::toolbarKey::File)->setChecked(true);
    // Until the enabling rule first runs, the direction buttons are as it would leave them for
    // the empty source box: disabled.
    setDirectionEnabled(false, false);
    auto* compact = new CompactToolbarStyle;
    compact->setParent(toolbar);
    toolbar->setStyle(compact);
    for (QAction* action : toolbar->actions()) {
        if (QWidget* widget = toolbar->widgetForAction(action))
            widget->setStyle(compact);
    }
    connect(toolbar, &QToolBar::actionTriggered, this,
            [this](QAction* action) { ButtonClick(action->objectName()); });
    keepToolbarPlaces();
    // Esc stops a running job, like its stop control.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &frmMain::stopJob);
}

void frmMain::keepToolbarPlaces()
{
    // The direction buttons change their captions ("开始" in replace mode, "停止" while a job
    // runs): each is as wide as the widest caption it shows, so no button ever moves and a
    // click aimed at one mode button never lands on its neighbour.
    using namespace ui::directionCaption;
    const auto text = [](const char* caption) { return QString::fromUtf8(caption); };
    const struct {
        const char* key;
        QStringList captions;
    } directions[] = {
        {ui::toolbarKey::GB2Big, {text(GB2Big), text(Start), text(Stop)}},
        {ui::toolbarKey::Big2GB, {text(Big2GB), text(Stop)}},
    };
    for (const auto& [key, captions] : directions) {
        QAction* direction = button(key);
        QWidget* widget = m_ui->tbToolbar->widgetForAction(direction);
        const QString designed = direction->text();
        int widest = 0;
        for (const QString& caption : captions) {
            direction->setText(caption);
            widest = std::max(widest, widget->sizeHint().width());
        }
        direction->setText(designed);
        widget->setFixedWidth(widest);
    }
}

void frmMain::buildStatusBar()
{
    const ui::Dpi dpi = ui::screenDpi(this);
    QStatusBar* bar = m_ui->sbStatusBar;
    bar->setFixedHeight(ui::twipsToPixels(statusBarHeight, dpi.y));
    m_hint = new ui::ElidedLabel(bar);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 1000);
    m_progress->setFixedWidth(ui::twipsToPixels(1500, dpi.x));
    m_progress->setMaximumHeight(ui::twipsToPixels(statusBarHeight - 60, dpi.y));
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_crLf = new QCheckBox(QStringLiteral("CR LF"), bar);
    m_crLf->setObjectName(QStringLiteral("crlf"));
    m_crLf->setToolTip(QStringLiteral("转换或替换后的文件每行以 CR LF 结尾 (供 Windows 使用); 不选时保留每行原有的行尾"));
    m_phrases = new QCheckBox(QStringLiteral("词组"), bar);
    m_phrases->setObjectName(QStringLiteral("phrases"));
    m_dryRun = new QCheckBox(QStringLiteral("试运行"), bar);
    m_dryRun->setObjectName(QStringLiteral("dryrun"));
    m_dryRun->setToolTip(QStringLiteral("只读取并统计将改动的值或行, 不写入任何内容"));
    m_backup = new QCheckBox(QStringLiteral("备份"), bar);
    m_backup->setObjectName(QStringLiteral("backup"));
    m_backup->setToolTip(QStringLiteral("替换时把每个改写的文件的原件保留为 文件名~"));
    m_undo = new QToolButton(bar);
    m_undo->setObjectName(QStringLiteral("undo"));
    m_undo->setText(QStringLiteral("撤销..."));
    m_undo->setToolTip(QStringLiteral("按撤销日志恢复某次转换前的值 (只恢复此后未被改动的记录)"));
    m_date = new QLabel(bar);
    m_date->setObjectName(QStringLiteral("date"));
    m_time = new QLabel(bar);
    m_time->setObjectName(QStringLiteral("time"));
    for (QLabel* panel : {m_date, m_time}) {
        panel->setFixedWidth(ui::twipsToPixels(dateAndTimeWidth, dpi.x));
        panel->setAlignment(Qt::AlignCenter);
    }
    // Permanent widgets, so that no temporary message ever hides the status line.
    bar->addPermanentWidget(m_hint, 1);
    bar->addPermanentWidget(m_progress);
    bar->addPermanentWidget(m_dryRun);
    bar->addPermanentWidget(m_backup);
    bar->addPermanentWidget(m_undo);
    // Shown only in the modes they belong to (ControlsRefresh).
    for (QWidget* modeControl : std::initializer_list<QWidget*>{m_dryRun, m_backup, m_undo})
        modeControl->hide();
    bar->addPermanentWidget(m_crLf);
    bar->addPermanentWidget(m_phrases);
    bar->addPermanentWidget(m_date);
    bar->addPermanentWidget(m_time);

    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &frmMain::showDateAndTime);
    m_clock->start(1000);
    showDateAndTime();
}

void frmMain::showDateAndTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    m_date->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_time->setText(locale.toString(now.time(), QLocale::ShortFormat));
}

void frmMain::placeControls()
{
    using namespace ui::anchor;
    std::vector<ui::AnchoredPlace> places{
        {m_ui->Label1, {150, 754}},
        {m_ui->Text1, {1185, 705, 2580, 270}, GrowsWide},
        {m_ui->cmdOpen, {3770, 690, 270, 285}, MovesRight},
        {m_ui->chkAll, {4121, 720, 240, 255}, MovesRight},
        {m_ui->Label4, {4380, 750}, MovesRight},
        {m_ui->Label2, {150, 1105}},
        {m_ui->Text2, {1185, 1050, 4230, 270}, GrowsWide},
        {m_ui->cmdCnstr, {5430, 1035, 270, 300}, MovesRight},
        {m_ui->Text4, {135, 1040, 5265, 270}, GrowsWide},
        {m_ui->cmdopenData, {5434, 1027, 270, 300}, MovesRight},
        {m_ui->Label3, {150, 1455}},
        {m_ui->Text3, {1185, 1395, 4230, 270}, GrowsWide},
        {m_ui->Text5, {0, 1725, 5970, 2460}, GrowsWide | GrowsTall},
        {m_ui->lvwResult, {60, 1785, 5925, 2400}, GrowsWide | GrowsTall},
    };
    // The controls' places count from the top of the client area, which the toolbar fills; the
    // area is what the toolbar and the status bar leave of the window.
    const ui::TwipsRect area{0, 0, clientWidth, clientHeight - toolbarHeight - statusBarHeight};
    const ui::Dpi dpi = ui::screenDpi(this);
    auto* anchored = new ui::AnchoredPlaces(m_ui->clientArea, area, dpi, toolbarHeight, std::move(places));
    // The list's columns share what the window gains beyond its design.
    anchored->setOnPlaced([this, dpi](QSize extra) {
        m_ui->lvwResult->header()->resizeSection(0, ui::twipsToPixels(filenameColumnWidth, dpi.x) + extra.width() / 2);
    });
}

void frmMain::orderTabs()
{
    // The toolbar's buttons come first, each reached with Tab and pressed with Space; then the
    // fields row by row, the result list and the status bar's check boxes.
    QList<QWidget*> order;
    for (QAction* action : m_ui->tbToolbar->actions()) {
        if (QWidget* widget = m_ui->tbToolbar->widgetForAction(action); widget && !action->isSeparator()) {
            widget->setFocusPolicy(Qt::TabFocus);
            order << widget;
        }
    }
    order << m_ui->Text1 << m_ui->cmdOpen << m_ui->chkAll << m_ui->Text2 << m_ui->cmdCnstr << m_ui->Text4
          << m_ui->cmdopenData << m_ui->Text3 << m_ui->lvwResult << m_dryRun << m_backup << m_undo << m_crLf << m_phrases;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace korvane
