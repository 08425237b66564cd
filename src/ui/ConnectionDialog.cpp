// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::ui {
namespace {

// The usual port of each server driver. SQLite and ODBC have none and get 0, which the
// driver-change handler reads as "keep the port now in the box": switching to MariaDB sets 3306,
// then switching to ODBC leaves 3306 in place.
int defaultPort(DatabaseDriver driver)
{
    switch (driver) {
    case DatabaseDriver::PostgreSQL:
        return 5432;
    case DatabaseDriver::MariaDB:
        return 3306;
    default:
        return 0;
    }
}

// Creates a line edit whose Qt parent owns it and gives it the object name passed in; the caller
// still has to place it in a layout.
QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// Every widget, m_form and m_buttons must exist before the width loop below, because
// showFieldsOfDriver reaches all of them and updateOkButton needs the OK button. The signals are
// connected only after that loop, so its index changes never run the port handler.
ConnectionDialog::ConnectionDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConnectionDialog"));
    setWindowTitle(QStringLiteral("打开数据库连接"));

    // Each item carries its DatabaseDriver as int data, and driver() reads that data rather than
    // the index. SQLite has to stay at index 0: the width loop walks the items downwards and
    // leaves the dialog on whichever item it visits last.
    m_driver = new QComboBox(this);
    m_driver->setObjectName(QStringLiteral("driver"));
    m_driver->addItem(QStringLiteral("SQLite"), int(DatabaseDriver::SQLite));
    m_driver->addItem(QStringLiteral("PostgreSQL"), int(DatabaseDriver::PostgreSQL));
    m_driver->addItem(QStringLiteral("MySQL / MariaDB"), int(DatabaseDriver::MariaDB));
    m_driver->addItem(QStringLiteral("ODBC"), int(DatabaseDriver::ODBC));

    // The file edit and its browse button share one container, so a single setRowVisible call on
    // that container shows or hides both together.
    m_fileRow = new QWidget(this);
    m_file = lineEdit(m_fileRow, "file");
    auto* browse = new QPushButton(QStringLiteral("浏览..."), m_fileRow);
    browse->setObjectName(QStringLiteral("browse"));
    auto* fileLayout = new QHBoxLayout(m_fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(m_file);
    fileLayout->addWidget(browse);

    m_host = lineEdit(this, "host");
    m_host->setText(QStringLiteral("localhost"));
    // The range is the span of valid TCP ports. Leaving out 0 also keeps defaultPort's 0 from ever
    // being used as a real port.
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setRange(1, 65535);
    m_database = lineEdit(this, "database");
    m_user = lineEdit(this, "user");
    m_password = lineEdit(this, "password");
    m_password->setEchoMode(QLineEdit::Password);
    m_dsn = lineEdit(this, "dsn");
    m_dsn->setPlaceholderText(QStringLiteral("数据源名称，或 DRIVER=...;SERVER=... 连接串"));
    // The time limit accepts 1 to 3600 seconds and starts at ConnectionRequest's default.
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_timeout->setRange(1, 3600);
    m_timeout->setSuffix(QStringLiteral(" 秒"));
    m_timeout->setValue(ConnectionRequest::DefaultTimeoutSeconds);
    m_timeout->setToolTip(QStringLiteral("服务器在这段时间内没有应答时，视为连接已断开；正在转换的表保持原样。"
                                         "表被其他连接锁住时，最多等待这么久"));

    // The check box is shown only for SQLite and MariaDB. request() checks the driver again,
    // because a box ticked under one of those drivers stays ticked after a switch to another.
    m_legacyBytes = new QCheckBox(QStringLiteral("转换以原始 GB2312/BIG5 字节存放的值"), this);
    m_legacyBytes->setObjectName(QStringLiteral("legacyBytes"));
    m_legacyBytes->setToolTip(QStringLiteral("SQLite 中不是 UTF-8 的 TEXT 值、MariaDB/MySQL 中 latin1 和二进制列的值，"
                                             "若是有效的 GB2312（或 BIG5）文字，按字节转换后原样写回；其他值保持原样"));

    m_form = new QFormLayout;
    m_form->addRow(QStringLiteral("数据库类型:"), m_driver);
    m_form->addRow(QStringLiteral("数据库文件:"), m_fileRow);
    m_form->addRow(QStringLiteral("数据源(DSN):"), m_dsn);
    m_form->addRow(QStringLiteral("主机:"), m_host);
    m_form->addRow(QStringLiteral("端口:"), m_port);
    m_form->addRow(QStringLiteral("数据库:"), m_database);
    m_form->addRow(QStringLiteral("用户名:"), m_user);
    m_form->addRow(QStringLiteral("密码:"), m_password);
    m_form->addRow(QStringLiteral("超时:"), m_timeout);
    m_form->addRow(QString(), m_legacyBytes);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addWidget(m_buttons);

    // Fields wide enough for a path or a connection string, and the dialog as wide as the widest
    // driver's fields need, so it keeps its width between openings and driver changes.
    for (QWidget* field : std::initializer_list<QWidget*>{m_file, m_dsn, m_host, m_database, m_user, m_password})
        field->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    // Shows each driver's rows in turn and records the largest width the dialog asks for. With
    // four drivers it visits indexes 3, 2, 1, 0, so it ends on SQLite, and that is the driver the
    // dialog opens with.
    int widest = 0;
    for (int index = m_driver->count() - 1; index >= 0; --index) {
        m_driver->setCurrentIndex(index);
        showFieldsOfDriver();
        widest = std::max(widest, sizeHint().width());
    }
    // Fixing the minimum at the widest driver's width keeps the dialog from narrowing when a
    // driver with fewer rows is picked.
    setMinimumWidth(widest);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ConnectionDialog::browseForFile);
    // Only the server drivers overwrite the port. For SQLite and ODBC the spin box keeps its
    // value, so a port typed for a server survives a detour through another driver.
    connect(m_driver, &QComboBox::currentIndexChanged, this, [this] {
        m_port->setValue(defaultPort(driver()) > 0 ? defaultPort(driver()) : m_port->value());
        showFieldsOfDriver();
    });
    // Only these three fields decide whether OK is enabled, so only their edits need to re-check
    // it; host, user and password never block OK.
    for (QLineEdit* edit : {m_file, m_database, m_dsn})
        connect(edit, &QLineEdit::textChanged, this, &ConnectionDialog::updateOkButton);
    // Brings the visible rows and the OK button in line with the driver the loop stopped on.
    showFieldsOfDriver();
}

