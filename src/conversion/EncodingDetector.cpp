// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncodingDetector.h"

#include "CharacterModel.h"
#include "CodeChart.h"
#include "StrictChart.h"
#include "TextConverter.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvane {
namespace {

// Margins in half bits (the model's unit).
constexpr std::uint64_t SureMargin = 2 * 9; // about 500 to one: the winner is sure
constexpr std::uint64_t EvenMargin = 2 * 2;  // within four to one: the direction may tip it
constexpr std::uint64_t DropMargin = 2 * 96; // a family this far behind is no longer followed

// Texts are read in pieces of this size, so that families left behind stop being checked soon;
// while families are still compared, in small ones, so that a family far behind stops being
// scored after a few lines rather than a whole piece (a short file is often read no further).
constexpr std::size_t PieceSize = 65536;
constexpr std::size_t ComparedPieceSize = 64;

// A GB18030 four-byte code stands for a character outside GBK: a rare one.
constexpr unsigned FourByteCost = 2 * 22;

// What a character is for telling decodings apart by their neighbours: a wrong decoding of
// Chinese text scatters kana, Greek, Cyrillic, pinyin letters, bopomofo and box drawing among
// Han characters, which real text seldom puts right beside one.
enum CharacterKind : unsigned { Neutral, Han, Stray };
constexpr unsigned StrayBesideHan = 2 * 8; // half bits added for each Han/stray neighbourhood

CharacterKind kindOf(char32_t ch)
{
    if ((ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0x3400 && ch <= 0x4DBF) || (ch >= 0xF900 && ch <= 0xFAFF))
        return Han;
    if ((ch >= 0xC0 && ch <= 0x24F) || (ch >= 0x370 && ch <= 0x4FF) || (ch >= 0x2500 && ch <= 0x257F) ||
        (ch >= 0x3040 && ch <= 0x312F))
        return Stray;
    return Neutral;
}

// What a neighbourhood costs: a Han character beside a stray one.
unsigned neighbourCost(unsigned before, unsigned kind)
{
    return (before | kind) == (Han | Stray) ? StrayBesideHan : 0;
}

// A double-byte family's codes: cost of the character (half bits, bits 0-7), level (bits 8-9:
// 0 in the narrowest encoding, 1 in the next, 2 in the widest, Refused in none) and kind
// (bits 10-11).
constexpr unsigned Refused = 3;
std::uint16_t makeEntry(char32_t ch, unsigned level)
{
    // A code that stands for several characters (Big5-HKSCS 8862: Ê with a macron) is valid;
    // its marker lies past the planes, where isPrivateUse would take it for user-defined.
    if (ch == 0 || (ch != CharacterSequence && isPrivateUse(ch)))
        return Refused << 8;
    const unsigned cost = ch == CharacterSequence ? characterCost(0x2460) : characterCost(ch); // a rare symbol's cost
    return static_cast<std::uint16_t>(kindOf(ch) << 10 | level << 8 | cost);
}

struct FamilyTable {
    std::array<std::uint16_t, 65536> entry;
    std::array<char16_t, 65536> character; // for the pairs
    void set(unsigned code, char32_t ch, unsigned level)
    {
        entry[code] = makeEntry(ch, level);
        character[code] = ch < 0x10000 ? static_cast<char16_t>(ch) : 0;
    }
};

// A family's codes: none below 0x81, the strict chart's at level 0, the others as `wider` gives
// them (the character and its level).
template <typename Wider>
std::unique_ptr<const FamilyTable> familyTable(Direction direction, Charset strict, Wider wider)
{
    auto t = std::make_unique<FamilyTable>();
    for (unsigned code = 0; code < 65536; ++code) {
        const auto lead = static_cast<std::uint8_t>(code >> 8);
        const auto trail = static_cast<std::uint8_t>(code & 0xFF);
        if (lead < 0x81) {
            t->set(code, 0, Refused);
        } else if (isStrictCode(direction, lead, trail)) {
            t->set(code, chartCharacter(strict, lead, trail), 0);
        } else {
            const auto [ch, level] = wider(lead, trail);
            t->set(code, ch, level);
        }
    }
    return t;
}

// GB2312 (the strict chart), GBK, then GB18030's double-byte codes.
const FamilyTable& gbTable()
{
    static const auto table = familyTable(Direction::GBToBig, Charset::GB2312, [](std::uint8_t lead, std::uint8_t trail) {
        if (const char32_t gbk = chartCharacter(Charset::GBK, lead, trail); gbk != 0 && !isPrivateUse(gbk))
            return std::pair{gbk, 1u};
        return std::pair{chartCharacter(Charset::GB18030, lead, trail), 2u};
    });
    return *table;
}

// BIG5 (the strict chart, CP950's repertoire), then Big5-HKSCS.
const FamilyTable& big5Table()
{
    static const auto table = familyTable(Direction::BigToGB, Charset::BIG5, [](std::uint8_t lead, std::uint8_t trail) {
        return std::pair{chartCharacter(Charset::BIG5HKSCS, lead, trail), 1u};
    });
    return *table;
}

enum Family { Utf8Family, GbFamily, Big5Family, FamilyCount };

// One byte-oriented candidate: whether the text is valid in it so far, and what its decoding costs.
struct Candidate {
    bool valid = true;
    bool followed = true; // false once left far behind: no longer checked
    unsigned level = 0;   // the widest encoding of the family the text needed
    std::uint64_t cost = 0;
    std::uint64_t refusedAt = 0; // offset of the first byte it refused
    unsigned lastKind = Neutral; // of the character before, when no ASCII came between
    char32_t lastCharacter = 0;
    bool scored = true; // false once no other family is followed: its cost no longer matters
    std::uint8_t held[8] = {};   // a character cut by the end of the last piece
    std::size_t heldSize = 0;

