#pragma once
// UTF-8 to and from UTF-32, for the phrase converter's callers and the mappings file.
// Decoding is strict: overlong forms, surrogates, code points above U+10FFFF and cut sequences
// are refused, so a text that decodes also encodes back to the same bytes.

#include <string>
#include <string_view>

namespace korvane {

// Appends the code points of `text` to `out`. Returns false at the first malformed sequence;
// `out` then holds the code points before it.
bool decodeUtf8(std::string_view text, std::u32string& out);

// Appends the UTF-8 form of `text` to `out`; a value that is no Unicode scalar value (a
// surrogate, or above U+10FFFF) is written as U+FFFD.
void encodeUtf8(std::u32string_view text, std::string& out);

} // namespace korvane
