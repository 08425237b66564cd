// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhraseTableBuilder.h"

#include "PhraseTable.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <stdexcept>

namespace korvane {
namespace {

using namespace phrasetable;

// True when every code point is below 0x110000 and outside the surrogates 0xD800..0xDFFF; an empty
// string passes, so add() checks emptiness on its own.
bool allScalarValues(const std::u32string& text)
{
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < CodePointEnd && (c < 0xD800 || c > 0xDFFF); });
}

// Collects the binary form in a growing byte buffer; numbers go in little-endian order, as the
// table's reader expects.
class Writer {
public:
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + size);
    }
    void word(std::uint32_t w)
    {
        // Lowest byte first: 0x00000102 is written as 02 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            m_out.push_back(static_cast<std::uint8_t>(w >> shift));
    }
    void halfWord(std::uint16_t h)
    {
        m_out.push_back(static_cast<std::uint8_t>(h));
        m_out.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    // Each item is cast to 32 bits; the vectors given hold uint32_t or char32_t, so nothing is
    // cut.
    template <typename T>
    void words(const std::vector<T>& items)
    {
        for (const T item : items)
            word(static_cast<std::uint32_t>(item));
    }
    std::vector<std::uint8_t> take() { return std::move(m_out); }

private:
    std::vector<std::uint8_t> m_out;
};

// A node of the trie while it is being built.
struct Draft {
    // Code point and draft index, in code point order: keys come sorted, so a node's new child
    // always goes last.
    std::vector<std::pair<char32_t, std::uint32_t>> children;
    // 0 when no key ends here, KeyItself, or pool offset << 8 | output length.
    std::uint32_t value = 0;
};

struct U32Hash {
    std::size_t operator()(const std::u32string& text) const noexcept
    {
        return std::hash<std::u32string_view>()(text);
    }
};

} // namespace

void PhraseTableBuilder::add(const std::u32string& key, const std::u32string& output)
{
    // Checked here so that build() can rely on every key having a node and every output length
    // fitting in the value's low 8 bits.
    if (key.empty() || output.empty() || output.size() > MaxOutputLength || !allScalarValues(key) || !allScalarValues(output))
        throw std::invalid_argument("phrase table: a key needs 1 or more characters and an output of 1 to 255");
    // Duplicate keys are kept for now; build() resolves them.
    m_entries.emplace_back(key, output);
}

std::vector<std::uint8_t> PhraseTableBuilder::build() const
{
    // The keys in order, each once, with the output added last.
    std::vector<std::uint32_t> sorted(m_entries.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    // Stable, so equal keys stay in the order added. Comparing u32strings orders them by code
    // point, which lets each new child be appended after its siblings.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return m_entries[a].first < m_entries[b].first; });
    std::vector<Draft> drafts(1);
    std::vector<char32_t> pool;
    std::unordered_map<std::u32string, std::uint32_t, U32Hash> pooled; // output -> its offset in the pool
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Only the last entry of a run of equal keys is used: add("a","x") then add("a","y")
        // stores "y".
        if (i + 1 < sorted.size() && m_entries[sorted[i + 1]].first == m_entries[sorted[i]].first)
            continue; // a later output of the same key holds
        const auto& [key, output] = m_entries[sorted[i]];
        std::uint32_t node = 0;
        for (const char32_t c : key) {
            auto& children = drafts[node].children;
            // Sorted keys share a prefix only with the last child. For example, "ab" after "aa"
            // reuses the node for 'a' and appends 'b'.
            if (!children.empty() && children.back().first == c) {
                node = children.back().second;
                continue;
            }
            const auto next = static_cast<std::uint32_t>(drafts.size());
            children.emplace_back(c, next);
            drafts.emplace_back();
            node = next;
        }
        // Stores no pool text; output() then returns the matched key.
        if (output == key) {
            drafts[node].value = PhraseTable::KeyItself;
            continue;
        }
        // An output already in the pool reuses its offset.
        const auto [found, inserted] = pooled.try_emplace(output, static_cast<std::uint32_t>(pool.size()));
        if (inserted)
            pool.insert(pool.end(), output.begin(), output.end());
        // The offset is shifted left by 8 into a 32-bit word, so it must fit in 24 bits.
        if (found->second >= 0xFFFFFF)
            throw std::length_error("phrase table: output pool too large");
        drafts[node].value = found->second << 8 | static_cast<std::uint32_t>(output.size());
    }

    // Breadth-first numbering: the children of each node are consecutive and sorted.
    std::vector<std::uint32_t> order{0};
    std::vector<std::uint32_t> numberOf(drafts.size(), 0);
    std::vector<std::uint32_t> firstChild, values;
    // The root has no leading code point, so 0 fills its slot and labels[i] belongs to node i.
    std::vector<char32_t> labels{0};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Draft& draft = drafts[order[i]];
        // Holds the number the node's first child will get. A leaf gets the same value as the next
        // node, which gives it an empty range.
        firstChild.push_back(static_cast<std::uint32_t>(order.size()));
        values.push_back(draft.value);
        for (const auto& [c, index] : draft.children) {
            numberOf[index] = static_cast<std::uint32_t>(order.size());
            order.push_back(index);
            labels.push_back(c);
        }
    }
    const auto nodeCount = static_cast<std::uint32_t>(order.size());
    // Closes the last node's range: firstChild ends with nodeCount + 1 entries.
    firstChild.push_back(nodeCount);

    // Root pages, in the order of their blocks.
    std::vector<std::uint16_t> directory(DirectorySize, 0);
    std::vector<std::uint32_t> pages;
    // The root's children are in code point order, so pages are made in block order.
    for (const auto& [c, index] : drafts[0].children) {
        std::uint16_t& page = directory[c >> 8];
        if (page == 0) {
            pages.resize(pages.size() + PageSize, 0);
            // Page numbers start at 1 because 0 means no page; the reader puts its empty page 0
            // before these. The first block used gets page 1, stored at pages[0..255].
            page = static_cast<std::uint16_t>(pages.size() / PageSize);
        }
        pages[(page - 1) * PageSize + (c & 0xFF)] = numberOf[index];
    }

    Writer out;
    out.bytes(Magic.data(), Magic.size());
    out.word(Version);
    out.word(nodeCount);
    // The page count leaves out the empty page 0.
    out.word(static_cast<std::uint32_t>(pages.size() / PageSize));
    out.word(static_cast<std::uint32_t>(pool.size()));
    for (const std::uint16_t page : directory)
        out.halfWord(page);
    out.words(pages);
    out.words(firstChild);
    out.words(values);
    out.words(labels);
    out.words(pool);
    return out.take();
}

} // namespace korvane
