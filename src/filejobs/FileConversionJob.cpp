// SPDX-License-Identifier: GPL-3.0-or-later
// The file conversion job: Start with its checks, ConvertFile and ProcessText.
#include "Workbench.h"

#include "ContentConversion.h"
#include "ConversionPass.h"
#include "JobStop.h"
#include "JobTexts.h"
#include "NewFile.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace korvane {
namespace {

constexpr const char* NotRegularSource = "源文件不是普通文件(是管道、套接字或设备), 不能转换!";

// The permission bits of a new file made from `source`, as cp gives them: the source's less the
// umask, and no set-user-ID or set-group-ID bit unless the new file has the source's owner.
Attributes newFileMode(const struct stat& source)
{
    Attributes bits = source.st_mode & 07777 & ~creationMask();
    if (source.st_uid != effectiveUser() || source.st_gid != effectiveGroup())
        bits &= ~static_cast<Attributes>(S_ISUID | S_ISGID);
    return bits;
}

// Gives the new file the bits the umask could not (set-user-ID and the like) and puts it in place
// while its name holds what it held when the file was begun (`before`).
void putInPlace(NewFile& file, const struct stat& source, int folder, const std::string& name,
                const std::optional<FileVersion>& before, WrittenEntries& written)
{
    if (newFileMode(source) & 07000)
        file.setMode(newFileMode(source));
    written.put(
        folder, name, file.path(),
        [&] {
            file.commit(before);
            return file.identity();
        },
        file.identity());
}

} // namespace

JobResult Workbench::Start(int way)
{
    if (running())
        return JobResult{.refused = true};
    const std::optional<Direction> direction = directionOf(way);
    JobScope scope(*this, JobKind::Convert, direction.value_or(Direction::GBToBig));
    if (direction) { // otherwise every file is copied unchanged
        m_job.mappings = m_mappings;
        m_job.conversion = std::make_unique<JobConversion>(*direction, m_conversionMode, m_job.mappings.get());
    }
    CoveFile.way = way;
    CoveFile.SourceFolder = m_host.fieldText(Field::Text1);
    CoveFile.DestFolder = m_host.fieldText(Field::Text2);
    bool ready = false;
    try {
        ready = m_job.wholeFolder ? checkFolderCase() : checkSingleFileCase();
    } catch (const FileError& failure) {
        ready = refuse(failure.what(), MessageIcon::Critical, texts::ErrorTitle);
    }
    if (!ready)
        return JobResult{.refused = true};
    if (m_job.wholeFolder) {
        creationMask(); // read now, while no other thread of the job makes files
        m_job.files = std::make_unique<HelperQueue>(true, HelperQueue::Tasks::TwoAtOnce);
    }

    runJob("开始转换...", CoveFile.SourceFolder, [&](bool stopped) {
        return stopped ? "转换已停止! " + handledSoFar() : std::string(texts::ConversionDone);
    });
    return m_job.result;
}

// The checks work on the paths made absolute and normal, as a shell would take them; the walk
// and the rows use them too.
bool Workbench::checkFolderCase()
{
    const std::string source = fso::normalPath(CoveFile.SourceFolder);
    if (!sourceExists(source, NotRegularSource))
        return false;
    if (CoveFile.DestFolder.empty())
        return refuse("请指定存放位置!", MessageIcon::Information, texts::NoticeTitle, source);
    const std::string dest = destinationPath();
    // Inside by path components as typed, by the paths links lead to, and by identity.
    if (fso::isSameOrInside(dest, source) || fso::isSameOrInside(fso::resolvePath(dest), fso::resolvePath(source))
        || fso::isBelowFolder(dest, source))
        return refuse("目标文件夹不能是源文件夹的子文件夹或与源文件夹相同!", MessageIcon::Information, texts::NoticeTitle, dest);
    if (fso::FolderExists(dest) && m_host.message(overwriteQuestion("目标文件夹已经存在!要继续吗?", dest)) != Answer::Yes)
        return false;
    if (!prepareFolder(dest))
        return false;
    CoveFile.SourceFolder = source;
    CoveFile.DestFolder = dest;
    return true;
}

