// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-tablegen: writes the two code tables the converter ships with.
//
// Format (both files: no header, no padding, two bytes per cell, lead byte first):
//   BigToGB.tbl  35,908 bytes: BIG5 lead 0xA1..0xFE x trail 0x40..0xFE -> GB code.
//                Trails 0x7F..0xA0 hold the indexing pair itself; no GB form -> A1 A1.
//   GBToBig.tbl  16,544 bytes: GB lead 0xA1..0xA9, 0xB0..0xFE x trail 0xA1..0xFE -> BIG5 code.
//                GB rows 0xFA..0xFD -> BIG5 user-defined codes from FA 40; no BIG5 form -> A1 40.
//
// Sources:
//   GB2312 and BIG5 code charts as glibc's iconv implements them (through CodeChart.h);
//   Unihan (Unicode Character Database; Unicode License v3): kGB0 and kBigFive to cross-check
//     the charts, kSimplifiedVariant and kTraditionalVariant as fallback correspondences;
//   OpenCC character dictionaries STCharacters, TSCharacters and TWVariants, exported as text
//     (Apache License 2.0).
// tools/make-tables.sh prepares the inputs and runs this program.

#include "CodeChart.h"
#include "GeneratedFile.h"
#include "SourceData.h"
#include "TableBuilder.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>

namespace {

using namespace korvane;
using namespace korvane::tablegen;
using korvane::generated::writeFile;

struct Options {
    std::filesystem::path st, ts, twVariants, unihanVariants, unihanMappings, outDir;
};

const char* const usage =
    "usage: korvane-tablegen --st STCharacters.txt --ts TSCharacters.txt --tw-variants TWVariants.txt\n"
    "                        --unihan-variants Unihan_Variants.txt --unihan-mappings Unihan_OtherMappings.txt\n"
    "                        --out-dir DIR\n";

Options parseOptions(int argc, char** argv)
{
    std::map<std::string, std::filesystem::path*> targets;
    Options options;
    targets["--st"] = &options.st;
    targets["--ts"] = &options.ts;
    targets["--tw-variants"] = &options.twVariants;
    targets["--unihan-variants"] = &options.unihanVariants;
    targets["--unihan-mappings"] = &options.unihanMappings;
    targets["--out-dir"] = &options.outDir;
    for (int i = 1; i < argc; i += 2) {
        const auto target = targets.find(argv[i]);
        if (target == targets.end() || i + 1 >= argc)
            throw std::invalid_argument(std::string("unexpected argument ") + argv[i] + "\n" + usage);
        *target->second = argv[i + 1];
    }
    for (const auto& [name, path] : targets) {
        if (path->empty())
            throw std::invalid_argument("missing " + name + "\n" + usage);
    }
    return options;
}

// Unihan's own record of each character's chart code must agree with the charts we read, or
// the tables would be built on a different chart than the one the runtime decodes with.
int crossCheck(const std::filesystem::path& mappings, const char* field, Charset charset,
               DoubleByteCode (*codeOf)(const std::string&))
{
    const auto entries = readUnihanField(mappings, field);
    if (entries.empty())
        throw std::runtime_error(std::string("no ") + field + " entries in " + mappings.string());
    int disagreements = 0;
    for (const auto& [ch, value] : entries) {
        const DoubleByteCode code = codeOf(value);
        const char16_t charted = chartDecode(charset, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF));
        if (charted != ch) {
            std::fprintf(stderr, "%s: U+%04X is %s in Unihan, the chart holds U+%04X there\n", field, ch,
                         value.c_str(), charted);
            ++disagreements;
        }
    }
    return disagreements;
}

DoubleByteCode gbCodeFromRowCell(const std::string& rowCell) // "5027": row 50, cell 27
{
    return static_cast<DoubleByteCode>((0xA0 + std::stoi(rowCell.substr(0, 2))) << 8 | (0xA0 + std::stoi(rowCell.substr(2, 2))));
}

DoubleByteCode big5CodeFromHex(const std::string& hex)
{
    return static_cast<DoubleByteCode>(std::stoul(hex, nullptr, 16));
}

void printCounts(const char* name, const BuildCounts& counts)
{
    std::fprintf(stderr, "%s: %d mapped, %d fill, %d pass-through, %d user-defined\n", name, counts.mapped,
                 counts.filled, counts.passThrough, counts.userDefined);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = parseOptions(argc, argv);
        const int disagreements = crossCheck(options.unihanMappings, "kGB0", Charset::GB2312, gbCodeFromRowCell)
                                  + crossCheck(options.unihanMappings, "kBigFive", Charset::BIG5, big5CodeFromHex);
        if (disagreements != 0) {
            std::fprintf(stderr, "korvane-tablegen: %d chart codes disagree with Unihan; no tables written\n", disagreements);
            return 1;
        }
        Sources sources{
            readOpenccDictionary(options.st),
            readOpenccDictionary(options.ts),
            readOpenccDictionary(options.twVariants),
            readUnihanVariants(options.unihanVariants, "kTraditionalVariant"),
            readUnihanVariants(options.unihanVariants, "kSimplifiedVariant"),
        };
        BuildCounts bigCounts, gbCounts;
        const auto bigToGB = buildBigToGB(sources, bigCounts);
        const auto gbToBig = buildGBToBig(sources, gbCounts);
        writeFile(options.outDir / "BigToGB.tbl", bigToGB);
        writeFile(options.outDir / "GBToBig.tbl", gbToBig);
        printCounts("BigToGB.tbl", bigCounts);
        printCounts("GBToBig.tbl", gbCounts);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvane-tablegen: %s\n", e.what());
        return 1;
    }
}
