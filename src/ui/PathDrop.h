// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A field that takes a file or a folder dragged onto it from a file manager: the drop hands its
// path on (the field decides what to do with it) instead of inserting the URL's text. Only a
// drop of one local file or folder is taken, and only while `accepts` says so; anything else is
// left to the field's own handling.

#include <QObject>
#include <QString>
#include <functional>

class QLineEdit;
class QMimeData;

namespace korvane::ui {

class PathDrop : public QObject {
public:
    using Dropped = std::function<void(const QString& path, bool folder)>;
    PathDrop(QLineEdit* field, Dropped dropped, std::function<bool()> accepts = {});

    // The one local path the data holds, or an empty text.
    static QString pathIn(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dropped m_dropped;
    std::function<bool()> m_accepts;
};

} // namespace korvane::ui
