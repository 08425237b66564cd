// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextClassifier.h"

#include "Utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {
namespace {

// Blocks are classified in pieces of this size, the size of the scratch output.
constexpr std::size_t PieceSize = 16384;

} // namespace

// The strict check is a TextConverter of the Strict class, made here. The wider one waits in
// startWider until the text proves not strict. Scratch takes PieceSize + 8 bytes, more than the
// inSize + 1 that a legacy converter may write for one piece.
TextClassifier::TextClassifier(Direction direction)
    : m_strict(direction, EncodingClass::Strict),
      m_direction(direction),
      m_scratch(std::make_unique<char[]>(PieceSize + 8))
{
}

TextClassifier::~TextClassifier() = default;

void TextClassifier::feed(std::string_view block)
{
    // Feeding the converters at most PieceSize bytes at a time keeps each write inside the scratch
    // buffer. An empty block feeds nothing.
    for (std::size_t at = 0; at < block.size(); at += PieceSize)
        feedPiece(block.substr(at, PieceSize));
}

void TextClassifier::feedPiece(std::string_view piece)
{
    if (m_strictOpen) {
        // The held lead is read before convert(), which takes it up. The wider check must start
        // again from that lead if this piece proves the text not strict.
        const std::string_view held = m_strict.heldBack();
        const std::optional<char> heldLead = held.empty() ? std::nullopt : std::optional<char>(held[0]);
        m_strict.convert(piece, m_scratch.get());
        if (m_strict.valid()) {
            // Line ends are counted only while the text is strict. They serve only to give the
            // first non-strict line.
            countLineEnds(piece);
        } else {
            m_strictOpen = false;
            // The offset is smaller than m_fed only when the bad byte is the lead held from the
            // last piece, whose lines are already counted. Otherwise only the bytes before it
            // count. Example: with piece "a\nb\xFF.." and first == m_fed + 3, "a\nb" holds one
            // end, so the line is m_lineEnds + 1.
            const std::uint64_t first = m_strict.firstInvalidOffset();
            if (first >= m_fed)
                countLineEnds(piece.substr(0, static_cast<std::size_t>(first - m_fed)));
            m_nonStrictLine = m_lineEnds + 1;
            // The whole piece is given to the wider check, its strict start included. That start
            // is valid in the wider encoding too, so re-reading it changes nothing.
            startWider(heldLead, piece);
        }
    } else if (m_widerValid) {
        // After the wider check fails once, it is fed no more.
        m_wider->convert(piece, m_scratch.get());
        m_widerValid = m_wider->valid();
    }
    // The UTF-8 check runs on every piece, whatever the legacy checks found, until it fails.
    if (m_utf8Valid)
        feedUtf8(piece);
    m_fed += piece.size();
}

// The text up to the first non-strict byte is strict, hence valid in the wider encoding too,
// and it ends between two characters in both (or inside a pair whose lead the strict check
// held back): the wider check can start there.
void TextClassifier::startWider(std::optional<char> heldLead, std::string_view rest)
{
    m_wider = std::make_unique<TextConverter>(m_direction, EncodingClass::Wider);
    if (heldLead)
        m_wider->convert(std::string_view(&*heldLead, 1), m_scratch.get());
    m_wider->convert(rest, m_scratch.get());
    m_widerValid = m_wider->valid();
}

// A line ends at every CR and at every LF that no CR comes right before.
void TextClassifier::countLineEnds(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n == 0)
        return;
    // The first byte is judged against the last byte of the previous piece (m_lastWasCR), so a CR
    // LF split between two pieces counts once.
    std::uint64_t ends = p[0] == '\r' || (p[0] == '\n' && !m_lastWasCR) ? 1 : 0;
    std::size_t i = 1;
#if defined(__SSE2__)
    // Sixteen byte counters, each taking 0 or 1 per step, summed before they can overflow.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (i + 16 <= n) {
        __m128i counters = _mm_setzero_si128();
        // 255 steps at most keep each byte counter at 255 or below before it is summed. The load
        // at p + i - 1 is valid because i starts at 1.
        for (int step = 0; step < 255 && i + 16 <= n; ++step, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
            const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, cr),
                                             _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
            counters = _mm_sub_epi8(counters, end); // an end compares as -1
        }
        // _mm_sad_epu8 sums each half of eight counters into its 64-bit lane. The low lane is read
        // whole, and the high lane from 16-bit element 4, since its sum is at most 8 * 255.
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        ends += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    // Bytes left over (fewer than 16, or all of them without SSE2) are checked one at a time.
    for (; i < n; ++i)
        ends += p[i] == '\r' || (p[i] == '\n' && p[i - 1] != '\r') ? 1 : 0;
    m_lineEnds += ends;
    m_lastWasCR = p[n - 1] == '\r';
}

