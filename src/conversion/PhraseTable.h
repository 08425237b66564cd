// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PhraseTable: keys (single characters and phrases, as Unicode code points) with their outputs,
// searched for the longest key that starts at a position of a text. It owns its arrays and
// never reads outside them or outside the text it is given, whatever bytes it was loaded from.
//
// It is loaded at once from the binary form PhraseTableBuilder writes: the shipped phrase
// dictionaries are compiled into the program in that form, and the user's mappings are built
// into it when they are read. The form is a trie in breadth-first order, so every node's
// children are consecutive nodes sorted by code point and a whole table is a few flat arrays.
//
// Binary form (unsigned little-endian numbers; "word" = 4 bytes):
//   magic       8 bytes "KVPHRASE"
//   version     word, 1
//   nodeCount N word: trie nodes; node 0 is the root, nodes 1.. its children (the first
//               characters of all keys), and so on, level by level
//   pageCount P word: root pages besides the empty page 0
//   poolLength  word: code points in the output pool
//   directory   0x1100 x 2 bytes: the page of each block of 256 code points (0 = no key starts
//               with a code point of the block)
//   pages       P x 256 words: the node of each code point's first character, 0 = none
//   firstChild  N + 1 words: the children of node i are nodes firstChild[i] .. firstChild[i+1]-1
//   value       N words: 0 = no key ends at node i; 0xFFFFFFFF = the key is its own output;
//               otherwise the output is `length` code points of the pool from `offset`, stored
//               as offset << 8 | length (length 1..255)
//   label       N words: the code point leading into node i (ascending among siblings)
//   pool        poolLength words: the outputs' code points

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvane {

class PhraseTable {
public:
    // The result of a search at one position of a text.
    struct Match {
        std::size_t length = 0;      // code points of the text the key covers; 0 = no key starts here
        std::uint32_t value = 0;     // the key's output; read it with output()
        bool reachedEnd = false;     // the text ended while a longer key could still have matched
    };

    static constexpr std::uint32_t KeyItself = 0xFFFFFFFF;

    PhraseTable(); // an empty table: no key starts anywhere

    // Loads the binary form, checking every count, index and range in it.
    // Throws std::invalid_argument when the bytes are not a well-formed table.
    static PhraseTable fromBinary(std::span<const std::uint8_t> bytes);

    // The longest key that is a prefix of [at, end); at < end.
    Match longestMatch(const char32_t* at, const char32_t* end) const;

    // The output of a match: its value's pool text, or the matched key itself.
    std::u32string_view output(const Match& match, const char32_t* at) const;

    // True when some key starts with a code point below 0x80.
    bool hasAsciiKey() const { return m_asciiKey; }
    bool empty() const { return m_nodes.size() <= 2; }
    // The length of the longest key (0 for an empty table): a match still open at the end of a
    // text covers fewer code points than this.
    std::size_t maxKeyLength() const { return m_maxKeyLength; }
    // The most code points any key's output has per code point of the key, rounded up (at least
    // 1): converting n code points by this table writes at most growth() * n.
    std::size_t growth() const { return m_growth; }

private:
    struct Node {
        std::uint32_t firstChild; // children: firstChild .. next node's firstChild - 1
        std::uint32_t value;
    };

    std::uint32_t rootNode(char32_t c) const;
    std::uint32_t child(std::uint32_t node, char32_t c) const;

    std::vector<std::uint16_t> m_directory; // 0x1100 blocks of 256 code points
    std::vector<std::uint32_t> m_pages;     // page 0 (all zero) first
    std::vector<Node> m_nodes;              // nodeCount + 1: the last one closes the last range
    std::vector<char32_t> m_labels;
    std::vector<char32_t> m_pool;
    bool m_asciiKey = false;
    std::size_t m_maxKeyLength = 0;
    std::size_t m_growth = 1;
};

namespace phrasetable {
inline constexpr std::uint32_t Version = 1;
inline constexpr char32_t CodePointEnd = 0x110000;
inline constexpr std::size_t DirectorySize = CodePointEnd >> 8;
inline constexpr std::size_t PageSize = 256;
inline constexpr std::size_t MaxOutputLength = 255;
inline constexpr std::string_view Magic = "KVPHRASE";
} // namespace phrasetable

// The search is defined here so the converter's loop can inline it.

inline std::uint32_t PhraseTable::rootNode(char32_t c) const
{
    if (c >= phrasetable::CodePointEnd)
        return 0;
    return m_pages[std::size_t(m_directory[c >> 8]) * phrasetable::PageSize + (c & 0xFF)];
}

inline std::uint32_t PhraseTable::child(std::uint32_t node, char32_t c) const
{
    const std::uint32_t first = m_nodes[node].firstChild;
    std::uint32_t count = m_nodes[node + 1].firstChild - first;
    if (count == 0)
        return 0;
    // A search without branches on the labels (they become conditional moves): the children of
    // the common first characters number in the hundreds, and mispredicted branches would cost
    // more than the comparisons.
    const char32_t* low = m_labels.data() + first;
    while (count > 1) {
        const std::uint32_t half = count / 2;
        low = low[half] <= c ? low + half : low;
        count -= half;
    }
    return *low == c ? static_cast<std::uint32_t>(low - m_labels.data()) : 0;
}

inline PhraseTable::Match PhraseTable::longestMatch(const char32_t* at, const char32_t* end) const
{
    Match match;
    std::uint32_t node = rootNode(*at);
    const char32_t* p = at + 1;
    while (node != 0) {
        if (m_nodes[node].value != 0) {
            match.length = static_cast<std::size_t>(p - at);
            match.value = m_nodes[node].value;
        }
        if (p == end) {
            match.reachedEnd = m_nodes[node].firstChild != m_nodes[node + 1].firstChild;
            break;
        }
        node = child(node, *p++);
    }
    return match;
}

inline std::u32string_view PhraseTable::output(const Match& match, const char32_t* at) const
{
    if (match.value == KeyItself)
        return {at, match.length};
    return std::u32string_view(m_pool.data() + (match.value >> 8), match.value & 0xFF);
}

} // namespace korvane
