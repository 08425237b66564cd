// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The connection prompt of database mode, opened by cmdopenData: the driver (SQLite by
// default, with a file chosen through a file dialog; PostgreSQL; MySQL/MariaDB; ODBC) and the
// fields that driver needs. The password box is masked and emptied after every prompt, so the
// dialog never keeps a password; the other fields stay for the next prompt. Servers also get a
// time limit: a server that stays silent that long counts as lost. SQLite and MariaDB offer the
// legacy-bytes option (ConnectionRequest::legacyBytes).

#include "ConnectionRequest.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace korvane::ui {

class ConnectionDialog : public QDialog, public ConnectionPrompt {
    Q_OBJECT

public:
    explicit ConnectionDialog(QWidget* parent = nullptr);

    // Shows the dialog modally; no request when the user cancels.
    std::optional<ConnectionRequest> askConnection() override;

private:
    DatabaseDriver driver() const;
    void showFieldsOfDriver();
    void browseForFile();
    void updateOkButton();
    ConnectionRequest request() const;

    QFormLayout* m_form;
    QComboBox* m_driver;
    QWidget* m_fileRow;
    QLineEdit* m_file;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_dsn;
    QSpinBox* m_timeout;
    QCheckBox* m_legacyBytes;
    QDialogButtonBox* m_buttons;
};

} // namespace korvane::ui
