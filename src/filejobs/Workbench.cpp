// The parts of the workbench both file jobs share: the walker's listeners, the job's scope,
// refusals and the rows of failures.
#include "Workbench.h"

#include "FileSystem.h"
#include "JobTexts.h"

#include <unistd.h>

namespace korvane {

Workbench::Workbench(JobHost& host, std::string listFilePath)
    : m_host(host), CoveFile(&host), col(host, std::move(listFilePath)), m_codePage(CodePage::system())
{
    CoveFile.BeforBrowsefile = [this](const File& file) { BeforBrowsefile(file); };
    CoveFile.WalkFailed = [this](const std::string& path, const FileError& failure) {
        fileFailed(path, failure.what());
    };
}

void Workbench::AddEname()
{
    col.AddEname();
}

void Workbench::setCodePage(const CodePage& codePage)
{
    m_codePage = codePage;
    col.setCodePage(codePage);
}

// Each file of a walk goes to the step of the running job, while the work mode is that job's.
void Workbench::BeforBrowsefile(const File& poSoufile)
{
    if (m_host.workMode() == WorkMode::File && m_job.kind == JobKind::Convert) {
        m_host.setStatus(poSoufile.Path());
        ConvertFile(poSoufile);
    }
    if (m_host.workMode() == WorkMode::Replace && m_job.kind == JobKind::Replace) {
        m_host.setStatus(poSoufile.Path());
        ConverStringInFile(poSoufile);
    }
    fileDone();
}

Workbench::JobScope::JobScope(Workbench& workbench, JobKind kind, int way) : m_workbench(workbench)
{
    workbench.m_job = RunningJob{};
    workbench.m_job.kind = kind;
    workbench.m_job.way = way;
    workbench.m_job.wholeFolder = workbench.m_host.wholeFolder();
    workbench.m_job.lineEnds = workbench.m_lineEnds;
}

Workbench::JobScope::~JobScope()
{
    m_workbench.m_job.kind = JobKind::None;
    m_workbench.m_host.setProgress(0, 0);
}

void Workbench::fileFailed(const std::string& rowText, const std::string& reason)
{
    m_host.addRow(rowText, "sad", "失败: " + reason, "error");
    ++m_job.result.filesFailed;
}

void Workbench::fileDone()
{
    m_host.setProgress(++m_job.filesDone, m_job.filesTotal);
}

bool Workbench::refuse(const std::string& text, MessageIcon icon, const std::string& title)
{
    m_host.message(notice(text, icon, title));
    return false;
}

bool Workbench::prepareFolder(const std::string& folder)
{
    try {
        if (!fso::FolderExists(folder))
            clsFile::BuildFolder(folder);
    } catch (const FileError& failure) {
        return refuse(std::string("无法创建文件夹: ") + failure.what(), MessageIcon::Critical, "有错发生");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return refuse("文件夹不可写入: " + folder, MessageIcon::Critical);
    return true;
}

} // namespace korvane
