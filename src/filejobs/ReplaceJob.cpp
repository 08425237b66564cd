// SPDX-License-Identifier: GPL-3.0-or-later
// The find-and-replace job: StartConverOnly, ConverStringInFile and ConverText.
#include "Workbench.h"

#include "ContentReplace.h"
#include "JobStop.h"
#include "JobTexts.h"
#include "NewFile.h"

#include <new>
#include <optional>

namespace korvane {
namespace {

bool isUtf8(const CodePage& codePage)
{
    const std::string name = upperCased(codePage.name());
    return name == "UTF-8" || name == "UTF8";
}

// The legacy family of a code page: BIG5 for Big5, GB2312 and GBK for any other.
Direction familyOf(const CodePage& codePage)
{
    return upperCased(codePage.name()) == "BIG5" ? Direction::BigToGB : Direction::GBToBig;
}

// The code page texts are written in for files of `encoding`'s family: Big5 files may hold HKSCS
// characters, which the Big5-HKSCS code page writes with the same codes as Big5 for the rest.
CodePage writingCodePage(const CodePage& encoding)
{
    return familyOf(encoding) == Direction::BigToGB ? CodePage("Big5-HKSCS") : encoding;
}

EncodedTexts encodedIn(const CodePage& codePage, const std::string& find, const std::string& replacement)
{
    const CodePage encoding = isUtf8(codePage) ? codePage : writingCodePage(codePage);
    EncodedTexts texts;
    if (auto bytes = encoding.encode(find))
        texts.find.emplace(std::move(*bytes), isUtf8(encoding) ? TextSearcher::Characters::Utf8 : TextSearcher::Characters::DoubleByte);
    texts.replacement = encoding.encode(replacement);
    return texts;
}

} // namespace

JobResult Workbench::StartConverOnly(int way)
{
    if (running())
        return JobResult{.refused = true};
    JobScope scope(*this, JobKind::Replace, familyOf(m_codePage));
    CoveFile.way = way;
    CoveFile.SourceFolder = m_host.fieldText(Field::Text1);
    if (m_host.fieldText(Field::Text2).empty())
        return JobResult{.refused = true};
    // A name is taken as typed when something of exactly that name exists; blanks at its ends
    // are trimmed only otherwise.
    const std::string& typed = CoveFile.SourceFolder;
    const bool exists = fso::FolderExists(typed) || fso::FileExists(typed) || fso::specialExists(typed);
    const std::string source = exists ? typed : trimmed(typed);
    if (!sourceExists(source, "源文件不是普通文件(是管道、套接字或设备), 不能改写!") || !takeFindAndReplaceTexts())
        return JobResult{.refused = true};

    m_replacements = 0;
    m_replacementsShown = 0;
    m_shownLines = 0;
    runJob("开始查找...", source, [&](bool stopped) {
        if (m_replaceChoices.dryRun) {
            const std::string count = "(将替换" + std::to_string(m_replacements) + "处, 未写入任何文件)";
            return stopped ? "试运行已停止! " + handledSoFar() + count : "试运行完成!" + count;
        }
        const std::string count = "(共替换了" + std::to_string(m_replacements) + "处)";
        return stopped ? "替换已停止! " + handledSoFar() + count : "替换完成!" + count;
    });
    return m_job.result;
}

// The find and replace texts as bytes of the code page and of UTF-8, taken once for the whole
// job; a text that no encoding a file may be in can hold refuses the job. With an encoding forced,
// only that one.
bool Workbench::takeFindAndReplaceTexts()
{
    const std::string find = m_host.fieldText(Field::Text2);
    const std::string replace = m_host.fieldText(Field::Text3);
    // Lines are searched one by one, as they always were: a line end in the find text could only
    // ever fail to match, so it is refused rather than left to find nothing.
    if (find.find_first_of("\r\n") != std::string::npos)
        return refuse("查找文字中有换行符(CR或LF)! 查找在每一行之内进行, 不能跨行匹配.", MessageIcon::Critical);
    if (find == replace)
        return refuse("查找文字与替换文字相同, 不会改动任何文件!", MessageIcon::Information);
    ReplaceTexts& texts = m_job.texts;
    texts.family = m_job.family;
    bool held = false;
    if (m_encodingForced) {
        texts.forced = isUtf8(m_codePage) ? EncodingClass::Utf8 : EncodingClass::Wider;
        texts.legacy = encodedIn(m_codePage, find, replace);
        held = texts.legacy.find && texts.legacy.replacement;
    } else {
        texts.gb = encodedIn(CodePage("GBK"), find, replace);
        texts.gb18030 = encodedIn(CodePage("GB18030"), find, replace);
        texts.big5 = encodedIn(CodePage("Big5"), find, replace);
        texts.utf8 = encodedIn(CodePage("UTF-8"), find, replace);
        held = texts.utf8.find && texts.utf8.replacement; // a text UTF-8 holds is a text
    }
    if (!held)
        return refuse("查找或替换字符中有" + m_codePage.name() + "编码不能表示的字符!", MessageIcon::Critical);
    return true;
}

// A folder replace follows no link: a link in the tree, to a file or a folder, is left alone
// with its row (a single file named through a link is rewritten where the link points).
void Workbench::ConverStringInFile(const File& poSoufile)
{
    const std::string path = poSoufile.Path();
    if (poSoufile.kind() != EntryKind::Regular) {
        skipped(path, poSoufile.kind() == EntryKind::Link ? texts::SymbolicLink : texts::NotRegularFile);
        ++m_job.result.filesHandled;
        return;
    }
    if (col.EnameExists(poSoufile) != "YES") {
        if (m_job.wholeFolder) {
            report(path, icons::Happy, "略过", icons::Ok);
        } else {
            report(texts::NotConvertibleType, icons::Sad, "Cancel", icons::Donot);
            m_job.result.refused = true;
        }
        ++m_job.result.filesHandled;
        return;
    }
    std::string reason;
    try {
        if (m_replaceChoices.dryRun) {
            lookOverText(poSoufile);
            ++m_job.result.filesHandled;
            return;
        }
        const ContentResult result = ConverText(poSoufile);
        if (!result.matched) { // otherwise it waits in the queue, with its row
            rewrittenRow(path, result);
            ++m_job.result.filesHandled;
        }
        return;
    } catch (const FileError& failure) {
        reason = failure.what();
    } catch (const std::bad_alloc&) {
        reason = texts::OutOfMemory;
    }
    rewriteFailed(path, reason);
}

void Workbench::rewriteFailed(const std::string& path, const std::string& reason)
{
    Message failed = notice("在查找替换" + path + "文件时发生错误\r错误原因是:" + reason, MessageIcon::None, "提示");
    failed.alsoInRow = true;
    m_host.message(failed);
    fileFailed(path, reason);
}

// "OK!" or "no match", naming the file's encoding when it is not the strict one of its family; a
// file whose encoding cannot hold the find text says that; a file left alone for its encoding
// (unknown, unsure, UTF-16, not the forced one) says why. One that cannot hold the replacement
// (of a text that occurs in it) failed.
void Workbench::rewrittenRow(const std::string& path, const ContentResult& rewritten)
{
    const std::string encoding = rewritten.detected ? std::string(encodingName(rewritten.encoding)) : m_codePage.name();
    // The encoding the texts were put in for the file: its family's widest but GB18030.
    std::string written = encoding;
    if (rewritten.detected) {
        const EncodingFamily family = familyOf(rewritten.encoding);
        const bool gb = family == EncodingFamily::Gb || (family == EncodingFamily::Ascii && m_job.family == Direction::GBToBig);
        if (gb && rewritten.encoding != TextEncoding::Gb18030)
            written = "GBK";
        else if (family == EncodingFamily::Big5 || family == EncodingFamily::Ascii)
            written = "Big5-HKSCS";
    }
    const auto textRow = [&](std::string done, const char* icon) {
        addTextRow(path, {std::move(done), icon}, rewritten);
    };
    if (rewritten.encodingClass == EncodingClass::Undecodable) { // never rewritten
        const std::string why = m_encodingForced ? texts::notValidAt(m_codePage.name(), rewritten.firstNonStrictLine)
                                                 : texts::inNoEncodingAt(rewritten.firstNonStrictLine);
        textRow(why + ", " + texts::Untouched, icons::Exclem);
        return;
    }
    if (rewritten.unsure) {
        textRow(texts::unsureOf(encoding) + ", " + texts::Untouched, icons::Exclem);
        return;
    }
    if (isUtf16(rewritten.encodingClass)) {
        textRow(encoding + "编码的文件不做替换, " + texts::Untouched, icons::Exclem);
        return;
    }
    if (rewritten.notHeld == NotHeld::ReplaceText) {
        fileFailed(path, texts::cannotHold(written, texts::ReplaceText) + ", 未改动");
        return;
    }
    // The encoding is named unless it is the strict one of its family (or ASCII).
    const bool named = rewritten.detected ? rewritten.encodingClass != EncodingClass::Strict
                                          : rewritten.encodingClass == EncodingClass::Utf8;
    if (rewritten.notHeld == NotHeld::FindText)
        textRow(std::string(texts::NoMatch) + " (" + texts::cannotHold(written, texts::FindText) + ")", icons::Ok);
    else if (!rewritten.matched)
        textRow(texts::NoMatch, icons::Ok);
    else if (named)
        textRow(texts::inEncoding(texts::Converted, encoding), icons::Ok2);
    else
        textRow(texts::Converted, icons::Ok2);
}

// Writes the file with its matches replaced to a new file beside it, with the file's owner,
// permission bits and extended attributes, and queues it to be put in the file's place by one
// rename, if the name still holds the file as it was read (FileVersion: checked after the last
// read and again just before the rename, so what another program wrote meanwhile stays and the
// file fails with its row). At no moment is the file missing or
// partly written; on failure or stop the file is as it was. A file without a match is not written
// at all (matched false). A file whose identity a rename would break (more hard links than one,
// an owner this user cannot give) is left as it was. The find and replace texts are those of the
// file's encoding.
ContentResult Workbench::ConverText(const File& poSoufile)
{
    const std::string& path = poSoufile.Path();
    struct stat original {};
    Fd source = poSoufile.openForReading(original);
    Fd folder;
    std::unique_ptr<NewFile> rewritten;
    const auto openOutput = [&]() -> OpenFile {
        if (original.st_nlink > 1)
            throw FileError(path + " has " + std::to_string(original.st_nlink)
                            + " hard links; a rewrite would split them, so it is left as it was");
        rewritten.reset(); // a second opening (a UTF-8 file's second search) replaces the first
        if (!folder && !(folder = duplicate(poSoufile.folder())))
            throw errnoError("Cannot create a new file for", path);
        rewritten = std::make_unique<NewFile>(folder.get(), poSoufile.entryName(), path, S_IRUSR | S_IWUSR);
        if ((original.st_uid != effectiveUser() || original.st_gid != effectiveGroup())
            && !rewritten->setOwner(original.st_uid, original.st_gid))
            throw FileError(path + " belongs to another user or group; a rewrite would take it over, so it is left as it was");
        return {rewritten->fd(), rewritten->path()};
    };
    const ContentResult result = replaceByClass(
        {source.get(), path}, openOutput, m_job.texts,
        {.lineEnds = m_job.lineEnds, .host = &m_host, .writeBehind = true}, [this](std::uint64_t lines) {
            showReplacementCount(m_replacements + m_job.queuedLines + static_cast<std::int64_t>(lines));
        });
    if (!result.matched)
        return result;
    // Read to its end: a write by another program since it was opened would be lost.
    checkUnchanged(source.get(), FileVersion::of(original), changed::File);
    rewritten->copyExtendedAttributes(source.get(), path);
    // Owner first: giving a file away clears its set-user-ID bits, which the mode then sets.
    rewritten->setMode(original.st_mode & 07777);
    if (m_replaceChoices.backupSuffix)
        rewritten->keepReplacedAs(poSoufile.entryName() + *m_replaceChoices.backupSuffix);
    queueRewrite(std::move(folder), std::move(source), std::move(rewritten), FileVersion::of(original), path, result);
    return result;
}

// A batch of rewrites costs about one flush to disk rather than one each. It is put in place
// once it holds many files or much data, or has waited a while, so rows still come steadily.
void Workbench::queueRewrite(Fd folder, Fd replaced, std::unique_ptr<NewFile> file, const FileVersion& original,
                             const std::string& path, const ContentResult& rewritten)
{
    constexpr std::size_t MaxFiles = 32; // each holds three descriptors: its file, the file read and its folder
    constexpr std::uint64_t MaxBytes = 32 << 20;
    constexpr auto MaxWait = std::chrono::milliseconds(500);
    file->startWriteback();
    if (m_job.queue.empty())
        m_job.queueStarted = std::chrono::steady_clock::now();
    m_job.queue.push_back({path, {}, {}, {}, std::move(folder), std::move(replaced), std::move(file), original, rewritten, nullptr});
    ++m_job.queuedRewrites;
    m_job.queuedBytes += rewritten.bytesWritten;
    m_job.queuedLines += static_cast<std::int64_t>(rewritten.linesChanged);
    if (m_job.queuedRewrites >= MaxFiles || m_job.queuedBytes >= MaxBytes
        || std::chrono::steady_clock::now() - m_job.queueStarted >= MaxWait)
        putRewritesInPlace();
}

void Workbench::putRewritesInPlace()
{
    std::vector<QueuedRow> queue = std::move(m_job.queue);
    m_job.queue.clear(); // rows from here on are added at once
    m_job.queuedRewrites = 0;
    m_job.queuedBytes = 0;
    m_job.queuedLines = 0;
    std::vector<NewFile*> files;
    for (const QueuedRow& row : queue) {
        if (row.rewrite)
            files.push_back(row.rewrite.get());
    }
    const std::vector<std::string> flushFailures = NewFile::flushTogether(files);
    std::size_t rewrite = 0;
    for (QueuedRow& row : queue) {
        if (!row.rewrite) {
            m_host.addRow(row.text, row.smallIcon, row.result, row.resultIcon);
            continue;
        }
        std::string failed = flushFailures[rewrite++];
        if (failed.empty()) {
            try {
                row.rewrite->commit(row.original);
            } catch (const FileError& failure) {
                failed = failure.what();
            }
        }
        row.rewrite.reset(); // a file not put in place goes now
        if (!failed.empty()) {
            rewriteFailed(row.text, failed);
            continue;
        }
        if (!m_job.replacedFiles)
            m_job.replacedFiles = std::make_unique<BackgroundClose>();
        m_job.replacedFiles->close(std::move(row.replaced));
        m_replacements += static_cast<std::int64_t>(row.rewritten.linesChanged);
        showReplacementCount(m_replacements, true);
        rewrittenRow(row.text, row.rewritten);
        ++m_job.result.filesHandled;
    }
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
