// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenDialog.h"

#include <QFileInfo>

namespace korvane::ui {

OpenDialog::OpenDialog(QWidget* parent)
    : QFileDialog(parent)
{
    setObjectName(QStringLiteral("openDlg"));
}

// In Directory mode the dialog accepts a selection of exactly one existing file. It calls
// QDialog::accept directly, which skips QFileDialog's folder check, and selectedFiles() then
// returns that file's path.
void OpenDialog::accept()
{
    if (fileMode() == QFileDialog::Directory) {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.first()).isFile()) {
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}

} // namespace korvane::ui
