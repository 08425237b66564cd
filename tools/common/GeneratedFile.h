// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the data generators write their output: beside the target, then renamed over it, so a
// failed run leaves no half-written file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace korvane::generated {

inline void writeFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes)
{
    const std::filesystem::path temporary = target.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, target);
}

} // namespace korvane::generated
