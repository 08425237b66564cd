// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Workbench: the job state of the main window, and the two file jobs.
//   CoveFile:           the folder walker (clsFile)
//   col:                the text-type list (TextTypeList)
//   AddEname:           the text-type list's AddEname, run once when the window loads
//   BeforBrowsefile:    the walker's announcement of a file, handed to the running job's step
//   Start:              the file conversion job (way 1 GB->BIG5, 2 BIG5->GB, any other value:
//                       files copied unchanged)
//   StartConverOnly:    the find-and-replace job (way: the window's button; no part in the job)
//   ConvertFile:        the file conversion job's step for one file
//   ProcessText:        convert one text file into a new file
//   ConverStringInFile: the find-and-replace job's step for one file
//   ConverText:         rewrite one text file in place, replacing the find text
// Reads its inputs from the host's fields and reports through the host only. Owns the walker,
// the text-type list and the replacement count; never changes a source file of the file
// conversion job, and rewrites a file of the replace job only by one atomic rename. Every new or
// rewritten file is a NewFile: it appears under its name complete or not at all, never from a
// source another program wrote while the job read it, never over a file another program wrote
// meanwhile, and never twice under one name in a run (WrittenEntries.h). A stop request
// ends a job at its next yield: the file in progress is abandoned, finished files stay (the small
// files a folder conversion has taken up, two at a time, are finished first).

#include "BackgroundClose.h"
#include "ClassRow.h"
#include "CodePage.h"
#include "ContentReplace.h"
#include "ContentStream.h"
#include "FileSystem.h"
#include "HelperQueue.h"
#include "JobConversion.h"
#include "JobHost.h"
#include "JobResult.h"
#include "NewFile.h"
#include "TextTypeList.h"
#include "WrittenEntries.h"
#include "clsFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class Workbench {
public:
    // listFilePath: the text-type list file (defaultListFilePath() for the programs).
    Workbench(JobHost& host, std::string listFilePath);
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    void AddEname();
    // Each runs a whole job and returns when it is over. A job started while another runs (from
    // a click handled during one of its yields) is refused at once.
    JobResult Start(int way);
    JobResult StartConverOnly(int way);
    bool running() const { return m_job.kind != JobKind::None; }

    // The code page of legacy text files: the find and replace texts of the files in it, and the
    // preview; the system's by default. The replace job takes each file as legacy text of the
    // code page's family, or as UTF-8, by what its bytes are.
    void setCodePage(const CodePage& codePage);
    // Makes the replace job take every file as text of `encoding` (also the code page from now
    // on), whatever its bytes are.
    void forceEncoding(const CodePage& encoding);
    // How converted and rewritten files end their lines: as read (the default) or CR LF after
    // every line. A running job keeps the choice it started with.
    void setLineEnds(LineEnds lineEnds) { m_lineEnds = lineEnds; }
    // How the file conversion job converts: by the tables (the default) or by phrases, with the
    // user's mappings (UserMappings.h; none when null). A running job keeps the choice it
    // started with.
    void setConversion(ConversionMode mode, std::shared_ptr<const UserMappings> mappings)
    {
        m_conversionMode = mode;
        m_mappings = std::move(mappings);
    }

    // What the replace job does beyond rewriting: a dry run (nothing is written; each file's row
    // tells how many lines would change, and the first `show` changed lines get rows of their
    // own), and backups (each rewritten file's original kept under its name followed by
    // backupSuffix, "~" by default: the original file itself, by a hard link).
    struct ReplaceChoices {
        bool dryRun = false;
        std::size_t show = 0;
        std::optional<std::string> backupSuffix{};
    };
    void setReplaceChoices(ReplaceChoices choices) { m_replaceChoices = std::move(choices); }

    const clsFile& walker() const { return CoveFile; }
    const TextTypeList& textTypes() const { return col; }
    // Answers that hold for this program's run whatever the list says (the console's --text and
    // --not-text).
    void setTextTypeForRun(const std::string& extension, bool text) { col.setForRun(extension, text); }
    // Lines changed by the last replace job; kept until the next one starts.
    std::int64_t replacementCount() const { return m_replacements; }