    bool live() const { return valid && followed; }
};

// Adds a character's cost, given what came before it.
void score(Candidate& c, char32_t ch, unsigned cost, unsigned kind)
{
    if (kind == Han && c.lastKind == Han && cost > 1)
        cost -= std::min(cost - 1, pairBonus(c.lastCharacter, ch));
    c.cost += cost + neighbourCost(c.lastKind, kind);
    c.lastKind = kind;
    c.lastCharacter = ch;
}

// Steps over one non-ASCII character at p[0, n): its length, 0 when cut short, -1 when invalid.
int stepUtf8(const std::uint8_t* p, std::size_t n, Candidate& c)
{
    char32_t ch = 0;
    const int length = utf8::decode(p, n, ch);
    if (length > 0 && c.scored)
        score(c, ch, characterCost(ch), kindOf(ch));
    return length;
}

int stepPair(const FamilyTable& table, const std::uint8_t* p, std::size_t n, Candidate& c)
{
    if (n < 2)
        return p[0] >= 0x81 && p[0] <= 0xFE ? 0 : -1;
    const std::size_t code = static_cast<std::size_t>(p[0] << 8 | p[1]);
    const std::uint16_t e = table.entry[code];
    const unsigned level = e >> 8 & 3;
    if (level == Refused)
        return -1;
    c.level = std::max(c.level, level);
    if (c.scored)
        score(c, table.character[code], e & 0xFF, e >> 10);
    return 2;
}

bool isGb18030Digit(std::uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool isGb18030Byte(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }

int stepGb(const FamilyTable& table, const std::uint8_t* p, std::size_t n, Candidate& c)
{
    if (n < 2 || !isGb18030Digit(p[1]))
        return stepPair(table, p, n, c);
    // A four-byte code: byte, digit, byte, digit; BMP codes up to 8431A439, the other planes
    // from 90308130 to E3329A35.
    if (!isGb18030Byte(p[0]) || (n >= 3 && !isGb18030Byte(p[2])) || (n >= 4 && !isGb18030Digit(p[3])))
        return -1;
    if (n < 4)
        return 0;
    const unsigned linear = (((p[0] - 0x81u) * 10 + (p[1] - 0x30u)) * 126 + (p[2] - 0x81u)) * 10 + (p[3] - 0x30u);
    if (linear > 39419 && (linear < 189000 || linear > 1237575))
        return -1;
    c.level = 2;
    c.cost += FourByteCost;
    c.lastKind = Neutral;
    return 4;
}

int step(Family family, const std::uint8_t* p, std::size_t n, Candidate& c)
{
    switch (family) {
    case GbFamily:
        return stepGb(gbTable(), p, n, c);
    case Big5Family:
        return stepPair(big5Table(), p, n, c);
    default:
        return stepUtf8(p, n, c);
    }
}

// Goes over valid UTF-8 from p[i] on without scoring it, as fast as it can: the common
// three-byte characters (other than those of E0 and ED, whose second byte is narrower) in line.
// Stops at the end or at a character cut short or invalid, which the caller then steps over.
std::size_t skimUtf8(const std::uint8_t* p, std::size_t n, std::size_t i)
{
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            i += utf8::asciiRun(p + i, n - i);
            continue;
        }
        if (b >= 0xE1 && b != 0xED && b <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        char32_t ch = 0;
        const int length = utf8::decode(p + i, n - i, ch);
        if (length <= 0)
            break;
        i += static_cast<std::size_t>(length);
    }
    return i;
}

// Runs a candidate over p[0, n), text offset `base`.
void check(Family family, Candidate& c, const std::uint8_t* p, std::size_t n, std::uint64_t base)
{
    std::size_t i = 0;
    if (c.heldSize != 0) {
        const std::size_t held = c.heldSize;
        const std::size_t taken = std::min<std::size_t>(n, 3);
        std::memcpy(c.held + held, p, taken);
        const int length = step(family, c.held, held + taken, c);
        if (length == 0) {
            c.heldSize += taken;
            return;
        }
        if (length < 0) {
            c.valid = false;
            c.refusedAt = base - held;
            return;
        }
        i = static_cast<std::size_t>(length) - held;
        c.heldSize = 0;
    }
    // The families' own checks, with the table looked up once, in the loop.
    const FamilyTable* table = family == GbFamily ? &gbTable() : family == Big5Family ? &big5Table() : nullptr;
    if (family == Utf8Family && !c.scored)
        i = skimUtf8(p, n, i);
    while (i < n) {
        if (const std::size_t ascii = utf8::asciiRun(p + i, n - i); ascii != 0) {
            i += ascii;
            c.lastKind = Neutral;
            if (i == n)
                break;
        }
        const int length = family == GbFamily     ? stepGb(*table, p + i, n - i, c)
                           : family == Big5Family ? stepPair(*table, p + i, n - i, c)
                                                  : stepUtf8(p + i, n - i, c);
        if (length < 0) {
            c.valid = false;
            c.refusedAt = base + i;
            return;
        }
        if (length == 0) {
            c.heldSize = n - i;
            std::memcpy(c.held, p + i, c.heldSize);
            return;
        }
        i += static_cast<std::size_t>(length);
    }
}

#if defined(__x86_64__)
// The line-end count 64 bytes at a time, where the processor has AVX2: CRs, LFs, CR LFs, and
// whether a NUL came. Returns how many bytes it took (the rest, under 65, is left).
__attribute__((target("avx2,popcnt"))) std::size_t countAvx2(const std::uint8_t* p, std::size_t n, std::uint64_t& crs,
                                                             std::uint64_t& lfs, std::uint64_t& crlfs, bool& nul)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    __m256i zeros = zero;
    std::size_t i = 0;
    for (; i + 65 <= n; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const std::uint64_t lfMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf))) |
                                     std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)))} << 32;
        const std::uint64_t crMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr))) |
                                     std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)))} << 32;
        lfs += static_cast<std::uint64_t>(_mm_popcnt_u64(lfMask));
        if (crMask != 0) { // most texts have none
            const std::uint64_t lfNext = lfMask >> 1 | static_cast<std::uint64_t>(p[i + 64] == '\n') << 63;
            crs += static_cast<std::uint64_t>(_mm_popcnt_u64(crMask));
            crlfs += static_cast<std::uint64_t>(_mm_popcnt_u64(crMask & lfNext));
        }
        zeros = _mm256_or_si256(zeros, _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero)));
    }
    nul = nul || _mm256_movemask_epi8(zeros) != 0;
    return i;
}

