// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhraseTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korvane {
namespace {

using namespace phrasetable;

// Reads the binary form front to back; every read is bounded by the bytes it was given.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Written as a subtraction so that m_at + count cannot overflow; m_at never passes the end.
    std::span<const std::uint8_t> take(std::size_t count)
    {
        if (count > m_bytes.size() - m_at)
            throw std::invalid_argument("phrase table: cut short");
        const auto part = m_bytes.subspan(m_at, count);
        m_at += count;
        return part;
    }
    std::uint32_t word()
    {
        const auto b = take(4);
        // Words are stored little-endian.
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }
    template <typename T>
    std::vector<T> words(std::size_t count)
    {
        // Checked before the vector is made, so a huge count from the header throws instead of
        // allocating; dividing avoids overflowing count * 4.
        if (count > (m_bytes.size() - m_at) / 4)
            throw std::invalid_argument("phrase table: cut short");
        std::vector<T> out(count);
        for (auto& item : out)
            item = static_cast<T>(word());
        return out;
    }
    std::vector<std::uint16_t> halfWords(std::size_t count)
    {
        const auto b = take(count * 2);
        std::vector<std::uint16_t> out(count);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
        return out;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::invalid_argument(std::string("phrase table: ") + what);
}

// Below CodePointEnd and not a surrogate.
bool isScalarValue(char32_t c)
{
    return c < CodePointEnd && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

// An empty table: every directory entry names page 0, which holds no node, and the root's child
// range [1, 1) is empty, so nothing matches.
PhraseTable::PhraseTable()
    : m_directory(DirectorySize, 0), m_pages(PageSize, 0), m_nodes{{1, 0}, {1, 0}}, m_labels{0}
{
}

PhraseTable PhraseTable::fromBinary(std::span<const std::uint8_t> bytes)
{
    Reader in(bytes);
    const auto magic = in.take(Magic.size());
    require(std::memcmp(magic.data(), Magic.data(), Magic.size()) == 0, "not a phrase table");
    require(in.word() == Version, "unknown version");
    const std::uint32_t nodeCount = in.word();
    const std::uint32_t pageCount = in.word();
    const std::uint32_t poolLength = in.word();
    // The root must exist; pages are numbered from 1 with page 0 built in, so every page number
    // must fit a 16-bit directory entry.
    require(nodeCount >= 1 && pageCount < 0xFFFF, "bad counts");

    PhraseTable table;
    table.m_directory = in.halfWords(DirectorySize);
    const auto pages = in.words<std::uint32_t>(std::size_t(pageCount) * PageSize);
    // The file's pages follow the built-in empty page 0, so page k of the file sits at index k,
    // and a directory entry of 0 means no node.
    table.m_pages.insert(table.m_pages.end(), pages.begin(), pages.end());
    // One more than the nodes: entry i + 1 both ends node i's range and starts node i + 1's.
    const auto firstChild = in.words<std::uint32_t>(std::size_t(nodeCount) + 1);
    const auto values = in.words<std::uint32_t>(nodeCount);
    table.m_labels = in.words<char32_t>(nodeCount);
    table.m_pool = in.words<char32_t>(poolLength);
    require(in.atEnd(), "bytes past the end");

    // Children come after their parent and the ranges follow each other from node 1 on, so every
    // node but the root has one parent and every walk moves to higher nodes below nodeCount.
    require(firstChild[nodeCount] == nodeCount, "last range open");
    require(firstChild[0] == 1, "nodes outside the trie");
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        const std::uint32_t first = firstChild[i], next = firstChild[i + 1];
        // Children after their parent (first > i) keep every walk moving to higher nodes and leave
        // the depth pass below correct.
        require(first <= next && next <= nodeCount && (first == next || first > i), "child ranges out of order");
        for (std::uint32_t c = first; c < next; ++c)
            require(isScalarValue(table.m_labels[c]) && (c == first || table.m_labels[c - 1] < table.m_labels[c]),
                    "labels not ascending code points");
        const std::uint32_t value = values[i];
        // Low 8 bits: output length; upper 24: offset into the pool. 0 means no key ends at the
        // node, and the root may carry no key.
        const std::uint32_t length = value & 0xFF, offset = value >> 8;
        require(value == 0 || (i != 0 && (value == KeyItself || (length != 0 && offset + length <= poolLength))),
                "value outside the pool");
    }
    for (const char32_t c : table.m_pool)
        require(isScalarValue(c), "pool holds no code point");
    // The extra last node holds only the closing range end, with no value.
    table.m_nodes.resize(std::size_t(nodeCount) + 1);
    for (std::size_t i = 0; i <= nodeCount; ++i)
        table.m_nodes[i] = {firstChild[i], i < nodeCount ? values[i] : 0};

    // Each node's depth is the length of the keys that end there; parents come first.
    std::vector<std::uint32_t> depth(nodeCount, 0);
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        for (std::uint32_t c = firstChild[i]; c < firstChild[i + 1]; ++c)
            depth[c] = depth[i] + 1;
        table.m_maxKeyLength = std::max<std::size_t>(table.m_maxKeyLength, depth[i]);
        const std::uint32_t value = values[i];
        if (value != 0 && value != KeyItself)
            table.m_growth = std::max<std::size_t>(table.m_growth, ((value & 0xFF) + depth[i] - 1) / depth[i]);
    }

    // A root entry must name the first-level node of its own code point.
    for (std::size_t block = 0; block < DirectorySize; ++block) {
        const std::uint16_t page = table.m_directory[block];
        // Page numbers index the pageCount + 1 pages, the built-in page 0 included.
        require(page <= pageCount, "page out of range");
        if (page == 0)
            continue;
        for (std::size_t cell = 0; cell < PageSize; ++cell) {
            const std::uint32_t node = table.m_pages[page * PageSize + cell];
            // The cell for code point block * PageSize + cell must name the root's child with that
            // label, so a direct lookup by code point lands on the right first-level node.
            require(node == 0 || (node >= firstChild[0] && node < firstChild[1] && table.m_labels[node] == block * PageSize + cell),
                    "root entry names another node");
        }
    }
    // Only the first 0x80 cells of block 0's page are looked at; when that block names page 0,
    // nothing is found and the flag stays false.
    table.m_asciiKey = std::any_of(table.m_pages.begin() + table.m_directory[0] * PageSize,
                                   table.m_pages.begin() + table.m_directory[0] * PageSize + 0x80,
                                   [](std::uint32_t node) { return node != 0; });
    return table;
}

} // namespace korvane
