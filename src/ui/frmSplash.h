// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmSplash: shown while the main window loads, without border or title bar.
//
// Legacy names: lblProductName (string 101), lblVersion (the version text), lblCopyright
// (string 103), lblEmail (string 104), Label1 (a second contact line).

#include <QWidget>
#include <memory>

namespace Ui {
class frmSplash;
}

namespace korvane {

class frmSplash : public QWidget {
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    // Shows the splash and returns once it has been painted on the screen.
    void showAndPaint();

private:
    std::unique_ptr<Ui::frmSplash> m_ui;
};

} // namespace korvane