const bool HasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif

struct LineEnds {
    std::uint64_t crs = 0, lfs = 0, crlfs = 0;
    bool lastWasCR = false;

    std::uint64_t count() const { return crs + lfs - crlfs; }

    // Counts the line ends of the next bytes; true when a NUL is among them.
    bool add(const std::uint8_t* p, std::size_t n)
    {
        if (n == 0)
            return false;
        bool nul = false;
        crlfs += lastWasCR && p[0] == '\n' ? 1 : 0;
        std::size_t i = 0;
#if defined(__x86_64__)
        if (HasAvx2)
            i = countAvx2(p, n, crs, lfs, crlfs, nul);
#endif
#if defined(__SSE2__)
        // Byte counters, each taking 0 or 1 per step, summed before they can overflow.
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i zero = _mm_setzero_si128();
        auto sum = [&](__m128i counters) {
            const __m128i sums = _mm_sad_epu8(counters, zero);
            return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                   static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
        };
        __m128i zeros = zero;
        while (i + 17 <= n) {
            __m128i crCounts = zero, lfCounts = zero, crlfCounts = zero;
            for (int step = 0; step < 255 && i + 17 <= n; ++step, i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
                const __m128i isCr = _mm_cmpeq_epi8(v, cr);
                crCounts = _mm_sub_epi8(crCounts, isCr); // a match compares as -1
                lfCounts = _mm_sub_epi8(lfCounts, _mm_cmpeq_epi8(v, lf));
                crlfCounts = _mm_sub_epi8(crlfCounts, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
                zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(v, zero));
            }
            crs += sum(crCounts);
            lfs += sum(lfCounts);
            crlfs += sum(crlfCounts);
        }
        nul = nul || _mm_movemask_epi8(zeros) != 0;
#endif
        for (; i < n; ++i) {
            nul = nul || p[i] == 0;
            crs += p[i] == '\r' ? 1 : 0;
            lfs += p[i] == '\n' ? 1 : 0;
            crlfs += p[i] == '\r' && i + 1 < n && p[i + 1] == '\n' ? 1 : 0;
        }
        lastWasCR = p[n - 1] == '\r';
        return nul;
    }
};

} // namespace

