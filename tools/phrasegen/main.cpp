// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-phrasegen: writes one phrase dictionary of the phrase converter.
//
// Format: the binary phrase table described in src/conversion/PhraseTable.h (a breadth-first
// trie in flat little-endian arrays), written by PhraseTableBuilder. Its keys are every key of
// the segmentation dictionary and every single character any dictionary of the chain converts;
// each key's output is the whole chain applied to it, so the program converts a segment with
// one look-up.
//
// Sources: the OpenCC dictionaries (Apache License 2.0) as Debian packages them in
// libopencc-data, exported to text with opencc_dict. tools/make-phrases.sh reads the chain from
// OpenCC's configuration files (s2tw.json for GB->BIG5, t2s.json for BIG5->GB), exports the
// dictionaries it names and runs this program:
//
//   korvane-phrasegen --segmentation STPhrases.txt --step STPhrases.txt,STCharacters.txt
//                     --step TWVariants.txt --out GBToBig.phr
//
// The conversion works segment by segment: the text is cut by longest match over the
// segmentation dictionary, then each step converts each segment on its own. Precomputing that
// per key is exact when a run of characters no segmentation key starts at converts character
// by character, which holds when every longer key of the first step is a segmentation key and
// later steps have single-character keys only; the program checks this and refuses otherwise.

#include "Dictionary.h"
#include "GeneratedFile.h"
#include "PhraseTableBuilder.h"

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using namespace korvane::phrasegen;
using korvane::generated::writeFile;

struct Options {
    std::filesystem::path segmentation, out;
    std::vector<std::vector<std::filesystem::path>> steps;
};

const char* const usage =
    "usage: korvane-phrasegen --segmentation DICT.txt --step DICT.txt[,DICT.txt...] [--step ...] --out FILE\n";

std::vector<std::filesystem::path> splitList(const std::string& list)
{
    std::vector<std::filesystem::path> paths;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        paths.emplace_back(item);
    return paths;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            throw std::invalid_argument("missing value of " + name + "\n" + usage);
        if (name == "--segmentation")
            options.segmentation = argv[i + 1];
        else if (name == "--step")
            options.steps.push_back(splitList(argv[i + 1]));
        else if (name == "--out")
            options.out = argv[i + 1];
        else
            throw std::invalid_argument("unexpected argument " + name + "\n" + usage);
    }
    if (options.segmentation.empty() || options.out.empty() || options.steps.empty())
        throw std::invalid_argument(std::string("missing argument\n") + usage);
    return options;
}

// Each file is read once, however often the chain names it.
class Dictionaries {
public:
    const Dictionary& get(const std::filesystem::path& file)
    {
        auto found = m_read.find(file);
        if (found == m_read.end())
            found = m_read.emplace(file, readDictionary(file)).first;
        return found->second;
    }
    const std::map<std::filesystem::path, Dictionary>& all() const { return m_read; }

private:
    std::map<std::filesystem::path, Dictionary> m_read;
};

void requirePrecomputable(const Dictionary& segmentation, const std::vector<std::vector<const Dictionary*>>& chain)
{
    for (std::size_t step = 0; step < chain.size(); ++step) {
        for (const Dictionary* dictionary : chain[step]) {
            for (const auto& [key, value] : dictionary->entries) {
                if (key.size() > 1 && (step > 0 || !segmentation.entries.contains(key)))
                    throw std::runtime_error(dictionary->name + ": a key of " + std::to_string(key.size())
                                             + " characters that the segmentation does not cut out; "
                                               "this chain cannot be precomputed per key");
            }
        }
    }
}

std::u32string convertChain(const std::vector<std::vector<const Dictionary*>>& chain, std::u32string text)
{
    for (const auto& group : chain)
        text = convertStep(group, text);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = parseOptions(argc, argv);
        Dictionaries dictionaries;
        const Dictionary& segmentation = dictionaries.get(options.segmentation);
        std::vector<std::vector<const Dictionary*>> chain;
        for (const auto& step : options.steps) {
            chain.emplace_back();
            for (const auto& file : step)
                chain.back().push_back(&dictionaries.get(file));
        }
        requirePrecomputable(segmentation, chain);

        PhraseTableBuilder builder;
        std::size_t phrases = 0, characters = 0;
        for (const auto& [key, value] : segmentation.entries) {
            builder.add(key, convertChain(chain, key));
            ++phrases;
        }
        std::set<char32_t> converted; // every character some step has a key for
        for (const auto& group : chain) {
            for (const Dictionary* dictionary : group) {
                for (const auto& [key, value] : dictionary->entries) {
                    if (key.size() == 1)
                        converted.insert(key[0]);
                }
            }
        }
        for (const char32_t c : converted) {
            const std::u32string key(1, c), output = convertChain(chain, key);
            if (output != key && !segmentation.entries.contains(key)) {
                builder.add(key, output);
                ++characters;
            }
        }
        const auto bytes = builder.build();
        writeFile(options.out, bytes);

        std::size_t dropped = 0;
        for (const auto& [file, dictionary] : dictionaries.all()) {
            for (const std::string& entry : dictionary.dropped)
                std::fprintf(stderr, "%s: %s: entry dropped\n", dictionary.name.c_str(), entry.c_str());
            dropped += dictionary.dropped.size();
        }
        std::fprintf(stderr, "%s: %zu phrases, %zu characters, %zu entries dropped, %zu bytes\n",
                     options.out.filename().c_str(), phrases, characters, dropped, bytes.size());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "korvane-phrasegen: " << error.what() << '\n';
        return 1;
    }
}
