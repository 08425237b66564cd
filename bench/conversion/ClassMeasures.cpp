// SPDX-License-Identifier: GPL-3.0-or-later
// measure_classes: the conversion of real text in every encoding class against a
// character-level reference built from the same tables. Text: Debian's manpages-zh, turned by
// iconv into GB2312, GBK with traditional characters, BIG5, Big5-HKSCS, and kept as UTF-8.
//
// The reference works a character at a time, with glibc's iconv and the table files read the
// way their format describes, independently of the converter: a character that the source
// chart encodes takes the table cell's character unless the cell is the fill code (the
// ideographic space keeps its cell); any other character stays. Where the target encoding of
// the class (BIG5 / GB2312 for strict text, CP950 / GBK for wider text, UTF-8) cannot hold the
// result, the reference expects the fill code.
// For each text it prints the class found, the Han characters compared, how many of them the
// converter renders differently from the reference (goal 0), and how many characters it wrote
// as the fill code although the target holds the reference's character (goal 0). Other
// characters that differ are counted too; MEASURE_SHOW=1 lists them.

#include "Corpus.h"
#include "TextClassifier.h"
#include "TextConverter.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::Direction;
using korvane::EncodingClass;

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts all of `in`; a sequence that cannot be converted gives `bad` (when set) and is
    // skipped a byte at a time. False when anything was skipped.
    bool convert(std::string_view in, std::string& out, std::string_view bad = {})
    {
        out.clear();
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        bool clean = true;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> buffer(4 * in.size() + 64);
        while (true) {
            char* outPtr = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t r = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer.data(), buffer.size() - outLeft);
            if (r != static_cast<std::size_t>(-1)) {
                outPtr = buffer.data();
                outLeft = buffer.size();
                iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
                out.append(buffer.data(), buffer.size() - outLeft);
                return clean;
            }
            if (errno == E2BIG)
                continue;
            clean = false;
            out.append(bad);
            if (inLeft == 0)
                return clean;
            ++inPtr;
            --inLeft;
        }
    }

private:
    iconv_t m_cd;
};

std::u32string toUtf32(std::string_view bytes, const char* charset)
{
    Iconv decoder("UTF-32LE", charset);
    std::string out;
    const char32_t replacement = 0xFFFD;
    decoder.convert(bytes, out, std::string_view(reinterpret_cast<const char*>(&replacement), 4));
    return std::u32string(reinterpret_cast<const char32_t*>(out.data()), out.size() / 4);
}

bool encodes(const char* charset, char32_t ch)
{
    Iconv encoder(charset, "UTF-32LE");
    std::string out;
    return encoder.convert(std::string_view(reinterpret_cast<const char*>(&ch), 4), out);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty())
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

bool isHan(char32_t ch)
{
    return (ch >= 0x3400 && ch <= 0x4DBF) || (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF)
        || (ch >= 0x20000 && ch <= 0x3FFFF);
}

// The character-level reference map of a direction, for every BMP character.
std::vector<char32_t> referenceMap(Direction direction)
{
    const bool toBig5 = direction == Direction::GBToBig;
    const std::string table = readFile(std::string(KORVANE_DATA) + (toBig5 ? "/GBToBig.tbl" : "/BigToGB.tbl"));
    Iconv encoder(toBig5 ? "GB2312" : "BIG5", "UTF-32LE");
    Iconv decoder("UTF-32LE", toBig5 ? "BIG5" : "GB2312");
    std::vector<char32_t> map(0x10000);
    for (char32_t ch = 0; ch < 0x10000; ++ch) {
        map[ch] = ch;
        std::string code;
        if (ch < 0x80 || !encoder.convert(std::string_view(reinterpret_cast<const char*>(&ch), 4), code) || code.size() != 2)
            continue;
        const auto lead = static_cast<unsigned char>(code[0]), trail = static_cast<unsigned char>(code[1]);
        std::size_t offset;
        if (toBig5) {
            const unsigned row = lead < 0xB0 ? lead + 6 : lead;
            offset = ((row - 167) * 94 + (trail - 161)) * 2;
        } else {
            offset = ((lead - 161) * 191 + (trail - 64)) * 2;
        }
        const std::string cell = table.substr(offset, 2);
        if (cell == (toBig5 ? "\xA1\x40" : "\xA1\xA1") && ch != 0x3000)
            continue; // the fill code: no counterpart, the character stays
        std::string decoded;
        if (decoder.convert(cell, decoded) && decoded.size() == 4)
            map[ch] = *reinterpret_cast<const char32_t*>(decoded.data());
    }
    return map;
}

struct Sample {
    const char* name;
    Direction direction;
    const char* pipeline;      // makes the text
    const char* sourceCharset; // how the reference reads it
};

