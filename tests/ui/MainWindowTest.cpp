// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform: its first appearance, the work modes, the enabling
// rule, the browse buttons and jobs started by clicks.
#include "ConnectionDialog.h"
#include "JobVocabulary.h"
#include "SampleText.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <tuple>

using namespace korvane;
using namespace korvane::testing;

namespace {

const QStringList allControls{"Label1", "Label2", "Label3", "Label4", "Text1",
                              "Text2",  "Text3",  "Text4",  "Text5",  "cmdOpen",
                              "cmdCnstr", "chkAll", "cmdopenData"};

QStringList visibleControls(const WindowFixture& f)
{
    QStringList shown;
    for (const QString& name : allControls) {
        if (f.window->findChild<QWidget*>(name)->isVisible())
            shown << name;
    }
    return shown;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Converts the file `source` into the new file `name` of the fixture's folder (GB->BIG5, file
// mode) and returns its bytes.
QByteArray convertFile(WindowFixture& f, const QString& source, const QString& name)
{
    f.control<QCheckBox>("chkAll")->setChecked(false);
    f.control<QLineEdit>("Text1")->setText(source);
    f.control<QLineEdit>("Text2")->setText(f.dir.filePath(name));
    f.click("gb2big");
    return readFile(f.dir.filePath(name));
}

// Runs `statements` on the SQLite file `file` over a connection of its own and returns the first
// column of what the last one selects; a failing statement gives its error as the only value.
QStringList runSql(const QString& file, const QStringList& statements)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        bool failed = false;
        for (const QString& statement : statements) {
            if (!failed && (!db.open() || !query.exec(statement))) {
                values = {QStringLiteral("SQL error: ") + query.lastError().text() + db.lastError().text()};
                failed = true;
            }
        }
        while (!failed && query.isSelect() && query.next())
            values << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return values;
}

// Database mode, connected through the connection dialog to the SQLite file `file`.
void connectSqlite(WindowFixture& f, frmMain& window, const QString& file)
{
    f.click("data");
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<ui::ConnectionDialog*>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("file"))->setText(file);
        dialog->accept();
    });
    f.control<QToolButton>("cmdopenData")->click();
}

// Both compared premultiplied, as a pixmap holds them: the picture shown and the list's image
// then agree to the bit whatever rounding the way back to straight alpha takes.
QImage listImage(const QString& key)
{
    return QImage(QStringLiteral(":/icons/list/%1.png").arg(key)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage shown(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 15)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// src/a.txt holds GB text, src/sub/b.png an extension the text-type list does not know yet.
struct SourceTree {
    explicit SourceTree(const QTemporaryDir& dir)
        : source(dir.filePath(QStringLiteral("src")))
        , destination(dir.filePath(QStringLiteral("out")))
    {
        writeFile(source + "/a.txt", GbZhongWen + "\r\n");
        writeFile(source + "/sub/b.png", QByteArray("PNGDATA\r\n"));
    }
    QString source;
    QString destination;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void firstAppearance();
    void modeClick_data();
    void modeClick();
    void enablingRule_data();
    void enablingRule();
    void typingTheLastCharacterEnablesBothButtons();
    void browse_data();
    void browse();
    void directionClickEmptiesTheListEvenWhenTheJobStopsAtAMessage();
    void folderConversionByClicks();
    void windowHoldsStillWhileAJobRuns_data();
    void windowHoldsStillWhileAJobRuns();
    void stopRequest_data();
    void stopRequest();
    void stopLeavesNothingHalfWritten_data();
    void stopLeavesNothingHalfWritten();
    void lineEndSetting();
    void phraseModeSetting();
    void stopDatabaseJobMidTable();
    void phraseModeInDatabaseJob();
    void connectVerdictSetsDirectionButtons();
    void cancelledConnectionIsNoFailure();
    void keyboardStartsTheJob_data();
    void keyboardStartsTheJob();
    void toolbarIsReachedByKeys();
    void droppedPathsFillTheFields_data();
    void droppedPathsFillTheFields();
    void rowIconsFollowTheResult();
    void progressFollowsTheBytesOfALongFile();
};

void MainWindowTest::firstAppearance()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    QCOMPARE(window.windowTitle(), QStringLiteral("Korvane"));
    QCOMPARE(window.size(), window.minimumSize()); // the designed size, its least
    QVERIFY(f.button("file")->isChecked());
    QVERIFY(!f.button("data")->isChecked());
    QVERIFY(!f.button("conver")->isChecked());
    QCOMPARE(f.button("gb2big")->text(), QStringLiteral("GB->BIG"));
    QCOMPARE(f.control<QLabel>("Label1")->text(), QStringLiteral("源文件"));
    QCOMPARE(f.control<QLabel>("Label2")->text(), QStringLiteral("存放于"));
    QCOMPARE(f.control<QLabel>("Label4")->text(), QStringLiteral("转换文件夹"));
    QCOMPARE(f.status(), QStringLiteral("就绪"));
    QCOMPARE(f.control<QTreeWidget>("lvwResult")->topLevelItemCount(), 0);
    QVERIFY(f.control<QCheckBox>("chkAll")->isChecked());
    QCOMPARE(visibleControls(f), (QStringList{"Label1", "Label2", "Label4", "Text1", "Text2",
                                              "cmdOpen", "cmdCnstr", "chkAll"}));
    for (const char* box : {"Text1", "Text2", "Text3", "Text4"})
        QVERIFY(f.control<QLineEdit>(box)->text().isEmpty());
    // Nothing to convert yet, so nothing to start.
    QVERIFY(!f.button("gb2big")->isEnabled());
    QVERIFY(!f.button("big2gb")->isEnabled());
    QVERIFY(!f.control<QProgressBar>("progress")->isVisible());
    // The date and time panels are filled at once.
    QVERIFY(!f.control<QLabel>("date")->text().isEmpty());
    QVERIFY(!f.control<QLabel>("time")->text().isEmpty());
}

void MainWindowTest::modeClick_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("captions"); // Label1, Label2, Label3
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QString>("firstButton");

    const QStringList fileFields{"Label1", "Label2", "Label4", "Text1", "Text2",
                                 "cmdOpen", "cmdCnstr", "chkAll"};
    const QStringList fileCaptions{"源文件夹:", "新文件夹:", "存放于"};
    QTest::newRow("file, already pressed")
        << QStringList{} << "file" << "转换文件" << fileCaptions << fileFields << "GB->BIG";
    QTest::newRow("database")
        << QStringList{} << "data" << "转换数据库" << QStringList{"连接字符串:", "存放于", "存放于"}
        << QStringList{"Label1", "Text4", "cmdopenData"} << "GB->BIG";
    QTest::newRow("replace")
        << QStringList{} << "conver" << "在文件中查找替换字符串"
        << QStringList{"文 件 夹:", "查找字符:", "替换字符:"}
        << QStringList{"Label1", "Label2", "Label3", "Label4", "Text1", "Text2", "Text3",
                       "cmdOpen", "chkAll"}
        << "开始";
    QTest::newRow("file after replace")
        << QStringList{"conver"} << "file" << "转换文件"
        << QStringList{"源文件夹:", "新文件夹:", "替换字符:"} << fileFields << "GB->BIG";
    QTest::newRow("file after database")
        << QStringList{"data"} << "file" << "转换文件"
        << QStringList{"源文件夹:", "新文件夹:", "存放于"} << fileFields << "GB->BIG";
}

