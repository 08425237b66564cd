// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertFilter.h"

#include "Command.h"
#include "FileJobOptions.h"
#include "TerminalText.h"

#include "ClassRow.h"
#include "ContentConversion.h"
#include "ConversionPass.h"
#include "FileEncoding.h"
#include "JobTexts.h"
#include "NewFile.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <vector>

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

// How much of a stream is read before anything is converted, to decide its encoding class: the
// whole of most texts that come through a pipe, and little memory for any.
constexpr std::size_t ReadAheadSize = 1 << 20;

// The encoding a text read as a stream is in, decided from its first bytes `ahead` (the whole
// text when `whole`): a stream cannot be read twice, so the encoding is fixed before the first
// byte is converted. A stream's encoding is decided here and nowhere else (a file's is found as
// the file form finds it: ContentConversion.h).
Detection encodingOfStream(std::string_view ahead, bool whole, Direction direction)
{
    // No character of any class runs across a byte below 0x80 (a legacy pair's lead is 0x81 or
    // above, UTF-8 never has one inside a character): cut after the last, no character is cut.
    if (!whole) {
        const auto lastAscii = std::find_if(ahead.rbegin(), ahead.rend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (lastAscii != ahead.rend())
            ahead = ahead.substr(0, static_cast<std::size_t>(ahead.rend() - lastAscii));
    }
    return detectEncoding(ahead, sourceFamily(direction));
}

// The first `most` bytes of a stream, fewer when it ends before. A stop request ends the reading
// at the next block, or at once while the stream is silent.
std::string readAhead(int in, const std::string& name, std::size_t most, JobHost& host)
{
    std::string ahead(most, '\0');
    ReadOnce stream(in, name, {}, &host);
    std::size_t got = 0;
    while (got < most) {
        yieldOrStop(&host);
        const std::size_t read = stream.readAt(ahead.data() + got, std::min<std::size_t>(most - got, DefaultBlockSize), got);
        if (read == 0)
            break;
        got += read;
    }
    ahead.resize(got);
    return ahead;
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
        const std::string name = dest.substr(dest.rfind('/') + 1);
        // Replaced only as it is now: not when another program writes it meanwhile.
        const std::optional<FileVersion> before = versionAt(folder.get(), name, dest);
        NewFile file(folder.get(), name, dest, 0666 & ~creationMask());
        const ContentResult converted = convert(in, inName, input, file.fd(), dest, true);
        file.commit(before);
        return converted;
    }

    ContentResult convert(int in, const std::string& inName, const struct stat& input, int out,
                          const std::string& outName, bool outputRewritable)
    {
        const LineEnds lineEnds = m_options.crlf ? LineEnds::CrLf : LineEnds::AsRead;
        const StreamSettings settings{.lineEnds = lineEnds, .host = &m_host, .outputRewritable = outputRewritable};
        // A file is read from its start, as the file form reads it; standard input moved on
        // from there (a file a script has read part of) is read from where it is, as a stream.
        if (!S_ISREG(input.st_mode) || ::lseek(in, 0, SEEK_CUR) > 0)
            return convertStream(in, inName, {out, outName}, settings);
        const ContentResult converted = convertContent({in, inName}, {out, outName}, &m_conversion, settings);
        checkUnchanged(in, FileVersion::of(input), changed::Source);
        return converted;
    }

    // A stream is converted as it comes, in the class its first bytes decide, so that memory
    // stays bounded and output begins before the stream ends. Bytes after them that do not fit
    // that class fail the conversion: its output is not what the file form would give.
    ContentResult convertStream(int in, const std::string& inName, const OpenFile& out, const StreamSettings& settings)
    {
        std::string ahead = readAhead(in, inName, ReadAheadSize, m_host);
        ContentResult result;
        noteDetection(result, encodingOfStream(ahead, ahead.size() < ReadAheadSize, m_conversion.direction()),
                      m_conversion.direction());
        ReadOnce stream(in, inName, std::move(ahead), &m_host);
        const OpenFile input(in, inName, stream);
        BlockOutput output(out, settings.lineEnds);
        if (isUtf16(result.encodingClass) || result.inTarget) // a copy is byte for byte
            output.keepLineEnds();
        if (result.inTarget) {
            copyStream(input, output);
            output.finish();
            result.bytesWritten = output.written();
            return result;
        }
        const PassResult pass = convertPass(input, output, m_conversion, result.encodingClass, settings, {});
        output.finish();
        result.keptInvalid = !pass.valid && result.encoding == TextEncoding::Gb18030;
        if (!pass.valid && !result.keptInvalid)
            throw FileError("编码按前" + std::to_string(ReadAheadSize >> 20) + "MB判定为"
                            + std::string(encodingName(result.encoding)) + ", 其后却有不是该编码的字节; "
                            + "请以文件形式转换(korvane-cli convert SOURCE DEST), 按全文判定编码");
        result.bytesWritten = output.written();
        result.fills = pass.fills;
        return result;
    }

    // A stream already in the target encoding, as it comes.
    void copyStream(const OpenFile& input, BlockOutput& output)
    {
        std::vector<char> block(DefaultBlockSize);
        std::uint64_t offset = 0;
        for (;;) {
            yieldOrStop(&m_host);
            const std::size_t got = input.readAt(block.data(), block.size(), offset);
            if (got == 0)
                return;
            output.source(block.data(), got);
            offset += got;
        }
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
    std::uint64_t unsure = 0;
    std::uint64_t inTarget = 0;
    try {
        const JobConversion conversion(direction, options.phrases ? ConversionMode::Phrases : ConversionMode::Tables,
                                       mappings.get());
        const ContentResult converted = Filter(options, conversion, host).run(source, dest);
        const RowResult row = convertedRow(converted, direction);
        host.addRow(rowText, icons::rowIconOf(row.icon), row.text, row.icon);
        undecodable = converted.encodingClass == EncodingClass::Undecodable && !converted.inTarget ? 1 : 0;
        unsure = converted.unsure ? 1 : 0;
        inTarget = converted.inTarget ? 1 : 0;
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
    if (failed + undecodable + unsure + inTarget > 0)
        host.setStatus(withFailures(texts::ConversionDone, failed, undecodable, {}, unsure, inTarget));
    host.endJob(true);
    if (stop.signal() != 0)
        return 128 + stop.signal();
    return exitCodeOf(false, failed + undecodable + unsure);
}

} // namespace korvane::cli
