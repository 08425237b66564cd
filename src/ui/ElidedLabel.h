// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status line's panel: it never grows with its text, so a long path or error text cannot
// push the date and time panels off the bar. A text wider than the panel is shown with its
// middle elided (both ends of a path stay readable); the whole text is the tooltip, and text()
// keeps it unchanged.

#include <QLabel>

namespace korvane::ui {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Sets the text and its tooltip.
    void setFullText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvane::ui
