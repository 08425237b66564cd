// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserMappings.h"

#include "PhraseTableBuilder.h"
#include "Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace korvane {
namespace {

using Kind = UserMappings::ProblemKind;

// These are the indexes of the two directions in UserMappings' two-element arrays and in parse()'s
// builders.
constexpr std::size_t GBToBigSlot = 0, BigToGBSlot = 1;

std::size_t slotOf(Direction direction)
{
    switch (direction) {
    case Direction::GBToBig:
        return GBToBigSlot;
    case Direction::BigToGB:
        return BigToGBSlot;
    }
    // Reached only for a Direction value outside the two named ones.
    throw std::invalid_argument("no such direction");
}

// Which directions the lines of a section apply to.
struct Applies {
    bool gbToBig = true, bigToGB = true;
};

// isBlank takes the TAB too, for trimming a whole line. isSpace does not, because the TAB is what
// divides source from target.
bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }
bool isSpace(char32_t c) { return c == U' ' || c == U'\u3000'; }
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Blanks are trimmed only to judge a line (empty, comment or section). The source and target
// themselves are cut from the untrimmed line.
std::u32string_view trimmed(std::u32string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Letters are lowered by ASCII only, and the whole trimmed line must match, brackets included.
// "[GB2BIG]" is known; "[gb2big] x" is not.
std::optional<Applies> sectionNamed(std::u32string_view name)
{
    std::u32string lower(name);
    for (char32_t& c : lower)
        c = c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    if (lower == U"[gb2big]")
        return Applies{true, false};
    if (lower == U"[big2gb]")
        return Applies{false, true};
    return std::nullopt;
}

// The checks run in this order: empty, then a space at either end, then a control character
// anywhere, and only the first found is reported.
std::optional<Kind> partProblem(std::u32string_view part, Kind whenEmpty)
{
    if (part.empty())
        return whenEmpty;
    if (isSpace(part.front()) || isSpace(part.back()))
        return Kind::SpaceAround;
    if (std::any_of(part.begin(), part.end(), isControl))
        return Kind::ControlCharacter;
    return std::nullopt;
}

// Calls visit(lineNumber, bytes) for each line; a line ends at LF, CR LF or a lone CR.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    // Lines are numbered from 1 and empty lines count. A line end at the very end of the text
    // gives no further empty line, and an empty text gives none. Example: "a\r\n\nb" visits
    // (1,"a"), (2,""), (3,"b").
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        visit(++number, text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        const std::size_t next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        text.remove_prefix(next);
    }
}

// The string is hashed through its u32string_view, which std::hash provides.
struct SourceHash {
    std::size_t operator()(const std::u32string& text) const noexcept
    {
        return std::hash<std::u32string_view>()(text);
    }
};

const char* reasonOf(Kind kind)
{
    switch (kind) {
    case Kind::NotUtf8: return "not valid UTF-8";
    case Kind::NoTab: return "no TAB between source and target";
    case Kind::ExtraTab: return "more than one TAB";
    case Kind::EmptySource: return "nothing before the TAB";
    case Kind::EmptyTarget: return "nothing after the TAB";
    case Kind::SpaceAround: return "a space at the start or end of the source or the target";
    case Kind::ControlCharacter: return "a control character in the source or the target";
    case Kind::TargetTooLong: return "a target longer than 255 characters";
    case Kind::Repeated: return "the source is mapped already";
    case Kind::UnknownSection: return "unknown section (known: [gb2big], [big2gb])";
    }
    return "unknown problem";
}

} // namespace

