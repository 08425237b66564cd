// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli scan: what each file's bytes are, told by the same detector the jobs use. Reads
// and writes nothing but the files' bytes and the report.
#include "Command.h"
#include "FileJobOptions.h"
#include "TerminalText.h"

#include "EncodingDetector.h"
#include "FileSystem.h"
#include "clsFile.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace korvane::cli {
namespace {

// The synopsis is printed after a refused command line and is also handed to the command
// registration with the help text.
constexpr const char* Usage = "scan [--folder] [-q] PATH...";

constexpr const char* Help =
    "Tells the encoding of each file PATH, or with --folder of every file in the folder trees\n"
    "PATH, from its bytes. One line per file, then a summary:\n"
    "  PATH<TAB>ENCODING<TAB>LINE ENDS<TAB>NOTES\n"
    "ENCODING is ASCII, UTF-8, UTF-16LE, UTF-16BE, GB2312, GBK, GB18030, BIG5, Big5-HKSCS or\n"
    "unknown; LINE ENDS is LF, CRLF, CR, mixed or none; NOTES says sure, or unsure and what else\n"
    "the bytes could be (a short text that several encodings read as likely), bom, or the line\n"
    "of the first byte that no encoding takes.\n"
    "  --folder            each PATH is a folder tree\n"
    "  -q, --quiet         print only the files that are unsure or unknown, and the summary\n";

// The buffer is 1 MiB (1048576 bytes), allocated once per Scan and reused for every file, so a
// large file is fed to the detector in pieces of at most that size.
constexpr std::size_t BlockSize = 1 << 20;

// Only exactly 1 takes the singular; counted(0, "file", "files") gives "0 files".
std::string counted(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// This counts how many of the three kinds occur at all, not how often; lf = 3 and crlf = 1 give 2
// kinds and "mixed", and a file with no line break gives "none".
std::string lineEnds(const Detection& d)
{
    const int kinds = (d.lf > 0) + (d.crlf > 0) + (d.cr > 0);
    if (kinds == 0)
        return "none";
    if (kinds > 1)
        return "mixed";
    return d.lf > 0 ? "LF" : d.crlf > 0 ? "CRLF" : "CR";
}

// Unknown is checked before sure, so an unknown encoding always reports its invalid line. " bom"
// is appended whichever of the three notes came first.
std::string notes(const Detection& d)
{
    std::string out;
    if (d.encoding == TextEncoding::Unknown)
        out = "invalid-line=" + std::to_string(d.firstInvalidLine);
    else if (d.sure)
        out = "sure";
    else
        out = "unsure or=" + std::string(encodingName(d.alternative));
    if (d.hasBom)
        out += " bom";
    return out;
}

// The counts cover every PATH of one scan and are printed once by finish(), after all file() and
// folder() calls.
class Scan {
public:
    explicit Scan(bool quiet) : m_quiet(quiet), m_buffer(std::make_unique<char[]>(BlockSize)) {}

    void file(const File& file)
    {
        // Only FileError is turned into a counted failure; any other exception leaves the scan.
        try {
            struct stat status {};
            const Fd fd = file.openForReading(status);
            EncodingDetector detector;
            // Blocks are fed in file order until readSome returns 0. A FileError partway through
            // skips report(), so the file is counted as failed and not as scanned.
            while (const std::size_t got = readSome(fd.get(), m_buffer.get(), BlockSize, file.Path()))
                detector.feed(std::string_view(m_buffer.get(), got));
            report(file.Path(), detector.finish());
        } catch (const FileError& e) {
            failed(e.what());
        }
    }

    void folder(const std::string& path)
    {
        clsFile walker;
        // Only regular files are opened; every other entry the walk hands over adds to the skipped
        // count in the summary.
        walker.BeforBrowsefile = [this](const File& f) {
            if (f.kind() == EntryKind::Regular)
                file(f);
            else
                ++m_skipped; // links and special files are not read
        };
        // Failures met during the walk are printed and counted as they come, through the same
        // failed() as a file that cannot be read.
        walker.WalkFailed = [this](const std::string&, const FileError& failure) { failed(failure.what()); };
        try {
            walker.BrowseFiles(Folder(path), true, false);
        } catch (const FileError& e) {
            failed(e.what());
        }
    }

    // Standard output is flushed first, so the report lines already written appear before the
    // error on a shared terminal.
    void failed(const std::string& why)
    {
        std::cout.flush();
        std::cerr << "korvane-cli: " << terminalText(why) << "\n";
        ++m_failed;
    }

    int finish() const
    {
        std::cout << "scanned " << counted(m_files, "file", "files");
        const char* separator = ": ";
        // std::map iterates in key order, so encodings are listed in TextEncoding order. An empty
        // map prints no colon: "scanned 0 files; 0 unsure, 0 failed".
        for (const auto& [encoding, count] : m_byEncoding) {
            std::cout << separator << count << ' ' << encodingName(encoding);
            separator = ", ";
        }
        std::cout << "; " << m_unsure << " unsure, " << m_failed << " failed";
        if (m_skipped > 0)
            std::cout << ", " << counted(m_skipped, "link or special file", "links and special files") << " not read";
        std::cout << "\n";
        // Any single failure, of any operand, turns the exit code into ExitSomeFailed.
        return m_failed > 0 ? ExitSomeFailed : ExitOk;
    }

private:
    void report(const std::string& path, const Detection& d)
    {
        ++m_files;
        ++m_byEncoding[d.encoding];
        // Unknown counts as doubtful for printing even when sure is set, but m_unsure counts only
        // !sure. In quiet mode only doubtful files are printed.
        const bool doubtful = !d.sure || d.encoding == TextEncoding::Unknown;
        m_unsure += !d.sure;
        if (m_quiet && !doubtful)
            return;
        std::cout << terminalText(path) << '\t' << encodingName(d.encoding) << '\t' << lineEnds(d) << '\t' << notes(d)
                  << '\n';
    }

    bool m_quiet;
    std::unique_ptr<char[]> m_buffer;
    std::map<TextEncoding, std::uint64_t> m_byEncoding;
    std::uint64_t m_files = 0, m_unsure = 0, m_failed = 0, m_skipped = 0;
};

int runScan(const std::vector<std::string>& args)
{
    // The shared file-job parser is reused; any option other than --folder and -q makes
    // onlyScanOptions false.
    const auto options = parseFileJobOptions(args);
    const bool onlyScanOptions = options && !options->direction && !options->verbose && !options->crlf &&
                                 !options->phrases && options->mappingsFile.empty() && options->encoding.empty() &&
                                 options->listFile.empty() && !options->answers.yes &&
                                 options->answers.textExtensions.empty() && options->answers.notTextExtensions.empty();
    // The extra message is printed only when parsing succeeded. A failed parse gets just the usage
    // line, and the short-circuit in the next test keeps options from being dereferenced then.
    if (options && !onlyScanOptions)
        std::cerr << "korvane-cli: scan takes only --folder and -q\n";
    if (!onlyScanOptions || options->operands.empty()) {
        std::cerr << "usage: korvane-cli " << Usage << "\n";
        return ExitRefused;
    }
    Scan scan(options->quiet);
    for (const std::string& operand : options->operands) {
        const std::string& path = operand; // shown as given, as the files under it
        std::error_code error;
        // With the error_code overload, a path that cannot be examined counts as not a folder, so
        // it is tried as a file and its error comes from opening it.
        const bool isFolder = std::filesystem::is_directory(path, error);
        if (options->folder && !isFolder)
            scan.failed(operand + " is not a folder; leave out --folder to scan one file");
        else if (!options->folder && isFolder)
            scan.failed(operand + " is a folder; add --folder to scan the whole tree");
        else if (isFolder)
            scan.folder(path);
        else
            try {
                // Building the File can itself throw FileError before file() is entered, which is
                // why it is caught here too.
                scan.file(File(path));
            } catch (const FileError& e) {
                scan.failed(e.what());
            }
    }
    return exitCodeAfterOutput(scan.finish());
}

// Registering at static initialization makes "scan" known to the command line before main runs.
const CommandRegistration registration{{"scan", Usage, runScan, Help}};

} // namespace
} // namespace korvane::cli
