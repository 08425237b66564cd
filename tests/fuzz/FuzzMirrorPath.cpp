// SPDX-License-Identifier: GPL-3.0-or-later
// Any source folder, destination folder and path for the mirror of a path: it is refused, or it
// lies inside the destination folder (component by component, no ".." after it) and mirrors a
// path that lay inside the source folder. A plain relative path under the source folder always
// mirrors to the same relative path under the destination.
//
// The input is the source folder, the destination folder and the path, one per line.
#include "FileSystem.h"
#include "FuzzCheck.h"
#include "clsFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        parts.emplace_back(text.substr(start, at - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

// The names a path goes through; "", "." and so "//" and a trailing "/" name nothing.
std::vector<std::string> componentsOf(const std::string& path)
{
    std::vector<std::string> names;
    for (std::string& name : split(path, '/')) {
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
    }
    return names;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// True when `path` lies in or under `folder` with no ".." after the folder's own names.
bool liesInside(const std::string& path, const std::string& folder)
{
    if (isAbsolute(path) != isAbsolute(folder))
        return false;
    const auto outer = componentsOf(folder);
    const auto inner = componentsOf(path);
    if (inner.size() < outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin()))
        return false;
    return std::find(inner.begin() + static_cast<std::ptrdiff_t>(outer.size()), inner.end(), "..") == inner.end();
}

// The path's names that are neither "." nor "..", joined by single slashes.
std::string plainRelative(const std::string& path)
{
    std::string relative;
    for (const std::string& name : componentsOf(path)) {
        if (name == "..")
            continue;
        relative += (relative.empty() ? "" : "/") + name;
    }
    return relative;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto fields = split({reinterpret_cast<const char*>(data), size}, '\n');
    korvane::clsFile walker;
    walker.SourceFolder = fields[0];
    walker.DestFolder = fields.size() > 1 ? fields[1] : std::string();
    const std::string path = fields.size() > 2 ? fields[2] : std::string();

    try {
        const std::string mirror = walker.MirrorFolder(path);
        FUZZ_CHECK(liesInside(path, walker.SourceFolder));
        FUZZ_CHECK(walker.DestFolder.empty() || liesInside(mirror, walker.DestFolder));
        const auto names = componentsOf(path);
        const auto mirrored = componentsOf(mirror);
        const std::size_t below = names.size() - componentsOf(walker.SourceFolder).size();
        FUZZ_CHECK(mirrored.size() >= below && std::equal(names.end() - static_cast<std::ptrdiff_t>(below), names.end(),
                                                          mirrored.end() - static_cast<std::ptrdiff_t>(below)));
    } catch (const korvane::FileError&) {
    }

    const std::string relative = plainRelative(path);
    if (!walker.SourceFolder.empty() && !relative.empty()) {
        const std::string& dest = walker.DestFolder;
        const std::string expected = dest.empty() ? relative : dest.back() == '/' ? dest + relative : dest + "/" + relative;
        FUZZ_CHECK(walker.MirrorFolder(walker.SourceFolder + "/" + relative) == expected);
    }
    return 0;
}
