// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentClass.h"

#include <algorithm>

namespace korvane {
namespace {

// The check converts in pieces of this size, the size of its scratch output.
constexpr std::size_t PieceSize = 16 * 1024;

} // namespace

ClassCheck::ClassCheck(Direction family, EncodingClass encodingClass, bool countLines)
    : m_check(family, encodingClass), m_scratch(allocateBuffer(m_check.maxOutputSize(PieceSize))), m_countLines(countLines)
{
}

bool ClassCheck::feed(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size() && m_check.valid(); at += PieceSize) {
        const std::string_view piece = bytes.substr(at, PieceSize);
        m_check.convert(piece, m_scratch.get());
        if (m_check.valid()) {
            countLineEnds(piece);
        } else {
            const std::uint64_t first = m_check.firstInvalidOffset();
            if (first > m_fed)
                countLineEnds(piece.substr(0, static_cast<std::size_t>(first - m_fed)));
            m_invalidLine = m_lineEnds + 1;
        }
        m_fed += piece.size();
    }
    return m_check.valid();
}

bool ClassCheck::finish()
{
    if (!m_check.valid())
        return false;
    m_check.finish(m_scratch.get());
    if (!m_check.valid()) // the text ends inside a character
        m_invalidLine = m_lineEnds + 1;
    return m_check.valid();
}

// A line ends at every CR and at every LF that no CR comes right before.
void ClassCheck::countLineEnds(std::string_view bytes)
{
    if (bytes.empty() || !m_countLines)
        return;
    const auto crs = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\r'));
    std::uint64_t lfs = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (bytes[0] == '\n' && m_lastWasCR)
        --lfs;
    for (std::size_t at = bytes.find("\r\n"); crs > 0 && at != std::string_view::npos; at = bytes.find("\r\n", at + 2))
        --lfs;
    m_lineEnds += crs + lfs;
    m_lastWasCR = bytes.back() == '\r';
}

} // namespace korvane
