// SPDX-License-Identifier: GPL-3.0-or-later
#include "WrittenEntries.h"

#include <algorithm>
#include <vector>

namespace korvane {

std::string sameNameAs(const std::string& written)
{
    return "目标文件系统把此名与本次已写入的 " + written + " 视为同名, 未写入";
}

namespace {

std::string folded(std::string name)
{
    for (char& c : name)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    return name;
}

} // namespace

std::optional<std::string> WrittenEntries::writtenAs(int folder, const FileVersion& found, const std::string& name) const
{
    {
        const std::lock_guard lock(m_mutex);
        if (const auto written = m_names.find(found.identity); written != m_names.end())
            return written->second;
    }
    return foldedSpelling(folder, name, name);
}

std::optional<std::string> WrittenEntries::foldedSpelling(int folder, const std::string& name, const std::string& path) const
{
    std::string spelling;
    {
        const std::lock_guard lock(m_mutex);
        const auto written = m_folded.find(folded(name));
        if (written == m_folded.end() || written->second == name)
            return std::nullopt;
        spelling = written->second;
    }
    try {
        if (!versionAt(folder, name, path))
            return std::nullopt;
        const std::vector<FolderEntry> entries = listFolder(folder, path);
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const FolderEntry& entry) { return entry.name == name; });
        return listed ? std::nullopt : std::optional<std::string>(spelling);
    } catch (const FileError&) { // the folder cannot tell: taken as folding, so nothing is written twice
        return spelling;
    }
}

void WrittenEntries::checkNotWritten(int folder, const FileVersion& found, const std::string& name) const
{
    if (const std::optional<std::string> written = writtenAs(folder, found, name))
        throw FileError(sameNameAs(*written));
}

std::optional<FileVersion> WrittenEntries::before(int folder, const std::string& name, const std::string& path) const
{
    const std::optional<FileVersion> standing = versionAt(folder, name, path);
    if (standing)
        checkNotWritten(folder, *standing, name);
    return standing;
}

void WrittenEntries::put(int folder, const std::string& name, const std::string& path, const std::function<Identity()>& place,
                         const std::optional<Identity>& known)
{
    // Recorded first, so that a second thread whose entry finds the name taken by this one tells
    // why; the spelling recorded second of two that fold together is looked at before it writes.
    // A spelling recorded second waits until the first is in place (or has failed): a file system
    // that cannot rename without replacing is looked at before each rename, and the two looks
    // must not both come before the two renames.
    bool recorded = false;
    const std::string key = folded(name);
    if (known) {
        std::unique_lock lock(m_mutex);
        m_names.emplace(*known, name);
        recorded = m_folded.emplace(key, name).second;
        if (recorded)
            m_placing.insert(key);
        else
            m_placed.wait(lock, [&] { return !m_placing.contains(key); });
    }
    // However this ends, a spelling waiting for this one goes on.
    struct PlacingEnds {
        WrittenEntries& entries;
        const std::string& key;
        bool active;
        ~PlacingEnds()
        {
            if (active)
                entries.endPlacing(key);
        }
    } placingEnds{*this, key, recorded};
    Identity placed;
    try {
        if (known && !recorded) {
            if (const std::optional<std::string> written = foldedSpelling(folder, name, path))
                throw FileError(sameNameAs(*written));
        }
        placed = place();
    } catch (const FileError& failure) {
        if (known) {
            const std::lock_guard lock(m_mutex);
            m_names.erase(*known);
            if (recorded)
                m_folded.erase(key);
        }
        std::optional<FileVersion> standing;
        try {
            standing = versionAt(folder, name, path);
        } catch (const FileError&) { // the failure to tell is the first one
        }
        if (standing)
            checkNotWritten(folder, *standing, name);
        throw;
    }
    if (!known)
        add(placed, name);
}

void WrittenEntries::endPlacing(const std::string& key)
{
    {
        const std::lock_guard lock(m_mutex);
        m_placing.erase(key);
    }
    m_placed.notify_all();
}

void WrittenEntries::add(const Identity& entry, const std::string& name)
{
    const std::lock_guard lock(m_mutex);
    m_names.emplace(entry, name);
    m_folded.emplace(folded(name), name);
}

} // namespace korvane
