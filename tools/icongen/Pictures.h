// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window backgrounds, drawn at twice the size they have at 96 DPI so they stay sharp when
// the windows grow with the screen's DPI. Sizes at 96 DPI follow the windows' twip sizes.

#include <QImage>

namespace icongen {

QImage mainBackground();   // frmMain client area, 402 x 308
QImage splashBackground(); // frmSplash, 309 x 167
QImage aboutBackground();  // frmAbout client area, 347 x 231

} // namespace icongen