void MainWindowTest::modeClick()
{
    QFETCH(QStringList, before);
    QFETCH(QString, key);
    QFETCH(QString, status);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, visible);
    QFETCH(QString, firstButton);

    WindowFixture f;
    frmMain& window = f.openWindow();
    for (const QString& earlier : before)
        f.click(qPrintable(earlier));
    f.control<QLineEdit>("Text2")->setText(QStringLiteral("typed"));
    window.showPreview(true);
    f.control<QTreeWidget>("lvwResult")->addTopLevelItem(new QTreeWidgetItem({"kept"}));

    f.click(qPrintable(key));

    QCOMPARE(f.status(), status);
    for (const char* mode : {"file", "data", "conver"})
        QCOMPARE(f.button(mode)->isChecked(), key == QLatin1String(mode));
    QCOMPARE((QStringList{f.control<QLabel>("Label1")->text(), f.control<QLabel>("Label2")->text(),
                          f.control<QLabel>("Label3")->text()}),
             captions);
    QCOMPARE(visibleControls(f), visible);
    QCOMPARE(f.button("gb2big")->text(), firstButton);
    QCOMPARE(f.button("big2gb")->text(), QStringLiteral("BIG->GB"));
    // A mode change clears nothing.
    QCOMPARE(f.control<QLineEdit>("Text2")->text(), QStringLiteral("typed"));
    QCOMPARE(f.control<QTreeWidget>("lvwResult")->topLevelItemCount(), 1);
    // Captions are never cut: each label is as wide as its text.
    for (const char* label : {"Label1", "Label2", "Label3"}) {
        QLabel* caption = f.control<QLabel>(label);
        QVERIFY(caption->width() >= caption->sizeHint().width());
    }
}

void MainWindowTest::enablingRule_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("source"); // "folder", "file" or a literal text
    QTest::addColumn<bool>("gb2big");
    QTest::addColumn<bool>("big2gb");

    QTest::newRow("file mode, empty") << "file" << "" << false << false;
    QTest::newRow("file mode, missing path") << "file" << "/no/such/place" << false << false;
    QTest::newRow("file mode, folder") << "file" << "folder" << true << true;
    QTest::newRow("file mode, file") << "file" << "file" << true << true;
    QTest::newRow("file mode, folder with a blank") << "file" << "folder " << false << false;
    QTest::newRow("replace mode, folder") << "conver" << "folder" << true << false;
    QTest::newRow("replace mode, missing") << "conver" << "/no/such/place" << false << false;
    QTest::newRow("database mode, folder") << "data" << "folder" << false << false;
}

