// SPDX-License-Identifier: GPL-3.0-or-later
// frmMain as the jobs' host: the fields they read, the job report, message boxes, the preview
// box, and the job start with its in-progress state.
#include "frmMain.h"
#include "ui_frmMain.h"

#include "ElidedLabel.h"
#include "FileSystem.h"
#include "JobVocabulary.h"
#include "MessageBox.h"
#include "ToolbarKeys.h"
#include "UserConfig.h"
#include "Workbench.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTreeWidgetItem>
#include <algorithm>
#include <exception>

namespace korvane {

namespace {

QLineEdit* fieldBox(Ui::frmMain& form, Field field)
{
    switch (field) {
    case Field::Text1:
        return form.Text1;
    case Field::Text2:
        return form.Text2;
    case Field::Text3:
        return form.Text3;
    case Field::Text4:
        break;
    }
    return form.Text4;
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

std::string frmMain::fieldText(Field field) const
{
    return fieldBox(*m_ui, field)->text().toStdString();
}

void frmMain::setFieldText(Field field, const std::string& text)
{
    QLineEdit* box = fieldBox(*m_ui, field);
    box->setText(qt(text));
    if (field == Field::Text4) {
        // A connection string reads from its start (the driver and the place); the whole of it
        // is the tooltip.
        box->setCursorPosition(0);
        box->setToolTip(box->text());
    }
}

bool frmMain::wholeFolder() const
{
    return m_ui->chkAll->isChecked();
}

WorkMode frmMain::workMode() const
{
    if (isPressed(ui::toolbarKey::Data))
        return WorkMode::Database;
    if (isPressed(ui::toolbarKey::Conver))
        return WorkMode::Replace;
    return WorkMode::File;
}

void frmMain::setStatus(const std::string& text)
{
    m_status = qt(text);
    m_hint->setFullText(m_status + m_statusBytes);
}

RowId frmMain::addRow(const std::string& text, const std::string& smallIcon,
                      const std::string& result, const std::string& resultIcon)
{
    auto* item = new QTreeWidgetItem(m_ui->lvwResult);
    item->setText(0, qt(text));
    item->setToolTip(0, item->text(0));
    item->setIcon(0, m_listImages.icon(qt(smallIcon)));
    showResult(*item, result, resultIcon);
    m_ui->lvwResult->setCurrentItem(item);
    m_ui->lvwResult->scrollToItem(item);
    return m_ui->lvwResult->topLevelItemCount() - 1;
}

void frmMain::updateRow(RowId row, const std::string& result, const std::string& resultIcon)
{
    if (QTreeWidgetItem* item = m_ui->lvwResult->topLevelItem(row)) {
        showResult(*item, result, resultIcon);
        // The row's icon follows what finally became of its item.
        item->setIcon(0, m_listImages.icon(QString::fromLatin1(icons::rowIconOf(resultIcon))));
    }
}

void frmMain::showResult(QTreeWidgetItem& item, const std::string& result, const std::string& resultIcon)
{
    item.setText(1, qt(result));
    item.setToolTip(1, item.text(1));
    item.setIcon(1, m_listImages.icon(qt(resultIcon)));
}

void frmMain::showProgress(const Progress& progress)
{
    // The status line is written again only when the bytes it shows come or go: a tree of
    // many files sets it once per file already.
    const auto showBytes = [this](const QString& bytes) {
        if (bytes.isEmpty() && m_statusBytes.isEmpty())
            return;
        m_statusBytes = bytes;
        m_hint->setFullText(bytes.isEmpty() ? m_status : m_status + bytes);
    };
    if (progress.total == 0) {
        m_progress->hide();
        showBytes({});
        return;
    }
    // Within a long file the bar moves by its bytes, as its share of one item.
    const double inFile = progress.bytesTotal > 0 ? double(progress.bytesDone) / double(progress.bytesTotal) : 0.0;
    const double share = std::min(1.0, (double(progress.done) + inFile) / double(progress.total));
    m_progress->setValue(int(share * 1000));
    m_progress->show();
    if (progress.bytesTotal == 0) {
        showBytes({});
        return;
    }
    const auto megabytes = [](std::uint64_t bytes) { return QString::number(double(bytes) / 1e6, 'f', 1); };
    showBytes(QStringLiteral(" (%1%, %2/%3 MB)")
                  .arg(int(inFile * 100))
                  .arg(megabytes(progress.bytesDone), megabytes(progress.bytesTotal)));
}

Answer frmMain::message(const Message& message)
{
    return m_answerer ? m_answerer(message) : ui::showMessage(this, message);
}

void frmMain::setMessageAnswerer(MessageAnswerer answerer)
{
    m_answerer = std::move(answerer);
}

void frmMain::showPreview(bool visible)
{
    m_ui->Text5->setVisible(visible);
}

void frmMain::setPreviewText(const std::string& text)
{
    m_ui->Text5->setPlainText(qt(text));
}

void frmMain::processEvents()
{
    QCoreApplication::processEvents();
}

void frmMain::startJob(Direction direction)
{
    m_ui->lvwResult->clear();
    clearStopRequest();
    {
        setJobRunning(true, button(direction == Direction::GBToBig ? ui::toolbarKey::GB2Big : ui::toolbarKey::Big2GB));
        const auto jobEnded = qScopeGuard([this] { setJobRunning(false); });
        runJobs(direction);
    }
    if (m_closeAfterJob)
        close();
}

void frmMain::runJobs(Direction direction)
{
    const int way = wayOf(direction);
    // Each test reads the pressed button when it is made, after the previous job returned.
    try {
        if (isPressed(ui::toolbarKey::File) && loadMappings(true))
            m_workbench->Start(way);
        if (isPressed(ui::toolbarKey::Data)) {
            // The same choices as a file job: the box, and the user's mappings file if there is one.
            const std::string mappings = userMappingsPath();
            m_database.setConversionChoices(m_phrases->isChecked(), fso::FileExists(mappings) ? mappings : std::string());
            m_database.StartConData(way, *this, RunChoices{.dryRun = m_dryRun->isChecked()});
        }
        if (isPressed(ui::toolbarKey::Conver)) {
            m_workbench->setReplaceChoices({.dryRun = m_dryRun->isChecked(), .show = 0,
                                            .backupSuffix = m_backup->isChecked() ? std::optional<std::string>("~") : std::nullopt});
            m_workbench->StartConverOnly(way);
        }
    } catch (const std::exception& failure) {
        // The jobs report their own failures; this only keeps one that got away from ending
        // the program, and tells the user.
        message(notice(failure.what(), MessageIcon::Critical, texts::ErrorTitle));
    }
}

void frmMain::stopJob()
{
    if (!m_jobRunning || stopRequested())
        return;
    requestStop();
    setStatus("正在停止...");
    // The request is taken: the stop control stays in sight but no longer answers.
    setDirectionEnabled(m_gb2bigWanted, m_big2gbWanted);
}

void frmMain::setDirectionEnabled(bool gb2big, bool big2gb)
{
    m_gb2bigWanted = gb2big;
    m_big2gbWanted = big2gb;
    for (auto [key, wanted] : {std::pair{ui::toolbarKey::GB2Big, gb2big}, {ui::toolbarKey::Big2GB, big2gb}}) {
        QAction* direction = button(key);
        direction->setEnabled(m_jobRunning ? direction == m_stopControl && !stopRequested() : wanted);
    }
}

void frmMain::setJobRunning(bool running, QAction* stopControl)
{
    // While a job runs and yields, nothing may start a second job, change the mode, or edit
    // the inputs it reads; the button that started it turns into its stop control.
    m_jobRunning = running;
    if (running) {
        m_stopControl = stopControl;
        m_faceBeforeJob = {stopControl->text(), stopControl->toolTip(), stopControl->icon()};
        stopControl->setText(QString::fromUtf8(ui::directionCaption::Stop));
        stopControl->setToolTip(QStringLiteral("停止转换 (Esc)"));
        stopControl->setIcon(m_toolbarImages.icon(QString::fromLatin1(ui::toolbarImage::Stop)));
    } else if (m_stopControl) {
        m_stopControl->setText(m_faceBeforeJob.text);
        m_stopControl->setToolTip(m_faceBeforeJob.toolTip);
        m_stopControl->setIcon(m_faceBeforeJob.icon);
        m_stopControl = nullptr;
    }
    for (const char* key : {ui::toolbarKey::File, ui::toolbarKey::Data, ui::toolbarKey::Conver})
        button(key)->setEnabled(!running);
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_ui->Text1, m_ui->Text2, m_ui->Text3, m_ui->Text4, m_ui->chkAll, m_ui->cmdOpen,
             m_ui->cmdCnstr, m_ui->cmdopenData, m_crLf, m_phrases, m_dryRun, m_backup, m_undo})
        control->setEnabled(!running);
    setDirectionEnabled(m_gb2bigWanted, m_big2gbWanted);
    if (!running)
        m_progress->hide();
}

} // namespace korvane
