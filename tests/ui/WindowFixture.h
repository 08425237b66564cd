// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window on the offscreen platform, with its message boxes answered by the test and its
// list file and settings in a temporary folder.

#include "Pictures.h"
#include "frmMain.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace korvane::testing {

class WindowFixture {
public:
    WindowFixture()
    {
        ui::initResources();
        // The stores and the user's mappings live in the temporary folder: the user's own are
        // never touched.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    }

    // Loads and shows a new window; every message box goes to onMessage, if set, and is
    // answered by the next queued answer (Ok or No when none is queued).
    frmMain& openWindow()
    {
        window = std::make_unique<frmMain>(dir.filePath(QStringLiteral("txtfile.txt")).toStdString());
        window->setMessageAnswerer([this](const Message& message) {
            messages.push_back(message);
            if (onMessage)
                onMessage(message);
            if (answers.empty())
                return message.buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
            const Answer answer = answers.front();
            answers.pop_front();
            return answer;
        });
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the main window was never exposed");
        return *window;
    }

    QAction* button(const char* key) const
    {
        return toolbar()->findChild<QAction*>(QString::fromLatin1(key));
    }

    // A real mouse click on the toolbar button; a disabled button ignores it.
    void click(const char* key) const
    {
        QTest::mouseClick(toolbar()->widgetForAction(button(key)), Qt::LeftButton);
    }

    template <typename T>
    T* control(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    QString status() const { return control<QLabel>("hint")->text(); }

    QToolBar* toolbar() const { return window->findChild<QToolBar*>(QStringLiteral("tbToolbar")); }

    // The settings store as the window must leave it: an INI file per user.
    QString settingsFile() const { return dir.filePath(QStringLiteral("Korvane/Korvane.ini")); }

    QTemporaryDir dir;
    std::unique_ptr<frmMain> window;
    std::vector<Message> messages;
    std::deque<Answer> answers;
    std::function<void(const Message&)> onMessage;
};

} // namespace korvane::testing