void MainWindowTest::enablingRule()
{
    QFETCH(QString, mode);
    QFETCH(QString, source);
    QFETCH(bool, gb2big);
    QFETCH(bool, big2gb);

    WindowFixture f;
    f.openWindow();
    const QString folder = f.dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const QString file = f.dir.filePath(QStringLiteral("file.txt"));
    writeFile(file, "x");
    const QString text = source == "folder" ? folder
                       : source == "file"   ? file
                       : source == "folder " ? folder + " "
                                            : source;
    // The source is named in file mode first: the mode click alone must set the buttons.
    f.control<QLineEdit>("Text1")->setText(text);
    f.click(qPrintable(mode));

    QCOMPARE(f.button("gb2big")->isEnabled(), gb2big);
    QCOMPARE(f.button("big2gb")->isEnabled(), big2gb);
}

void MainWindowTest::typingTheLastCharacterEnablesBothButtons()
{
    WindowFixture f;
    f.openWindow();
    const QString folder = f.dir.filePath(QStringLiteral("docs"));
    QDir().mkpath(folder);
    QLineEdit* source = f.control<QLineEdit>("Text1");
    source->setFocus();

    QTest::keyClicks(source, folder.chopped(1));
    QVERIFY(!f.button("gb2big")->isEnabled());
    QVERIFY(!f.button("big2gb")->isEnabled());
    QTest::keyClicks(source, folder.right(1));
    QVERIFY(f.button("gb2big")->isEnabled());
    QVERIFY(f.button("big2gb")->isEnabled());
    QTest::keyClick(source, Qt::Key_Backspace);
    QVERIFY(!f.button("gb2big")->isEnabled());
}

void MainWindowTest::browse_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("wholeFolder");
    QTest::addColumn<QStringList>("choices"); // one per dialog, under docs; "" cancels it
    QTest::addColumn<QString>("expected");    // "dir", "file" or ""

    QTest::newRow("folder box checked: the folder itself")
        << "cmdOpen" << true << QStringList{"."} << "dir";
    QTest::newRow("folder box checked: a file names its folder")
        << "cmdOpen" << true << QStringList{"a.txt"} << "dir";
    QTest::newRow("folder box clear: the file itself")
        << "cmdOpen" << false << QStringList{"a.txt"} << "file";
    QTest::newRow("cancelled before any choice: emptied")
        << "cmdCnstr" << false << QStringList{""} << "";
    QTest::newRow("cancelled after a choice: the last choice again")
        << "cmdCnstr" << false << QStringList{"a.txt", ""} << "file";
}

void MainWindowTest::browse()
{
    QFETCH(QString, button);
    QFETCH(bool, wholeFolder);
    QFETCH(QStringList, choices);
    QFETCH(QString, expected);

    WindowFixture f;
    f.openWindow();
    const QString docs = f.dir.filePath(QStringLiteral("docs"));
    const QString file = docs + QStringLiteral("/a.txt");
    writeFile(file, "x");
    f.control<QCheckBox>("chkAll")->setChecked(wholeFolder);
    QLineEdit* box = f.control<QLineEdit>(button == "cmdOpen" ? "Text1" : "Text2");
    box->setText(QStringLiteral("before"));
    f.control<QLineEdit>("Text1")->setText(button == "cmdOpen" ? "before" : docs);

    for (const QString& choice : choices) {
        QTimer::singleShot(0, f.window.get(), [&] {
            auto* dialog = f.window->findChild<QFileDialog*>(QStringLiteral("openDlg"));
            // A whole folder is picked in a folder dialog, one file in a file dialog.
            QCOMPARE(dialog->fileMode(), wholeFolder ? QFileDialog::Directory : QFileDialog::AnyFile);
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(docs);
            dialog->selectFile(choice == "." ? docs : docs + "/" + choice);
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible()) // refused: fail the row instead of waiting forever
                dialog->reject();
        });
        QTest::mouseClick(f.control<QToolButton>(qPrintable(button)), Qt::LeftButton);
    }

    QCOMPARE(box->text(), expected == "dir" ? docs : expected == "file" ? file : QString());
    if (button == "cmdCnstr") {
        QCOMPARE(f.control<QLineEdit>("Text1")->text(), docs);
        QVERIFY(f.button("gb2big")->isEnabled());
    }
}

void MainWindowTest::directionClickEmptiesTheListEvenWhenTheJobStopsAtAMessage()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    window.addRow("earlier", "happy", "OK!", "ok2");
    window.addRow("rows", "sad", "Copied", "ok");
    f.control<QLineEdit>("Text1")->setText(f.dir.path());

    f.click("gb2big");

    QCOMPARE(f.messages.size(), std::size_t(1));
    QCOMPARE(f.messages.front().text, std::string("请指定存放位置!"));
    QCOMPARE(f.control<QTreeWidget>("lvwResult")->topLevelItemCount(), 0);
    QCOMPARE(f.status(), QStringLiteral("就绪"));
}

