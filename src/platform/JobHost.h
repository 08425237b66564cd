// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JobHost: everything a job may do to the window, and nothing more.
// The window implements it with Qt Widgets, korvane-cli on the console, tests with scripted
// answers; so every job runs without a screen. All texts are UTF-8.
//
// Legacy field names, as the jobs read them:
//   Text1: source file or folder (file and replace modes)
//   Text2: destination (file mode) / find text (replace mode)
//   Text3: replace text (replace mode)
//   Text4: connection string shown in database mode (never holds a password)
//   Text5: preview box of the text-type question
//   chkAll: checked = a whole folder tree, clear = one file

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace korvane {

enum class WorkMode { File = 1, Database = 2, Replace = 3 };
enum class Field { Text1, Text2, Text3, Text4 };
// OkOrStopAsking: a failure box that also offers to go on without showing further boxes of
// the same kind for the rest of the job (the job then counts and summarises them instead).
enum class Buttons { Ok, YesNo, OkOrStopAsking };
// Cancel: nobody could be asked (a console without a terminal); taken as No, but not as
// anybody's choice, so nothing is remembered beyond the running program.
// StopAsking: the answer "go on without asking again" to an OkOrStopAsking box.
enum class Answer { Ok, Yes, No, Cancel, StopAsking };
enum class MessageIcon { None, Information, Question, Critical };

// What a question is about, so a non-interactive host can answer it by rule.
enum class Topic { General, TextType };

struct Message {
    std::string text;
    Buttons buttons = Buttons::Ok;
    Answer defaultButton = Answer::Ok;
    MessageIcon icon = MessageIcon::None;
    std::string title; // empty: the application title, Korvane
    Topic topic = Topic::General;
    std::string extension; // Topic::TextType: the upper-cased extension asked about
    // The file or folder the message is about, when its text does not name it: the console
    // names it ("korvane-cli: PATH: TEXT"); the window shows the text as it is.
    std::string subject;
    // A failure box whose failure the job also gives a row: the console prints the row only.
    bool alsoInRow = false;
};

// Row handle returned by addRow, valid until the list is cleared.
using RowId = int;

class JobHost {
public:
    virtual ~JobHost() = default;

    // Fields, read when the job needs them.
    virtual std::string fieldText(Field field) const = 0;
    virtual void setFieldText(Field field, const std::string& text) = 0;
    virtual bool wholeFolder() const = 0; // chkAll
    virtual WorkMode workMode() const = 0;

    // Job report.
    virtual void setStatus(const std::string& text) = 0;
    virtual RowId addRow(const std::string& text, const std::string& smallIcon,
                         const std::string& result, const std::string& resultIcon) = 0;
    virtual void updateRow(RowId row, const std::string& result, const std::string& resultIcon) = 0;
    // Share of the job done: `done` of `total` items (files; a table's records), total 0 hiding
    // the progress display. Shown at once; it also ends the bytes of the file in hand.
    void setProgress(std::uint64_t done, std::uint64_t total);
    // How far into the file in hand the job is: `done` of its `total` bytes (a file read more
    // than once counts each reading from its start). Cheap enough for every block: shown at
    // most every 15 ms, the first time at once.
    void setFileBytes(std::uint64_t done, std::uint64_t total);

    struct Progress {
        std::uint64_t done = 0;
        std::uint64_t total = 0; // 0: no progress display
        std::uint64_t bytesDone = 0;
        std::uint64_t bytesTotal = 0; // 0: no file in hand whose bytes are counted
    };

    // Modal message box; returns the button pressed.
    virtual Answer message(const Message& message) = 0;

    // Preview box Text5.
    virtual void showPreview(bool visible) = 0;
    virtual void setPreviewText(const std::string& text) = 0;

    // Event-loop yield. Cheap enough to call once per line: the event loop only runs when about
    // 15 ms have passed since it last did, and most calls only count down without reading the
    // clock.
    void yield();

    // Stopping: the window's stop control, Esc, or a signal on the console asks the running job
    // to stop; the job checks stopRequested() where it yields and ends at the next point where
    // nothing is left half done (the file in progress abandoned, the table in progress rolled
    // back). requestStop only sets an atomic flag, so a signal handler may call it. The front end
    // clears the request before it starts a job.
    void requestStop() noexcept { m_stopRequested.store(true, std::memory_order_relaxed); }
    void clearStopRequest() noexcept { m_stopRequested.store(false, std::memory_order_relaxed); }
    bool stopRequested() const noexcept { return m_stopRequested.load(std::memory_order_relaxed); }

protected:
    virtual void processEvents() = 0;
    // Shows the progress: at every setProgress, and as setFileBytes allows.
    virtual void showProgress(const Progress& progress) = 0;

private:
    Progress m_progress;
    std::chrono::steady_clock::time_point m_bytesShown{};
    std::chrono::steady_clock::time_point m_lastYield{};
    std::chrono::steady_clock::time_point m_lastClockRead{};
    std::uint32_t m_callsPerClockRead = 1;
    std::uint32_t m_callsToNextClockRead = 0;
    std::atomic<bool> m_stopRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "requestStop must be signal-safe");
};

} // namespace korvane