private:
    enum class JobKind { None, Convert, Replace };
    // Where a new file of the conversion job goes: the open folder, its name there, its path for
    // rows, and what this run wrote in that folder.
    struct Destination {
        int folder;
        std::string name;
        std::string path;
        WrittenEntries* written;
    };
    // A text file of a tree being converted by a task of the job's helper queue, on either thread.
    // The task owns it while it runs; its row is added when it is done, in the walk's order.
    struct ConvertingFile {
        Fd source;
        std::string sourcePath;
        struct stat status {};
        Fd folder; // the task's own hold on the new file's folder, which the walk leaves
        std::string name, target;
        std::shared_ptr<WrittenEntries> written; // in that folder
        HelperQueue::Ticket ticket = 0;
        ContentResult converted;
        std::optional<std::string> failure;
    };
    // A row waiting for the rewritten or converting files queued before it, so that rows keep the
    // walk's order; or a rewritten file waiting to be flushed to disk with others and put in place,
    // with its row; or a converting file, with its row.
    struct QueuedRow {
        std::string text, smallIcon, result, resultIcon;
        Fd folder;                        // the rewrite's own hold on its folder, which the walk leaves
        Fd replaced;                      // the file read, held so that its rename does not free it here
        std::unique_ptr<NewFile> rewrite; // set: text is the file's path; its row tells `rewritten`
        FileVersion original;             // the file the rewrite replaces, as it was read
        ContentResult rewritten;
        std::unique_ptr<ConvertingFile> converting; // set: text is the new file's path
    };
    // What a running job fixed when it started: later changes of the fields do not reach it.
    struct RunningJob {
        JobKind kind = JobKind::None;
        bool wholeFolder = false;
        LineEnds lineEnds = LineEnds::AsRead;
        // File conversion job: the converters of each class, made once; null copies.
        std::shared_ptr<const UserMappings> mappings;
        std::unique_ptr<JobConversion> conversion;
        // The source encodings whose classes text files are told by: the conversion's direction,
        // or the family of the replace job's code page.
        Direction family = Direction::GBToBig;
        ReplaceTexts texts; // replace job: the find and replace texts as bytes of each encoding
        Fd destFolder;       // file job, single file: the open folder of the new file
        std::string destName; // and the new file's name in it
        std::string current; // the path of the file being handled, for the row of a stop
        std::uint64_t filesDone = 0;
        JobResult result;
        std::vector<QueuedRow> queue;  // replace job: rewritten files not yet in place, and the rows after them
        std::size_t queuedRewrites = 0;
        std::uint64_t queuedBytes = 0;
        std::int64_t queuedLines = 0;  // changed lines in the queued rewrites
        std::chrono::steady_clock::time_point queueStarted{};
        std::unique_ptr<BackgroundClose> replacedFiles; // closes the files that rewrites replaced
        // File conversion job, folder case: text files not long enough for two threads of their
        // own are converted two at a time, one on each thread.
        std::unique_ptr<HelperQueue> files;
        std::size_t convertingFiles = 0; // in the queue
        bool addingQueuedRows = false;   // rows taken from the queue are added, not queued again
    };
    // Marks a job as running for its whole call and fixes what it read when it started.
    class JobScope {
    public:
        JobScope(Workbench& workbench, JobKind kind, Direction family);
        ~JobScope();
        JobScope(const JobScope&) = delete;
        JobScope& operator=(const JobScope&) = delete;

    private:
        Workbench& m_workbench;
    };

    void BeforBrowsefile(const File& poSoufile);
    // Adds a row to the result list, or queues it behind queued rewrites.
    void report(const std::string& text, const std::string& smallIcon, const std::string& result,
                const std::string& resultIcon);
    void fileFailed(const std::string& rowText, const std::string& reason);
    // A row for an entry the job leaves alone on purpose (a link, a special file, a folder).
    void skipped(const std::string& rowText, const std::string& reason);
    void fileDone();
    // The row of a converted or rewritten text file whose bytes were found to be in `found`'s
    // class (ClassRow.h): a file in none is counted.
    void addTextRow(const std::string& rowText, const RowResult& row, const ContentResult& found);
    // Runs a job whose checks passed: shows startText, then walks the folder `source` (each file
    // reaching the job's step through BeforBrowsefile) or hands the single file `source` to the
    // step; then sets the final status: finalText(stopped), with the failures counted. A stop
    // gets its row; a failure outside the per-file steps too.
    void runJob(const std::string& startText, const std::string& source,
                const std::function<std::string(bool stopped)>& finalText);
    // The running job's step for one file: ConvertFile or ConverStringInFile.
    void fileStep(const File& poSoufile);
    std::string handledSoFar() const;

    // File conversion job.
    bool checkFolderCase();
    bool checkSingleFileCase();
    // The destination as typed, made absolute and normal.
    std::string destinationPath();
    void ConvertFile(const File& poSoufile);
    void convertEntry(const File& poSoufile, int folder, const std::string& name, const std::string& target,
                      const std::shared_ptr<WrittenEntries>& written);
    // Touches nothing of the workbench: the tasks of a folder conversion run it on either thread.
    static ContentResult ProcessText(const OpenFile& source, const struct stat& status, const Destination& dest,
                                     const JobConversion* conversion, const StreamSettings& settings);
    // Hands a text file of a tree to the job's helper queue; its row is queued.
    void convertLater(const File& poSoufile, Fd source, const struct stat& status, int folder,
                      const std::string& name, const std::string& target, std::shared_ptr<WrittenEntries> written);
    // Adds the rows at the queue's front whose files are converted, first converting or waiting
    // for files until at most `most` are left in the queue.
    void addConvertedRows(std::size_t most);

    // Find-and-replace job.
    bool takeFindAndReplaceTexts();
    void ConverStringInFile(const File& poSoufile);
    // matched is false when the find text does not occur: the file is then left as it was.
    ContentResult ConverText(const File& poSoufile);
    // ReplaceDryRun.cpp: the dry run's look at one file, with its row.
    void lookOverText(const File& poSoufile);
    void showChangedLines(const OpenFile& file, const TextSearcher& find, const std::string& replacement);
    void rewrittenRow(const std::string& path, const ContentResult& rewritten);
    void rewriteFailed(const std::string& path, const std::string& reason);
    // Queues a complete rewritten file; the queue is put in place once it is large or old enough.
    void queueRewrite(Fd folder, Fd replaced, std::unique_ptr<NewFile> file, const FileVersion& original,
                      const std::string& path, const ContentResult& rewritten);
    // Flushes the queued rewrites to disk together, then puts each in place and adds the queued
    // rows in order. Done by every job as it ends, stopped or not: a queued file is complete.
    void putRewritesInPlace();
    void showReplacementCount(std::int64_t count, bool now = false);

    // Refuses the job with a message box about `subject` (a path, when the text names none);
    // returns false, for the checks to return.
    bool refuse(const std::string& text, MessageIcon icon, const std::string& title = "系统提示",
                const std::string& subject = {});
    // True when the job's source is there: a folder for a folder job, a regular file otherwise;
    // else refuses the job, with notRegular for a FIFO, socket or device.
    bool sourceExists(const std::string& source, const std::string& notRegular);
    // Creates a missing destination folder and makes sure it can be written; false (after a
    // message) when it cannot.
    bool prepareFolder(const std::string& folder);

    JobHost& m_host;
    clsFile CoveFile;
    TextTypeList col;
    CodePage m_codePage;
    bool m_encodingForced = false;
    std::int64_t m_replacements = 0;
    std::int64_t m_replacementsShown = 0;
    ReplaceChoices m_replaceChoices;
    std::size_t m_shownLines = 0; // changed lines shown by the dry run so far
    std::chrono::steady_clock::time_point m_statusShownAt{};
    LineEnds m_lineEnds = LineEnds::AsRead;
    ConversionMode m_conversionMode = ConversionMode::Tables;
    std::shared_ptr<const UserMappings> m_mappings;
    RunningJob m_job;
};

} // namespace korvane
