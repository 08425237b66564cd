// SPDX-License-Identifier: GPL-3.0-or-later
// The file jobs through a headless host, against the shell tools on the same input in the same
// run, taking turns: converting one 100 MB GB2312 file against cat in > out; converting trees against
// cp -r: 2,000 files of 50 KB in 40 folders, and 10,000 small files at depth 1 and at depth 500
// (the cost per file must not grow with depth); replacing in the file against sed -i, and in a
// 2,000-file tree against find -exec sed -i {} +. The counter job_per_tool is the ratio, goal
// the ratio aimed at; for the file, the floor counters give the bounds set by copying every byte
// through user space.
#include "Corpus.h"
#include "JobConversion.h"
#include "Workbench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using namespace korvane;

// A job host without a window: every question answered Yes, reports counted, nothing shown.
class HeadlessHost : public JobHost {
public:
    std::map<Field, std::string> fields;
    bool folderCase = false;
    WorkMode mode = WorkMode::File;
    std::uint64_t failedRows = 0;

    std::string fieldText(Field field) const override { return fields.count(field) ? fields.at(field) : ""; }
    void setFieldText(Field field, const std::string& text) override { fields[field] = text; }
    bool wholeFolder() const override { return folderCase; }
    WorkMode workMode() const override { return mode; }
    void setStatus(const std::string&) override {}
    RowId addRow(const std::string&, const std::string&, const std::string&, const std::string& icon) override
    {
        failedRows += icon == "error";
        return 0;
    }
    void updateRow(RowId, const std::string&, const std::string&) override {}
    Answer message(const Message& message) override
    {
        return message.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void showPreview(bool) override {}
    void setPreviewText(const std::string&) override {}

protected:
    void processEvents() override {}
    void showProgress(const Progress&) override {}
};

// The input, made once in a scratch folder removed at exit: a 100 MB GB2312 file and trees of
// files cut from manpages-zh text.
struct Input {
    stdfs::path root;
    stdfs::path largeFile;
    stdfs::path tree;     // 2,000 files of 50 KB in 40 folders
    stdfs::path flatTree; // 10,000 files of 1 to 3 KB in one folder
    stdfs::path deepTree; // 10,000 such files, 20 in each folder of a chain 500 deep
    std::vector<std::string> treeFiles;

