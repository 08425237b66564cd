// The find-and-replace job: StartConverOnly, ConverStringInFile and ConverText.
#include "Workbench.h"

#include "ContentReplace.h"
#include "FileDescriptor.h"
#include "FileSystem.h"
#include "JobTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {
namespace {

// The temporary file beside the file NAME: "tmp" + NAME when no file has that name, otherwise a
// fresh name. Created here, exclusively, so no existing file is ever opened or replaced. Returns
// it open for writing and sets path.
int createRewriteFile(const std::string& folder, const std::string& name, std::string& path)
{
    path = fso::JoinPath(folder, "tmp" + name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    if (errno != EEXIST && errno != ENAMETOOLONG)
        throw FileError("Cannot create " + path + ": " + std::strerror(errno));
    return openTemporaryFile(folder, "tmp" + name, path);
}

// The file a path names: a link is followed, so the file it names is rewritten and the link
// stays as it is.
std::string fileBehind(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return path;
    return fso::ResolvePath(path);
}

TextSearcher::Characters charactersOf(const CodePage& codePage)
{
    const std::string name = upperCased(codePage.name());
    return name == "UTF-8" || name == "UTF8" ? TextSearcher::Characters::Utf8
                                             : TextSearcher::Characters::DoubleByte;
}

} // namespace

JobResult Workbench::StartConverOnly(int way)
{
    if (running())
        return JobResult{.refused = true};
    JobScope scope(*this, JobKind::Replace, way);
    CoveFile.way = way;
    CoveFile.SourceFolder = m_host.fieldText(Field::Text1);
    if (m_host.fieldText(Field::Text2).empty())
        return JobResult{.refused = true};
    if (m_job.wholeFolder && !fso::FolderExists(CoveFile.SourceFolder)) {
        refuse("源文件夹不存在!", MessageIcon::Critical);
        return JobResult{.refused = true};
    }
    if (!m_job.wholeFolder && !fso::FileExists(CoveFile.SourceFolder)) {
        refuse("源文件不存在!", MessageIcon::Critical);
        return JobResult{.refused = true};
    }
    if (!takeFindAndReplaceTexts())
        return JobResult{.refused = true};

    m_host.setStatus("开始查找...");
    m_replacements = 0;
    m_replacementsShown = 0;
    try {
        if (m_job.wholeFolder) {
            const Folder folder(trimmed(CoveFile.SourceFolder));
            m_job.filesTotal = countFiles(folder, true);
            m_host.setProgress(0, m_job.filesTotal);
            CoveFile.BrowseFiles(folder, true, false);
        } else {
            m_job.filesTotal = 1;
            m_host.setProgress(0, 1);
            ConverStringInFile(File(CoveFile.SourceFolder));
            fileDone();
        }
    } catch (const FileError& failure) { // the source went away after the checks
        fileFailed(CoveFile.SourceFolder, failure.what());
    }
    m_host.setStatus(withFailures("替换完成!(共替换了" + std::to_string(m_replacements) + "处)",
                                  m_job.result.filesFailed));
    return m_job.result;
}

// The find and replace texts as bytes of the code page, taken once for the whole job.
bool Workbench::takeFindAndReplaceTexts()
{
    const auto find = m_codePage.encode(m_host.fieldText(Field::Text2));
    const auto replace = m_codePage.encode(m_host.fieldText(Field::Text3));
    if (!find || !replace)
        return refuse("查找或替换字符中有" + m_codePage.name() + "编码不能表示的字符!", MessageIcon::Critical);
    m_job.find.emplace(*find, charactersOf(m_codePage));
    m_job.replace = *replace;
    return true;
}

void Workbench::ConverStringInFile(const File& poSoufile)
{
    const std::string path = poSoufile.Path();
    if (col.EnameExists(poSoufile) != "YES") {
        if (m_job.wholeFolder)
            m_host.addRow(path, "sad", "略过", "ok");
        else
            m_host.addRow("该文件类型是(或是指定的)不可转换的类型!", "sad", "Cancel", "donot");
        ++m_job.result.filesHandled;
        return;
    }
    try {
        if (ConverText(poSoufile))
            m_host.addRow(path, "happy", "OK!", "ok2");
        else
            m_host.addRow(path, "happy", "无匹配,未改动", "ok");
        ++m_job.result.filesHandled;
    } catch (const JobStopped& stopped) { // asked for: no message box
        fileFailed(path, stopped.what());
    } catch (const FileError& failure) {
        m_host.message(notice("在查找替换" + path + "文件时发生错误\r错误原因是:" + failure.what(),
                              MessageIcon::None, "提示"));
        fileFailed(path, failure.what());
    }
}

// Writes the file with its matches replaced to a temporary file beside it, then puts that in
// the file's place by one rename: at no moment is the file missing or partly written, and on
// failure the file is as it was and the temporary file is gone. A file without a match is not
// written at all.
bool Workbench::ConverText(const File& poSoufile)
{
    const std::string file = fileBehind(poSoufile.Path());
    const FileDescriptor input = FileDescriptor::openForReading(file);
    const struct stat original = input.status();
    std::string temporary;
    FileDescriptor output;
    const auto openOutput = [&]() -> const FileDescriptor& {
        std::string path; // named as ours only once created, so a failure removes nobody's file
        const int fd = createRewriteFile(fso::GetParentFolderName(file), File::listed(file).Name(), path);
        temporary = path;
        output = FileDescriptor(fd, temporary);
        return output;
    };
    ContentResult result;
    try {
        result = replaceContent(input, openOutput, *m_job.find, m_job.replace,
                                {.lineEnds = m_job.lineEnds, .host = &m_host},
                                [this](std::uint64_t lines) { showReplacementCount(m_replacements + static_cast<std::int64_t>(lines)); });
        if (!result.matched)
            return false;
        // Owner first: giving a file away clears its set-user-ID bits, which the mode then sets.
        static const uid_t user = ::geteuid();
        static const gid_t group = ::getegid();
        if (original.st_uid != user || original.st_gid != group)
            output.setOwner(original.st_uid, original.st_gid);
        output.setPermissions(original.st_mode & 07777);
        output.close();
        fso::RenameFile(temporary, file);
    } catch (...) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        throw;
    }
    m_replacements += static_cast<std::int64_t>(result.linesChanged);
    showReplacementCount(m_replacements, true);
    return true;
}

// "替换了N处" on the status line: at most every 15 ms while lines change, so a file with a match
// on every line does not spend its time repainting; `now` forces the last value out.
void Workbench::showReplacementCount(std::int64_t count, bool now)
{
    const auto time = std::chrono::steady_clock::now();
    if (count == m_replacementsShown || (!now && time - m_statusShownAt < std::chrono::milliseconds(15)))
        return;
    m_host.setStatus("替换了" + std::to_string(count) + "处");
    m_replacementsShown = count;
    m_statusShownAt = time;
}

} // namespace korvane
