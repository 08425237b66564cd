// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// EncodingDetector: tells which encoding a text is in from its bytes alone, reading it once,
// block by block. The one place that knows the encodings a file may come in.
//
// Candidates, each checked strictly to the byte:
//   UTF-16LE/BE: only with a byte order mark, every surrogate paired, an even length.
//   UTF-8:       no overlong forms, surrogates or code points past U+10FFFF.
//   GB family:   GB2312's chart, then GBK's, then GB18030 (its double-byte chart and its
//                four-byte codes).
//   Big5 family: BIG5's chart as the tables know it (CP950's repertoire), then Big5-HKSCS.
// User-defined codes (Private Use Area) and NUL bytes are valid in none of the byte-oriented
// candidates. Text of ASCII bytes only is ASCII.
//
// Where the bytes are valid in more than one family, each valid decoding is scored with the
// character model (CharacterModel.h): the cost in bits of its characters as Chinese text. The
// cheapest decoding wins; it is sure only when it wins by a clear margin. A close call is
// reported unsure (the caller flags the file), and the job's direction may settle only a
// genuinely even one. Once one family leads the others beyond doubt the rest are no longer
// followed, so a long text costs one validity pass of its own family.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace korvane {

enum class TextEncoding { Ascii, Utf8, Utf16LE, Utf16BE, Gb2312, Gbk, Gb18030, Big5, Big5Hkscs, Unknown };
enum class EncodingFamily { Ascii, Utf8, Utf16, Gb, Big5, Unknown };

EncodingFamily familyOf(TextEncoding encoding);
// "ASCII", "UTF-8", "UTF-16LE", "UTF-16BE", "GB2312", "GBK", "GB18030", "BIG5", "Big5-HKSCS", "unknown".
std::string_view encodingName(TextEncoding encoding);

struct Detection {
    TextEncoding encoding = TextEncoding::Unknown;
    bool sure = false;              // false: the bytes fit more than one family and the text did not tell them apart
    bool tippedByDirection = false; // an even case settled by the job's direction (source family preferred)
    bool hasBom = false;            // UTF-8 or UTF-16 byte order mark at the start
    std::uint64_t firstInvalidLine = 0; // Unknown only: 1-based line of the first byte no candidate accepts
    // Line ends seen in the bytes (a CR LF counts once, as crlf).
    std::uint64_t lf = 0;
    std::uint64_t crlf = 0;
    std::uint64_t cr = 0;
    // How far the winner led the runner-up, in bits (0 when only one family was valid), and the
    // runner-up's encoding (Unknown when there was none).
    double margin = 0;
    TextEncoding alternative = TextEncoding::Unknown;
};

class EncodingDetector {
public:
    // hint: the job's source family (Gb for GB->BIG, Big5 for BIG->GB), used only to tip an even
    // case; nullopt for a scan.
    explicit EncodingDetector(std::optional<EncodingFamily> hint = std::nullopt);
    ~EncodingDetector();
    EncodingDetector(const EncodingDetector&) = delete;
    EncodingDetector& operator=(const EncodingDetector&) = delete;

    // Blocks in order, any size; characters may straddle blocks.
    void feed(std::string_view block);
    // True once the rest cannot change the answer (no candidate is left but Unknown).
    bool decided() const;
    // Call once, after the last block.
    Detection finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

Detection detectEncoding(std::string_view wholeText, std::optional<EncodingFamily> hint = std::nullopt);

} // namespace korvane