void MainWindowTest::folderConversionByClicks()
{
    WindowFixture f;
    f.openWindow();
    const SourceTree tree(f.dir);
    QString previewDuringQuestion;
    f.onMessage = [&](const Message& message) {
        if (message.text == "扩展名:PNG 是文本文件吗?" && f.control<QPlainTextEdit>("Text5")->isVisible())
            previewDuringQuestion = f.control<QPlainTextEdit>("Text5")->toPlainText();
    };
    QTest::keyClicks(f.control<QLineEdit>("Text1"), tree.source);
    QTest::keyClicks(f.control<QLineEdit>("Text2"), tree.destination);

    f.click("gb2big");

    QCOMPARE(f.messages.size(), std::size_t(1)); // the one question: PNG is answered No
    QVERIFY(previewDuringQuestion.startsWith(QStringLiteral("PNGDATA")));
    QVERIFY(!f.control<QPlainTextEdit>("Text5")->isVisible());
    QCOMPARE(f.status(), QStringLiteral("转换完成!"));

    auto* list = f.control<QTreeWidget>("lvwResult");
    const struct {
        QString text, smallIcon, result, resultIcon;
    } rows[] = {
        {tree.destination + "/a.txt", "happy", "OK!", "ok2"},
        {tree.destination + "/sub/b.png", "happy", "Copied", "ok"}, // copied as asked
    };
    QCOMPARE(list->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        QCOMPARE(item->text(0), rows[i].text);
        QCOMPARE(item->text(1), rows[i].result);
        QCOMPARE(shown(item->icon(0)), listImage(rows[i].smallIcon));
        QCOMPARE(shown(item->icon(1)), listImage(rows[i].resultIcon));
    }
    QCOMPARE(list->currentItem(), list->topLevelItem(1));
    QCOMPARE(readFile(tree.destination + "/a.txt"), Big5ZhongWen + "\r\n");
    QCOMPARE(readFile(tree.destination + "/sub/b.png"), QByteArray("PNGDATA\r\n"));
}

void MainWindowTest::windowHoldsStillWhileAJobRuns_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("direction"); // the button that starts the job and then stops it
    QTest::addColumn<QString>("caption");   // its caption before and after the job

    QTest::newRow("file mode, GB->BIG") << "file" << "gb2big" << "GB->BIG";
    QTest::newRow("file mode, BIG->GB") << "file" << "big2gb" << "BIG->GB";
    QTest::newRow("replace mode") << "conver" << "gb2big" << "开始";
}

void MainWindowTest::windowHoldsStillWhileAJobRuns()
{
    QFETCH(QString, mode);
    QFETCH(QString, direction);
    QFETCH(QString, caption);

    WindowFixture f;
    frmMain& window = f.openWindow();
    const SourceTree tree(f.dir);
    f.click(qPrintable(mode));
    f.control<QLineEdit>("Text1")->setText(tree.source);
    f.control<QLineEdit>("Text2")->setText(mode == "file" ? tree.destination : QStringLiteral("find"));
    QAction* stop = f.button(qPrintable(direction));
    QAction* other = f.button(direction == "gb2big" ? "big2gb" : "gb2big");
    const QImage designedImage = stop->icon().pixmap(16).toImage();

    bool checkedMidJob = false;
    f.onMessage = [&](const Message& message) {
        if (message.topic != Topic::TextType)
            return;
        checkedMidJob = true;
        QVERIFY(window.jobRunning());
        // The button that started the job is its stop control; nothing else can start or change
        // a job.
        QCOMPARE(stop->text(), QStringLiteral("停止"));
        QVERIFY(stop->isEnabled());
        QVERIFY(stop->icon().pixmap(16).toImage() != designedImage);
        QCOMPARE(other->isEnabled(), false);
        for (const char* key : {"file", "data", "conver"})
            QVERIFY2(!f.button(key)->isEnabled(), key);
        for (const char* name : {"Text1", "Text2", "Text3", "chkAll", "cmdOpen", "cmdCnstr"})
            QVERIFY2(!f.control<QWidget>(name)->isEnabled(), name);
        QVERIFY(f.control<QProgressBar>("progress")->isVisible());
        f.click("data");
        QVERIFY(f.button(qPrintable(mode))->isChecked());
    };

    f.click(qPrintable(direction));

    QVERIFY(checkedMidJob);
    QVERIFY(!window.stopRequested());
    // Afterwards everything is as the enabling rule leaves it, and the progress bar is gone.
    QVERIFY(!window.jobRunning());
    QCOMPARE(stop->text(), caption);
    QCOMPARE(stop->icon().pixmap(16).toImage(), designedImage);
    QVERIFY(f.button("gb2big")->isEnabled());
    QCOMPARE(f.button("big2gb")->isEnabled(), mode == "file");
    for (const char* key : {"file", "data", "conver"})
        QVERIFY2(f.button(key)->isEnabled(), key);
    for (const char* name : {"Text1", "Text2", "chkAll", "cmdOpen"})
        QVERIFY2(f.control<QWidget>(name)->isEnabled(), name);
    QVERIFY(!f.control<QProgressBar>("progress")->isVisible());
    QVERIFY(window.close());
}

