// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-charmodel: writes the C++ source of the character model the encoding detector scores
// decodings with: for every BMP character, the cost in half bits (-2 log2 p) of meeting it in
// Chinese text, and for common pairs of Han characters, how much cheaper the second is after
// the first.
//
// Han characters: the mean of a simplified and a traditional frequency, each a blend of
//   - Rime's essay (a word list with corpus counts, in traditional characters; carried to
//     simplified through OpenCC's traditional-to-simplified character list),
//   - Unihan's kHanyuPinlu counts (a frequency dictionary of modern simplified Chinese; carried
//     to traditional through OpenCC's simplified-to-traditional list, other forms a tenth),
//   - the two sides of OpenCC's phrase list, and Unihan's kFrequency classes (traditional).
// Pairs: the pairs inside the essay's words, in both scripts, as a bonus log2(p(b|a) / p(b))
//   with p(b|a) interpolated half and half with p(b); the strongest pairs are kept.
// Everything else: a cost by kind of character (Unicode general category and block): common
// Chinese punctuation is cheap, letters of other scripts dearer, user-defined and unassigned
// characters dearest.
//
// usage: korvane-charmodel --unicode-data UnicodeData.txt --readings Unihan_Readings.txt
//          --dictionary-like Unihan_DictionaryLikeData.txt --st STCharacters.txt
//          --ts TSCharacters.txt --phrases STPhrases.txt --essay essay.txt --out OUT.cpp

#include "SourceData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <unordered_map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace korvane::tablegen;

using Counts = std::array<double, 65536>;

// Costs in bits of characters the frequency data does not cover.
constexpr double UnlistedHan = 24;
constexpr double CommonPunctuation = 6;
constexpr double OtherPunctuation = 11;
constexpr double Letter = 11;
constexpr double Symbol = 13;
constexpr double Phonetic = 13; // kana, bopomofo
constexpr double OtherAssigned = 16;
constexpr double Control = 24;
constexpr double PrivateUse = 26;
constexpr double Unassigned = 30;

bool isHan(char32_t ch)
{
    return (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0x3400 && ch <= 0x4DBF) || (ch >= 0xF900 && ch <= 0xFAFF);
}

// The punctuation that makes up most of the punctuation of Chinese text.
bool isCommonChinesePunctuation(char32_t ch)
{
    static const std::u32string common = U"，。、：；？！「」『』（）《》〈〉“”‘’…—·";
    return common.find(ch) != std::u32string::npos;
}

// General category of every BMP character from UnicodeData.txt ("Cn" when unassigned).
std::vector<std::string> readCategories(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::vector<std::string> category(65536, "Cn");
    std::string line;
    char32_t rangeStart = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, ';'))
            fields.push_back(field);
        if (fields.size() < 3)
            continue;
        const auto cp = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
        if (cp >= 0x10000)
            break;
        if (fields[1].find(", First>") != std::string::npos) {
            rangeStart = cp;
            continue;
        }
        const char32_t from = fields[1].find(", Last>") != std::string::npos ? rangeStart : cp;
        for (char32_t c = from; c <= cp; ++c)
            category[c] = fields[2];
    }
    return category;
}

double kindCost(char32_t ch, const std::string& category)
{
    if (category == "Cn")
        return Unassigned;
    if (category == "Co")
        return PrivateUse;
    if (category == "Cc" || category == "Cs")
        return Control;
    if (isCommonChinesePunctuation(ch))
        return CommonPunctuation;
    if ((ch >= 0x3040 && ch <= 0x30FF) || (ch >= 0x3100 && ch <= 0x312F))
        return Phonetic;
    if (ch >= 0xAC00 && ch <= 0xD7AF)
        return OtherAssigned; // Hangul syllables: a script of their own, seldom in Chinese text
    switch (category[0]) {
    case 'P':
        return ch >= 0xFE10 && ch <= 0xFE6F ? Symbol : OtherPunctuation; // vertical and small forms
    case 'L':
    case 'N':
        return Letter;
    case 'S':
        return Symbol;
    default:
        return OtherAssigned;
    }
}

