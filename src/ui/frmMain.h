// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmMain: the program's one working window. For its whole life it owns the file jobs'
// Workbench (its legacy names: Workbench.h) and the database job, and it is their JobHost: jobs
// read its fields and report through it, and reach nothing else of the window.
//
// Legacy names (objectNames in frmMain.ui; Text1..Text5 and chkAll as in JobHost.h):
//   tbToolbar       toolbar (keys: ToolbarKeys.h): the direction buttons start a job; "file",
//                   "data", "conver" are the work-mode group (exactly one pressed); "about"
//   Label1..Label3  captions of rows 1 to 3; Label4: caption of chkAll
//   Text4           read-only; Text5 covers the result list when shown
//   cmdOpen         browse into Text1; cmdCnstr: browse into Text2
//   cmdopenData     open a database connection (database mode; DatabaseJob::connectStep)
//   openDlg         the one file-open dialog both browse buttons share
//   lvwResult       result list, columns "filename" and "result"
//   sbStatusBar     panels "hint" (the status line), "date", "time"
//   ButtonClick     toolbar dispatch; ControlsRefresh: the fields of a work mode (confiles:
//                   the WorkMode's number);
//   InitSize        restore (true) or save (false) the window's position and size
//
// The window starts at its designed size, which is also its least; the result list, the path
// fields and the status line grow with it, and each result cell's whole text is its tooltip.
// Keys: Tab reaches the toolbar's buttons too, each with a shortcut named in its tooltip
// (Ctrl+Return presses the first direction button, as Return does in the mode's last field);
// a file or folder dragged onto the source or destination field names it there.
//
// While a job runs, the direction button that started it is its stop control ("停止"; Esc does
// the same), everything else that could change the job's inputs is disabled, and closing the
// window asks whether to stop the job and close once it has stopped.
//
// The check box "CR LF" in the status bar (a setting kept with the window's place) makes the
// file jobs end every line with CR LF instead of keeping the line ends read. The check box "词组"
// beside it (kept the same way) makes the file conversion job convert by phrases. The user's
// mappings (mappings.txt in the per-user configuration folder) are read again as each conversion
// job starts; the box's tooltip names the file and how many of its lines were skipped as
// malformed, and each such line gets a row.

#include "DatabaseJob.h"
#include "JobHost.h"
#include "Pictures.h"
#include "clsGB2BIG.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QToolButton;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QTreeWidgetItem;
namespace Ui {
class frmMain;
}

namespace korvane {

class Workbench;
namespace ui {
class ConnectionDialog;
class ElidedLabel;
}

class frmMain : public QMainWindow, public JobHost {
    Q_OBJECT

public:
    // listFilePath: where the text-type list file lives (chosen once at start).
    explicit frmMain(const std::string& listFilePath, QWidget* parent = nullptr);
    ~frmMain() override;

    // JobHost
    std::string fieldText(Field field) const override;
    void setFieldText(Field field, const std::string& text) override;
    bool wholeFolder() const override;
    WorkMode workMode() const override;
    void setStatus(const std::string& text) override;
    RowId addRow(const std::string& text, const std::string& smallIcon, const std::string& result,
                 const std::string& resultIcon) override;
    void updateRow(RowId row, const std::string& result, const std::string& resultIcon) override;
    Answer message(const Message& message) override;
    void showPreview(bool visible) override;
    void setPreviewText(const std::string& text) override;

    // Replaces the message boxes, for tests that run without a screen.
    using MessageAnswerer = std::function<Answer(const Message&)>;
    void setMessageAnswerer(MessageAnswerer answerer);

    bool jobRunning() const { return m_jobRunning; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void processEvents() override;
    // The bar, and within a long file its bytes after the status line.
    void showProgress(const Progress& progress) override;

private:
    // frmMainLayout.cpp: the design-time window.
    void buildWindow();
    void buildToolbar();
    void keepToolbarPlaces();
    void buildStatusBar();
    void placeControls();
    void orderTabs();
    void showDateAndTime();
    // The line-end setting: restored at load, saved and given to the file jobs when changed.
    void restoreLineEnds();
    void setCrLf(bool crLf);
    // The conversion mode: restored at load, saved when changed.
    void restoreConversionMode();
    void setPhrases(bool phrases);
    // Reads the user's mappings, names the file in the box's tooltip and gives the workbench the
    // mode and the mappings; run at load and before each conversion job (with a row for each
    // malformed line). False, after a message at a job's start, when the file cannot be read.
    bool loadMappings(bool beforeJob);

    void ButtonClick(const QString& key);
    void ControlsRefresh(qint16 confiles);
    // The enabling rule of the direction buttons: Text1's Change handler, and the end of
    // ControlsRefresh.
    void applyEnablingRule();
    void InitSize(bool inout);
    void startJob(Direction direction);
    void runJobs(Direction direction);
    // The stop control, Esc and the close question: asks the running job to stop.
    void stopJob();
    void showAbout();
    void browseInto(QLineEdit* box);
    void openDatabase();
    // The undo button of database mode: asks for a journal and puts its old values back.
    void undoDatabaseRun();

    QAction* button(const char* key) const;
    bool isPressed(const char* key) const;
    void setCaption(QLabel* label, const QString& caption);
    // A row's result cell; every cell's whole text is its tooltip.
    void showResult(QTreeWidgetItem& item, const std::string& result, const std::string& resultIcon);
    // The direction buttons' state as the enabling rule (or a connect) wants it; while a job
    // runs they stay disabled and take this state when it ends.
    void setDirectionEnabled(bool gb2big, bool big2gb);
    void setJobRunning(bool running, QAction* stopControl = nullptr);

    std::unique_ptr<Ui::frmMain> m_ui;
    ui::IconSet m_toolbarImages;
    ui::IconSet m_listImages;
    ui::ElidedLabel* m_hint = nullptr;
    QString m_status;      // the job's status line
    QString m_statusBytes; // shown after it: the bytes of the file in hand, if any
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_crLf = nullptr;
    QCheckBox* m_phrases = nullptr;
    QCheckBox* m_dryRun = nullptr;  // database and replace modes: read and count, write nothing
    QCheckBox* m_backup = nullptr;  // replace mode: keep each rewritten file's original as NAME~
    QToolButton* m_undo = nullptr;  // database mode: put a run's old values back from its journal
    QLabel* m_date = nullptr;
    QLabel* m_time = nullptr;
    QTimer* m_clock = nullptr;
    QFileDialog* m_openDlg = nullptr;
    QString m_lastChosenPath;
    MessageAnswerer m_answerer;
    bool m_gb2bigWanted = false;
    bool m_big2gbWanted = false;
    bool m_jobRunning = false;
    // The direction button that is the stop control while a job runs, and what it showed before.
    QAction* m_stopControl = nullptr;
    struct ButtonFace {
        QString text;
        QString toolTip;
        QIcon icon;
    } m_faceBeforeJob;
    bool m_closeAfterJob = false;
    std::unique_ptr<Workbench> m_workbench;
    DatabaseJob m_database;
    ui::ConnectionDialog* m_connectionDialog = nullptr;
};

} // namespace korvane
