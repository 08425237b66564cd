// SPDX-License-Identifier: GPL-3.0-or-later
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

// Choices made differently from the published data. Kept short, each with its reason.
constexpr std::array overrides{
    // 干 stays 干. Besides standing for 幹 and 乾 it is a traditional character of its own
    // (干涉, 若干), and one character alone cannot tell which is meant.
    Override{Charset::BIG5, u'\u5E72', u'\u5E72'},
    // The interpunct and the em dash are the same marks in both charts, but glibc spells
    // GB2312's as U+30FB and U+2015 and BIG5's as U+00B7 (or U+2027) and U+2014.
    Override{Charset::BIG5, u'\u30FB', u'\u00B7'},
    Override{Charset::BIG5, u'\u2015', u'\u2014'},
    Override{Charset::GB2312, u'\u00B7', u'\u30FB'},
    Override{Charset::GB2312, u'\u2027', u'\u30FB'},
    Override{Charset::GB2312, u'\u2014', u'\u2015'},
};

bool inChart(Charset charset, char16_t ch) { return ch != 0 && chartEncode(charset, ch) != 0; }

// The form a character is written in in the target chart: towards BIG5 its Taiwan standard
// form when the chart holds that, since that is the form BIG5 text is written in.
char16_t preferredForm(char16_t ch, Charset target, const Sources& sources)
{
    if (target == Charset::BIG5) {
        const auto form = sources.taiwanForms.find(ch);
        if (form != sources.taiwanForms.end() && inChart(target, form->second.front()))
            return form->second.front();
    }
    return ch;
}

// The first candidate the target chart holds, in its preferred form.
char16_t firstInChart(const std::vector<char16_t>* candidates, Charset target, const Sources& sources)
{
    if (candidates == nullptr)
        return 0;
    for (const char16_t candidate : *candidates) {
        const char16_t form = preferredForm(candidate, target, sources);
        if (inChart(target, form))
            return form;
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
    if (const char16_t form = preferredForm(ch, target, sources); inChart(target, form))
        return form;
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