EncodingFamily familyOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Ascii:
        return EncodingFamily::Ascii;
    case TextEncoding::Utf8:
        return EncodingFamily::Utf8;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return EncodingFamily::Utf16;
    case TextEncoding::Gb2312:
    case TextEncoding::Gbk:
    case TextEncoding::Gb18030:
        return EncodingFamily::Gb;
    case TextEncoding::Big5:
    case TextEncoding::Big5Hkscs:
        return EncodingFamily::Big5;
    case TextEncoding::Unknown:
        break;
    }
    return EncodingFamily::Unknown;
}

std::string_view encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Ascii:
        return "ASCII";
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16LE:
        return "UTF-16LE";
    case TextEncoding::Utf16BE:
        return "UTF-16BE";
    case TextEncoding::Gb2312:
        return "GB2312";
    case TextEncoding::Gbk:
        return "GBK";
    case TextEncoding::Gb18030:
        return "GB18030";
    case TextEncoding::Big5:
        return "BIG5";
    case TextEncoding::Big5Hkscs:
        return "Big5-HKSCS";
    case TextEncoding::Unknown:
        break;
    }
    return "unknown";
}

struct EncodingDetector::State {
    std::optional<EncodingFamily> hint;
    std::string start; // the first bytes, until the byte order mark can be told
    bool started = false;
    std::uint64_t fed = 0;
    bool sawHigh = false; // a byte >= 0x80: not ASCII
    LineEnds lineEnds;
    std::uint64_t firstInvalidLine = 0;