void addPinlu(const std::string& file, Counts& simplified)
{
    for (const auto& [ch, value] : readUnihanField(file, "kHanyuPinlu")) {
        // "yī(32747) yi(12)": the counts of each reading.
        for (std::size_t open = value.find('('); open != std::string::npos; open = value.find('(', open + 1))
            simplified[ch] += std::stod(value.substr(open + 1));
    }
}

void addFrequencyClasses(const std::string& file, Counts& traditional)
{
    static constexpr double PseudoCount[] = {0, 500, 100, 20, 5, 1};
    for (const auto& [ch, value] : readUnihanField(file, "kFrequency")) {
        const int cls = std::stoi(value);
        if (cls >= 1 && cls <= 5)
            traditional[ch] += PseudoCount[cls];
    }
}

void carryToTraditional(const Counts& simplified, const Correspondence& st, Counts& traditional)
{
    for (char32_t ch = 0; ch < 65536; ++ch) {
        if (simplified[ch] == 0)
            continue;
        const auto forms = st.find(static_cast<char16_t>(ch));
        if (forms == st.end()) {
            traditional[ch] += simplified[ch];
            continue;
        }
        for (std::size_t k = 0; k < forms->second.size(); ++k)
            traditional[forms->second[k]] += simplified[ch] * (k == 0 ? 1.0 : 0.1);
    }
}

std::u32string decode(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
    return out;
}

// "simplified<TAB>traditional [alternatives]": both sides counted, the first alternative only.
void addPhrases(const std::string& file, Counts& simplified, Counts& traditional)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const auto space = line.find(' ', tab + 1);
        for (char32_t ch : decode(std::string_view(line).substr(0, tab)))
            if (ch < 65536)
                simplified[ch] += 1;
        for (char32_t ch : decode(std::string_view(line).substr(tab + 1, space == std::string::npos ? std::string::npos : space - tab - 1)))
            if (ch < 65536)
                traditional[ch] += 1;
    }
}

// The first form a character list gives a character, or the character itself.
char32_t firstForm(const Correspondence& list, char32_t ch)
{
    if (ch >= 65536)
        return ch;
    const auto forms = list.find(static_cast<char16_t>(ch));
    return forms == list.end() ? ch : forms->second.front();
}

using PairCounts = std::unordered_map<std::uint32_t, double>;

// "word<TAB>count" per line, traditional characters: characters and pairs counted in both scripts.
void addEssay(const std::string& file, const Correspondence& ts, Counts& simplified, Counts& traditional,
              PairCounts& pairs)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const double count = std::stod(line.substr(tab + 1));
        const std::u32string word = decode(std::string_view(line).substr(0, tab));
        std::u32string simple;
        for (char32_t ch : word)
            simple.push_back(firstForm(ts, ch));
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (word[k] < 65536)
                traditional[word[k]] += count;
            if (simple[k] < 65536)
                simplified[simple[k]] += count;
            if (k == 0)
                continue;
            for (const std::u32string* w : {&word, static_cast<const std::u32string*>(&simple)}) {
                const char32_t a = (*w)[k - 1], b = (*w)[k];
                if (a < 65536 && b < 65536)
                    pairs[static_cast<std::uint32_t>(a << 16 | b)] += count;
            }
        }
    }
}

