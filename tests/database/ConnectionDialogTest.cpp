// SPDX-License-Identifier: GPL-3.0-or-later
// The connection dialog, driven on the offscreen platform.
#include "ConnectionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace korvane;
using korvane::ui::ConnectionDialog;

namespace {

// Looks a widget up by object name and aborts the whole run with qFatal when none matches, so a
// renamed widget stops the tests at once instead of leading to a null dereference.
template <typename T>
T* child(QWidget& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

QPushButton* okButton(QWidget& dialog)
{
    // Assumes the dialog holds a QDialogButtonBox with an Ok button; findChild takes the first box
    // it finds.
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Runs the modal prompt while `fill` fills it in and ends it. A check failing inside `fill`
// returns early; the dialog is then cancelled so that the test does not hang.
std::optional<ConnectionRequest> ask(ConnectionDialog& dialog, std::function<void()> fill)
{
    // A zero-delay single shot runs only once an event loop spins, so fill runs inside the modal
    // loop that askConnection starts, after the dialog is shown; with the dialog as context, the
    // call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, fill = std::move(fill)] {
        fill();
        // A failed QVERIFY returns from the lambda only; rejecting here ends the modal loop. When
        // fill has already clicked Ok or rejected, the dialog is hidden and nothing more happens.
        if (dialog.isVisible())
            dialog.reject();
    });
    // Blocks until the dialog is accepted or rejected; the tests expect an empty result after
    // reject and a filled request after Ok.
    return dialog.askConnection();
}

} // namespace

class ConnectionDialogTest : public QObject {
    Q_OBJECT

private slots:
    // On a fresh dialog the driver is SQLite: only the file field shows, and Ok stays disabled
    // until the file is not empty.
    void sqliteIsTheDefaultAndNeedsAFile()
    {
        ConnectionDialog dialog;
        const auto request = ask(dialog, [&] {
            QVERIFY(child<QWidget>(dialog, "file")->isVisibleTo(&dialog));
            QVERIFY(!child<QWidget>(dialog, "host")->isVisibleTo(&dialog));
            QVERIFY(!okButton(dialog)->isEnabled());
            // A non-ASCII path checks that the text reaches the std::string request unchanged.
            child<QLineEdit>(dialog, "file")->setText(QStringLiteral("/data/中文.db"));
            QVERIFY(okButton(dialog)->isEnabled());
            QVERIFY(child<QCheckBox>(dialog, "legacyBytes")->isVisibleTo(&dialog));
            QVERIFY(!child<QCheckBox>(dialog, "legacyBytes")->isChecked());
            okButton(dialog)->click();
        });
        QVERIFY(request);
        QCOMPARE(request->driver, DatabaseDriver::SQLite);
        QCOMPARE(request->file, std::string("/data/中文.db"));
        QVERIFY(!request->legacyBytes);
    }

    // The legacy-bytes option, offered where it does something: SQLite and MariaDB.
    void legacyBytesOption()
    {
        ConnectionDialog dialog;
        auto request = ask(dialog, [&] {
            child<QLineEdit>(dialog, "file")->setText(QStringLiteral("/tmp/x.db"));
            child<QCheckBox>(dialog, "legacyBytes")->setChecked(true);
            okButton(dialog)->click();
        });
        QVERIFY(request && request->legacyBytes);
        // The same dialog is reused, so its fields carry over: index 1 (PostgreSQL) hides the
        // legacy option, and the request reports it unset even though the box was checked before.
        request = ask(dialog, [&] {
            child<QComboBox>(dialog, "driver")->setCurrentIndex(1);
            child<QLineEdit>(dialog, "database")->setText(QStringLiteral("d"));
            QVERIFY(!child<QCheckBox>(dialog, "legacyBytes")->isVisibleTo(&dialog));
            okButton(dialog)->click();
        });
        QVERIFY(request && !request->legacyBytes);
        request = ask(dialog, [&] {
            // Index 2 (MariaDB) needs no typing, because the database "d" from the previous prompt
            // is kept; the box checked in the first prompt is shown again and comes back set.
            child<QComboBox>(dialog, "driver")->setCurrentIndex(2);
            QVERIFY(child<QCheckBox>(dialog, "legacyBytes")->isVisibleTo(&dialog));
            okButton(dialog)->click();
        });
        QVERIFY(request && request->driver == DatabaseDriver::MariaDB && request->legacyBytes);
    }

