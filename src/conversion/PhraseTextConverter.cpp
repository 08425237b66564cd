// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhraseTextConverter.h"

#include "CodeChart.h"
#include "LegacyEncoding.h"
#include "PhraseConverter.h"
#include "StrictChart.h"
#include "UnicodeConversion.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace korvane {
namespace {

// Values past Unicode that stand in the character buffer for what is not a character: a byte
// copied as it is, and a code written as the fill. No key holds either, so they end any phrase.
constexpr char32_t RawByte = 0x110000;
constexpr char32_t FillMarker = 0x110100;

constexpr std::size_t SliceSize = 16 << 10;

bool isLead(std::uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }
bool isTrail(std::uint8_t byte) { return byte >= 0x40 && byte <= 0xFE; }

// Writes characters in a legacy target encoding.
class LegacySink {
public:
    LegacySink(std::uint8_t* out, const std::array<DoubleByteCode, 65536>& codes, const CharacterMap& map,
               DoubleByteCode fill)
        : m_w(out), m_codes(codes), m_map(map), m_fill(fill)
    {
    }

    void copy(const char32_t* from, const char32_t* to)
    {
        for (; from < to; ++from)
            put(*from, *from);
    }
    void replace(std::u32string_view output, const char32_t* key, std::size_t keyLength, bool byUser)
    {
        if (!byUser && output.size() == keyLength) { // each output character stands where its source did
            for (std::size_t k = 0; k < keyLength; ++k)
                put(output[k], key[k]);
            return;
        }
        for (const char32_t c : output)
            put(c, 0);
    }

    std::uint8_t* end() const { return m_w; }
    std::uint64_t fills() const { return m_fills; }

private:
    DoubleByteCode codeOf(char32_t c) const { return c < 0x10000 ? m_codes[c] : 0; }

    // source: the character `c` was converted from, 0 when there is none to fall back on.
    void put(char32_t c, char32_t source)
    {
        if (c < 0x80) {
            *m_w++ = static_cast<std::uint8_t>(c);
            return;
        }
        DoubleByteCode code = 0;
        if (c >= RawByte) {
            if (c != FillMarker) {
                *m_w++ = static_cast<std::uint8_t>(c - RawByte);
                return;
            }
        } else {
            code = codeOf(c);
            if (code == 0 && source != 0)
                code = codeOf(m_map(source));
        }
        if (code == 0) {
            code = m_fill;
            ++m_fills;
        }
        m_w[0] = static_cast<std::uint8_t>(code >> 8);
        m_w[1] = static_cast<std::uint8_t>(code);
        m_w += 2;
    }

    std::uint8_t* m_w;
    const std::array<DoubleByteCode, 65536>& m_codes;
    const CharacterMap& m_map;
    DoubleByteCode m_fill;
    std::uint64_t m_fills = 0;
};

// A sink that writes every character the same way, converted or not: Unicode text. Sink gives
// put(char32_t) and holds the write position m_w.
template <typename Sink>
class UnicodeSink {
public:
    void copy(const char32_t* from, const char32_t* to)
    {
        for (; from < to; ++from)
            self().put(*from);
    }
    void replace(std::u32string_view output, const char32_t*, std::size_t, bool)
    {
        for (const char32_t c : output)
            self().put(c);
    }
    std::uint8_t* end() const { return m_w; }

protected:
    explicit UnicodeSink(std::uint8_t* out) : m_w(out) {}
    std::uint8_t* m_w;

private:
    Sink& self() { return static_cast<Sink&>(*this); }
};

class Utf8Sink : public UnicodeSink<Utf8Sink> {
public:
    explicit Utf8Sink(std::uint8_t* out) : UnicodeSink(out) {}

    void put(char32_t c)
    {
        if (c < 0x80)
            *m_w++ = static_cast<std::uint8_t>(c);
        else if (c >= RawByte) // no fills in UTF-8 text
            *m_w++ = static_cast<std::uint8_t>(c - RawByte);
        else
            m_w += utf8::encode(c, m_w);
    }
};

// Writes UTF-16 in one byte order: a character past the BMP as its two surrogates.
class Utf16Sink : public UnicodeSink<Utf16Sink> {
public:
    Utf16Sink(std::uint8_t* out, bool little) : UnicodeSink(out), m_little(little) {}

    void put(char32_t c)
    {
        if (c >= RawByte) { // an odd last byte
            *m_w++ = static_cast<std::uint8_t>(c - RawByte);
        } else if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }

private:
    void unit(char32_t u)
    {
        *m_w++ = static_cast<std::uint8_t>(m_little ? u : u >> 8);
        *m_w++ = static_cast<std::uint8_t>(m_little ? u >> 8 : u);
    }

    bool m_little;
};

} // namespace

// The direction's legacy codes in flat form: one load per character each way.
struct PhraseTextConverter::LegacyCodes {
    static constexpr char32_t StrictBit = 0x80000000;
    // Code (lead << 8 | trail) -> its character in the wider source encoding, with StrictBit
    // when the code is strict; FillMarker for a sequence; 0 when no character.
    std::array<char32_t, 65536> source{};
    // BMP character -> its code in the target encoding; 0 when the target lacks it.
    std::array<DoubleByteCode, 65536> target{};