std::vector<std::u32string> lines(const std::u32string& text)
{
    std::vector<std::u32string> out(1);
    for (const char32_t ch : text) {
        if (ch == U'\n')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

void measure(const Sample& sample, const std::vector<char32_t>& map)
{
    const std::string text = korvane::bench::outputOf(sample.pipeline);
    korvane::TextClassifier classifier(sample.direction);
    classifier.feed(text);
    const EncodingClass encodingClass = classifier.finish();
    korvane::TextConverter converter(sample.direction, encodingClass);
    std::string out(converter.maxOutputSize(text.size()) + 4, '\0');
    std::size_t written = converter.convert(text, out.data());
    written += converter.finish(out.data() + written);
    out.resize(written);

    const bool toBig5 = sample.direction == Direction::GBToBig;
    const bool strict = encodingClass == EncodingClass::Strict || encodingClass == EncodingClass::Undecodable;
    const char* target = encodingClass == EncodingClass::Utf8 ? "UTF-8"
        : toBig5 ? "BIG5" : strict ? "GB2312" : "GBK";
    const char* outputCharset = encodingClass == EncodingClass::Utf8 ? "UTF-8" : toBig5 ? "BIG5" : target;
    const std::vector<std::u32string> sourceLines = lines(toUtf32(text, sample.sourceCharset));
    const std::vector<std::u32string> outputLines = lines(toUtf32(out, outputCharset));

    std::vector<signed char> targetHolds(0x110000, -1); // -1: not asked yet
    const auto holds = [&](char32_t ch) {
        if (targetHolds[ch] < 0)
            targetHolds[ch] = encodes(target, ch) ? 1 : 0;
        return targetHolds[ch] == 1;
    };
    std::size_t han = 0, differ = 0, otherDiffer = 0, needlessFills = 0, expectedFills = 0, misaligned = 0;
    // GB2312 and GBK spell two codes differently (A1 A4 and A1 AA): on the GB side they are the
    // same character.
    const auto sameCode = [toBig5](char32_t ch) -> char32_t {
        if (toBig5)
            return ch;
        return ch == U'\u30FB' ? U'\u00B7' : ch == U'\u2015' ? U'\u2014' : ch;
    };
    const auto holdsCode = [&](char32_t ch) {
        if (holds(ch))
            return true;
        return !toBig5 && ((ch == U'\u00B7' && holds(U'\u30FB')) || (ch == U'\u2014' && holds(U'\u2015')));
    };
    for (std::size_t l = 0; l < sourceLines.size() && l < outputLines.size(); ++l) {
        const std::u32string& source = sourceLines[l];
        const std::u32string& output = outputLines[l];
        if (source.size() != output.size()) {
            ++misaligned;
            continue;
        }
        for (std::size_t i = 0; i < source.size(); ++i) {
            char32_t expected = sameCode(source[i] < 0x10000 ? map[source[i]] : source[i]);
            const char32_t converted = sameCode(output[i]);
            if (!holdsCode(expected)) {
                expected = U'\u3000';
                ++expectedFills;
            }
            if (converted == U'\u3000' && expected != U'\u3000')
                ++needlessFills;
            if (isHan(source[i]) || isHan(expected)) {
                ++han;
                differ += converted != expected;
            } else if (converted != expected) {
                ++otherDiffer;
                if (std::getenv("MEASURE_SHOW"))
                    std::printf("  line %zu: U+%04X -> U+%04X, reference U+%04X\n", l + 1, static_cast<unsigned>(source[i]),
                                static_cast<unsigned>(output[i]), static_cast<unsigned>(expected));
            }
        }
    }
    if (sourceLines.size() != outputLines.size())
        misaligned += sourceLines.size() > outputLines.size() ? sourceLines.size() - outputLines.size()
                                                               : outputLines.size() - sourceLines.size();
    static const char* const classNames[] = {"strict", "wider", "UTF-8", "undecodable"};
    std::printf("%-34s %-11s %9zu Han, %zu differ (%.4f %%), %zu fills where the target holds the character "
                "(%zu fills expected), converter counted %llu; %zu other characters differ; %zu lines misaligned\n",
                sample.name, classNames[static_cast<int>(encodingClass)], han, differ,
                han ? 100.0 * static_cast<double>(differ) / static_cast<double>(han) : 0.0, needlessFills, expectedFills,
                static_cast<unsigned long long>(converter.fillCount()), otherDiffer, misaligned);
}

} // namespace

int main()
{
    const char* const cn = "zcat /usr/share/man/zh_CN/man*/*.gz";
    const char* const tw = "zcat /usr/share/man/zh_TW/man*/*.gz";
    const std::string gbk = std::string("{ ") + cn + "; " + tw + "; } 2>/dev/null | iconv -c -f UTF-8 -t GBK 2>/dev/null";
    const std::string hkscs = std::string("{ ") + tw + "; " + cn + "; } 2>/dev/null | iconv -c -f UTF-8 -t BIG5-HKSCS 2>/dev/null";
    const std::string gb = std::string(cn) + " 2>/dev/null | iconv -c -f UTF-8 -t GB2312 2>/dev/null";
    const std::string big5 = std::string(tw) + " 2>/dev/null | iconv -c -f UTF-8 -t BIG5 2>/dev/null";
    const std::string utf8cn = std::string(cn) + " 2>/dev/null";
    const std::string utf8tw = std::string(tw) + " 2>/dev/null";
    const Sample samples[] = {
        {"GB2312 (zh_CN) -> BIG5", Direction::GBToBig, gb.c_str(), "GB2312"},
        {"GBK (zh_CN + zh_TW) -> BIG5", Direction::GBToBig, gbk.c_str(), "GBK"},
        {"UTF-8 simplified (zh_CN) -> trad.", Direction::GBToBig, utf8cn.c_str(), "UTF-8"},
        {"BIG5 (zh_TW) -> GB", Direction::BigToGB, big5.c_str(), "BIG5"},
        {"Big5-HKSCS (zh_TW + zh_CN) -> GB", Direction::BigToGB, hkscs.c_str(), "BIG5-HKSCS"},
        {"UTF-8 traditional (zh_TW) -> simp.", Direction::BigToGB, utf8tw.c_str(), "UTF-8"},
    };
    try {
        const std::vector<char32_t> toBig5 = referenceMap(Direction::GBToBig);
        const std::vector<char32_t> toGB = referenceMap(Direction::BigToGB);
        for (const Sample& sample : samples)
            measure(sample, sample.direction == Direction::GBToBig ? toBig5 : toGB);
    } catch (const std::exception& e) {
        std::cerr << "measure_classes: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