    // UTF-16 with a byte order mark: the only candidate then.
    std::optional<TextEncoding> utf16;
    bool utf16Valid = true;
    std::uint8_t utf16Odd = 0;
    bool hasOdd = false;
    bool highSurrogatePending = false;

    bool utf8Bom = false;
    std::array<Candidate, FamilyCount> candidates;
    // The family left alone, while its text stays in its narrowest chart (GB2312 or BIG5), is
    // checked by the converter's own strict pass, the fastest check there is; from the first
    // piece that leaves the chart on, by the tables again.
    std::unique_ptr<TextConverter> strictPass;
    Family strictFamily = FamilyCount;
    std::unique_ptr<char[]> scratch; // the strict pass's output, which detecting does not need

    bool anyLive() const
    {
        return std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.live(); });
    }

    void begin()
    {
        started = true;
        const auto* p = reinterpret_cast<const std::uint8_t*>(start.data());
        if (start.size() >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
            utf16 = p[0] == 0xFF ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
            for (auto& c : candidates)
                c.valid = false;
        }
        utf8Bom = start.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
        const std::string bytes = std::move(start);
        start.clear();
        body(bytes);
    }

    void body(std::string_view block)
    {
        for (std::size_t at = 0; at < block.size();) {
            const std::size_t size = comparing() ? ComparedPieceSize : PieceSize;
            piece(block.substr(at, size));
            at += size;
        }
    }

    // Whether more than one family is still scored.
    bool comparing() const
    {
        return std::count_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.live(); }) > 1;
    }

    void piece(std::string_view text)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t n = text.size();
        const std::uint64_t base = fed;
        const bool wasLive = anyLive() || (utf16 && utf16Valid);
        const LineEnds before = lineEnds;
        const bool hasNul = lineEnds.add(p, n);
        if (utf16) {
            checkUtf16(p, n, base);
        } else if (wasLive) {
            // NUL is text in none of the byte-oriented encodings.
            const void* nul = hasNul ? std::memchr(p, 0, n) : nullptr;
            const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : n;
            if (!sawHigh)
                sawHigh = utf8::asciiRun(p, end) != end;
            for (int f = 0; f < FamilyCount; ++f) {
                if (!candidates[f].live())
                    continue;
                if (f == strictFamily)
                    checkStrict(p, end, base);
                else
                    check(static_cast<Family>(f), candidates[f], p, end, base);
            }
            if (end < n) {
                for (auto& c : candidates) {
                    if (c.live()) {
                        c.valid = false;
                        c.refusedAt = base + end;
                    }
                }
            }
            leaveBehind();
        } else if (!sawHigh) {
            sawHigh = utf8::asciiRun(p, n) != n;
        }
        const bool live = anyLive() || (utf16 && utf16Valid);
        if (wasLive && !live) { // the last candidate refused a byte of this piece
            std::uint64_t at = 0;
            for (const auto& c : candidates)
                if (!c.valid)
                    at = std::max(at, c.refusedAt);
            if (utf16)
                at = fed + n; // refused at the end of the checked bytes at the latest
            const std::size_t inPiece = at > base ? static_cast<std::size_t>(std::min<std::uint64_t>(at - base, n)) : 0;
            LineEnds upTo = before;
            upTo.add(p, inPiece);
            firstInvalidLine = upTo.count() + 1;
        }
        fed += n;
    }

    void checkStrict(const std::uint8_t* p, std::size_t n, std::uint64_t base)
    {
        Candidate& c = candidates[strictFamily];
        const std::string held(strictPass->heldBack());
        strictPass->convert({reinterpret_cast<const char*>(p), n}, scratch.get());
        if (strictPass->valid())
            return;
        strictPass.reset(); // the piece again, by the tables, from where the strict pass took it
        const Family family = strictFamily;
        strictFamily = FamilyCount;
        std::memcpy(c.held, held.data(), held.size());
        c.heldSize = held.size();
        check(family, c, p, n, base);
    }

    // Hands the family left alone to the strict pass, while its text is strict so far.
    void startStrictPass()
    {
        const auto live = std::count_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.live(); });
        const Family family = candidates[GbFamily].live() ? GbFamily : Big5Family;
        Candidate& c = candidates[family];
        // A character cut by the piece's end must be one the strict pass can take up: a lead
        // byte of the chart's (the start of a GB18030 four-byte code is not).
        const bool heldFits = c.heldSize == 0 || (c.heldSize == 1 && c.held[0] >= 0xA1);
        if (live != 1 || !c.live() || c.level != 0 || strictPass || !heldFits)
            return;
        strictPass = std::make_unique<TextConverter>(family == GbFamily ? Direction::GBToBig : Direction::BigToGB,
                                                     EncodingClass::Strict);
        if (!scratch)
            scratch = std::make_unique<char[]>(PieceSize + 8);
        if (c.heldSize != 0)
            strictPass->convert({reinterpret_cast<const char*>(c.held), c.heldSize}, scratch.get());
        c.heldSize = 0;
        strictFamily = family;
    }

    // Families far behind the leader are no longer checked.
    void leaveBehind()
    {
        std::uint64_t best = UINT64_MAX;
        for (const auto& c : candidates)
            if (c.live())
                best = std::min(best, c.cost);
        for (auto& c : candidates)
            if (c.live() && c.cost >= best + DropMargin)
                c.followed = false;
        const auto live = std::count_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.live(); });
        for (auto& c : candidates)
            c.scored = live > 1;
        startStrictPass();
    }

    void checkUtf16(const std::uint8_t* p, std::size_t n, std::uint64_t base)
    {
        std::size_t i = base == 0 ? 2 : 0; // the byte order mark
        const bool little = *utf16 == TextEncoding::Utf16LE;
        auto unit = [&](std::uint8_t a, std::uint8_t b) {
            const unsigned u = little ? (b << 8 | a) : (a << 8 | b);
            const bool high = u >= 0xD800 && u <= 0xDBFF;
            const bool low = u >= 0xDC00 && u <= 0xDFFF;
            if (low != highSurrogatePending)
                utf16Valid = false;
            highSurrogatePending = high;
        };
        if (hasOdd && n > 0) {
            unit(utf16Odd, p[0]);
            hasOdd = false;
            i = 1;
        }
        for (; i + 1 < n && utf16Valid; i += 2)
            unit(p[i], p[i + 1]);
        if (i < n && utf16Valid) {
            utf16Odd = p[i];
            hasOdd = true;
        }
        sawHigh = true;
    }

    // The narrowest encoding of the family that holds the text.
    TextEncoding encodingOf(Family family) const
    {
        const unsigned level = candidates[family].level;
        switch (family) {
        case GbFamily:
            return level == 0 ? TextEncoding::Gb2312 : level == 1 ? TextEncoding::Gbk : TextEncoding::Gb18030;
        case Big5Family:
            return level == 0 ? TextEncoding::Big5 : TextEncoding::Big5Hkscs;
        default:
            return TextEncoding::Utf8;
        }
    }

    Detection decide()
    {
        Detection d;
        d.lf = lineEnds.lfs - lineEnds.crlfs;
        d.cr = lineEnds.crs - lineEnds.crlfs;
        d.crlf = lineEnds.crlfs;
        if (utf16) {
            if (hasOdd || highSurrogatePending)
                utf16Valid = false;
            d.hasBom = true;
            d.sure = true;
            d.encoding = utf16Valid ? *utf16 : TextEncoding::Unknown;
            if (!utf16Valid && firstInvalidLine == 0)
                firstInvalidLine = lineEnds.count() + 1;
            d.firstInvalidLine = utf16Valid ? 0 : firstInvalidLine;
            return d;
        }
        if (strictPass) { // a lead byte it held at the end
            Candidate& c = candidates[strictFamily];
            const std::string_view held = strictPass->heldBack();
            std::memcpy(c.held, held.data(), held.size());
            c.heldSize = held.size();
        }
        const bool wasLive = anyLive();
        for (auto& c : candidates) {
            if (c.live() && c.heldSize != 0) { // the text ends inside a character
                c.valid = false;
                c.refusedAt = fed - c.heldSize;
            }
        }
        if (wasLive && !anyLive())
            firstInvalidLine = lineEnds.count() + 1;
        if (!sawHigh && candidates[Utf8Family].valid) {
            d.encoding = TextEncoding::Ascii;
            d.sure = true;
            return d;
        }
        std::array<Family, FamilyCount> order{Utf8Family, GbFamily, Big5Family};
        const auto live = std::stable_partition(order.begin(), order.end(), [&](Family f) { return candidates[f].live(); });
        const auto liveCount = static_cast<std::size_t>(live - order.begin());
        if (liveCount == 0) {
            d.encoding = TextEncoding::Unknown;
            d.sure = true;
            d.firstInvalidLine = firstInvalidLine == 0 ? 1 : firstInvalidLine;
            return d;
        }
        for (std::size_t k = 1; k < liveCount; ++k) // cheapest first
            for (std::size_t j = k; j > 0 && candidates[order[j]].cost < candidates[order[j - 1]].cost; --j)
                std::swap(order[j], order[j - 1]);
        Family winner = order[0];
        if (utf8Bom && candidates[Utf8Family].live()) {
            winner = Utf8Family;
            d.hasBom = true;
            d.sure = true;
        } else if (liveCount == 1) {
            d.sure = true;
        } else {
            const std::uint64_t lead = candidates[order[1]].cost - candidates[order[0]].cost;
            d.margin = static_cast<double>(lead) / 2;
            d.sure = lead >= SureMargin;
            if (!d.sure && hint && lead < EvenMargin) {
                for (std::size_t k = 0; k < liveCount; ++k) {
                    const Family f = order[k];
                    const bool hinted = (f == GbFamily && *hint == EncodingFamily::Gb) ||
                                        (f == Big5Family && *hint == EncodingFamily::Big5);
                    if (hinted && candidates[f].cost < candidates[order[0]].cost + EvenMargin) {
                        d.tippedByDirection = f != winner;
                        winner = f;
                    }
                }
            }
        }
        d.encoding = encodingOf(winner);
        if (liveCount > 1)
            d.alternative = encodingOf(winner == order[0] ? order[1] : order[0]);
        return d;
    }
};

EncodingDetector::EncodingDetector(std::optional<EncodingFamily> hint) : m_state(std::make_unique<State>())
{
    m_state->hint = hint;
}

EncodingDetector::~EncodingDetector() = default;

void EncodingDetector::feed(std::string_view block)
{
    State& s = *m_state;
    if (s.started) {
        s.body(block);
        return;
    }
    s.start.append(block);
    if (s.start.size() >= 3)
        s.begin();
}

bool EncodingDetector::decided() const
{
    const State& s = *m_state;
    return s.started && !s.anyLive() && !(s.utf16 && s.utf16Valid);
}

Detection EncodingDetector::finish()
{
    if (!m_state->started)
        m_state->begin();
    return m_state->decide();
}

Detection detectEncoding(std::string_view wholeText, std::optional<EncodingFamily> hint)
{
    EncodingDetector detector(hint);
    detector.feed(wholeText);
    return detector.finish();
}

} // namespace korvane