    explicit LegacyCodes(Direction direction)
    {
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const auto l = static_cast<std::uint8_t>(lead), t = static_cast<std::uint8_t>(trail);
                const char32_t ch = decodeSource(direction, l, t);
                if (ch != 0)
                    source[lead << 8 | trail] = (ch == CharacterSequence ? FillMarker : ch) | (isStrictCode(direction, l, t) ? StrictBit : 0);
            }
        }
        for (char32_t ch = 0x80; ch < 0x10000; ++ch)
            target[ch] = encodeTarget(direction, ch);
    }

    static const LegacyCodes& forDirection(Direction direction)
    {
        if (direction == Direction::GBToBig) {
            static const auto gbToBig = std::make_unique<const LegacyCodes>(Direction::GBToBig);
            return *gbToBig;
        }
        static const auto bigToGB = std::make_unique<const LegacyCodes>(Direction::BigToGB);
        return *bigToGB;
    }
};

PhraseTextConverter::PhraseTextConverter(Direction direction, EncodingClass encodingClass, const PhraseConverter& phrases)
    : m_direction(direction), m_class(encodingClass), m_phrases(phrases)
{
    if (encodingClass == EncodingClass::Undecodable)
        throw std::invalid_argument("undecodable text cannot be converted by phrases");
    if (!isUnicode(encodingClass)) {
        m_codes = &LegacyCodes::forDirection(direction);
        m_map = &CharacterMap::forDirection(direction);
    }
}

PhraseTextConverter::~PhraseTextConverter() = default;

std::size_t PhraseTextConverter::maxOutputSize(std::size_t inSize) const
{
    const std::size_t bytesPerCharacter = isUnicode(m_class) ? 4 : 2;
    return m_phrases.growth() * bytesPerCharacter * (inSize + m_phrases.maxKeyLength() + 4);
}

void PhraseTextConverter::invalidAt(std::uint64_t offset)
{
    if (m_firstInvalid == NoOffset)
        m_firstInvalid = offset;
}

void PhraseTextConverter::makeRoom(std::size_t characters)
{
    const std::size_t needed = m_textSize + characters;
    if (needed <= m_textCapacity)
        return;
    const std::size_t capacity = std::max(needed, 2 * m_textCapacity);
    auto larger = std::make_unique<char32_t[]>(capacity);
    std::copy(m_text.get(), m_text.get() + m_textSize, larger.get());
    m_text = std::move(larger);
    m_textCapacity = capacity;
}

std::size_t PhraseTextConverter::convert(std::string_view in, char* out)
{
    const auto* src = reinterpret_cast<const std::uint8_t*>(in.data());
    auto* dst = reinterpret_cast<std::uint8_t*>(out);
    std::size_t written = 0;
    for (std::size_t at = 0; at < in.size(); at += SliceSize) {
        const std::size_t n = std::min(SliceSize, in.size() - at);
        makeRoom(n + m_heldSize); // each byte gives at most one character
        if (m_codes)
            decodeLegacy(src + at, n);
        else if (isUtf16(m_class))
            decodeUtf16(src + at, n, false);
        else
            decodeUtf8(src + at, n);
        written += writeSegments(false, dst + written);
    }
    return written;
}

std::size_t PhraseTextConverter::finish(char* out)
{
    if (m_heldSize != 0 && isUtf16(m_class)) { // a lone high surrogate at the end is a unit still
        makeRoom(m_heldSize);
        decodeUtf16(nullptr, 0, true);
    }
    if (m_heldSize != 0) { // a character the text's end cut short
        if (!isUtf16(m_class)) // a damaged UTF-16 text's odd last byte is kept, as every lone unit
            invalidAt(m_consumed - m_heldSize);
        makeRoom(m_heldSize);
        for (std::size_t k = 0; k < m_heldSize; ++k)
            m_text[m_textSize++] = RawByte + m_held[k];
        m_heldSize = 0;
    }
    return writeSegments(true, reinterpret_cast<std::uint8_t*>(out));
}

std::size_t PhraseTextConverter::writeSegments(bool whole, std::uint8_t* out)
{
    const std::u32string_view text(m_text.get(), m_textSize);
    std::size_t done;
    std::uint8_t* end;
    if (m_codes) {
        LegacySink sink(out, m_codes->target, *m_map, fillCode(m_direction));
        done = m_phrases.segment(text, whole, sink);
        m_fills += sink.fills();
        end = sink.end();
    } else if (isUtf16(m_class)) {
        Utf16Sink sink(out, m_class == EncodingClass::Utf16LE);
        done = m_phrases.segment(text, whole, sink);
        end = sink.end();
    } else {
        Utf8Sink sink(out);
        done = m_phrases.segment(text, whole, sink);
        end = sink.end();
    }
    // What could still grow into a longer phrase waits at the front for the next slice.
    std::copy(m_text.get() + done, m_text.get() + m_textSize, m_text.get());
    m_textSize -= done;
    return static_cast<std::size_t>(end - out);
}

