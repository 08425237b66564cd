// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sample characters of the file tests, as GB2312 and BIG5 files hold them: 中 ("middle"),
// 文 ("writing"), and 国, the simplified character that replaces 中 in the replace tests.

#include <QByteArray>

namespace korvane::testing {

inline const QByteArray GbZhong = "\xD6\xD0";   // 中 in GB2312
inline const QByteArray GbWen = "\xCE\xC4";     // 文 in GB2312
inline const QByteArray GbGuo = "\xB9\xFA";     // 国 in GB2312
inline const QByteArray Big5Zhong = "\xA4\xA4"; // 中 in BIG5
inline const QByteArray Big5Wen = "\xA4\xE5";   // 文 in BIG5

inline const QByteArray GbZhongWen = "\xD6\xD0\xCE\xC4";   // 中文 in GB2312
inline const QByteArray Big5ZhongWen = "\xA4\xA4\xA4\xE5"; // 中文 in BIG5

} // namespace korvane::testing
