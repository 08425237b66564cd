#pragma once
// Small text helpers of the file jobs.

#include "JobHost.h"

#include <cstdint>
#include <string>

namespace korvane {

// Result texts of the rows the file jobs add beyond the design's own.
namespace texts {
inline constexpr const char* Failed = "失败: ";
inline constexpr const char* Skipped = "略过: ";
inline constexpr const char* Stopped = "已停止";
inline constexpr const char* Linked = "符号链接, 照原样建立";
inline constexpr const char* OutOfMemory = "内存不足";
inline constexpr const char* NoMatch = "无匹配,未改动";
inline constexpr const char* NotRegularFile = "不是普通文件(管道、套接字或设备), 未打开";
inline constexpr const char* SymbolicLink = "符号链接, 不跟随";
inline constexpr const char* DestinationFolder = "这是目标文件夹, 不进入";
inline constexpr const char* WalkedBefore = "已经走过的文件夹(第二次到达), 不再进入";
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

// The text without blanks at either end.
inline std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A path without any folder part, such as "out".
inline bool isBareName(const std::string& path)
{
    return path.find('/') == std::string::npos;
}

// A job's final status text, with the number of failed files when there are any.
inline std::string withFailures(std::string text, std::uint64_t failed)
{
    if (failed > 0)
        text += " 有" + std::to_string(failed) + "个文件失败!";
    return text;
}

} // namespace korvane
