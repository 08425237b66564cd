// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentClass.h"

namespace korvane {
namespace {

// The check converts in pieces of this size, the size of its scratch output.
constexpr std::size_t PieceSize = 16 * 1024;

} // namespace

ClassCheck::ClassCheck(Direction family, EncodingClass encodingClass)
    : m_check(family, encodingClass), m_scratch(allocateBuffer(m_check.maxOutputSize(PieceSize)))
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
    for (const char c : bytes) {
        if (c == '\r' || (c == '\n' && !m_lastWasCR))
            ++m_lineEnds;
        m_lastWasCR = c == '\r';
    }
}

} // namespace korvane
