// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the workbench both file jobs share: the walker's listeners, the job's scope and
// skeleton, refusals and the rows of failures.
#include "Workbench.h"

#include "JobStop.h"
#include "JobTexts.h"

#include <new>

namespace korvane {

// The walker's callbacks below capture this, which is why a Workbench cannot be copied. The
// text-type list takes over the list file path, and the code page starts as the system's.
Workbench::Workbench(JobHost& host, std::string listFilePath)
    : m_host(host), CoveFile(&host), col(host, std::move(listFilePath)), m_codePage(CodePage::system())
{
    CoveFile.BeforBrowsefile = [this](const File& file) { BeforBrowsefile(file); };
    CoveFile.WalkFailed = [this](const std::string& path, const FileError& failure) {
        fileFailed(path, failure.what());
    };
    CoveFile.WalkSkipped = [this](const std::string& path, clsFile::Skip reason) {
        // Any reason other than DestinationFolder is reported as a file walked before.
        skipped(path, reason == clsFile::Skip::DestinationFolder ? texts::DestinationFolder : texts::WalkedBefore);
    };
}

void Workbench::AddEname()
{
    col.AddEname();
}

void Workbench::setCodePage(const CodePage& codePage)
{
    m_codePage = codePage;
    // The text-type list gets the same code page, so its preview decodes files the way the jobs
    // do.
    col.setCodePage(codePage);
}

void Workbench::forceEncoding(const CodePage& encoding)
{
    setCodePage(encoding);
    // Only runJob reads this flag. For a replace job it names the code page in the final status.
    m_encodingForced = true;
}

// Each file of a walk goes to the step of the running job, while the work mode is that job's.
void Workbench::BeforBrowsefile(const File& poSoufile)
{
    m_job.current = poSoufile.Path();
    // A conversion needs File mode and a replace job needs Replace mode. If the host's mode no
    // longer matches, or no job runs, the file gets no step but is still counted as done.
    const WorkMode jobMode = m_job.kind == JobKind::Convert ? WorkMode::File : WorkMode::Replace;
    if (m_job.kind != JobKind::None && m_host.workMode() == jobMode) {
        m_host.setStatus(poSoufile.Path());
        fileStep(poSoufile);
    }
    // This is not reached when the step throws, so current still names the file for the stop row.
    m_job.current.clear();
    fileDone();
}

void Workbench::fileStep(const File& poSoufile)
{
    if (m_job.kind == JobKind::Convert)
        ConvertFile(poSoufile);
    else
        ConverStringInFile(poSoufile);
}

Workbench::JobScope::JobScope(Workbench& workbench, JobKind kind, Direction family) : m_workbench(workbench)
{
    // The whole RunningJob is reset, which clears the last job's result, queue and counts.
    workbench.m_job = RunningJob{};
    workbench.m_job.kind = kind;
    workbench.m_job.family = family;
    workbench.m_job.wholeFolder = workbench.m_host.wholeFolder();
    // The line ends are copied here, so a setLineEnds call during the job does not reach it.
    workbench.m_job.lineEnds = workbench.m_lineEnds;
}

Workbench::JobScope::~JobScope()
{
    // The helper queue goes before the conversion: its tasks must end while the conversion they
    // use still exists.
    m_workbench.m_job.files.reset(); // its tasks use the job's conversion
    m_workbench.m_job.kind = JobKind::None;
    m_workbench.m_job.destFolder = Fd();
    m_workbench.m_job.conversion.reset();
    m_workbench.m_host.setProgress(0, 0);
}

void Workbench::runJob(const std::string& startText, const std::string& source,
                       const std::function<std::string(bool stopped)>& finalText)
{
    m_host.setStatus(startText);
    // A folder walk's total is not yet known, so it starts at 0. A single file has a total of 1.
    m_host.setProgress(0, m_job.wholeFolder ? 0 : 1);
    std::string stoppedAt;
    try {
        if (m_job.wholeFolder) {
            // The conversion rebuilds the tree under its destination, which its walk never enters;
            // the replace job rewrites files where they are.
            const bool mirror = m_job.kind == JobKind::Convert;
            if (mirror) {
                const Fd dest = openFolder(CoveFile.DestFolder);
                // The walker is told the destination folder's identity, so a destination inside
                // the source tree is never walked.
                CoveFile.avoidFolder(Identity::of(statusOf(dest.get(), CoveFile.DestFolder)));
            }
            CoveFile.BrowseFiles(Folder(source), true, mirror);
        } else {
            m_job.current = source;
            fileStep(File(source));
            m_job.current.clear();
            fileDone();
        }
    } catch (const JobStopped&) {
        m_job.result.stopped = true;
        // A stop between files, when no file is current, gets its row on the source folder.
        stoppedAt = m_job.current.empty() ? CoveFile.SourceFolder : m_job.current;
    } catch (const FileError& failure) { // the source went away after the checks
        fileFailed(CoveFile.SourceFolder, failure.what());
    } catch (const std::bad_alloc&) {
        fileFailed(CoveFile.SourceFolder, texts::OutOfMemory);
    }
    // This runs after a stop or failure too. It waits for every converting file and adds its row,
    // then puts the queued rewrites in place, so finished files stay.
    addConvertedRows(0);
    putRewritesInPlace();
    if (m_job.replacedFiles)
        m_job.replacedFiles->finish();
    if (m_job.result.stopped)
        report(stoppedAt, icons::Sad, texts::Stopped, icons::Stop);
    // The code page is named only for a replace job whose encoding was forced.
    const bool forced = m_job.kind == JobKind::Replace && m_encodingForced;
    m_host.setStatus(withFailures(finalText(m_job.result.stopped), m_job.result.filesFailed, m_job.result.filesUndecodable,
                                  forced ? m_codePage.name() : std::string(), m_job.result.filesUnsure,
                                  m_job.result.filesInTarget));
}

// "N files handled": how far a stopped job got.
std::string Workbench::handledSoFar() const
{
    // filesDone counts every file announced by the walk, including those the mode check passed
    // over.
    return "已处理" + std::to_string(m_job.filesDone) + "个文件";
}

void Workbench::report(const std::string& text, const std::string& smallIcon, const std::string& result,
                       const std::string& resultIcon)
{
    // While rewrites wait in the queue, later rows go behind them to keep the walk's order. The
    // queue's own rows are let through while it is being emptied.
    if (m_job.queue.empty() || m_job.addingQueuedRows)
        m_host.addRow(text, smallIcon, result, resultIcon);
    else
        m_job.queue.push_back({text, smallIcon, result, resultIcon, Fd(), Fd(), nullptr, {}, {}, nullptr});
}

void Workbench::skipped(const std::string& rowText, const std::string& reason)
{
    report(rowText, icons::Sad, texts::Skipped + reason, icons::Exclem);
}

void Workbench::fileFailed(const std::string& rowText, const std::string& reason)
{
    report(rowText, icons::Sad, texts::Failed + reason, icons::Error);
    // Every failure row, including one outside the per-file steps, counts once.
    ++m_job.result.filesFailed;
}

void Workbench::addTextRow(const std::string& rowText, const RowResult& row, const ContentResult& found)
{
    // A file already in the target class is not counted as undecodable.
    if (found.encodingClass == EncodingClass::Undecodable && !found.inTarget)
        ++m_job.result.filesUndecodable;
    if (found.unsure)
        ++m_job.result.filesUnsure;
    if (found.inTarget)
        ++m_job.result.filesInTarget;
    report(rowText, icons::rowIconOf(row.icon), row.text, row.icon);
}

void Workbench::fileDone()
{
    ++m_job.filesDone;
    // A walk counts as it goes: the total is what it has listed so far.
    const std::uint64_t total = m_job.wholeFolder ? CoveFile.entriesFound() : 1;
    // The max keeps the total at least the count done: with 5 done and 3 listed, progress shows 5
    // of 5.
    m_host.setProgress(m_job.filesDone, std::max(total, m_job.filesDone));
}

bool Workbench::refuse(const std::string& text, MessageIcon icon, const std::string& title, const std::string& subject)
{
    Message message = notice(text, icon, title);
    message.subject = subject;
    m_host.message(message);
    return false;
}

bool Workbench::sourceExists(const std::string& source, const std::string& notRegular)
{
    // A folder job checks only that the folder exists. The special-file check applies to single
    // files.
    if (m_job.wholeFolder)
        return fso::FolderExists(source) || refuse(texts::NoSourceFolder, MessageIcon::Critical, texts::NoticeTitle, source);
    // This comes before FileExists, so a FIFO, socket or device gets the notRegular text rather
    // than the missing-file text.
    if (fso::specialExists(source))
        return refuse(notRegular, MessageIcon::Critical, texts::NoticeTitle, source);
    return fso::FileExists(source) || refuse(texts::NoSourceFile, MessageIcon::Critical, texts::NoticeTitle, source);
}

bool Workbench::prepareFolder(const std::string& folder)
{
    try {
        if (!fso::FolderExists(folder))
            clsFile::BuildFolder(folder);
    } catch (const FileError& failure) {
        return refuse(std::string("无法创建文件夹: ") + failure.what(), MessageIcon::Critical, texts::ErrorTitle, folder);
    }
    // Writability is checked even for a folder that already existed.
    if (!fso::canWriteIn(folder))
        return refuse("文件夹不可写入: " + folder, MessageIcon::Critical);
    return true;
}

} // namespace korvane