    Input()
    {
        std::string pattern = (stdfs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        text = bench::chineseGB();
        largeFile = root / "large.txt";
        std::ofstream(largeFile, std::ios::binary) << bench::repeatedTo(text, 100u << 20);
        tree = root / "tree";
        for (int folder = 0; folder < 40; ++folder) {
            for (int file = 0; file < 50; ++file)
                treeFiles.push_back(write(tree / ("folder" + std::to_string(folder)), file, 50'000, 50'000));
        }
        flatTree = root / "flat";
        for (int file = 0; file < 10'000; ++file)
            write(flatTree, file, 1'000, 3'000);
        deepTree = root / "deep";
        stdfs::path level = deepTree;
        for (int depth = 0; depth < 500; ++depth) {
            level /= "d";
            for (int file = 0; file < 20; ++file)
                write(level, file, 1'000, 3'000);
        }
    }
    ~Input() { stdfs::remove_all(root); }

private:
    std::string text;
    std::mt19937 random{1};

    // File number `n` in folder: whole lines of the text, from minSize to maxSize bytes.
    std::string write(const stdfs::path& folder, int n, std::size_t minSize, std::size_t maxSize)
    {
        stdfs::create_directories(folder);
        const std::size_t start = text.find('\n', random() % (text.size() - maxSize - 10'000)) + 1;
        const std::size_t end = text.find('\n', start + minSize + random() % (maxSize - minSize + 1)) + 1;
        const stdfs::path path = folder / ("file" + std::to_string(n) + ".txt");
        std::ofstream(path, std::ios::binary) << text.substr(start, end - start);
        return path.string();
    }
};

Input& input()
{
    static Input made;
    return made;
}

// Runs a program (found on PATH) in the C locale and waits for it; with `output`, its standard
// output goes to that file, as a shell's "> output" does.
void run(const std::vector<std::string>& args, const std::string& output = {})
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char cLocale[] = "LC_ALL=C";
    char* envp[] = {cLocale, nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int status = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + args.front());
}

// One timed step: its preparation (not timed) and its work.
struct Step {
    std::function<void()> prepare;
    std::function<void()> work;

    double seconds() const
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Times the job and the tool on the same input in every iteration, taking turns at going first
// so that neither always meets the other's write-back; each floor step named in `floors` runs
// in the same turn, after them. The iteration time is the job's; the tool's mean time, the
// ratio of the totals, the goal for it and each floor's ratio to the tool are counters.
void jobAgainstTool(benchmark::State& state, double goal, const Step& job, const Step& tool,
                    const std::map<std::string, Step>& floors = {})
{
    double jobTotal = 0;
    double toolTotal = 0;
    std::map<std::string, double> floorTotals;
    bool jobFirst = true;
    for (auto _ : state) {
        double jobTime = 0;
        if (jobFirst) {
            jobTime = job.seconds();
            toolTotal += tool.seconds();
        } else {
            toolTotal += tool.seconds();
            jobTime = job.seconds();
        }
        for (const auto& [name, floor] : floors)
            floorTotals[name] += floor.seconds();
        jobFirst = !jobFirst;
        jobTotal += jobTime;
        state.SetIterationTime(jobTime);
    }
    state.counters["tool_ms"] = 1000 * toolTotal / static_cast<double>(state.iterations());
    state.counters["job_per_tool"] = jobTotal / toolTotal;
    state.counters["goal"] = goal;
    for (const auto& [name, total] : floorTotals)
        state.counters[name + "_per_tool"] = total / toolTotal;
}

// A workbench as the window holds it, knowing .txt files as text.
struct Job {
    HeadlessHost host;
    Workbench workbench{host, (input().root / "txtfile.txt").string()};
    Job()
    {
        std::ofstream(input().root / "txtfile.txt") << "TXT:YES\r\n";
        workbench.AddEname();
        workbench.setCodePage(CodePage("GBK"));
    }
};

const std::string FindText = "文件";    // as typed; GBK CE C4 BC FE
const std::string ReplaceText = "档案"; // GBK B5 B5 B0 B8
const std::string SedScript = "s/\xCE\xC4\xBC\xFE/\xB5\xB5\xB0\xB8/g";

// Input written by a step's preparation is flushed to disk before the step is timed: a job that
// flushes its own output flushes the file system, and must not be charged for writing out the
// copies just made for it and for the tool.
void settle()
{
    ::sync();
}

// A fresh copy of the tree at `to`.
void copyTree(const stdfs::path& to)
{
    stdfs::remove_all(to);
    stdfs::copy(input().tree, to, stdfs::copy_options::recursive);
    settle();
}

// Blocks of the job's size read from `from` and written to `to`, each first passed to `handle`
// (which may change it in place): the floors of one file's conversion.
void throughUserSpace(const stdfs::path& from, const stdfs::path& to, const std::function<void(char*, std::size_t)>& handle)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> block(DefaultBlockSize);
    ssize_t got = 0;
    while (in >= 0 && out >= 0 && (got = ::read(in, block.data(), block.size())) > 0) {
        handle(block.data(), static_cast<std::size_t>(got));
        if (::write(out, block.data(), static_cast<std::size_t>(got)) != got)
            got = -1;
    }
    ::close(in);
    ::close(out);
    if (got < 0 || in < 0 || out < 0)
        throw std::runtime_error("cannot copy " + from.string());
}

// One 100 MB GB2312 file: the job against cat in > out. Two floors beside it, which the job
// cannot go below on one core: copy (every byte read into user space and written, as any
// converter must, nothing converted) and convert (that copy with each block converted in place
// by the job's converter, so the copy plus the conversion on one thread).
void convertLargeFile(benchmark::State& state)
{
    Job job;
    const stdfs::path out = input().root / "converted.txt";
    const stdfs::path copied = input().root / "copied.txt";
    const stdfs::path floorOut = input().root / "floor.txt";
    job.host.fields = {{Field::Text1, input().largeFile.string()}, {Field::Text2, out.string()}};
    const JobConversion tables(Direction::GBToBig, ConversionMode::Tables);
    std::unique_ptr<BlockConverter> converter;
    std::vector<char> converted(tables.converterFor(EncodingClass::Strict)->maxOutputSize(DefaultBlockSize));
    const auto removeFloorOut = [&] { stdfs::remove(floorOut); };
    jobAgainstTool(state, 2.0,
                   {[&] { stdfs::remove(out); },
                    [&] {
                        if (job.workbench.Start(1).filesHandled != 1)
                            state.SkipWithError("the conversion failed");
                    }},
                   {[&] { stdfs::remove(copied); }, [&] { run({"cat", input().largeFile.string()}, copied.string()); }},
                   {{"floor_copy", {removeFloorOut, [&] { throughUserSpace(input().largeFile, floorOut, [](char*, std::size_t) {}); }}},
                    {"floor_convert",
                     {[&] {
                          removeFloorOut();
                          converter = tables.converterFor(EncodingClass::Strict);
                      },
                      [&] {
                          throughUserSpace(input().largeFile, floorOut, [&](char* block, std::size_t size) {
                              // Without a lead byte held over, a block's output is its size.
                              const std::size_t made = converter->convert({block, size}, converted.data());
                              std::copy_n(converted.data(), std::min(made, size), block);
                          });
                      }}}});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stdfs::file_size(input().largeFile)));
}

// `tree` copied to `to` file by file through user space (cp -r copies in the kernel).
void copyTreeThroughUserSpace(const stdfs::path& tree, const stdfs::path& to)
{
    stdfs::create_directory(to);
    for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(tree)) {
        const stdfs::path target = to / entry.path().lexically_relative(tree);
        if (entry.is_directory())
            stdfs::create_directory(target);
        else
            throughUserSpace(entry.path(), target, [](char*, std::size_t) {});
    }
}

// A tree converted into a new folder against cp -r of it; the floor copy copies the tree through
// user space, as a converter must.
void convertTreeAgainstCp(benchmark::State& state, const stdfs::path& tree, std::uint64_t files)
{
    Job job;
    const stdfs::path out = input().root / "converted-tree";
    const stdfs::path copied = input().root / "copied-tree";
    const stdfs::path floorOut = input().root / "floor-tree";
    job.host.folderCase = true;
    job.host.fields = {{Field::Text1, tree.string()}, {Field::Text2, out.string()}};
    jobAgainstTool(state, 1.1,
                   {[&] { stdfs::remove_all(out); },
                    [&] {
                        const JobResult result = job.workbench.Start(1);
                        if (result.filesHandled != files || result.filesFailed != 0)
                            state.SkipWithError("the conversion failed");
                    }},
                   {[&] { stdfs::remove_all(copied); }, [&] { run({"cp", "-r", tree.string(), copied.string()}); }},
                   {{"floor_copy", {[&] { stdfs::remove_all(floorOut); }, [&] { copyTreeThroughUserSpace(tree, floorOut); }}}});
    state.counters["files"] = static_cast<double>(files);
}

void convertTree(benchmark::State& state)
{
    convertTreeAgainstCp(state, input().tree, input().treeFiles.size());
}

void convertFlatTree(benchmark::State& state)
{
    convertTreeAgainstCp(state, input().flatTree, 10'000);
}

void convertDeepTree(benchmark::State& state)
{
    convertTreeAgainstCp(state, input().deepTree, 10'000);
}

// Flushes the file at `path` to disk.
void flushToDisk(const stdfs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!flushed)
        throw std::runtime_error("cannot flush " + path.string());
}

// Replacing in the 100 MB file against sed -i on a copy of it. Two floors beside it: copy (the
// file read into user space and written, as the replace must, which sed -i does too) and
// durable copy (that copy flushed to disk, as the job flushes a rewritten file before it takes
// the original's place, and sed -i does not).
void replaceInLargeFile(benchmark::State& state)
{
    Job job;
    const stdfs::path work = input().root / "replace.txt";
    const stdfs::path sedWork = input().root / "sed.txt";
    const stdfs::path floorOut = input().root / "floor.txt";
    const auto removeFloorOut = [&] {
        stdfs::remove(floorOut);
        settle();
    };
    const auto copy = [&] { throughUserSpace(input().largeFile, floorOut, [](char*, std::size_t) {}); };
    const auto fresh = [](const stdfs::path& to) {
        stdfs::copy_file(input().largeFile, to, stdfs::copy_options::overwrite_existing);
        settle();
    };
    job.host.mode = WorkMode::Replace;
    job.host.fields = {{Field::Text1, work.string()}, {Field::Text2, FindText}, {Field::Text3, ReplaceText}};
    jobAgainstTool(state, 0.25,
                   {[&] { fresh(work); },
                    [&] {
                        if (job.workbench.StartConverOnly(1).filesHandled != 1)
                            state.SkipWithError("the replace failed");
                    }},
                   {[&] { fresh(sedWork); }, [&] { run({"sed", "-i", SedScript, sedWork.string()}); }},
                   {{"floor_copy", {removeFloorOut, copy}},
                    {"floor_durable_copy", {removeFloorOut, [&] {
                                                copy();
                                                flushToDisk(floorOut);
                                            }}}});
    state.counters["changed_lines"] = static_cast<double>(job.workbench.replacementCount());
}

// Replacing in the 2,000-file tree against find -exec sed -i {} + over a copy of it.
void replaceInTree(benchmark::State& state)
{
    Job job;
    const stdfs::path work = input().root / "replace-tree";
    const stdfs::path sedWork = input().root / "sed-tree";
    job.host.mode = WorkMode::Replace;
    job.host.folderCase = true;
    job.host.fields = {{Field::Text1, work.string()}, {Field::Text2, FindText}, {Field::Text3, ReplaceText}};
    jobAgainstTool(state, 0.4,
                   {[&] { copyTree(work); },
                    [&] {
                        if (job.workbench.StartConverOnly(1).filesHandled != input().treeFiles.size())
                            state.SkipWithError("the replace failed");
                    }},
                   {[&] { copyTree(sedWork); },
                    [&] { run({"find", sedWork.string(), "-type", "f", "-exec", "sed", "-i", SedScript, "{}", "+"}); }});
    state.counters["changed_lines"] = static_cast<double>(job.workbench.replacementCount());
}

BENCHMARK(convertLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(convertTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(convertFlatTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(convertDeepTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(replaceInLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(replaceInTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    input(); // make the input before the clock runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
