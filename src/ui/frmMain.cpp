// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"
#include "ui_frmMain.h"

#include "ConnectionDialog.h"
#include "PathDrop.h"
#include "FileSystem.h"
#include "SavedPosition.h"
#include "ScreenPlacement.h"
#include "JobVocabulary.h"
#include "ToolbarKeys.h"
#include "Twips.h"
#include "UserConfig.h"
#include "UserMappings.h"
#include "Workbench.h"
#include "frmAbout.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace korvane {

namespace {

enum class Show { Keep, Shown, Hidden };

// ControlsRefresh numbers the work modes as WorkMode does.
constexpr qint16 confilesOf(WorkMode mode)
{
    return static_cast<qint16>(mode);
}

struct ModeCaptions {
    const char* label1;
    const char* label2; // nullptr: unchanged
    const char* label3;
};

constexpr ModeCaptions modeCaptions[3] = {
    {"源文件夹:", "新文件夹:", nullptr},
    {"连接字符串:", nullptr, nullptr},
    {"文 件 夹:", "查找字符:", "替换字符:"},
};

} // namespace

frmMain::frmMain(const std::string& listFilePath, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::frmMain>())
    , m_toolbarImages(ui::toolbarImages())
    , m_listImages(ui::listImages())
{
    m_ui->setupUi(this);
    buildWindow();
    connect(m_ui->Text1, &QLineEdit::textChanged, this, &frmMain::applyEnablingRule);
    // Return in the mode's last field presses the first direction button, as Ctrl+Return does.
    for (QLineEdit* field : {m_ui->Text2, m_ui->Text3}) {
        connect(field, &QLineEdit::returnPressed, this, [this, field] {
            const bool last = field == (isPressed(ui::toolbarKey::Conver) ? m_ui->Text3 : m_ui->Text2);
            if (last && !isPressed(ui::toolbarKey::Data))
                button(ui::toolbarKey::GB2Big)->trigger();
        });
    }
    // A file or folder dropped on the source or destination field names it there; a folder
    // dropped on the source makes the job a folder's.
    new ui::PathDrop(m_ui->Text1, [this](const QString& path, bool folder) {
        m_ui->chkAll->setChecked(folder);
        m_ui->Text1->setText(path);
    });
    new ui::PathDrop(m_ui->Text2, [this](const QString& path, bool) { m_ui->Text2->setText(path); },
                     [this] { return isPressed(ui::toolbarKey::File); });
    connect(m_ui->cmdOpen, &QToolButton::clicked, this, [this] { browseInto(m_ui->Text1); });
    connect(m_ui->cmdCnstr, &QToolButton::clicked, this, [this] { browseInto(m_ui->Text2); });
    m_connectionDialog = new ui::ConnectionDialog(this);
    connect(m_ui->cmdopenData, &QToolButton::clicked, this, &frmMain::openDatabase);
    connect(m_undo, &QToolButton::clicked, this, &frmMain::undoDatabaseRun);

    // Load: the walker, the saved place, the text-type list, the status line. Neither
    // ControlsRefresh nor the enabling rule runs here.
    m_workbench = std::make_unique<Workbench>(*this, listFilePath);
    InitSize(true);
    m_workbench->AddEname();
    setStatus("就绪");
    restoreLineEnds();
    connect(m_crLf, &QCheckBox::toggled, this, &frmMain::setCrLf);
    restoreConversionMode();
    connect(m_phrases, &QCheckBox::toggled, this, &frmMain::setPhrases);
}

frmMain::~frmMain() = default;

void frmMain::ButtonClick(const QString& key)
{
    // While a job runs, the one direction button left enabled is its stop control.
    if (key == QLatin1String(ui::toolbarKey::GB2Big)) {
        m_jobRunning ? stopJob() : startJob(Direction::GBToBig);
    } else if (key == QLatin1String(ui::toolbarKey::Big2GB)) {
        m_jobRunning ? stopJob() : startJob(Direction::BigToGB);
    } else if (key == QLatin1String(ui::toolbarKey::File)) {
        setStatus("转换文件");
        ControlsRefresh(confilesOf(WorkMode::File));
    } else if (key == QLatin1String(ui::toolbarKey::Data)) {
        setStatus("转换数据库");
        ControlsRefresh(confilesOf(WorkMode::Database));
    } else if (key == QLatin1String(ui::toolbarKey::Conver)) {
        setStatus("在文件中查找替换字符串");
        ControlsRefresh(confilesOf(WorkMode::Replace));
    } else if (key == QLatin1String(ui::toolbarKey::About)) {
        showAbout();
    }
}

