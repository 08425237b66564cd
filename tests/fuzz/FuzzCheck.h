// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A check that holds in fuzzing and replay builds alike (no NDEBUG dependence).

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)