    void serverFieldsAndAPasswordThatIsNotKept()
    {
        ConnectionDialog dialog;
        const auto request = ask(dialog, [&] {
            child<QComboBox>(dialog, "driver")->setCurrentIndex(1);
            QVERIFY(!child<QWidget>(dialog, "file")->isVisibleTo(&dialog));
            // Choosing PostgreSQL fills in its port, 5432.
            QCOMPARE(child<QSpinBox>(dialog, "port")->value(), 5432);
            QCOMPARE(child<QLineEdit>(dialog, "password")->echoMode(), QLineEdit::Password);
            child<QLineEdit>(dialog, "host")->setText(QStringLiteral("db.example"));
            child<QLineEdit>(dialog, "database")->setText(QStringLiteral("sales"));
            child<QLineEdit>(dialog, "user")->setText(QStringLiteral("clerk"));
            child<QLineEdit>(dialog, "password")->setText(QStringLiteral("pw"));
            QCOMPARE(child<QSpinBox>(dialog, "timeout")->value(), ConnectionRequest::DefaultTimeoutSeconds);
            child<QSpinBox>(dialog, "timeout")->setValue(7);
            okButton(dialog)->click();
        });
        QVERIFY(request);
        QCOMPARE(request->driver, DatabaseDriver::PostgreSQL);
        QCOMPARE(request->host, std::string("db.example"));
        QCOMPARE(request->port, 5432);
        QCOMPARE(request->database, std::string("sales"));
        QCOMPARE(request->user, std::string("clerk"));
        QCOMPARE(request->password, std::string("pw"));
        QCOMPARE(request->timeoutSeconds, 7);
        // Accepting clears the password field, while the returned request still carries "pw".
        QVERIFY(child<QLineEdit>(dialog, "password")->text().isEmpty());

        // The next prompt keeps the other fields but not the password; MariaDB's port follows.
        const auto again = ask(dialog, [&] {
            QVERIFY(child<QLineEdit>(dialog, "password")->text().isEmpty());
            child<QComboBox>(dialog, "driver")->setCurrentIndex(2);
            // The port follows the newly chosen driver, even though the previous value came from
            // PostgreSQL.
            QCOMPARE(child<QSpinBox>(dialog, "port")->value(), 3306);
            okButton(dialog)->click();
        });
        QVERIFY(again);
        QCOMPARE(again->driver, DatabaseDriver::MariaDB);
        QCOMPARE(again->database, std::string("sales"));
        QCOMPARE(again->timeoutSeconds, 7);
        QVERIFY(again->password.empty());
    }

    void odbcNeedsADsn()
    {
        ConnectionDialog dialog;
        const auto request = ask(dialog, [&] {
            // Index 3 is ODBC, which needs only a data source name; Ok is disabled until it is
            // given.
            child<QComboBox>(dialog, "driver")->setCurrentIndex(3);
            QVERIFY(child<QWidget>(dialog, "dsn")->isVisibleTo(&dialog));
            QVERIFY(!okButton(dialog)->isEnabled());
            child<QLineEdit>(dialog, "dsn")->setText(QStringLiteral("Sales"));
            okButton(dialog)->click();
        });
        QVERIFY(request);
        QCOMPARE(request->driver, DatabaseDriver::ODBC);
        QCOMPARE(request->dsn, std::string("Sales"));
    }

    void cancelGivesNoRequest()
    {
        ConnectionDialog dialog;
        const auto request = ask(dialog, [&] {
            child<QLineEdit>(dialog, "file")->setText(QStringLiteral("/tmp/x.db"));
            // Rejecting here hides the dialog, so the check after fill does not reject a second
            // time, and the file typed in is not returned.
            dialog.reject();
        });
        QVERIFY(!request);
    }
};

// QTEST_MAIN builds a QApplication, which widgets need.
QTEST_MAIN(ConnectionDialogTest)
#include "ConnectionDialogTest.moc"