// A bare name has no folder to be made in: it goes to the home folder, and the field shows so.
std::string Workbench::destinationPath()
{
    if (isBareName(CoveFile.DestFolder)) {
        CoveFile.DestFolder = fso::joinPath(fso::homeFolder(), CoveFile.DestFolder);
        m_host.setFieldText(Field::Text2, CoveFile.DestFolder);
    }
    return fso::normalPath(CoveFile.DestFolder);
}

bool Workbench::checkSingleFileCase()
{
    const std::string source = fso::normalPath(CoveFile.SourceFolder);
    if (!sourceExists(source, NotRegularSource))
        return false;
    if (CoveFile.DestFolder.empty())
        return refuse("请在\"存放于\"文本框中指定新文件名!", MessageIcon::Information, texts::NoticeTitle, source);
    const std::string dest = destinationPath();
    if (sameFile(source, dest))
        return refuse("新文件不能是源文件本身!", MessageIcon::Information, texts::NoticeTitle, dest);
    if (fso::FolderExists(dest))
        return refuse("新文件名是一个已有的文件夹: " + dest, MessageIcon::Information);
    // A link or a FIFO there is replaced too, so it is asked about.
    if (fso::entryExists(dest) && m_host.message(overwriteQuestion(texts::DestinationFileExists, dest)) != Answer::Yes)
        return false;
    const std::string folder = fso::GetParentFolderName(dest);
    if (!prepareFolder(folder))
        return false;
    m_job.destFolder = openFolder(folder);
    m_job.destName = dest.substr(dest.rfind('/') + 1);
    CoveFile.SourceFolder = source;
    CoveFile.DestFolder = dest;
    return true;
}

// Converts a text file, copies any other file and recreates a link (folder case) or refuses it
// (single file), and adds the file's row. A failure gets its own row; whatever stood at the
// target is then as it was.
void Workbench::ConvertFile(const File& poSoufile)
{
    if (m_job.wholeFolder)
        convertEntry(poSoufile, CoveFile.mirrorFolder(), poSoufile.entryName(), CoveFile.mirrorPathOf(poSoufile),
                     CoveFile.mirrorEntries());
    else
        convertEntry(poSoufile, m_job.destFolder.get(), m_job.destName, CoveFile.DestFolder, std::make_shared<WrittenEntries>());
}

// What stands at the target is taken when the entry is begun: it is replaced only while it stays
// so, and never when this run wrote it (WrittenEntries.h).
void Workbench::convertEntry(const File& poSoufile, int folder, const std::string& name, const std::string& target,
                             const std::shared_ptr<WrittenEntries>& written)
{
    try {
        switch (poSoufile.kind()) {
        case EntryKind::Link: {
            const std::optional<FileVersion> before = written->before(folder, name, target);
            const std::string linkTarget = poSoufile.linkTarget();
            written->put(folder, name, target, [&] { return placeLink(folder, name, linkTarget, target, before); });
            report(target, icons::Happy, texts::Linked, icons::Ok);
            break;
        }
        case EntryKind::Special:
        case EntryKind::Folder:
            skipped(poSoufile.Path(), texts::NotRegularFile);
            break;
        case EntryKind::Regular: {
            // Opened before its type is asked about: a FIFO in its place is never previewed.
            struct stat status {};
            Fd source = poSoufile.openForReading(status);
            if (col.EnameExists(poSoufile) == "YES") {
                if (m_job.files && !isLongFile(static_cast<std::uint64_t>(status.st_size))) {
                    convertLater(poSoufile, std::move(source), status, folder, name, target, written);
                    return; // counted when its row is added
                }
                const ContentResult converted = ProcessText({source.get(), poSoufile.Path()}, status,
                                                            {folder, name, target, written.get()}, m_job.conversion.get(),
                                                            {.lineEnds = m_job.lineEnds, .host = &m_host});
                addTextRow(target, convertedRow(converted, m_job.family), converted);
            } else if (m_job.wholeFolder) {
                const std::optional<FileVersion> before = written->before(folder, name, target);
                NewFile dest(folder, name, target, newFileMode(status));
                copyBytes(source.get(), static_cast<std::uint64_t>(status.st_size), dest.fd(), poSoufile.Path(), target);
                checkUnchanged(source.get(), FileVersion::of(status), changed::Source);
                putInPlace(dest, status, folder, name, before, *written);
                report(target, icons::Happy, "Copied", icons::Ok);
            } else {
                // Refused before the destination is touched: a file standing there stays.
                report(texts::NotConvertibleType, icons::Sad, "Cancel", icons::Donot);
                m_job.result.refused = true;
            }
            break;
        }
        }
        ++m_job.result.filesHandled;
    } catch (const FileError& failure) {
        fileFailed(target, failure.what());
    } catch (const std::bad_alloc&) {
        fileFailed(target, texts::OutOfMemory);
    }
}