void TextClassifier::feedUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    char32_t ch = 0;
    if (m_utf8HeldSize != 0) { // a character cut by the last block's end
        std::uint8_t joined[8];
        std::memcpy(joined, m_utf8Held, m_utf8HeldSize);
        // At most 3 new bytes are joined to the held ones, enough to finish any character. The
        // result stays Incomplete only when the piece is shorter than that.
        const std::size_t taken = n < 3 ? n : 3;
        std::memcpy(joined + m_utf8HeldSize, p, taken);
        const int length = utf8::decode(joined, m_utf8HeldSize + taken, ch);
        if (length == utf8::Incomplete) {
            std::memcpy(m_utf8Held + m_utf8HeldSize, p, taken);
            m_utf8HeldSize += taken;
            return;
        }
        if (length == utf8::Invalid) {
            m_utf8Valid = false;
            return;
        }
        // Only the bytes that the cut character took from this piece are skipped. Example: 2 bytes
        // held of a 3-byte character gives length 3, so i = 1.
        i = static_cast<std::size_t>(length) - m_utf8HeldSize;
        m_utf8HeldSize = 0;
    }
    while (i < n) {
        // ASCII runs are skipped without decoding; only a byte of 0x80 or above reaches decode().
        i += utf8::asciiRun(p + i, n - i);
        if (i == n)
            break;
        const int length = utf8::decode(p + i, n - i, ch);
        if (length == utf8::Invalid) {
            m_utf8Valid = false;
            return;
        }
        if (length == utf8::Incomplete) {
            // A character cut by the piece's end is kept for the next piece. finish() treats it as
            // invalid if no piece follows.
            m_utf8HeldSize = n - i;
            std::memcpy(m_utf8Held, p + i, m_utf8HeldSize);
            return;
        }
        i += static_cast<std::size_t>(length);
    }
}

EncodingClass TextClassifier::finish()
{
    if (m_strictOpen) {
        // As in feedPiece, the held lead is taken before finish() clears it, so the wider check
        // can be given it.
        const std::string_view held = m_strict.heldBack();
        const std::optional<char> heldLead = held.empty() ? std::nullopt : std::optional<char>(held[0]);
        m_strict.finish(m_scratch.get());
        if (!m_strict.valid()) { // the text ends inside a pair
            m_strictOpen = false;
            m_nonStrictLine = m_lineEnds + 1;
            // The wider check gets the lone lead with no bytes after it, so its own finish() below
            // sees a character cut short too.
            startWider(heldLead, {});
        }
    }
    if (m_wider && m_widerValid) {
        m_wider->finish(m_scratch.get());
        m_widerValid = m_wider->valid();
    }
    // A UTF-8 character still cut when the text ends means the text is not UTF-8.
    if (m_utf8HeldSize != 0)
        m_utf8Valid = false;
    // The classes are tried in this order, so a text valid in several is Strict first (plain
    // ASCII, say), then Utf8, then Wider.
    if (m_strictOpen)
        return EncodingClass::Strict;
    if (m_utf8Valid)
        return EncodingClass::Utf8;
    return m_widerValid ? EncodingClass::Wider : EncodingClass::Undecodable;
}

bool TextClassifier::decided() const
{
    // True when all three checks have failed; no later block can make any of them valid again.
    return !m_strictOpen && !m_widerValid && !m_utf8Valid;
}

std::uint64_t TextClassifier::firstNonStrictOffset() const
{
    return m_strict.firstInvalidOffset();
}

bool isStrictText(Direction direction, std::string_view bytes)
{
    // The loop stops at the first piece that makes the check invalid. finish() catches a lead left
    // at the very end. out is Piece + 1 bytes, the strict converter's maxOutputSize for one piece.
    TextConverter check(direction, EncodingClass::Strict);
    constexpr std::size_t Piece = 4096;
    char out[Piece + 1];
    for (std::size_t at = 0; at < bytes.size() && check.valid(); at += Piece)
        check.convert(bytes.substr(at, Piece), out);
    check.finish(out);
    return check.valid();
}

} // namespace korvane
