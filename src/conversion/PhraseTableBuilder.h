// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PhraseTableBuilder: collects keys and their outputs and writes the binary form PhraseTable
// loads (described in PhraseTable.h). The same input always gives the same bytes: keys are laid
// out in code point order and equal outputs share their place in the pool.

#include <cstdint>
#include <map>
#include <string>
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
    std::map<std::u32string, std::u32string> m_entries;
};

} // namespace korvane
