// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// openDlg: the file dialog both browse buttons share. For a whole folder (chkAll checked) it
// picks a folder, and a file picked there is taken too, so the caller can name the folder the
// file lies in; Qt's own folder dialog would refuse the file.

#include <QFileDialog>

namespace korvane::ui {

class OpenDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit OpenDialog(QWidget* parent = nullptr);

protected:
    void accept() override;
};

} // namespace korvane::ui
