// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the jobs and the front ends share: the keys of the result list's icons, the shared
// titles and texts of message boxes and status lines, and how a message box is put together.
// Each is named once here, so a misspelt key cannot silently show no icon.

#include "JobHost.h"

#include <string>
#include <string_view>

namespace korvane {

// Keys of the result list's images (imlToolbarIcon), as JobHost::addRow and updateRow take them.
namespace icons {
// At the start of a row: the item was done as asked (Happy), or not (Sad): rowIconOf.
inline constexpr const char* Happy = "happy";
inline constexpr const char* Sad = "sad";
// At the end of a row: what became of the item.
inline constexpr const char* Ok = "ok";         // copied, linked or passed over as asked
inline constexpr const char* Ok2 = "ok2";       // converted or rewritten, nothing failed
inline constexpr const char* Exclem = "exclem"; // done in part, or skipped for a reason: a warning
inline constexpr const char* Donot = "donot";   // the job's one file, refused by its type
inline constexpr const char* Error = "error";   // failed; nothing of it was changed
inline constexpr const char* Stop = "stop";     // the job was stopped here

// A row that tells of a failure or a warning: the console prints it on standard error.
inline bool isFailureOrWarning(std::string_view resultIcon)
{
    return resultIcon == Exclem || resultIcon == Error || resultIcon == Stop;
}
// The icon at the start of a row, by what became of its item.
inline const char* rowIconOf(std::string_view resultIcon)
{
    return resultIcon == Ok || resultIcon == Ok2 ? Happy : Sad;
}
} // namespace icons

namespace texts {
// Titles of message boxes.
inline constexpr const char* ErrorTitle = "有错发生";
inline constexpr const char* NoticeTitle = "系统提示";
// The status line of a job that ran to its end.
inline constexpr const char* ConversionDone = "转换完成!";
} // namespace texts

// A message box with an OK button.
inline Message notice(std::string text, MessageIcon icon, std::string title = {})
{
    Message message;
    message.text = std::move(text);
    message.icon = icon;
    message.title = std::move(title);
    return message;
}

// A message box with Yes and No buttons.
inline Message question(std::string text, Answer defaultButton, MessageIcon icon, std::string title = {})
{
    Message message = notice(std::move(text), icon, std::move(title));
    message.buttons = Buttons::YesNo;
    message.defaultButton = defaultButton;
    return message;
}

// A failure box that also offers to go on without asking again (Buttons::OkOrStopAsking).
inline Message failureNotice(std::string text)
{
    Message message = notice(std::move(text), MessageIcon::Critical, texts::ErrorTitle);
    message.buttons = Buttons::OkOrStopAsking;
    return message;
}

} // namespace korvane
