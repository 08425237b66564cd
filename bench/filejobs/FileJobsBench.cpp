// The file jobs through a headless host, against the shell tools on the same input in the same
// run: converting one 100 MB GB2312 file (goal: within 1.5 x cp) and a tree of 2,000 small
// files in 50 folders (goal: within 3 x cp -r); replacing in the same file and tree (goal: no
// slower than sed -i). The ratios are printed after the runs.
#include "Corpus.h"
#include "Workbench.h"

#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>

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
    void setProgress(std::uint64_t, std::uint64_t) override {}
    Answer message(const Message& message) override
    {
        return message.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void showPreview(bool) override {}
    void setPreviewText(const std::string&) override {}

protected:
    void processEvents() override {}
};

// The input, made once: a 100 MB GB2312 file and a tree of 2,000 files of 1 to 7 KB in 50
// folders, cut from manpages-zh text, in a scratch folder removed at exit.
struct Input {
    stdfs::path root;
    stdfs::path largeFile;
    stdfs::path tree;
    std::vector<std::string> treeFiles;

    Input()
    {
        std::string pattern = (stdfs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        const std::string text = bench::chineseGB();
        largeFile = root / "large.txt";
        std::ofstream(largeFile, std::ios::binary) << bench::repeatedTo(text, 100u << 20);
        tree = root / "tree";
        std::mt19937 random(1);
        for (int folder = 0; folder < 50; ++folder) {
            const stdfs::path dir = tree / ("folder" + std::to_string(folder));
            stdfs::create_directories(dir);
            for (int file = 0; file < 40; ++file) {
                const std::size_t start = text.find('\n', random() % (text.size() - 10'000)) + 1;
                const std::size_t end = text.find('\n', start + 1'000 + random() % 6'000) + 1;
                const stdfs::path path = dir / ("file" + std::to_string(file) + ".txt");
                std::ofstream(path, std::ios::binary) << text.substr(start, end - start);
                treeFiles.push_back(path.string());
            }
        }
    }
    ~Input() { stdfs::remove_all(root); }
};

Input& input()
{
    static Input made;
    return made;
}

// Runs a program (found on PATH) in the C locale and waits for it.
void run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char cLocale[] = "LC_ALL=C";
    char* envp[] = {cLocale, nullptr};
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp) != 0 || ::waitpid(pid, &status, 0) < 0
        || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + args.front());
}

// Times `work` in each iteration, after `prepare` (not timed).
template <typename Prepare, typename Work>
void timed(benchmark::State& state, Prepare prepare, Work work)
{
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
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

void convertLargeFile(benchmark::State& state)
{
    Job job;
    const stdfs::path out = input().root / "converted.txt";
    job.host.fields = {{Field::Text1, input().largeFile.string()}, {Field::Text2, out.string()}};
    timed(state, [&] { stdfs::remove(out); }, [&] {
        if (job.workbench.Start(1).filesHandled != 1)
            state.SkipWithError("the conversion failed");
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stdfs::file_size(input().largeFile)));
}

void cpLargeFile(benchmark::State& state)
{
    const stdfs::path out = input().root / "copied.txt";
    timed(state, [&] { stdfs::remove(out); }, [&] { run({"cp", input().largeFile.string(), out.string()}); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stdfs::file_size(input().largeFile)));
}

void convertTree(benchmark::State& state)
{
    Job job;
    const stdfs::path out = input().root / "converted-tree";
    job.host.folderCase = true;
    job.host.fields = {{Field::Text1, input().tree.string()}, {Field::Text2, out.string()}};
    timed(state, [&] { stdfs::remove_all(out); }, [&] {
        if (job.workbench.Start(1).filesHandled != input().treeFiles.size())
            state.SkipWithError("the conversion failed");
    });
}

void cpTree(benchmark::State& state)
{
    const stdfs::path out = input().root / "copied-tree";
    timed(state, [&] { stdfs::remove_all(out); }, [&] { run({"cp", "-r", input().tree.string(), out.string()}); });
}

void replaceInLargeFile(benchmark::State& state)
{
    Job job;
    const stdfs::path work = input().root / "replace.txt";
    job.host.mode = WorkMode::Replace;
    job.host.fields = {{Field::Text1, work.string()}, {Field::Text2, FindText}, {Field::Text3, ReplaceText}};
    timed(state, [&] { stdfs::copy_file(input().largeFile, work, stdfs::copy_options::overwrite_existing); }, [&] {
        if (job.workbench.StartConverOnly(1).filesHandled != 1)
            state.SkipWithError("the replace failed");
    });
    state.counters["changed_lines"] = static_cast<double>(job.workbench.replacementCount());
}

void sedLargeFile(benchmark::State& state)
{
    const stdfs::path work = input().root / "sed.txt";
    timed(state, [&] { stdfs::copy_file(input().largeFile, work, stdfs::copy_options::overwrite_existing); },
          [&] { run({"sed", "-i", SedScript, work.string()}); });
}

void replaceInTree(benchmark::State& state)
{
    Job job;
    const stdfs::path work = input().root / "replace-tree";
    job.host.mode = WorkMode::Replace;
    job.host.folderCase = true;
    job.host.fields = {{Field::Text1, work.string()}, {Field::Text2, FindText}, {Field::Text3, ReplaceText}};
    timed(state, [&] {
        stdfs::remove_all(work);
        stdfs::copy(input().tree, work, stdfs::copy_options::recursive);
    }, [&] {
        if (job.workbench.StartConverOnly(1).filesHandled != input().treeFiles.size())
            state.SkipWithError("the replace failed");
    });
    state.counters["changed_lines"] = static_cast<double>(job.workbench.replacementCount());
}

void sedTree(benchmark::State& state)
{
    const stdfs::path work = input().root / "sed-tree";
    std::vector<std::string> command{"sed", "-i", SedScript};
    for (const std::string& file : input().treeFiles)
        command.push_back((work / stdfs::relative(file, input().tree)).string());
    timed(state, [&] {
        stdfs::remove_all(work);
        stdfs::copy(input().tree, work, stdfs::copy_options::recursive);
    }, [&] { run(command); });
}

BENCHMARK(convertLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(cpLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(convertTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(cpTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(replaceInLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(sedLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(replaceInTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(sedTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Keeps each run's time, to print every job against its tool at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_time[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void printRatios() const
    {
        struct Goal {
            const char* job;
            const char* tool;
            double limit;
        };
        const Goal goals[] = {{"convertLargeFile", "cpLargeFile", 1.5},
                              {"convertTree", "cpTree", 3.0},
                              {"replaceInLargeFile", "sedLargeFile", 1.0},
                              {"replaceInTree", "sedTree", 1.0}};
        std::cout << "\nJob time against the tool's time on the same input\n";
        for (const Goal& goal : goals) {
            for (const char* statistic : {"/manual_time", "/manual_time_median"}) {
                const auto job = m_time.find(std::string(goal.job) + "/iterations:" + iterationsOf(goal.job) + statistic);
                const auto tool = m_time.find(std::string(goal.tool) + "/iterations:" + iterationsOf(goal.tool) + statistic);
                if (job != m_time.end() && tool != m_time.end() && tool->second > 0)
                    std::cout << "  " << job->first << ": " << job->second / tool->second << " x " << goal.tool
                              << " (goal: at most " << goal.limit << ")\n";
            }
        }
    }

private:
    static std::string iterationsOf(const std::string& name)
    {
        return name.find("Tree") != std::string::npos ? "10" : "5";
    }

    std::map<std::string, double> m_time;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    input(); // make the input before the clock runs
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
