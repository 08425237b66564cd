// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own icons and pictures, compiled in from data/korvane.qrc.

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>

class QWidget;

namespace korvane::ui {

// Registers the compiled-in resources; the library is static, so this must run before the
// first picture is loaded. Safe to call more than once.
void initResources();

// An image list: images addressed by key. An unknown or empty key gives a null icon, which
// shows as no image.
class IconSet {
public:
    IconSet(const QString& folder, std::initializer_list<const char*> keys);
    QIcon icon(const QString& key) const;

private:
    QHash<QString, QIcon> m_icons;
};

// imlToolbarIcons: the six toolbar images and the stop control's, 16 x 16.
IconSet toolbarImages();
// imlToolbarIcon: the result list's icons, 16 x 15.
IconSet listImages();
QIcon openFolderPicture();
QIcon programIcon();

// Paints a picture, stretched to the widget, under the widget's children.
class BackgroundPicture : public QObject {
public:
    BackgroundPicture(QWidget* widget, const QString& resource);

    // The colour text standing on the picture reads in: black on a light picture, white on a
    // dark one.
    QColor textColour() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace korvane::ui
