// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the text-type list file: loading never fails and gives what the loading rules
// say. Each line, cut after 16 KiB and with a to z upper-cased, is an extension before its first
// ":" and the value after it (no ":": the value "NO"); the key is "E" and the extension; the first
// line for a key wins. The eight built-in entries follow, for the keys the file does not name.
//
// The first input byte steers the run, the rest is the file: with its top bit set a first line
// of about 16 KiB goes before the rest, so the cut falls within the first 128 bytes of the rest.
#include "ScriptedHost.h"
#include "FuzzCheck.h"
#include "ReferenceLines.h"
#include "TestMemoryFile.h"
#include "TextTypeList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t LineLimit = 16 * 1024;

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries referenceEntries(std::string_view content)
{
    Entries entries;
    std::unordered_set<std::string> keys;
    for (std::string line : korvane::testing::referenceLines(content)) {
        line.resize(std::min(line.size(), LineLimit));
        for (char& c : line) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        const std::size_t colon = line.find(':');
        std::string key = "E" + line.substr(0, colon);
        std::string value = colon == std::string::npos ? "NO" : line.substr(colon + 1);
        if (keys.insert(key).second)
            entries.emplace_back(std::move(key), std::move(value));
    }
    for (const char* builtIn : {"ETXT", "EPRG", "EBAS", "EFRM", "ECLS", "EVBP", "ELST", "EHTM"}) {
        if (keys.insert(builtIn).second)
            entries.emplace_back(builtIn, "YES");
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t control = size > 0 ? data[0] : 0;
    std::string content;
    if (control & 0x80)
        content.assign(LineLimit - 128 + (control & 0x7f), 'k');
    content.append(reinterpret_cast<const char*>(data) + (size > 0), size - (size > 0));

    const korvane::testing::FileDescriptor listFile = korvane::testing::memoryFile(content);
    korvane::testing::ScriptedHost host;
    korvane::TextTypeList list(host, korvane::testing::pathOf(listFile));
    list.AddEname();
    FUZZ_CHECK(list.keyedList().entries() == referenceEntries(content));
    for (const auto& [key, value] : list.keyedList().entries())
        FUZZ_CHECK(list.keyedList().item(key) && *list.keyedList().item(key) == value);
    FUZZ_CHECK(host.messages.empty() && host.previews.empty()); // loading asks nothing
    return 0;
}
