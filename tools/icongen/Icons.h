// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small images: toolbar buttons (16 x 16) and result-list icons (16 x 15), by key.

#include <QImage>
#include <QString>
#include <vector>

namespace icongen {

struct NamedImage {
    QString key;
    QImage image;
};

std::vector<NamedImage> toolbarIcons();
std::vector<NamedImage> listIcons();
// The program's emblem: a red card and a blue card with the conversion arrows, square.
QImage emblem(int size);

} // namespace icongen
