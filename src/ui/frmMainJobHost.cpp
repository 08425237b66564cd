// frmMain as the jobs' host: the fields they read, the job report, message boxes, the preview
// box, and the job start with its in-progress state.
#include "frmMain.h"
#include "ui_frmMain.h"

#include "MessageBox.h"
#include "Workbench.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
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
    fieldBox(*m_ui, field)->setText(qt(text));
}

bool frmMain::wholeFolder() const
{
    return m_ui->chkAll->isChecked();
}

WorkMode frmMain::workMode() const
{
    if (isPressed(QStringLiteral("data")))
        return WorkMode::Database;
    if (isPressed(QStringLiteral("conver")))
        return WorkMode::Replace;
    return WorkMode::File;
}

void frmMain::setStatus(const std::string& text)
{
    m_hint->setText(qt(text));
}

RowId frmMain::addRow(const std::string& text, const std::string& smallIcon,
                      const std::string& result, const std::string& resultIcon)
{
    auto* item = new QTreeWidgetItem(m_ui->lvwResult);
    item->setText(0, qt(text));
    item->setIcon(0, m_listImages.icon(qt(smallIcon)));
    item->setText(1, qt(result));
    item->setIcon(1, m_listImages.icon(qt(resultIcon)));
    m_ui->lvwResult->setCurrentItem(item);
    m_ui->lvwResult->scrollToItem(item);
    return m_ui->lvwResult->topLevelItemCount() - 1;
}

void frmMain::updateRow(RowId row, const std::string& result, const std::string& resultIcon)
{
    if (QTreeWidgetItem* item = m_ui->lvwResult->topLevelItem(row)) {
        item->setText(1, qt(result));
        item->setIcon(1, m_listImages.icon(qt(resultIcon)));
    }
}

void frmMain::setProgress(std::uint64_t done, std::uint64_t total)
{
    if (total == 0) {
        m_progress->hide();
        return;
    }
    const std::uint64_t share = done >= total ? 1000 : done * 1000 / total;
    m_progress->setValue(int(share));
    m_progress->show();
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

void frmMain::StartJob(int way)
{
    m_ui->lvwResult->clear();
    setJobRunning(true);
    const auto jobEnded = qScopeGuard([this] { setJobRunning(false); });
    // Each test reads the pressed button when it is made, after the previous job returned.
    try {
        if (isPressed(QStringLiteral("file")))
            m_workbench->Start(way);
        if (isPressed(QStringLiteral("data")))
            m_database.StartConData(way, *this);
        if (isPressed(QStringLiteral("conver")))
            m_workbench->StartConverOnly(way);
    } catch (const std::exception& failure) {
        // The jobs report their own failures; this only keeps one that got away from ending
        // the program, and tells the user.
        Message report;
        report.text = failure.what();
        report.icon = MessageIcon::Critical;
        report.title = "有错发生";
        message(report);
    }
}

void frmMain::setDirectionButtonsEnabled(bool enabled)
{
    setDirectionEnabled(enabled, enabled);
}

void frmMain::setDirectionEnabled(bool gb2big, bool big2gb)
{
    m_gb2bigWanted = gb2big;
    m_big2gbWanted = big2gb;
    button(QStringLiteral("gb2big"))->setEnabled(gb2big && !m_jobRunning);
    button(QStringLiteral("big2gb"))->setEnabled(big2gb && !m_jobRunning);
}

void frmMain::setJobRunning(bool running)
{
    // While a job runs and yields, nothing may start a second job, change the mode, or edit
    // the inputs it reads.
    m_jobRunning = running;
    for (const char* key : {"file", "data", "conver"})
        button(QString::fromLatin1(key))->setEnabled(!running);
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_ui->Text1, m_ui->Text2, m_ui->Text3, m_ui->Text4, m_ui->chkAll, m_ui->cmdOpen,
             m_ui->cmdCnstr, m_ui->cmdopenData})
        control->setEnabled(!running);
    setDirectionEnabled(m_gb2bigWanted, m_big2gbWanted);
    if (!running)
        m_progress->hide();
}

} // namespace korvane