void MainWindowTest::stopRequest_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("closedAfterTheJob");

    QTest::newRow("stop control") << "click" << true << false;
    QTest::newRow("Esc") << "escape" << true << false;
    QTest::newRow("close, answered Yes") << "close yes" << true << true;
    QTest::newRow("close, answered No") << "close no" << false << false;
}

void MainWindowTest::stopRequest()
{
    QFETCH(QString, how);
    QFETCH(bool, stopped);
    QFETCH(bool, closedAfterTheJob);

    WindowFixture f;
    frmMain& window = f.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const SourceTree tree(f.dir);
    f.control<QLineEdit>("Text1")->setText(tree.source);
    f.control<QLineEdit>("Text2")->setText(tree.destination);

    bool asked = false;
    f.onMessage = [&](const Message& message) {
        if (message.topic != Topic::TextType)
            return;
        asked = true;
        QVERIFY(!window.stopRequested());
        if (how == "click") {
            f.click("gb2big");
        } else if (how == "escape") {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            f.answers.push_back(how == "close yes" ? Answer::Yes : Answer::No);
            QVERIFY(!window.close());
            const Message& question = f.messages.back();
            QCOMPARE(question.buttons, Buttons::YesNo);
            QCOMPARE(question.defaultButton, Answer::No);
            QCOMPARE(question.text, std::string("转换正在进行。要停止转换并关闭窗口吗?"));
            // Asked once: a second close while the job stops asks nothing more.
            const std::size_t askedSoFar = f.messages.size();
            if (stopped) {
                QVERIFY(!window.close());
                QCOMPARE(f.messages.size(), askedSoFar);
            }
        }
        QCOMPARE(window.stopRequested(), stopped);
        if (stopped) {
            // The request is taken once: the control stays in sight but no longer answers.
            QCOMPARE(f.status(), QStringLiteral("正在停止..."));
            QCOMPARE(f.button("gb2big")->text(), QStringLiteral("停止"));
            QVERIFY(!f.button("gb2big")->isEnabled());
        }
        QVERIFY(window.isVisible());
    };

    f.click("gb2big");

    QVERIFY(asked);
    QCOMPARE(!window.isVisible(), closedAfterTheJob);
    if (closedAfterTheJob)
        return;
    QCOMPARE(f.button("gb2big")->text(), QStringLiteral("GB->BIG"));
    QVERIFY(f.button("gb2big")->isEnabled());

    // The next job starts without the earlier request (it asks about a new extension).
    QDir(tree.destination).removeRecursively();
    writeFile(tree.source + "/c.dat", "DAT");
    bool askedAgain = false;
    f.onMessage = [&](const Message& message) {
        if (message.topic == Topic::TextType) {
            askedAgain = true;
            QVERIFY(!window.stopRequested());
        }
    };
    f.click("gb2big");
    QVERIFY(askedAgain);
}

void MainWindowTest::stopLeavesNothingHalfWritten_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    QTest::newRow("folder conversion") << "file" << "转换已停止! 已处理1个文件";
    QTest::newRow("replace") << "conver" << "替换已停止! 已处理1个文件(共替换了1处)";
}

// A stop while the second of three files is in hand: the first stays done, the second is
// abandoned (no new file, no temporary one, a file being rewritten left as it was), the third
// is never touched; a row and the status line say how far the job got.
void MainWindowTest::stopLeavesNothingHalfWritten()
{
    QFETCH(QString, mode);
    QFETCH(QString, status);

    WindowFixture f;
    frmMain& window = f.openWindow();
    const QString source = f.dir.filePath(QStringLiteral("src"));
    const QString destination = f.dir.filePath(QStringLiteral("out"));
    const QByteArray gb = GbZhongWen + "\n";
    const QByteArray large = gb.repeated(100'000); // several blocks
    writeFile(source + "/a.txt", gb);
    writeFile(source + "/b.xyz", large); // a new extension: the job asks, and is stopped then
    writeFile(source + "/c.txt", gb);
    f.click(qPrintable(mode));
    f.control<QLineEdit>("Text1")->setText(source);
    f.control<QLineEdit>("Text2")->setText(mode == "file" ? destination : QStringLiteral("中"));
    f.control<QLineEdit>("Text3")->setText(QStringLiteral("国"));
    f.answers.push_back(Answer::Yes); // b.xyz is text
    f.onMessage = [&](const Message& message) {
        if (message.topic == Topic::TextType)
            f.click("gb2big");
    };

    f.click("gb2big");

    QVERIFY(!window.jobRunning());
    QCOMPARE(f.status(), status);
    auto* list = f.control<QTreeWidget>("lvwResult");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), (mode == "file" ? destination : source) + "/a.txt");
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("OK!"));
    QCOMPARE(list->topLevelItem(1)->text(0), source + "/b.xyz");
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("已停止"));
    QCOMPARE(readFile(source + "/b.xyz"), large);
    QCOMPARE(readFile(source + "/c.txt"), gb);
    if (mode == "file") {
        QCOMPARE(QDir(destination).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"a.txt"});
        QCOMPARE(readFile(destination + "/a.txt"), Big5ZhongWen + "\n");
    } else {
        QCOMPARE(QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{"a.txt", "b.xyz", "c.txt"}));
        QCOMPARE(readFile(source + "/a.txt"), GbGuo + GbWen + "\n");
    }
}

