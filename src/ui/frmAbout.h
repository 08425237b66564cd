// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmAbout: the about box, loaded afresh for each opening and closed with its close box.
//
// Legacy names: lblProductName (string 101), lblVersion (the version text), lblCopyright
// (string 103), lblEmail (string 104), Label1 (the maker's web address), txtDeclare (the
// notice). Its designed caption "About " gets the suffix "(System Language ID:NNNN)".

#include <QDialog>
#include <memory>

namespace Ui {
class frmAbout;
}

namespace korvane {

class frmAbout : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

private:
    std::unique_ptr<Ui::frmAbout> m_ui;
};

} // namespace korvane
