// The file conversion job: Start with its checks, ConvertFile and ProcessText.
#include "Workbench.h"

#include "FileSystem.h"
#include "JobTexts.h"
#include "TextFileConversion.h"

namespace korvane {

JobResult Workbench::Start(int way)
{
    if (running())
        return JobResult{.refused = true};
    JobScope scope(*this, JobKind::Convert, way);
    CoveFile.way = way;
    CoveFile.SourceFolder = m_host.fieldText(Field::Text1);
    CoveFile.DestFolder = m_host.fieldText(Field::Text2);
    bool ready = false;
    try {
        ready = m_job.wholeFolder ? checkFolderCase() : checkSingleFileCase();
    } catch (const FileError& failure) {
        ready = refuse(failure.what(), MessageIcon::Critical, "有错发生");
    }
    if (!ready)
        return JobResult{.refused = true};

    m_host.setStatus("开始转换...");
    try {
        if (m_job.wholeFolder) {
            const Folder source(CoveFile.SourceFolder);
            m_job.filesTotal = countFiles(source, true);
            m_host.setProgress(0, m_job.filesTotal);
            CoveFile.BrowseFiles(source, true, true);
        } else {
            m_job.filesTotal = 1;
            m_host.setProgress(0, 1);
            ConvertFile(File(CoveFile.SourceFolder));
            fileDone();
        }
    } catch (const FileError& failure) { // the source went away after the checks
        fileFailed(CoveFile.SourceFolder, failure.what());
    }
    m_host.setStatus(withFailures("转换完成!", m_job.result.filesFailed));
    return m_job.result;
}

bool Workbench::checkFolderCase()
{
    if (!fso::FolderExists(CoveFile.SourceFolder))
        return refuse("源文件夹不存在!", MessageIcon::Critical);
    if (CoveFile.DestFolder.empty())
        return refuse("请指定存放位置!", MessageIcon::Information);
    if (isBareName(CoveFile.DestFolder)) {
        CoveFile.DestFolder = fso::JoinPath(fso::HomeFolder(), CoveFile.DestFolder);
        m_host.setFieldText(Field::Text2, CoveFile.DestFolder);
    }
    // The textual test catches what was typed; the resolved one also a destination reached
    // through "..", a link or a second spelling of the source.
    const std::string source = fso::ResolvePath(CoveFile.SourceFolder);
    const std::string dest = fso::ResolvePath(CoveFile.DestFolder);
    if (trimmed(CoveFile.DestFolder).find(trimmed(CoveFile.SourceFolder)) != std::string::npos
        || fso::IsSameOrInside(dest, source))
        return refuse("目标文件夹不能是源文件夹的子文件夹或与源文件夹相同!", MessageIcon::Information);
    m_job.sourceRoot = source;
    m_job.destHoldsSource = fso::IsSameOrInside(source, dest);
    if (fso::FolderExists(CoveFile.DestFolder)) {
        if (m_host.message(question("目标文件夹已经存在!要继续吗?", Answer::Yes, MessageIcon::Question, "系统提示")) != Answer::Yes)
            return false;
    }
    return prepareFolder(CoveFile.DestFolder);
}

bool Workbench::checkSingleFileCase()
{
    if (!fso::FileExists(CoveFile.SourceFolder))
        return refuse("源文件不存在!", MessageIcon::Critical);
    if (CoveFile.DestFolder.empty())
        return refuse("请在\"存放于\"文本框中指定新文件名!", MessageIcon::Information);
    if (isBareName(CoveFile.DestFolder)) { // it has no folder to be made in
        CoveFile.DestFolder = fso::JoinPath(fso::HomeFolder(), CoveFile.DestFolder);
        m_host.setFieldText(Field::Text2, CoveFile.DestFolder);
    }
    if (sameFile(CoveFile.SourceFolder, CoveFile.DestFolder))
        return refuse("新文件不能是源文件本身!", MessageIcon::Information);
    if (fso::FolderExists(CoveFile.DestFolder))
        return refuse("新文件名是一个已有的文件夹: " + CoveFile.DestFolder, MessageIcon::Information);
    if (fso::FileExists(CoveFile.DestFolder)) {
        if (m_host.message(question("目标文件已经存在!要继续吗?", Answer::Yes, MessageIcon::Question, "系统提示")) != Answer::Yes)
            return false;
    }
    return prepareFolder(fso::GetParentFolderName(CoveFile.DestFolder));
}

// Converts a text file, copies any other file (folder case) or refuses it (single file), and
// adds the file's row. A failure gets its own row; the existing target is then as it was.
void Workbench::ConvertFile(const File& poSoufile)
{
    std::string target = poSoufile.Path();
    try {
        target = m_job.wholeFolder ? CoveFile.MirrorFolder(poSoufile.Path()) : CoveFile.DestFolder;
        // A destination that holds the source maps a deeper source file onto a shallower one.
        if (m_job.destHoldsSource && fso::IsSameOrInside(fso::ResolvePath(target), m_job.sourceRoot))
            throw FileError("新文件会落在源文件夹中: " + target);
        if (col.EnameExists(poSoufile) == "YES") {
            ProcessText(poSoufile, target);
            m_host.addRow(target, "happy", "OK!", "ok2");
        } else if (m_job.wholeFolder) {
            poSoufile.Copy(target);
            m_host.addRow(target, "sad", "Copied", "ok");
        } else {
            // The user agreed to replace the file standing there; the replacement is refused.
            // (Removing a file needs no write permission on it here, so its bits stay as they are.)
            if (fso::FileExists(target))
                fso::DeleteFile(target);
            m_host.addRow("该文件类型是(或是指定的)不可转换的类型!", "sad", "Cancel", "donot");
        }
        ++m_job.result.filesHandled;
    } catch (const FileError& failure) {
        fileFailed(target, failure.what());
    }
}

void Workbench::ProcessText(const File& poSoufile, const std::string& DestFileName)
{
    convertTextFile(poSoufile, DestFileName, m_job.way, m_job.lineEnds, &m_host);
}

} // namespace korvane