double total(const Counts& counts)
{
    double sum = 0;
    for (double c : counts)
        sum += c;
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    for (const char* need : {"--unicode-data", "--readings", "--dictionary-like", "--st", "--ts", "--phrases", "--essay",
                             "--out"}) {
        if (!args.count(need)) {
            std::cerr << "usage: korvane-charmodel --unicode-data F --readings F --dictionary-like F --st F --ts F "
                         "--phrases F --essay F --out OUT.cpp\n";
            return 2;
        }
    }
    try {
        const auto category = readCategories(args["--unicode-data"]);
        // Each source a distribution of its own, blended with these weights.
        static Counts pinluS{}, pinluT{}, phraseS{}, phraseT{}, essayS{}, essayT{}, classesT{};
        PairCounts pairs;
        addPinlu(args["--readings"], pinluS);
        carryToTraditional(pinluS, readOpenccDictionary(args["--st"]), pinluT);
        addPhrases(args["--phrases"], phraseS, phraseT);
        addFrequencyClasses(args["--dictionary-like"], classesT);
        addEssay(args["--essay"], readOpenccDictionary(args["--ts"]), essayS, essayT, pairs);
        const struct {
            const Counts* counts;
            double weight;
            double sum;
        } sources[] = {
            {&essayS, 0.5 * 0.6, total(essayS)},   {&pinluS, 0.5 * 0.3, total(pinluS)},
            {&phraseS, 0.5 * 0.1, total(phraseS)}, {&essayT, 0.5 * 0.6, total(essayT)},
            {&pinluT, 0.5 * 0.25, total(pinluT)},  {&phraseT, 0.5 * 0.1, total(phraseT)},
            {&classesT, 0.5 * 0.05, total(classesT)},
        };
        std::vector<double> probability(65536, 0.0);
        for (char32_t ch = 0x80; ch < 65536; ++ch)
            for (const auto& source : sources)
                probability[ch] += source.weight * (*source.counts)[ch] / source.sum;

        // Pair bonuses, the strongest kept.
        constexpr std::size_t MaxPairs = 120000;
        constexpr double MinPairCount = 20;
        Counts pairStarts{};
        for (const auto& [key, count] : pairs)
            pairStarts[key >> 16] += count;
        std::vector<std::pair<std::uint32_t, double>> kept; // key, bonus in bits
        for (const auto& [key, count] : pairs) {
            const char32_t a = key >> 16, b = key & 0xFFFF;
            if (count < MinPairCount || probability[b] <= 0 || a < 0x80 || b < 0x80)
                continue;
            const double conditional = 0.5 * count / pairStarts[a] + 0.5 * probability[b];
            const double bonus = std::log2(conditional / probability[b]);
            if (bonus >= 1)
                kept.emplace_back(key, bonus * count);
        }
        std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        if (kept.size() > MaxPairs)
            kept.resize(MaxPairs);
        std::sort(kept.begin(), kept.end());

        const std::string outPath = args["--out"];
        std::ofstream out(outPath + ".part");
        out << "// Generated by korvane-charmodel from Unihan, UnicodeData, OpenCC's dictionaries and Rime's essay; do not edit.\n"
            << "extern const unsigned char korvane_characterCost[65536];\n"
            << "const unsigned char korvane_characterCost[65536] = {\n";
        for (char32_t ch = 0; ch < 65536; ++ch) {
            double bits;
            const double p = probability[ch];
            if (ch < 0x80)
                bits = 0; // the same in every decoding: never scored
            else if (p > 0)
                bits = std::min(-std::log2(p), UnlistedHan - 1);
            else if (isHan(ch) && category[ch] != "Cn")
                bits = UnlistedHan;
            else
                bits = kindCost(ch, category[ch]);
            const long halfBits = std::lround(bits * 2);
            out << std::min(halfBits, 254L) << (ch % 32 == 31 ? ",\n" : ",");
        }
        out << "};\n";
        out << "extern const unsigned korvane_pairCount;\n"
            << "const unsigned korvane_pairCount = " << kept.size() << ";\n"
            << "extern const unsigned korvane_pairKeys[];\n"
            << "const unsigned korvane_pairKeys[] = {\n";
        for (std::size_t k = 0; k < kept.size(); ++k)
            out << kept[k].first << (k % 16 == 15 ? ",\n" : ",");
        out << "};\nextern const unsigned char korvane_pairBonus[];\n"
            << "const unsigned char korvane_pairBonus[] = {\n";
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const char32_t a = kept[k].first >> 16, b = kept[k].first & 0xFFFF;
            const double conditional = 0.5 * pairs[kept[k].first] / pairStarts[a] + 0.5 * probability[b];
            const long halfBits = std::lround(2 * std::log2(conditional / probability[b]));
            out << std::min(halfBits, 254L) << (k % 32 == 31 ? ",\n" : ",");
        }
        out << "};\n";
        out.close();
        if (!out) {
            std::cerr << "korvane-charmodel: cannot write " << outPath << "\n";
            return 1;
        }
        std::rename((outPath + ".part").c_str(), outPath.c_str());
    } catch (const std::exception& e) {
        std::cerr << "korvane-charmodel: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
