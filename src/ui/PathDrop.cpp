// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathDrop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace korvane::ui {

// The field becomes the filter's QObject parent, so the filter is destroyed together with the
// field.
PathDrop::PathDrop(QLineEdit* field, Dropped dropped, std::function<bool()> accepts)
    : QObject(field), m_dropped(std::move(dropped)), m_accepts(std::move(accepts))
{
    field->setAcceptDrops(true);
    field->installEventFilter(this);
}

QString PathDrop::pathIn(const QMimeData* data)
{
    // Rejects missing data, data without URLs, more than one URL, and a single URL that is not a
    // local file.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    return data->urls().first().toLocalFile();
}

bool PathDrop::eventFilter(QObject*, QEvent* event)
{
    const auto type = event->type();
    // Any event other than a drag or a drop goes on to the field unchanged.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = pathIn(drop->mimeData());
    // Returning false hands the event back to the field. Accepting the DragEnter is what lets the
    // later Drop event arrive here.
    if (path.isEmpty() || (m_accepts && !m_accepts()))
        return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
        // A trailing "/" (a folder dragged from some file managers) is not part of the name.
        const QString clean = path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
        m_dropped(clean, QFileInfo(clean).isDir());
    }
    return true;
}

} // namespace korvane::ui