void frmMain::ControlsRefresh(qint16 confiles)
{
    if (confiles >= confilesOf(WorkMode::File) && confiles <= confilesOf(WorkMode::Replace)) {
        const int mode = confiles - confilesOf(WorkMode::File);
        const ModeCaptions& captions = modeCaptions[mode];
        for (const auto& [label, caption] : {std::pair{m_ui->Label1, captions.label1},
                                             {m_ui->Label2, captions.label2},
                                             {m_ui->Label3, captions.label3}}) {
            if (caption)
                setCaption(label, QString::fromUtf8(caption));
        }
        constexpr Show K = Show::Keep, S = Show::Shown, H = Show::Hidden;
        const struct {
            QWidget* control;
            Show byMode[3]; // file, database, replace
        } fields[] = {
            {m_ui->Label1, {S, K, S}},      {m_ui->Label2, {S, H, S}},
            {m_ui->Label3, {H, H, S}},      {m_ui->Label4, {S, H, S}},
            {m_ui->Text1, {S, H, S}},       {m_ui->Text2, {S, H, S}},
            {m_ui->Text3, {H, H, S}},       {m_ui->Text4, {H, S, H}},
            {m_ui->Text5, {H, H, H}},       {m_ui->cmdOpen, {S, H, S}},
            {m_ui->cmdCnstr, {S, H, H}},    {m_ui->chkAll, {S, H, S}},
            {m_ui->cmdopenData, {H, S, H}},
        };
        for (const auto& field : fields) {
            if (field.byMode[mode] != Show::Keep)
                field.control->setVisible(field.byMode[mode] == Show::Shown);
        }
        m_dryRun->setVisible(confiles != confilesOf(WorkMode::File));
        m_backup->setVisible(confiles == confilesOf(WorkMode::Replace));
        m_undo->setVisible(confiles == confilesOf(WorkMode::Database));
    }
    button(ui::toolbarKey::GB2Big)
        ->setText(QString::fromUtf8(confiles == confilesOf(WorkMode::Replace) ? ui::directionCaption::Start
                                                                              : ui::directionCaption::GB2Big));
    applyEnablingRule();
}

void frmMain::applyEnablingRule()
{
    const std::string source = m_ui->Text1->text().toStdString();
    const bool exists = fso::FileExists(source) || fso::FolderExists(source);
    const bool gb2big = exists && !isPressed(ui::toolbarKey::Data);
    setDirectionEnabled(gb2big, gb2big && !isPressed(ui::toolbarKey::Conver));
}

void frmMain::InitSize(bool inout)
{
    const std::unique_ptr<QSettings> settings = ui::openSettings();
    const ui::Dpi dpi = ui::screenDpi(this);
    if (inout) {
        // A stored value that is not a number, or lies beyond what the window system can
        // address (16-bit coordinates), is ignored and the edge stays where it is.
        const auto restored = [](std::optional<float> twips, qreal axisDpi, int current) {
            if (!twips)
                return current;
            const double pixels = double(*twips) * axisDpi / ui::twipsPerInch;
            return std::abs(pixels) <= 32767.0 ? ui::twipsToPixels(*twips, axisDpi) : current;
        };
        // The size first, never below the designed one, so the place is checked with it.
        resize(QSize(restored(ui::readSingle(*settings, ui::SettingsKey::mainWidth), dpi.x, width()),
                     restored(ui::readSingle(*settings, ui::SettingsKey::mainHeight), dpi.y, height()))
                   .expandedTo(minimumSize()));
        const int left = restored(ui::readSingle(*settings, ui::SettingsKey::mainLeft), dpi.x, x());
        const int top = restored(ui::readSingle(*settings, ui::SettingsKey::mainTop), dpi.y, y());
        // A place whose title bar no screen shows could never be dragged back: such a place
        // moves onto the nearest screen. Before the window is first shown its frame is not
        // known yet, so the style's title bar height stands in for the window manager's.
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        const int titleBar = std::max(geometry().y() - frameGeometry().y(),
                                      style()->pixelMetric(QStyle::PM_TitleBarHeight));
        move(ui::reachablePosition(QRect(QPoint(left, top), frameGeometry().size()), titleBar, screens));
        return;
    }
    if (isMinimized())
        return;
    ui::writeSingle(*settings, ui::SettingsKey::mainLeft, float(ui::pixelsToTwips(x(), dpi.x)));
    ui::writeSingle(*settings, ui::SettingsKey::mainTop, float(ui::pixelsToTwips(y(), dpi.y)));
    // A maximised window keeps the size it returns to.
    const QSize size = isMaximized() ? normalGeometry().size() : this->size();
    ui::writeSingle(*settings, ui::SettingsKey::mainWidth, float(ui::pixelsToTwips(size.width(), dpi.x)));
    ui::writeSingle(*settings, ui::SettingsKey::mainHeight, float(ui::pixelsToTwips(size.height(), dpi.y)));
}

void frmMain::restoreLineEnds()
{
    const bool crLf = ui::openSettings()->value(ui::SettingsKey::crLf, false).toBool();
    m_crLf->setChecked(crLf);
    m_workbench->setLineEnds(crLf ? LineEnds::CrLf : LineEnds::AsRead);
}

void frmMain::setCrLf(bool crLf)
{
    m_workbench->setLineEnds(crLf ? LineEnds::CrLf : LineEnds::AsRead);
    ui::openSettings()->setValue(ui::SettingsKey::crLf, crLf);
}

