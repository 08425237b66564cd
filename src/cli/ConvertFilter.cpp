#include "ConvertFilter.h"

#include "Command.h"
#include "FileJobOptions.h"
#include "TerminalText.h"

#include "ContentConversion.h"
#include "JobTexts.h"
#include "NewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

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

// An unnamed file in the temporary folder, gone when closed.
Fd unnamedTemporaryFile()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    Fd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file && (errno == EOPNOTSUPP || errno == EISDIR)) { // no unnamed files there
        std::string name = folder + "/korvane-XXXXXX";
        file = Fd(::mkostemp(name.data(), O_CLOEXEC));
        if (file)
            ::unlink(name.c_str());
    }
    if (!file)
        throw errnoError("Cannot make a temporary file in", folder);
    return file;
}

// The content functions are handed a file, as the file jobs hand them one, which they may read
// more than once; a pipe or a terminal can be read once only, so its bytes are first kept in an
// unnamed temporary file. A stop request ends the keeping at the next block.
Fd kept(int in, const std::string& name, JobHost& host)
{
    Fd spool = unnamedTemporaryFile();
    const std::unique_ptr<char[]> buffer(new char[DefaultBlockSize]);
    for (;;) {
        yieldOrStop(&host);
        const ssize_t got = ::read(in, buffer.get(), DefaultBlockSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw errnoError("Cannot read", name);
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(spool.get(), buffer.get() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR)
                throw errnoError("Cannot write the temporary copy of", name);
            done += put > 0 ? put : 0;
        }
    }
    if (::lseek(spool.get(), 0, SEEK_SET) != 0)
        throw errnoError("Cannot read", name);
    return spool;
}

class Filter {
public:
    Filter(const FileJobOptions& options, ConsoleHost& host) : m_options(options), m_host(host) {}

    // Throws Refused, JobStopped, FileError.
    void run(const std::string& source, const std::string& dest)
    {
        Fd opened;
        int in = STDIN_FILENO;
        std::string inName = StandardInput;
        if (source != StandardStream) {
            inName = absolutePath(source);
            opened = Fd(::open(inName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
            if (!opened)
                refuse(errnoError("Cannot open", inName).what());
            in = opened.get();
        }
        const struct stat input = statusOf(in, inName);
        if (S_ISDIR(input.st_mode))
            refuse(inName + " is a folder; a folder tree is converted with --folder SOURCE DEST");
        if (dest == StandardStream)
            toStandardOutput(in, inName, input);
        else
            toFile(in, inName, input, absolutePath(dest));
    }

private:
    void toStandardOutput(int in, const std::string& inName, const struct stat& input)
    {
        struct stat output {};
        if (::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(input.st_mode) && S_ISREG(output.st_mode)
            && Identity::of(input) == Identity::of(output))
            refuse(inName + " is both the input and the output"); // it would grow for ever
        convert(in, inName, input, STDOUT_FILENO, StandardOutput);
    }

    void toFile(int in, const std::string& inName, const struct stat& input, const std::string& dest)
    {
        if (fso::FolderExists(dest))
            refuse(dest + " is a folder");
        const std::string folderPath = fso::GetParentFolderName(dest);
        if (!fso::FolderExists(folderPath))
            refuse("the folder of the new file does not exist: " + folderPath);
        if (fso::EntryExists(dest)
            && m_host.message(question("目标文件已经存在!要继续吗?", Answer::Yes, MessageIcon::Question, "系统提示"))
                != Answer::Yes)
            throw Refused{};
        const Fd folder = openFolder(folderPath);
        NewFile file(folder.get(), dest.substr(dest.rfind('/') + 1), dest, 0666 & ~creationMask());
        convert(in, inName, input, file.fd(), dest);
        file.commit();
    }

    void convert(int in, const std::string& inName, const struct stat& input, int out, const std::string& outName)
    {
        Fd spool;
        if (!S_ISREG(input.st_mode)) {
            spool = kept(in, inName, m_host);
            in = spool.get();
        }
        const LineEnds lineEnds = m_options.crlf ? LineEnds::CrLf : LineEnds::AsRead;
        convertContent({in, inName}, {out, outName}, static_cast<Direction>(m_options.way),
                       {.lineEnds = lineEnds, .host = &m_host});
    }

    const FileJobOptions& m_options;
    ConsoleHost& m_host;
};

} // namespace

int runConvertFilter(const FileJobOptions& options, const std::string& source, const std::string& dest)
{
    ConsoleHost host(std::cerr, std::cerr, std::cin);
    host.policy() = options.answers;
    if (source == StandardStream) // standard input holds the text, not answers
        host.policy().askAtTerminal = host.policy().askGeneralAtTerminal = false;
    host.setFileJobOutput(options.quiet, false);
    host.clearStopRequest();
    const StopOnSignals stop(host);

    const std::string rowText = dest == StandardStream ? StandardOutput : absolutePath(dest);
    std::uint64_t failed = 0;
    try {
        Filter(options, host).run(source, dest);
        host.addRow(rowText, "happy", "OK!", "ok2");
        host.setStatus("转换完成!");
    } catch (const Refused&) {
        return ExitRefused;
    } catch (const JobStopped&) {
        host.addRow(rowText, "sad", texts::Stopped, "stop");
        host.setStatus("转换已停止!");
    } catch (const FileError& failure) {
        host.addRow(rowText, "sad", texts::Failed + std::string(failure.what()), "error");
        failed = 1;
    } catch (const std::bad_alloc&) {
        host.addRow(rowText, "sad", texts::Failed + std::string(texts::OutOfMemory), "error");
        failed = 1;
    }
    if (failed > 0)
        host.setStatus(withFailures("转换完成!", failed));
    if (!options.quiet || failed > 0 || stop.signal() != 0)
        host.printSummary();
    if (stop.signal() != 0)
        return 128 + stop.signal();
    return exitCodeOf(false, failed);
}

} // namespace korvane::cli
