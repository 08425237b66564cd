// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertFilter.h"

#include "Command.h"
#include "FileJobOptions.h"
#include "TerminalText.h"

#include "ClassRow.h"
#include "ContentConversion.h"
#include "JobTexts.h"
#include "NewFile.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <new>
#include <optional>

namespace korvane::cli {
namespace {

constexpr const char* StandardStream = "-";
constexpr const char* StandardInput = "(标准输入)";
constexpr const char* StandardOutput = "(标准输出)";

// A job refused by a check before anything was written; the user has been told why.
struct Refused {};

[[noreturn]] void refuse(const std::string& why)
{
    std::cerr << "korvane-cli: " << terminalText(why) << "\n";
    throw Refused{};
}

// The content functions are handed a file, as the file jobs hand them one, which they may read
// more than once; a pipe or a terminal can be read once only, so its bytes are first kept in an
// unnamed scratch file. A stop request ends the keeping at the next block.
Fd kept(int in, const std::string& name, JobHost& host)
{
    Fd spool = scratchFile();
    const std::unique_ptr<char[]> buffer(new char[DefaultBlockSize]);
    for (;;) {
        yieldOrStop(&host);
        const std::size_t got = readSome(in, buffer.get(), DefaultBlockSize, name);
        if (got == 0)
            break;
        writeAll(spool.get(), {buffer.get(), got}, "the temporary copy of " + name);
    }
    seekToStart(spool.get(), name);
    return spool;
}

class Filter {
public:
    Filter(const FileJobOptions& options, const JobConversion& conversion, ConsoleHost& host)
        : m_options(options), m_conversion(conversion), m_host(host)
    {
    }

    // What the text was found to be. Throws Refused, JobStopped, FileError.
    ContentResult run(const std::string& source, const std::string& dest)
    {
        Fd opened;
        int in = STDIN_FILENO;
        std::string inName = StandardInput;
        if (source != StandardStream) {
            inName = absolutePath(source);
            try {
                opened = openToRead(inName);
            } catch (const FileError& failure) {
                refuse(failure.what());
            }
            in = opened.get();
        }
        const struct stat input = statusOf(in, inName);
        if (S_ISDIR(input.st_mode))
            refuse(inName + " is a folder; a folder tree is converted with --folder SOURCE DEST");
        if (dest == StandardStream)
            return toStandardOutput(in, inName, input);
        return toFile(in, inName, input, absolutePath(dest));
    }

private:
    ContentResult toStandardOutput(int in, const std::string& inName, const struct stat& input)
    {
        const std::optional<struct stat> output = statusIfOpen(STDOUT_FILENO);
        if (output && S_ISREG(input.st_mode) && S_ISREG(output->st_mode) && Identity::of(input) == Identity::of(*output))
            refuse(inName + " is both the input and the output"); // it would grow for ever
        // Standard output may be a pipe, or a file opened to append to: it is never rewound.
        return convert(in, inName, input, STDOUT_FILENO, StandardOutput, false);
    }

    ContentResult toFile(int in, const std::string& inName, const struct stat& input, const std::string& dest)
    {
        if (fso::FolderExists(dest))
            refuse(dest + " is a folder");
        const std::string folderPath = fso::GetParentFolderName(dest);
        if (!fso::FolderExists(folderPath))
            refuse("the folder of the new file does not exist: " + folderPath);
        if (fso::entryExists(dest)
            && m_host.message(overwriteQuestion(texts::DestinationFileExists, dest))
                != Answer::Yes)
            throw Refused{};
        const Fd folder = openFolder(folderPath);
        NewFile file(folder.get(), dest.substr(dest.rfind('/') + 1), dest, 0666 & ~creationMask());
        const ContentResult converted = convert(in, inName, input, file.fd(), dest, true);
        file.commit();
        return converted;
    }

    ContentResult convert(int in, const std::string& inName, const struct stat& input, int out,
                          const std::string& outName, bool outputRewritable)
    {
        Fd spool;
        if (!S_ISREG(input.st_mode)) {
            spool = kept(in, inName, m_host);
            in = spool.get();
        }
        const LineEnds lineEnds = m_options.crlf ? LineEnds::CrLf : LineEnds::AsRead;
        return convertContent({in, inName}, {out, outName}, &m_conversion,
                              {.lineEnds = lineEnds, .host = &m_host, .outputRewritable = outputRewritable});
    }

    const FileJobOptions& m_options;
    const JobConversion& m_conversion;
    ConsoleHost& m_host;
};

} // namespace

int runConvertFilter(const FileJobOptions& options, const std::string& source, const std::string& dest)
{
    const std::shared_ptr<const UserMappings> mappings = userMappingsFor(options);
    if (!mappings)
        return ExitRefused;
    ConsoleHost host(std::cerr, std::cerr, std::cin);
    host.policy() = options.answers;
    if (source == StandardStream) // standard input holds the text, not answers
        host.policy().askAtTerminal = host.policy().askGeneralAtTerminal = false;
    // Silent when all went well, as iconv is: standard output is the text.
    host.setOutput({.doneRows = options.verbose, .summary = options.verbose, .progressLine = false});
    host.clearStopRequest();
    const StopOnSignals stop(host);

    const std::string rowText = dest == StandardStream ? StandardOutput : absolutePath(dest);
    const Direction direction = options.direction.value_or(Direction::GBToBig); // convert asks for one first
    std::uint64_t failed = 0;
    std::uint64_t undecodable = 0;
    try {
        const JobConversion conversion(direction, options.phrases ? ConversionMode::Phrases : ConversionMode::Tables,
                                       mappings.get());
        const ContentResult converted = Filter(options, conversion, host).run(source, dest);
        const RowResult row = convertedRow(converted, direction);
        host.addRow(rowText, icons::rowIconOf(row.icon), row.text, row.icon);
        undecodable = converted.encodingClass == EncodingClass::Undecodable ? 1 : 0;
        host.setStatus(texts::ConversionDone);
    } catch (const Refused&) {
        return ExitRefused;
    } catch (const JobStopped&) {
        host.addRow(rowText, icons::Sad, texts::Stopped, icons::Stop);
        host.setStatus("转换已停止!");
    } catch (const FileError& failure) {
        host.addRow(rowText, icons::Sad, texts::Failed + std::string(failure.what()), icons::Error);
        failed = 1;
    } catch (const std::bad_alloc&) {
        host.addRow(rowText, icons::Sad, texts::Failed + std::string(texts::OutOfMemory), icons::Error);
        failed = 1;
    }
    if (failed + undecodable > 0)
        host.setStatus(withFailures(texts::ConversionDone, failed, undecodable, strictName(direction)));
    host.endJob(true);
    if (stop.signal() != 0)
        return 128 + stop.signal();
    return exitCodeOf(false, failed + undecodable);
}

} // namespace korvane::cli
