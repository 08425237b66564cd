// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The code page in which file bytes meet text the user sees or types: GBK by default, Big5
// when the user's locale is a Traditional Chinese one (zh_TW, zh_HK, zh_MO).
// Used for the preview box and for the find and replace texts; file names are never re-encoded.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

class CodePage {
public:
    // name: an ICU converter name such as "GBK", "Big5" or "UTF-8".
    explicit CodePage(std::string name);

    // The code page of the user's locale, taken from LC_ALL, LC_CTYPE or LANG.
    static CodePage system();
    static std::string nameForLocale(std::string_view locale);

    const std::string& name() const { return m_name; }

    // UTF-8 text -> bytes of this code page; nullopt when a character has no code here.
    std::optional<std::string> encode(std::string_view utf8) const;
    // Bytes of this code page -> UTF-8; bytes without a character become U+FFFD.
    std::string decode(std::string_view bytes) const;

private:
    struct Known {};
    // A name this class gives itself, known to ICU: not checked, so that a job that never meets
    // the code page never loads ICU's data.
    CodePage(std::string name, Known) : m_name(std::move(name)) {}

    std::string m_name;
};

} // namespace korvane
