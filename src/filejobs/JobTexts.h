// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small text helpers of the file jobs.

#include "JobVocabulary.h"
#include "clsGB2BIG.h"

#include <cstdint>
#include <string>

namespace korvane {

// Texts of the file jobs: their rows, questions and refusals.
namespace texts {
inline constexpr const char* Failed = "失败: ";
inline constexpr const char* Skipped = "略过: ";
inline constexpr const char* Stopped = "已停止";
inline constexpr const char* Linked = "符号链接, 照原样建立";
inline constexpr const char* OutOfMemory = "内存不足";
inline constexpr const char* NoMatch = "无匹配,未改动";
inline constexpr const char* Untouched = "未改动";
inline constexpr const char* NotRegularFile = "不是普通文件(管道、套接字或设备), 未打开";
inline constexpr const char* SymbolicLink = "符号链接, 不跟随";
inline constexpr const char* DestinationFolder = "这是目标文件夹, 不进入";
inline constexpr const char* WalkedBefore = "已经走过的文件夹(第二次到达), 不再进入";
inline constexpr const char* NotConvertibleType = "该文件类型是(或是指定的)不可转换的类型!";
inline constexpr const char* NoSourceFolder = "源文件夹不存在!";
inline constexpr const char* NoSourceFile = "源文件不存在!";
inline constexpr const char* DestinationFileExists = "目标文件已经存在!要继续吗?";

// Text files by what their bytes were found to be (ContentClass.h).
inline constexpr const char* Converted = "OK!";
inline constexpr const char* ConvertedByBytes = "按字节转换";
inline constexpr const char* FindText = "查找文字";
inline constexpr const char* Unsure = "编码不能确定, 请核对";
inline constexpr const char* FourByteKept = "GBK没有的四字节字符照原样保留";
// "已是BIG5编码, 照原样复制": a text file already in the encoding the job makes.
inline std::string alreadyIn(const std::string& family)
{
    return "已是" + family + "编码, 照原样复制";
}
inline constexpr const char* ReplaceText = "替换文字";

// "OK! (GBK)": what was done, and in which encoding.
inline std::string inEncoding(const std::string& done, const std::string& encoding)
{
    return done + " (" + encoding + ")";
}
// "有2个字符BIG5无法表示, 写作填充码"
inline std::string filled(std::uint64_t characters, const std::string& target)
{
    return "有" + std::to_string(characters) + "个字符" + target + "无法表示, 写作填充码";
}
// "不是有效的GB2312编码(第3行)": the line of the first byte that is not.
inline std::string notValidAt(const std::string& encoding, std::uint64_t line)
{
    return "不是有效的" + encoding + "编码(第" + std::to_string(line) + "行)";
}
// "编码不能确定(可能是GBK)": a file the detector could not tell for sure.
inline std::string unsureOf(const std::string& likely)
{
    return "编码不能确定(可能是" + likely + ")";
}
// "不是任何已知编码(第3行)": the line of the first byte that no encoding takes.
inline std::string inNoEncodingAt(std::uint64_t line)
{
    return "不是任何已知编码(第" + std::to_string(line) + "行)";
}
// "GBK不能表示替换文字"
inline std::string cannotHold(const std::string& encoding, const char* text)
{
    return encoding + "不能表示" + text;
}
} // namespace texts

// The question whether to go on although `path` (the destination) exists: Yes by default.
inline Message overwriteQuestion(const char* text, const std::string& path)
{
    Message message = question(text, Answer::Yes, MessageIcon::Question, texts::NoticeTitle);
    message.subject = path;
    return message;
}

// Names of the encodings of a direction's source family, as rows give them: its strict one
// (GB2312, BIG5) and its wider one (GBK; Big5 with CP950 and HKSCS).
inline std::string strictName(Direction family)
{
    return family == Direction::GBToBig ? "GB2312" : "BIG5";
}
inline std::string widerName(Direction family)
{
    return family == Direction::GBToBig ? "GBK" : "Big5-HKSCS";
}
// The wider target encoding of a direction, which characters outside the tables are written in.
inline std::string targetName(Direction direction)
{
    return direction == Direction::GBToBig ? "BIG5" : "GBK";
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

// A job's final status text, with the numbers of failed files, of files in no known encoding (not
// valid `encoding`, when one was forced), of files whose encoding is unsure and of files already
// in the target encoding, when there are any.
inline std::string withFailures(std::string text, std::uint64_t failed, std::uint64_t undecodable = 0,
                                const std::string& encoding = {}, std::uint64_t unsure = 0, std::uint64_t inTarget = 0)
{
    if (failed > 0)
        text += " 有" + std::to_string(failed) + "个文件失败!";
    if (undecodable > 0)
        text += " 有" + std::to_string(undecodable) + "个文件不是" + (encoding.empty() ? "任何已知" : "有效的" + encoding)
              + "编码!";
    if (unsure > 0)
        text += " 有" + std::to_string(unsure) + "个文件编码不能确定!";
    if (inTarget > 0)
        text += " 有" + std::to_string(inTarget) + "个文件已是目标编码, 照原样复制.";
    return text;
}

} // namespace korvane