// A file of a tree converts on whichever thread is free, while the walk goes on: two files at a
// time. What the task does is what a file converted here goes through, without yielding (the
// job yields once per file here instead); its failure is kept for its row.
void Workbench::convertLater(const File& poSoufile, Fd source, const struct stat& status, int folder,
                             const std::string& name, const std::string& target, std::shared_ptr<WrittenEntries> written)
{
    yieldOrStop(&m_host);
    auto file = std::make_unique<ConvertingFile>();
    file->folder = duplicate(folder);
    if (!file->folder)
        throw errnoError("Cannot create a new file for", target);
    file->source = std::move(source);
    file->sourcePath = poSoufile.Path();
    file->status = status;
    file->name = name;
    file->target = target;
    file->written = std::move(written);
    ConvertingFile& task = *file;
    const JobConversion* conversion = m_job.conversion.get();
    const LineEnds lineEnds = m_job.lineEnds;
    task.ticket = m_job.files->post([&task, conversion, lineEnds] {
        try {
            task.converted = ProcessText({task.source.get(), task.sourcePath}, task.status,
                                         {task.folder.get(), task.name, task.target, task.written.get()}, conversion,
                                         {.lineEnds = lineEnds});
        } catch (const std::bad_alloc&) {
            task.failure = texts::OutOfMemory;
        } catch (const std::exception& failure) {
            task.failure = failure.what();
        }
    });
    m_job.queue.push_back({target, {}, {}, {}, Fd(), Fd(), nullptr, {}, {}, std::move(file)});
    ++m_job.convertingFiles;
    // Two in hand, one each, and a few waiting, so that neither thread runs dry.
    constexpr std::size_t MostConverting = 4;
    addConvertedRows(MostConverting);
}

void Workbench::addConvertedRows(std::size_t most)
{
    if (!m_job.files) // the queue holds no converting file (it may hold rewrites)
        return;
    std::size_t ready = 0;
    for (; ready < m_job.queue.size(); ++ready) {
        const ConvertingFile* file = m_job.queue[ready].converting.get();
        if (!file)
            continue;
        if (m_job.convertingFiles <= most && !m_job.files->isDone(file->ticket))
            break;
        m_job.files->finishThrough(file->ticket);
        --m_job.convertingFiles;
    }
    std::vector<QueuedRow> rows(std::make_move_iterator(m_job.queue.begin()),
                                std::make_move_iterator(m_job.queue.begin() + static_cast<std::ptrdiff_t>(ready)));
    m_job.queue.erase(m_job.queue.begin(), m_job.queue.begin() + static_cast<std::ptrdiff_t>(ready));
    m_job.addingQueuedRows = true;
    for (QueuedRow& row : rows) {
        if (!row.converting) {
            report(row.text, row.smallIcon, row.result, row.resultIcon);
        } else if (row.converting->failure) {
            fileFailed(row.text, *row.converting->failure);
        } else {
            addTextRow(row.text, convertedRow(row.converting->converted, m_job.family), row.converting->converted);
            ++m_job.result.filesHandled;
        }
    }
    m_job.addingQueuedRows = false;
}

// Converts the open source file (of `status`, taken when it was opened) into a new file put in
// place at `dest`, in the job's direction and the file's encoding class, with the job's line ends.
// A source that another program wrote while it was read gives no new file.
ContentResult Workbench::ProcessText(const OpenFile& source, const struct stat& status, const Destination& dest,
                                     const JobConversion* conversion, const StreamSettings& settings)
{
    const std::optional<FileVersion> before = dest.written->before(dest.folder, dest.name, dest.path);
    NewFile file(dest.folder, dest.name, dest.path, newFileMode(status));
    const ContentResult converted = convertContent(source, {file.fd(), file.path()}, conversion, settings);
    checkUnchanged(source.get(), FileVersion::of(status), changed::Source);
    putInPlace(file, status, dest.folder, dest.name, before, *dest.written);
    return converted;
}

} // namespace korvane
