// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PhraseTableBuilder: collects keys and their outputs and writes the binary form PhraseTable
// loads (described in PhraseTable.h). The same input always gives the same bytes: keys are laid
// out in code point order and equal outputs share their place in the pool. Building takes time
// and memory in proportion to the keys and outputs given (and a sort of the keys).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

class PhraseTableBuilder {
public:
    // Adds a key, or replaces its output. The key must be non-empty, the output 1..255 code
    // points, both Unicode scalar values; otherwise std::invalid_argument is thrown.
    void add(const std::u32string& key, const std::u32string& output);

    bool empty() const { return m_entries.empty(); }
    std::vector<std::uint8_t> build() const;

private:
    // In the order added; build() sorts them, the last output of a key holding.
    std::vector<std::pair<std::u32string, std::u32string>> m_entries;
};

} // namespace korvane
