#pragma once
// Workbench: the job state of the main window, and the two file jobs.
//   CoveFile:           the folder walker (clsFile)
//   col:                the text-type list (TextTypeList)
//   AddEname:           load the text-type list, once, when the window loads
//   Start:              the file conversion job (way 1 GB->BIG5, 2 BIG5->GB)
//   StartConverOnly:    the find-and-replace job
//   ConvertFile:        the file conversion job's step for one file
//   ProcessText:        convert one text file into a new file
//   ConverStringInFile: the find-and-replace job's step for one file
//   ConverText:         rewrite one text file in place, replacing the find text
// Reads its inputs from the host's fields and reports through the host only. Owns the walker,
// the text-type list and the replacement count; never changes a source file of the file
// conversion job, and rewrites a file of the replace job only by one atomic rename.

#include "CodePage.h"
#include "ContentStream.h"
#include "JobHost.h"
#include "TextSearcher.h"
#include "TextTypeList.h"
#include "clsFile.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

class File;

// What became of a job.
struct JobResult {
    bool refused = false;         // a check or an answer stopped it before anything was changed
    std::uint64_t filesHandled = 0; // files converted, copied, rewritten, skipped or refused by type
    std::uint64_t filesFailed = 0;  // files (and folders of a walk) that failed, each with its row
};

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

    // The code page of the find and replace texts and of the preview; the system's by default.
    void setCodePage(const CodePage& codePage);
    // How converted and rewritten files end their lines: as read (the default) or CR LF after
    // every line. A running job keeps the choice it started with.
    void setLineEnds(LineEnds lineEnds) { m_lineEnds = lineEnds; }

    const clsFile& walker() const { return CoveFile; }
    const TextTypeList& textTypes() const { return col; }
    // Lines changed by the last replace job; kept until the next one starts.
    std::int64_t replacementCount() const { return m_replacements; }

private:
    enum class JobKind { None, Convert, Replace };
    // What a running job fixed when it started: later changes of the fields do not reach it.
    struct RunningJob {
        JobKind kind = JobKind::None;
        int way = 0;
        bool wholeFolder = false;
        LineEnds lineEnds = LineEnds::AsRead;
        std::optional<TextSearcher> find; // replace job: the find text's bytes in the code page
        std::string replace;
        bool destHoldsSource = false; // file job: the destination is the source or one of its parents
        std::string sourceRoot;       // file job: the source folder, resolved
        std::uint64_t filesTotal = 0;
        std::uint64_t filesDone = 0;
        JobResult result;
    };
    // Marks a job as running for its whole call and fixes what it read when it started.
    class JobScope {
    public:
        JobScope(Workbench& workbench, JobKind kind, int way);
        ~JobScope();
        JobScope(const JobScope&) = delete;
        JobScope& operator=(const JobScope&) = delete;

    private:
        Workbench& m_workbench;
    };

    void BeforBrowsefile(const File& poSoufile);
    void fileFailed(const std::string& rowText, const std::string& reason);
    void fileDone();

    // File conversion job.
    bool checkFolderCase();
    bool checkSingleFileCase();
    void ConvertFile(const File& poSoufile);
    void ProcessText(const File& poSoufile, const std::string& DestFileName);

    // Find-and-replace job.
    bool takeFindAndReplaceTexts();
    void ConverStringInFile(const File& poSoufile);
    // False when the find text does not occur: the file is then left as it was.
    bool ConverText(const File& poSoufile);
    void showReplacementCount(std::int64_t count, bool now = false);

    // Refuses the job with a message box; returns false, for the checks to return.
    bool refuse(const std::string& text, MessageIcon icon, const std::string& title = "系统提示");
    // Creates a missing destination folder and makes sure it can be written; false (after a
    // message) when it cannot.
    bool prepareFolder(const std::string& folder);

    JobHost& m_host;
    clsFile CoveFile;
    TextTypeList col;
    CodePage m_codePage;
    LineEnds m_lineEnds = LineEnds::AsRead;
    std::int64_t m_replacements = 0;
    std::int64_t m_replacementsShown = 0;
    std::chrono::steady_clock::time_point m_statusShownAt{};
    RunningJob m_job;
};

} // namespace korvane
