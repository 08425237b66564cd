#include "TableBuilder.h"

#include "CodeChart.h"

#include <array>

namespace korvane::tablegen {
namespace {

constexpr DoubleByteCode GBFill = 0xA1A1;  // GB ideographic space
constexpr DoubleByteCode BigFill = 0xA140; // BIG5 ideographic space

struct Override {
    Charset target;
    char16_t from;
    char16_t to;
};

// Choices the published data makes differently from what the converter promises. Kept short:
// each entry is a character whose dictionary counterpart is not the one we ship.
constexpr std::array overrides{
    // 干 stays 干: the dictionary's first choice 幹 would make 幹 -> 干 -> 幹 round-trip, and
    // 干 (shield, to interfere) is itself an everyday traditional character.
    Override{Charset::BIG5, u'干', u'干'},
};

bool inChart(Charset charset, char16_t ch) { return ch != 0 && chartEncode(charset, ch) != 0; }

// The first candidate the target chart holds. Towards BIG5 a candidate's Taiwan standard form
// is preferred, since that is the form BIG5 text is written in.
char16_t firstInChart(const std::vector<char16_t>* candidates, Charset target, const Sources& sources)
{
    if (candidates == nullptr)
        return 0;
    for (const char16_t candidate : *candidates) {
        if (target == Charset::BIG5) {
            const auto form = sources.taiwanForms.find(candidate);
            if (form != sources.taiwanForms.end() && inChart(target, form->second.front()))
                return form->second.front();
        }
        if (inChart(target, candidate))
            return candidate;
    }
    return 0;
}

const std::vector<char16_t>* lookup(const Correspondence& correspondence, char16_t ch)
{
    const auto it = correspondence.find(ch);
    return it == correspondence.end() ? nullptr : &it->second;
}

// The character's counterpart in the target chart, or 0 when there is none.
// Order: our overrides, the character dictionary, the character itself, then Unihan's variants.
char16_t counterpart(char16_t ch, Charset target, const Sources& sources)
{
    for (const Override& o : overrides) {
        if (o.target == target && o.from == ch)
            return o.to;
    }
    const bool toBig5 = target == Charset::BIG5;
    const Correspondence& dictionary = toBig5 ? sources.simplifiedToTraditional : sources.traditionalToSimplified;
    const Correspondence& unihan = toBig5 ? sources.unihanTraditional : sources.unihanSimplified;
    if (const char16_t found = firstInChart(lookup(dictionary, ch), target, sources))
        return found;
    if (inChart(target, ch))
        return ch;
    return firstInChart(lookup(unihan, ch), target, sources);
}

void putCode(std::vector<std::uint8_t>& out, DoubleByteCode code)
{
    out.push_back(static_cast<std::uint8_t>(code >> 8));
    out.push_back(static_cast<std::uint8_t>(code & 0xFF));
}

// The cell of one character of the source chart: its counterpart's code, or the fill code.
DoubleByteCode mapCell(char16_t ch, Charset target, DoubleByteCode fill, const Sources& sources, BuildCounts& counts)
{
    const char16_t found = ch == 0 ? 0 : counterpart(ch, target, sources);
    const DoubleByteCode code = found == 0 ? 0 : chartEncode(target, found);
    if (code == 0 || code == fill) {
        ++counts.filled;
        return fill;
    }
    ++counts.mapped;
    return code;
}

// GB rows 0xFA..0xFD take the BIG5 user-defined codes in order from FA 40, over BIG5's two
// trail ranges 0x40..0x7E and 0xA1..0xFE.
DoubleByteCode userDefinedBig5Code(int index)
{
    constexpr int trailsPerRow = 63 + 94;
    const int row = index / trailsPerRow;
    const int column = index % trailsPerRow;
    const int trail = column < 63 ? 0x40 + column : 0xA1 + (column - 63);
    return static_cast<DoubleByteCode>((0xFA + row) << 8 | trail);
}

} // namespace

std::vector<std::uint8_t> buildBigToGB(const Sources& sources, BuildCounts& counts)
{
    std::vector<std::uint8_t> out;
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail >= 0x7F && trail <= 0xA0) { // no BIG5 trail: the pair goes out as it came
                ++counts.passThrough;
                putCode(out, static_cast<DoubleByteCode>(lead << 8 | trail));
                continue;
            }
            const char16_t ch = chartDecode(Charset::BIG5, static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            putCode(out, mapCell(ch, Charset::GB2312, GBFill, sources, counts));
        }
    }
    return out;
}

std::vector<std::uint8_t> buildGBToBig(const Sources& sources, BuildCounts& counts)
{
    std::vector<std::uint8_t> out;
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        if (lead >= 0xAA && lead <= 0xAF)
            continue; // no rows of their own in the file
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead >= 0xFA && lead <= 0xFD) {
                ++counts.userDefined;
                putCode(out, userDefinedBig5Code((lead - 0xFA) * 94 + (trail - 0xA1)));
                continue;
            }
            const char16_t ch = chartDecode(Charset::GB2312, static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            putCode(out, mapCell(ch, Charset::BIG5, BigFill, sources, counts));
        }
    }
    return out;
}

} // namespace korvane::tablegen
