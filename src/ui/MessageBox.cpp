// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace korvane::ui {

namespace {

// MessageIcon::None, and any value not listed in the switch, falls through to NoIcon.
QMessageBox::Icon toQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Three button layouts: Ok alone, Ok plus "stop asking", and Yes/No for every other Buttons value.
Answer showMessage(QWidget* parent, const Message& message)
{
    const QString title = message.title.empty() ? QStringLiteral("Korvane")
                                                : QString::fromStdString(message.title);
    // Texts may break lines with a bare CR, which a label would not show as a break.
    QString text = QString::fromStdString(message.text);
    // "\r\n" has to be replaced before a bare '\r'; in the other order each CRLF would turn into
    // two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(toQtIcon(message.icon), title, text, QMessageBox::NoButton, parent);
    // Plain text keeps message text that contains '<' from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    // With Ok alone the answer is always Ok, whether the box is closed by the button, by Escape or
    // by the window's close control.
    if (message.buttons == Buttons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.exec();
        return Answer::Ok;
    }
    // Escape and closing count as Ok; only a click on the extra button returns StopAsking.
    if (message.buttons == Buttons::OkOrStopAsking) {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        QAbstractButton* quiet = box.addButton(QStringLiteral("本次不再提示"), QMessageBox::AcceptRole);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
        return box.clickedButton() == quiet ? Answer::StopAsking : Answer::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // Yes is the default button only when the message asks for Yes; any other defaultButton makes
    // No the default.
    box.setDefaultButton(message.defaultButton == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Closing the box without a button counts as the safe answer, No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace korvane::ui
