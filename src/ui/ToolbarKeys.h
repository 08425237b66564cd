// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolbar's keys, each named once: its buttons' (their objectNames, on which ButtonClick
// dispatches) and its images' (imlToolbarIcons); a misspelt key would find no button, or show no
// image. And the captions the direction buttons change between, which keepToolbarPlaces must
// know all of.

namespace korvane::ui {

namespace toolbarKey {
inline constexpr const char* GB2Big = "gb2big"; // direction GB->BIG5; "开始" in replace mode
inline constexpr const char* Big2GB = "big2gb"; // direction BIG5->GB
inline constexpr const char* File = "file";     // the work modes, exactly one pressed
inline constexpr const char* Data = "data";
inline constexpr const char* Conver = "conver";
inline constexpr const char* About = "about";
} // namespace toolbarKey

namespace toolbarImage {
inline constexpr const char* GB2Big = "gb2big";
inline constexpr const char* Big2GB = "big2gb";
inline constexpr const char* OpenFolder = "opend";
inline constexpr const char* Data = "data";
inline constexpr const char* Find = "find";
inline constexpr const char* View = "view";
inline constexpr const char* Stop = "stop"; // a direction button while it is the stop control
} // namespace toolbarImage

namespace directionCaption {
inline constexpr const char* GB2Big = "GB->BIG";
inline constexpr const char* Big2GB = "BIG->GB";
inline constexpr const char* Start = "开始"; // GB2Big in replace mode
inline constexpr const char* Stop = "停止";  // the stop control while a job runs
} // namespace directionCaption

} // namespace korvane::ui
