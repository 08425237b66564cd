// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where a job's message box becomes a QMessageBox.

#include "JobHost.h"

class QWidget;

namespace korvane::ui {

// Shows message modally over parent and returns the button pressed. A message without a title
// shows the application title, Korvane.
Answer showMessage(QWidget* parent, const Message& message);

} // namespace korvane::ui
