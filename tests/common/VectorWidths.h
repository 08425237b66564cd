// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a test body once with every vector width of the block converter that this CPU has, so
// each width meets the same references; the widest is chosen again afterwards.

#include "PairKernel.h"

#include <QtTest>

namespace korvane::testing {

template <typename Body>
void forEveryVectorWidth(Body body)
{
    using kernel::VectorWidth;
    const VectorWidth chosen = kernel::vectorWidth();
    for (const VectorWidth width : {VectorWidth::Sse2, VectorWidth::Avx2, VectorWidth::Avx512}) {
        if (!kernel::forceVectorWidth(width)) {
            qInfo("vector width %d: not on this CPU", static_cast<int>(width));
            continue;
        }
        body();
        if (QTest::currentTestFailed())
            qWarning("failed with vector width %d", static_cast<int>(width));
    }
    kernel::forceVectorWidth(chosen);
}

} // namespace korvane::testing