void PhraseTextConverter::decodeLegacy(const std::uint8_t* in, std::size_t n)
{
    const std::uint64_t base = m_consumed; // offset of in[0]
    m_consumed += n;
    char32_t* w = m_text.get() + m_textSize;
    const bool strict = m_class == EncodingClass::Strict;
    const auto pair = [&](std::uint8_t lead, std::uint8_t trail, std::uint64_t offset) {
        const char32_t entry = m_codes->source[static_cast<std::size_t>(lead << 8 | trail)];
        if (strict ? (entry & LegacyCodes::StrictBit) != 0 : entry != 0) {
            *w++ = entry & ~LegacyCodes::StrictBit;
        } else { // no character of the class: both bytes copied
            invalidAt(offset);
            *w++ = RawByte + lead;
            *w++ = RawByte + trail;
        }
    };
    std::size_t i = 0;
    if (m_heldSize != 0) { // a lead held back from the last block
        m_heldSize = 0;
        if (isTrail(in[0])) {
            pair(m_held[0], in[0], base - 1);
            i = 1;
        } else {
            invalidAt(base - 1);
            *w++ = RawByte + m_held[0];
        }
    }
    while (i < n) {
        const std::uint8_t byte = in[i];
        if (byte < 0x80) {
            *w++ = byte;
            ++i;
        } else if (isLead(byte) && i + 1 == n) {
            m_held[0] = byte;
            m_heldSize = 1;
            ++i;
        } else if (isLead(byte) && isTrail(in[i + 1])) {
            pair(byte, in[i + 1], base + i);
            i += 2;
        } else {
            invalidAt(base + i);
            *w++ = RawByte + byte;
            ++i;
        }
    }
    m_textSize = static_cast<std::size_t>(w - m_text.get());
}

void PhraseTextConverter::decodeUtf8(const std::uint8_t* in, std::size_t n)
{
    const std::uint64_t base = m_consumed;
    m_consumed += n;
    char32_t* w = m_text.get() + m_textSize;
    std::size_t i = 0;
    if (m_heldSize != 0) { // a character cut by the last block's end: complete it
        char32_t ch = 0;
        const int length = utf8::completeHeld(m_held, m_heldSize, in, n, ch);
        if (length == utf8::Incomplete)
            return;
        if (length == utf8::Invalid) {
            // A valid start that this block does not continue: each held byte is copied.
            invalidAt(base - m_heldSize);
            for (std::size_t k = 0; k < m_heldSize; ++k)
                *w++ = RawByte + m_held[k];
        } else {
            *w++ = ch;
            i = static_cast<std::size_t>(length) - m_heldSize;
        }
        m_heldSize = 0;
    }
    while (i < n) {
        if (in[i] < 0x80) {
            *w++ = in[i++];
            continue;
        }
        char32_t ch = 0;
        const int length = utf8::decode(in + i, n - i, ch);
        if (length > 0) {
            *w++ = ch;
            i += static_cast<std::size_t>(length);
        } else if (length == utf8::Incomplete) {
            m_heldSize = n - i;
            std::memcpy(m_held, in + i, m_heldSize);
            i = n;
        } else {
            invalidAt(base + i);
            *w++ = RawByte + in[i++];
        }
    }
    m_textSize = static_cast<std::size_t>(w - m_text.get());
}

// Units in the file's byte order; a surrogate pair is joined into its character, a lone surrogate
// goes through as the value it is. A unit, or a high surrogate whose low half may follow, cut by
// the block's end waits in the held bytes; `atEnd` takes what is held as the last units.
void PhraseTextConverter::decodeUtf16(const std::uint8_t* in, std::size_t n, bool atEnd)
{
    m_consumed += n;
    const bool little = m_class == EncodingClass::Utf16LE;
    const std::size_t held = m_heldSize;
    const std::size_t total = held + n;
    const auto byteAt = [&](std::size_t k) { return k < held ? m_held[k] : in[k - held]; };
    const auto unitAt = [&](std::size_t k) {
        const unsigned first = byteAt(k), second = byteAt(k + 1);
        return static_cast<char32_t>(little ? second << 8 | first : first << 8 | second);
    };
    char32_t* w = m_text.get() + m_textSize;
    std::size_t k = 0;
    while (k + 1 < total) {
        const char32_t unit = unitAt(k);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (k + 3 >= total && !atEnd)
                break;
            if (k + 3 < total) {
                const char32_t low = unitAt(k + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    *w++ = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    k += 4;
                    continue;
                }
            }
        }
        *w++ = unit;
        k += 2;
    }
    std::uint8_t rest[4];
    for (std::size_t j = k; j < total; ++j)
        rest[j - k] = byteAt(j);
    m_heldSize = total - k;
    std::memcpy(m_held, rest, m_heldSize);
    m_textSize = static_cast<std::size_t>(w - m_text.get());
}

} // namespace korvane