// Turns the current item's int data back into the enum; this only works because addItem stored
// each driver as int(DatabaseDriver).
DatabaseDriver ConnectionDialog::driver() const
{
    return DatabaseDriver(m_driver->currentData().toInt());
}

// Which rows each driver shows. SQLite: the file and the legacy option. PostgreSQL: host, port,
// database, user and password. MariaDB: the same as PostgreSQL plus the legacy option. ODBC: the
// DSN, user and password. The driver and timeout rows are never hidden.
void ConnectionDialog::showFieldsOfDriver()
{
    const DatabaseDriver current = driver();
    const bool server = current == DatabaseDriver::PostgreSQL || current == DatabaseDriver::MariaDB;
    m_form->setRowVisible(m_fileRow, current == DatabaseDriver::SQLite);
    m_form->setRowVisible(m_dsn, current == DatabaseDriver::ODBC);
    for (QWidget* field : {static_cast<QWidget*>(m_host), static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_database)})
        m_form->setRowVisible(field, server);
    for (QWidget* field : {static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password)})
        m_form->setRowVisible(field, current != DatabaseDriver::SQLite);
    m_form->setRowVisible(m_legacyBytes, current == DatabaseDriver::SQLite || current == DatabaseDriver::MariaDB);
    // The field that OK depends on changes with the driver, so OK has to be checked again after
    // every switch.
    updateOkButton();
    // As high as the rows of this driver need.
    adjustSize();
}

void ConnectionDialog::browseForFile()
{
    // With an empty field the file dialog starts in the home folder. Otherwise it starts in the
    // folder that holds the typed path; a relative path is resolved against the working directory.
    const QString start = m_file->text().isEmpty() ? QDir::homePath() : QFileInfo(m_file->text()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择数据库文件"), start,
        QStringLiteral("SQLite 数据库 (*.db *.sqlite *.sqlite3 *.db3);;所有文件 (*)"));
    // A cancelled file dialog returns an empty string, so the field keeps what it had.
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

// Each driver needs exactly one non-blank field: the file, the database or the DSN. A field
// holding only spaces counts as empty, and a driver value outside the four cases leaves OK
// disabled.
void ConnectionDialog::updateOkButton()
{
    bool complete = false;
    switch (driver()) {
    case DatabaseDriver::SQLite:
        complete = !m_file->text().trimmed().isEmpty();
        break;
    case DatabaseDriver::PostgreSQL:
    case DatabaseDriver::MariaDB:
        complete = !m_database->text().trimmed().isEmpty();
        break;
    case DatabaseDriver::ODBC:
        complete = !m_dsn->text().trimmed().isEmpty();
        break;
    }
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(complete);
}

// Fills only the fields of the chosen driver; the others keep ConnectionRequest's defaults. Every
// text is trimmed except the password, where leading and trailing spaces count.
ConnectionRequest ConnectionDialog::request() const
{
    ConnectionRequest request;
    request.driver = driver();
    request.timeoutSeconds = m_timeout->value();
    // A box left ticked under SQLite or MariaDB is ignored for PostgreSQL and ODBC.
    request.legacyBytes = m_legacyBytes->isChecked()
        && (request.driver == DatabaseDriver::SQLite || request.driver == DatabaseDriver::MariaDB);
    switch (request.driver) {
    case DatabaseDriver::SQLite:
        request.file = m_file->text().trimmed().toStdString();
        break;
    case DatabaseDriver::PostgreSQL:
    case DatabaseDriver::MariaDB:
        request.host = m_host->text().trimmed().toStdString();
        request.port = m_port->value();
        request.database = m_database->text().trimmed().toStdString();
        request.user = m_user->text().trimmed().toStdString();
        request.password = m_password->text().toStdString();
        break;
    case DatabaseDriver::ODBC:
        request.dsn = m_dsn->text().trimmed().toStdString();
        request.user = m_user->text().trimmed().toStdString();
        request.password = m_password->text().toStdString();
        break;
    }
    return request;
}

// The password is cleared before the prompt, so no earlier password shows up, and again after it,
// once request() has already copied it into the result. Cancel or close gives an empty optional.
std::optional<ConnectionRequest> ConnectionDialog::askConnection()
{
    m_password->clear();
    std::optional<ConnectionRequest> result;
    if (exec() == QDialog::Accepted)
        result = request();
    m_password->clear();
    return result;
}

} // namespace korvane::ui
