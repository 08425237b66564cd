#pragma once
// Strict UTF-8 for values that arrive as bytes (SQLite TEXT, MariaDB columns read as binary):
// a value that is not well-formed UTF-8 must be told apart, never silently repaired with U+FFFD,
// since writing the repaired text back would destroy the original bytes.

#include <string>
#include <string_view>

namespace korvane::utf8 {

// Decodes bytes into UTF-16; false (and out undefined) for ill-formed input: a stray or
// missing continuation byte, an overlong form, a surrogate, or a code point above U+10FFFF.
bool decode(std::string_view bytes, std::u16string& out);

// Encodes UTF-16 (well-formed, as decode gives it) into bytes.
void encode(std::u16string_view text, std::string& out);

} // namespace korvane::utf8
