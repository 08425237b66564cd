// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentClass.h"

#include "TextClassifier.h"

namespace korvane {
namespace {

// The check converts in pieces of this size, the size of its scratch output.
constexpr std::size_t PieceSize = 16 * 1024;

} // namespace

TextClass classifyContent(const OpenFile& in, Direction direction, const StreamSettings& settings)
{
    TextClassifier classifier(direction);
    BlockInput input(in, settings.blockSize, 0);
    PassProgress progress(in, settings.host);
    while (!classifier.decided()) {
        progress.yieldAt(input.read());
        if (!input.refill(0))
            break;
        classifier.feed({input.data(), input.size()});
    }
    const EncodingClass found = classifier.finish();
    return {found, classifier.firstNonStrictLine()};
}

StrictCheck::StrictCheck(Direction direction)
    : m_check(direction, EncodingClass::Strict), m_scratch(allocateBuffer(m_check.maxOutputSize(PieceSize)))
{
}

bool StrictCheck::feed(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size() && m_check.valid(); at += PieceSize)
        m_check.convert(bytes.substr(at, PieceSize), m_scratch.get());
    return m_check.valid();
}

bool StrictCheck::finish()
{
    m_check.finish(m_scratch.get());
    return m_check.valid();
}

} // namespace korvane