// The check box "CR LF" in the status bar: converted files end every line with CR LF while it
// is checked and keep their line ends otherwise; the choice outlives the window.
void MainWindowTest::lineEndSetting()
{
    WindowFixture f;
    f.openWindow();
    const QString source = f.dir.filePath(QStringLiteral("src/a.txt"));
    writeFile(source, GbZhong + "\n" + GbWen); // an LF, and a last line without a line end
    const auto convert = [&](const QString& name) { return convertFile(f, source, name); };
    auto* crLf = f.control<QCheckBox>("crlf");
    QVERIFY(crLf->isVisible());
    QVERIFY(!crLf->isChecked());
    QCOMPARE(convert(QStringLiteral("kept.txt")), Big5Zhong + "\n" + Big5Wen);

    QTest::mouseClick(crLf, Qt::LeftButton, {}, QPoint(4, crLf->height() / 2));
    QVERIFY(crLf->isChecked());
    QCOMPARE(convert(QStringLiteral("crlf.txt")), Big5Zhong + "\r\n" + Big5Wen + "\r\n");

    QVERIFY(f.window->close());
    f.openWindow();
    QVERIFY(f.control<QCheckBox>("crlf")->isChecked());
    QCOMPARE(convert(QStringLiteral("again.txt")), Big5Zhong + "\r\n" + Big5Wen + "\r\n");
}

// The check box "词组" beside it: the file job converts by phrases while it is checked, with the
// user's mappings read as the job starts (a malformed line gets a row and is counted in the
// box's tooltip); the choice outlives the window.
void MainWindowTest::phraseModeSetting()
{
    WindowFixture f;
    f.openWindow();
    const QString source = f.dir.filePath(QStringLiteral("src/a.txt"));
    writeFile(source, "\xCD\xB7\xB7\xA2\n\xB8\xC9"); // 头发, then 干
    const auto convert = [&](const QString& name) { return convertFile(f, source, name); };
    auto* phrases = f.control<QCheckBox>("phrases");
    QVERIFY(phrases->isVisible());
    QVERIFY(!phrases->isChecked());
    QVERIFY(phrases->toolTip().contains(QStringLiteral("Korvane/Korvane/mappings.txt")));
    QCOMPARE(convert(QStringLiteral("tables.txt")), QByteArray("\xC0\x59\xB5\x6F\n\xA4\x7A")); // 頭發 干

    QTest::mouseClick(phrases, Qt::LeftButton, {}, QPoint(4, phrases->height() / 2));
    QVERIFY(phrases->isChecked());
    QCOMPARE(convert(QStringLiteral("phrases.txt")), QByteArray("\xC0\x59\xBE\x76\n\xB7\x46")); // 頭髮 幹

    const QString mappings = f.dir.filePath(QStringLiteral("Korvane/Korvane/mappings.txt"));
    writeFile(mappings, "干\t乾\n干燥 乾燥\n");
    QCOMPARE(convert(QStringLiteral("mapped.txt")), QByteArray("\xC0\x59\xBE\x76\n\xB0\xAE")); // 頭髮 乾
    auto* list = f.control<QTreeWidget>("lvwResult");
    QCOMPARE(list->topLevelItem(0)->text(0), mappings);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("line 2: no TAB between source and target; line skipped"));
    QVERIFY(phrases->toolTip().contains(mappings + QStringLiteral("; 1 行有误")));

    QVERIFY(f.window->close());
    f.openWindow();
    QVERIFY(f.control<QCheckBox>("phrases")->isChecked());
    QCOMPARE(convert(QStringLiteral("again.txt")), QByteArray("\xC0\x59\xBE\x76\n\xB0\xAE"));
}