void frmMain::restoreConversionMode()
{
    m_phrases->setChecked(ui::openSettings()->value(ui::SettingsKey::phrases, false).toBool());
    loadMappings(false);
}

void frmMain::setPhrases(bool phrases)
{
    ui::openSettings()->setValue(ui::SettingsKey::phrases, phrases);
}

bool frmMain::loadMappings(bool beforeJob)
{
    const std::string path = userMappingsPath();
    std::string error;
    std::shared_ptr<const UserMappings> loaded = loadUserMappings({}, &error);
    QString mappingsText;
    if (!loaded) {
        mappingsText = QStringLiteral("无法读取用户映射文件: ") + QString::fromStdString(error);
    } else if (loaded->file().empty()) {
        mappingsText = QStringLiteral("用户映射文件: 无 (") + QString::fromStdString(path) + QStringLiteral(" 不存在)");
    } else {
        mappingsText = QStringLiteral("用户映射文件: ") + QString::fromStdString(path);
        if (!loaded->problems().empty())
            mappingsText += QStringLiteral("; %1 行有误, 已跳过").arg(loaded->problems().size());
    }
    m_phrases->setToolTip(QStringLiteral("按词组转换 (如 头发 → 頭髮), 不逐字转换\n") + mappingsText);
    if (!loaded) {
        if (beforeJob)
            message(notice(mappingsText.toStdString(), MessageIcon::Critical, texts::ErrorTitle));
        return false;
    }
    if (beforeJob) {
        for (const UserMappings::Problem& problem : loaded->problems())
            addRow(path, icons::Sad, describe(problem), icons::Exclem);
    }
    m_workbench->setConversion(m_phrases->isChecked() ? ConversionMode::Phrases : ConversionMode::Tables,
                               std::move(loaded));
    return true;
}

void frmMain::showAbout()
{
    // Loaded afresh for each opening, so its caption gets the language suffix once.
    frmAbout about(this);
    about.exec();
}

void frmMain::browseInto(QLineEdit* box)
{
    // With chkAll checked the dialog picks a folder, which goes into the box as it is; any
    // other path picked there (a file) names the folder it lies in.
    const bool wholeFolder = m_ui->chkAll->isChecked();
    m_openDlg->setFileMode(wholeFolder ? QFileDialog::Directory : QFileDialog::AnyFile);
    // A cancelled dialog gives back the path chosen last (empty if none was chosen yet).
    if (m_openDlg->exec() == QDialog::Accepted) {
        const QStringList chosen = m_openDlg->selectedFiles();
        m_lastChosenPath = chosen.isEmpty() ? QString() : chosen.first();
    }
    const std::string path = m_lastChosenPath.toStdString();
    if (wholeFolder && !fso::FolderExists(path))
        box->setText(QString::fromStdString(fso::GetParentFolderName(path)));
    else
        box->setText(m_lastChosenPath);
}

void frmMain::openDatabase()
{
    // The button is disabled while a job runs, and the connect step refuses then too: the
    // direction buttons keep the running job's state.
    if (m_database.busy())
        return;
    const bool open = m_database.connectStep(*m_connectionDialog, *this);
    setDirectionEnabled(open, open);
}

void frmMain::undoDatabaseRun()
{
    if (m_jobRunning || !m_database.isConnected())
        return;
    const QString journals = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvane/journal");
    const QString journal = QFileDialog::getOpenFileName(this, QStringLiteral("选择撤销日志"), journals,
                                                         QStringLiteral("撤销日志 (*.sqlite);;所有文件 (*)"));
    if (journal.isEmpty())
        return;
    m_ui->lvwResult->clear();
    clearStopRequest();
    {
        setJobRunning(true, m_gb2bigWanted ? button(ui::toolbarKey::GB2Big) : button(ui::toolbarKey::Big2GB));
        const auto jobEnded = qScopeGuard([this] { setJobRunning(false); });
        m_database.undo(journal.toStdString(), *this);
    }
    if (m_closeAfterJob)
        close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (m_jobRunning) {
        // The job runs inside this window's event handling: the window closes when it has
        // stopped at a point where nothing is left half done (startJob).
        event->ignore();
        if (m_closeAfterJob)
            return;
        if (message(question("转换正在进行。要停止转换并关闭窗口吗?", Answer::No, MessageIcon::Question, texts::NoticeTitle))
                == Answer::Yes
            && m_jobRunning) {
            m_closeAfterJob = true;
            stopJob();
        }
        return;
    }
    m_closeAfterJob = false;
    InitSize(false);
    event->accept();
}

QAction* frmMain::button(const char* key) const
{
    return m_ui->tbToolbar->findChild<QAction*>(QString::fromLatin1(key), Qt::FindDirectChildrenOnly);
}

bool frmMain::isPressed(const char* key) const
{
    return button(key)->isChecked();
}

void frmMain::setCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    label->adjustSize();
}

} // namespace korvane