UserMappings UserMappings::parse(std::string_view fileText)
{
    // A UTF-8 byte order mark at the file's start is skipped.
    if (fileText.starts_with("\xEF\xBB\xBF"))
        fileText.remove_prefix(3);
    UserMappings mappings;
    std::array<PhraseTableBuilder, 2> builders;
    std::array<std::unordered_map<std::u32string, std::size_t, SourceHash>, 2> sourceLines; // source -> line that mapped it
    // While every mapping applies in both directions (a file without sections) the second
    // direction's are the first's: they are kept once, and copied at the first that does not.
    bool shared = true;
    Applies applies;
    std::u32string line;
    forEachLine(fileText, [&](std::size_t number, std::string_view bytes) {
        // A problem records the line's number, its kind and, for Repeated, the line that mapped
        // the source first. The line is then skipped.
        const auto report = [&](Kind kind, std::size_t earlier = 0) { mappings.m_problems.push_back({number, kind, earlier}); };
        line.clear();
        if (!decodeUtf8(bytes, line))
            return report(Kind::NotUtf8);
        const std::u32string_view content = trimmed(line);
        // Only a # at the start of the trimmed line makes a comment. A # after the source is part
        // of the mapping.
        if (content.empty() || content.front() == U'#')
            return;
        // The TAB is looked for in the untrimmed line. A line without one is either a section
        // header or a NoTab problem.
        const std::size_t tab = line.find(U'\t');
        if (tab == std::u32string::npos) {
            if (content.front() != U'[')
                return report(Kind::NoTab);
            const auto section = sectionNamed(content);
            if (!section)
                return report(Kind::UnknownSection);
            // A section applies to the lines after it, up to the next header. Before any header, a
            // mapping applies in both directions.
            applies = *section;
            return;
        }
        if (line.find(U'\t', tab + 1) != std::u32string::npos)
            return report(Kind::ExtraTab);
        const std::u32string source = line.substr(0, tab), target = line.substr(tab + 1);
        if (const auto problem = partProblem(source, Kind::EmptySource))
            return report(*problem);
        if (const auto problem = partProblem(target, Kind::EmptyTarget))
            return report(*problem);
        if (target.size() > phrasetable::MaxOutputLength)
            return report(Kind::TargetTooLong);
        // The copy happens at the first mapping limited to one direction, not at its section
        // header. From then on the two slots are kept apart.
        if (shared && !(applies.gbToBig && applies.bigToGB)) {
            shared = false;
            sourceLines[BigToGBSlot] = sourceLines[GBToBigSlot];
            builders[BigToGBSlot] = builders[GBToBigSlot];
            mappings.m_counts[BigToGBSlot] = mappings.m_counts[GBToBigSlot];
            mappings.m_characters[BigToGBSlot] = mappings.m_characters[GBToBigSlot];
        }
        // While the slots are shared, slot 1 is not written; it takes slot 0's results at the end.
        const std::array<bool, 2> wanted{applies.gbToBig, applies.bigToGB && !shared};
        // Every wanted slot is checked before any is written, so a repeated line adds nothing to
        // either. Example: "x\ty" under [gb2big] and "x\tz" under [big2gb] both load, since each
        // slot has x once.
        for (std::size_t slot = 0; slot < 2; ++slot) {
            const auto earlier = sourceLines[slot].find(source);
            if (wanted[slot] && earlier != sourceLines[slot].end())
                return report(Kind::Repeated, earlier->second);
        }
        for (std::size_t slot = 0; slot < 2; ++slot) {
            if (!wanted[slot])
                continue;
            sourceLines[slot].emplace(source, number);
            builders[slot].add(source, target);
            ++mappings.m_counts[slot];
            // A mapping of one character to one character is also kept for the character tables
            // (CharacterMap::setCounterpart).
            if (source.size() == 1 && target.size() == 1)
                mappings.m_characters[slot].push_back({source[0], target[0]});
        }
    });
    for (std::size_t slot = 0; slot < 2; ++slot) {
        // A direction with no mappings keeps its default-built table.
        if (!builders[slot].empty())
            mappings.m_tables[slot] = PhraseTable::fromBinary(builders[slot].build());
    }
    if (shared) {
        // The file never limited a mapping to one direction, so the second direction takes the
        // first's counts, characters and table.
        mappings.m_counts[BigToGBSlot] = mappings.m_counts[GBToBigSlot];
        mappings.m_characters[BigToGBSlot] = mappings.m_characters[GBToBigSlot];
        mappings.m_tables[BigToGBSlot] = mappings.m_tables[GBToBigSlot];
    }
    return mappings;
}

bool UserMappings::load(const std::filesystem::path& file, UserMappings& mappings, std::string* error)
{
    // A refusal writes "path: reason" into error when one is given and returns false. mappings is
    // left as it was, because it is assigned only after a whole read.
    const auto refuse = [&](const std::string& why) {
        if (error)
            *error = file.string() + ": " + why;
        return false;
    };
    // Without waiting: a FIFO under the name is refused, not waited on for a writer.
    struct Open {
        int fd;
        // The descriptor is closed on every way out of load(), the early returns and the catch
        // included.
        ~Open()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const open{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    const int fd = open.fd;
    if (fd < 0)
        return refuse(std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return refuse(std::strerror(errno));
    // Directories get the system's EISDIR message. Any other kind of file that is not regular gets
    // a message of its own.
    if (S_ISDIR(status.st_mode))
        return refuse(std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        return refuse("not a regular file (a FIFO, socket or device); mappings are read from a file");
    const std::string tooLarge = "larger than " + std::to_string(MaxFileSize >> 20) + " MB, the most a mappings file may hold";
    // Files over the limit by their size are refused before any byte is read.
    if (status.st_size > static_cast<off_t>(MaxFileSize))
        return refuse(tooLarge);
    try {
        // One byte more than the limit: a file that grew since is seen.
        std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            if (got == text.size()) {
                if (text.size() > MaxFileSize)
                    return refuse(tooLarge);
                text.resize(std::min(text.size() * 2, MaxFileSize + 1));
            }
            const ssize_t read = ::read(fd, text.data() + got, text.size() - got);
            // A read interrupted by a signal is simply tried again.
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                return refuse(std::strerror(errno));
            // A read of 0 bytes is the end of the file; the buffer is cut to the bytes read.
            if (read == 0)
                break;
            got += static_cast<std::size_t>(read);
        }
        text.resize(got);
        mappings = parse(text);
    } catch (const std::bad_alloc&) {
        // Running out of memory while reading or parsing is a refusal, not an exception passed to
        // the caller.
        return refuse("not enough memory to load it");
    }
    mappings.m_file = file;
    return true;
}

bool UserMappings::loadFromFolder(const std::filesystem::path& folder, UserMappings& mappings, std::string* error)
{
    const std::filesystem::path file = folder / FileName;
    std::error_code failure;
    // A missing file gives empty mappings and success. If exists() itself fails, load() tries the
    // file and reports its open error.
    if (!std::filesystem::exists(file, failure) && !failure) {
        mappings = UserMappings();
        return true;
    }
    return load(file, mappings, error);
}

std::size_t UserMappings::count(Direction direction) const
{
    // slotOf throws std::invalid_argument for an unknown direction, so this lookup never reads
    // past the arrays.
    return m_counts[slotOf(direction)];
}

const PhraseTable& UserMappings::table(Direction direction) const
{
    return m_tables[slotOf(direction)];
}

const std::vector<CharacterMapping>& UserMappings::characterMappings(Direction direction) const
{
    return m_characters[slotOf(direction)];
}

std::string describe(const UserMappings::Problem& problem)
{
    std::string what = reasonOf(problem.kind);
    if (problem.kind == Kind::Repeated)
        what += " on line " + std::to_string(problem.earlierLine);
    return "line " + std::to_string(problem.line) + ": " + what + "; line skipped";
}

} // namespace korvane