// The stop control pressed while the database job writes table b (SQLite writes a table in one
// statement, which the stop interrupts): a stays converted, b is left as it was, c is never
// visited, and b's row and the status line say so.
void MainWindowTest::stopDatabaseJobMidTable()
{
    WindowFixture f;
    const QString file = f.dir.filePath(QStringLiteral("shop.db"));
    for (const char* table : {"a", "b", "c"}) {
        const int count = QByteArray(table) == "b" ? 200000 : 10;
        QCOMPARE(runSql(file, {QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v TEXT)").arg(table),
                               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                              "INSERT INTO %2 SELECT i, '简体' || i FROM n").arg(count).arg(table)}),
                 QStringList());
    }

    frmMain& window = f.openWindow();
    connectSqlite(f, window, file);
    QCOMPARE(f.status(), QStringLiteral("成功打开数据库连接"));

    // Pressed once 2000 records of b are written.
    const QString inB = QStringLiteral("正在转换表:b(");
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        const QString status = f.status();
        if (status.startsWith(inB) && status.mid(inB.size()).section(u'/', 0, 0).toInt() >= 2000) {
            watch.stop();
            QCOMPARE(f.button("gb2big")->text(), QStringLiteral("停止"));
            f.click("gb2big");
        }
    });
    watch.start();
    f.answers.push_back(Answer::Yes); // the question before the job
    f.click("gb2big");

    QVERIFY(!window.jobRunning());
    QVERIFY2(!watch.isActive(), "the job never got into table b");
    auto* list = f.control<QTreeWidget>("lvwResult");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("b"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("已停止，本表保持原样"));
    QCOMPARE(f.status(), QStringLiteral("转换已停止：已完成 1 个表，表 b 保持原样"));
    QCOMPARE(f.button("gb2big")->text(), QStringLiteral("GB->BIG"));

    const std::tuple<const char*, const char*, int> expected[] = {{"a", "簡體", 10}, {"b", "简体", 200000}, {"c", "简体", 10}};
    for (const auto& [table, text, count] : expected)
        QCOMPARE(runSql(file, {QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = '%2' || id").arg(table, text)}),
                 QStringList{QString::number(count)});
}

// The "词组" box reaches the database job as it starts, also when it is checked after the
// connection was opened.
void MainWindowTest::phraseModeInDatabaseJob()
{
    WindowFixture f;
    const QString file = f.dir.filePath(QStringLiteral("notes.db"));
    QCOMPARE(runSql(file, {QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"),
                           QStringLiteral("INSERT INTO t VALUES (1, '头发干燥')")}),
             QStringList());

    frmMain& window = f.openWindow();
    connectSqlite(f, window, file);
    QCOMPARE(f.status(), QStringLiteral("成功打开数据库连接"));
    f.control<QCheckBox>("phrases")->setChecked(true);
    f.answers.push_back(Answer::Yes); // the question before the job
    f.click("gb2big");
    QVERIFY(!window.jobRunning());

    // By the tables: 頭發干燥.
    QCOMPARE(runSql(file, {QStringLiteral("SELECT v FROM t")}), QStringList{QStringLiteral("頭髮乾燥")});
}

// The direction buttons follow the connect step: enabled with a connection open, disabled again
// when a later connect fails.
void MainWindowTest::connectVerdictSetsDirectionButtons()
{
    WindowFixture f;
    const QString file = f.dir.filePath(QStringLiteral("open.db"));
    QCOMPARE(runSql(file, {QStringLiteral("CREATE TABLE t (v TEXT)")}), QStringList());

    frmMain& window = f.openWindow();
    connectSqlite(f, window, file);
    QCOMPARE(f.status(), QStringLiteral("成功打开数据库连接"));
    QVERIFY(f.button("gb2big")->isEnabled());
    QVERIFY(f.button("big2gb")->isEnabled());

    connectSqlite(f, window, f.dir.filePath(QStringLiteral("missing/none.db")));
    QCOMPARE(f.messages.back().title, std::string("连接失败"));
    QVERIFY(!f.button("gb2big")->isEnabled());
    QVERIFY(!f.button("big2gb")->isEnabled());
}

// Cancelling the connection dialog is the user's choice: no box, the status line says so.
void MainWindowTest::cancelledConnectionIsNoFailure()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    f.click("data");
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<ui::ConnectionDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        dialog->reject();
    });
    f.control<QToolButton>("cmdopenData")->click();
    QCOMPARE(f.messages.size(), std::size_t(0));
    QCOMPARE(f.status(), QStringLiteral("已取消打开数据库连接"));
    QVERIFY(!f.button("gb2big")->isEnabled());
}

void MainWindowTest::keyboardStartsTheJob_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("field"); // the field the key is pressed in
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("starts");
    QTest::newRow("file mode: Return in the destination") << "file" << "Text2" << int(Qt::NoModifier) << true;
    QTest::newRow("file mode: Return in the source") << "file" << "Text1" << int(Qt::NoModifier) << false;
    QTest::newRow("file mode: Ctrl+Return in the source") << "file" << "Text1" << int(Qt::ControlModifier) << true;
    QTest::newRow("replace mode: Return in the replace text") << "conver" << "Text3" << int(Qt::NoModifier) << true;
    QTest::newRow("replace mode: Return in the find text") << "conver" << "Text2" << int(Qt::NoModifier) << false;
}

