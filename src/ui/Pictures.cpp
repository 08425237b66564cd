// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pictures.h"

#include "JobVocabulary.h"
#include "ToolbarKeys.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

// Q_INIT_RESOURCE must name the resource from the global namespace.
static void registerKorvaneResources()
{
    // Q_INIT_RESOURCE registers the compiled-in resource data named korvane.
    Q_INIT_RESOURCE(korvane);
}

namespace korvane::ui {

void initResources()
{
    // A function-local static is initialised exactly once, so later calls do no work, even when
    // made from several threads.
    static const bool registered = (registerKorvaneResources(), true);
    Q_UNUSED(registered);
}

// Each key maps to ":/icons/<folder>/<key>.png"; for example, folder "list" and key "open" give
// ":/icons/list/open.png".
IconSet::IconSet(const QString& folder, std::initializer_list<const char*> keys)
{
    initResources();
    for (const char* key : keys) {
        const QString name = QString::fromLatin1(key);
        m_icons.insert(name, QIcon(QStringLiteral(":/icons/%1/%2.png").arg(folder, name)));
    }
}

QIcon IconSet::icon(const QString& key) const
{
    // QHash::value returns a default-constructed, null QIcon for a key that was never inserted.
    return m_icons.value(key);
}

IconSet toolbarImages()
{
    using namespace toolbarImage;
    return IconSet(QStringLiteral("toolbar"), {GB2Big, Big2GB, OpenFolder, Data, Find, View, Stop});
}

IconSet listImages()
{
    return IconSet(QStringLiteral("list"),
                   {"open", "close", icons::Ok, icons::Sad, icons::Ok2, icons::Happy, icons::Stop, "question",
                    icons::Exclem, "timer", icons::Error, "question2", "info", icons::Donot});
}

QIcon openFolderPicture()
{
    initResources();
    return QIcon(QStringLiteral(":/icons/toolbar/opend.png"));
}

QIcon programIcon()
{
    initResources();
    QIcon icon;
    // The icon carries three sizes, so Qt can pick the nearest one for each place the icon is
    // drawn.
    for (const int size : {32, 64, 256})
        icon.addFile(QStringLiteral(":/icons/korvane-%1.png").arg(size));
    return icon;
}

BackgroundPicture::BackgroundPicture(QWidget* widget, const QString& resource)
    : QObject(widget)
{
    initResources();
    m_picture.load(resource);
    widget->installEventFilter(this);
}

QColor BackgroundPicture::textColour() const
{
    // The picture's average colour: it is scaled down to one pixel.
    const QColor average = m_picture.toImage().scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
    // The weights are the Rec. 709 luma coefficients. The threshold works like this: an average
    // grey with luma 0.5 or more gets black text, and anything darker gets white.
    const double luma = 0.2126 * average.redF() + 0.7152 * average.greenF() + 0.0722 * average.blueF();
    return luma >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

bool BackgroundPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(widget->rect(), m_picture);
    }
    // Returning false lets the widget's own paint event run after the picture has been drawn, and
    // the child widgets then paint over it.
    return false;
}

} // namespace korvane::ui