// Return in the mode's last field, or Ctrl+Return anywhere, presses the first direction button.
void MainWindowTest::keyboardStartsTheJob()
{
    QFETCH(QString, mode);
    QFETCH(QString, field);
    QFETCH(int, modifiers);
    QFETCH(bool, starts);
    WindowFixture f;
    frmMain& window = f.openWindow();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString source = f.dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(source, GbZhongWen + "\n"));
    f.click(mode.toLatin1().constData());
    f.control<QCheckBox>("chkAll")->setChecked(false);
    f.control<QLineEdit>("Text1")->setText(source);
    f.control<QLineEdit>("Text2")->setText(mode == "file" ? f.dir.filePath(QStringLiteral("b.txt")) : QStringLiteral("中"));
    f.control<QLineEdit>("Text3")->setText(QStringLiteral("国"));
    auto* box = f.control<QLineEdit>(field.toLatin1().constData());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    const bool ran = !f.control<QTreeWidget>("lvwResult")->findItems(source, Qt::MatchEndsWith).isEmpty()
                  || QFile::exists(f.dir.filePath(QStringLiteral("b.txt")));
    QCOMPARE(ran, starts);
    QVERIFY(!window.jobRunning());
}

// Tab reaches the toolbar's buttons; each names its key in its tooltip, and the key presses it.
void MainWindowTest::toolbarIsReachedByKeys()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const char* key : {"gb2big", "big2gb", "file", "data", "conver", "about"}) {
        QAction* action = f.button(key);
        QVERIFY2(!action->shortcut().isEmpty(), key);
        QVERIFY2(action->toolTip().contains(action->shortcut().toString(QKeySequence::NativeText)), qPrintable(action->toolTip()));
        QCOMPARE(f.toolbar()->widgetForAction(action)->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    QVERIFY(f.button("conver")->isChecked());
    QCOMPARE(f.status(), QStringLiteral("在文件中查找替换字符串"));
    QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
    QVERIFY(f.button("data")->isChecked());
}

void MainWindowTest::droppedPathsFillTheFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("dropped"); // under the fixture's folder
    QTest::addColumn<bool>("wholeFolder");
    QTest::newRow("a folder on the source") << "Text1" << "src" << true;
    QTest::newRow("a file on the source") << "Text1" << "src/a.txt" << false;
    QTest::newRow("a folder on the destination") << "Text2" << "out" << false;
}

// A file or folder dragged onto the source or destination field names it there; a folder on
// the source checks the whole-folder box, a file clears it.
void MainWindowTest::droppedPathsFillTheFields()
{
    QFETCH(QString, field);
    QFETCH(QString, dropped);
    QFETCH(bool, wholeFolder);
    WindowFixture f;
    f.openWindow();
    QVERIFY(writeFile(f.dir.filePath(QStringLiteral("src/a.txt")), "x"));
    QVERIFY(QDir().mkpath(f.dir.filePath(QStringLiteral("out"))));
    auto* box = f.control<QLineEdit>(field.toLatin1().constData());
    f.control<QCheckBox>("chkAll")->setChecked(!wholeFolder);
    const QString path = f.dir.filePath(dropped);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(box->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(box->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &drop);
    QCOMPARE(box->text(), path);
    if (field == "Text1") {
        QCOMPARE(f.control<QCheckBox>("chkAll")->isChecked(), wholeFolder);
        QVERIFY(f.button("gb2big")->isEnabled()); // the enabling rule ran
    }
}

// A row's icon says whether its item was done as asked: a copied file smiles, a file in no
// encoding does not; a row the job updates takes the icon of its final result.
void MainWindowTest::rowIconsFollowTheResult()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    const QString source = f.dir.filePath(QStringLiteral("bad.txt"));
    QVERIFY(writeFile(source, GbZhongWen + "\n\x80\n"));
    convertFile(f, source, QStringLiteral("out.txt"));
    auto* list = f.control<QTreeWidget>("lvwResult");
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(shown(list->topLevelItem(0)->icon(0)), listImage(QStringLiteral("sad")));
    QCOMPARE(shown(list->topLevelItem(0)->icon(1)), listImage(QStringLiteral("exclem")));

    const RowId row = window.addRow("t", icons::Happy, "稍等...", icons::Exclem);
    window.updateRow(row, "失败! 本表保持原样", icons::Error);
    QCOMPARE(shown(list->topLevelItem(row)->icon(0)), listImage(QStringLiteral("sad")));
}

// Within a long file the bar moves by its bytes and the status line shows them after its text;
// the file's end takes them away.
void MainWindowTest::progressFollowsTheBytesOfALongFile()
{
    WindowFixture f;
    frmMain& window = f.openWindow();
    auto* bar = f.control<QProgressBar>("progress");
    window.setStatus("/档案/大.txt");
    window.setProgress(1, 4);
    window.setFileBytes(250'000'000, 500'000'000);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 375); // one file and a half of four
    QCOMPARE(f.status(), QStringLiteral("/档案/大.txt (50%, 250.0/500.0 MB)"));
    window.setProgress(2, 4);
    QCOMPARE(bar->value(), 500);
    QCOMPARE(f.status(), QStringLiteral("/档案/大.txt"));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
