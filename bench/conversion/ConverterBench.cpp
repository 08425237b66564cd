// The converter in both directions on real Chinese text and on ASCII text, against memcpy of
// the same buffer in the same run. Goals: at least 0.15 x memcpy's throughput on Chinese text
// and 0.5 x on ASCII text; the ratios are printed after the runs.
#include "Corpus.h"
#include "clsGB2BIG.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>

using korvane::Direction;
using korvane::clsGB2BIG;

namespace {

// Each text as made (about 5 MB, which the caches hold) and repeated to 64 MB (which they do
// not, so memory bandwidth limits memcpy and the converter alike).
const std::string& input(const std::string& name)
{
    static const std::map<std::string, std::string> inputs = [] {
        std::map<std::string, std::string> made{
            {"chinese-gb", korvane::bench::chineseGB()},
            {"chinese-big5", korvane::bench::chineseBIG5()},
            {"ascii", korvane::bench::asciiText()},
        };
        for (const char* text : {"chinese-gb", "chinese-big5", "ascii"})
            made[std::string(text) + "-64M"] = korvane::bench::repeatedTo(made[text], 64 << 20);
        return made;
    }();
    return inputs.at(name);
}

void convert(benchmark::State& state, Direction direction, const std::string& name)
{
    const std::string& in = input(name);
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        clsGB2BIG::convert(direction, in, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["high_bytes"] = korvane::bench::highByteShare(in);
}

void copy(benchmark::State& state, const std::string& name)
{
    const std::string& in = input(name);
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

#define KORVANE_CONVERTER_BENCHMARKS(suffix, size)                                                 \
    BENCHMARK_CAPTURE(convert, GBToBig_chinese##suffix, Direction::GBToBig, "chinese-gb" size);    \
    BENCHMARK_CAPTURE(copy, memcpy_chinese_gb##suffix, "chinese-gb" size);                         \
    BENCHMARK_CAPTURE(convert, BigToGB_chinese##suffix, Direction::BigToGB, "chinese-big5" size);  \
    BENCHMARK_CAPTURE(copy, memcpy_chinese_big5##suffix, "chinese-big5" size);                     \
    BENCHMARK_CAPTURE(convert, GBToBig_ascii##suffix, Direction::GBToBig, "ascii" size);           \
    BENCHMARK_CAPTURE(convert, BigToGB_ascii##suffix, Direction::BigToGB, "ascii" size);           \
    BENCHMARK_CAPTURE(copy, memcpy_ascii##suffix, "ascii" size)

KORVANE_CONVERTER_BENCHMARKS(, "");
KORVANE_CONVERTER_BENCHMARKS(_64M, "-64M");

// Keeps each run's throughput, to print every conversion against its memcpy at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end())
                m_throughput[run.benchmark_name()] = found->second.value;
        }
    }

    void printRatios() const
    {
        const std::pair<std::string, std::string> pairs[] = {
            {"convert/GBToBig_chinese", "copy/memcpy_chinese_gb"},
            {"convert/BigToGB_chinese", "copy/memcpy_chinese_big5"},
            {"convert/GBToBig_ascii", "copy/memcpy_ascii"},
            {"convert/BigToGB_ascii", "copy/memcpy_ascii"},
        };
        std::cout << "\nThroughput against memcpy of the same buffer (goal: 0.15 Chinese, 0.5 ASCII)\n";
        for (const char* suffix : {"", "_64M"}) {
            for (const auto& [conversion, memcpy] : pairs) {
                // With repetitions, compare the medians.
                for (const char* statistic : {"", "_median"}) {
                    const auto a = m_throughput.find(conversion + suffix + statistic);
                    const auto b = m_throughput.find(memcpy + suffix + statistic);
                    if (a != m_throughput.end() && b != m_throughput.end() && b->second > 0)
                        std::cout << "  " << a->first << ": " << a->second / b->second << " x memcpy\n";
                }
            }
        }
    }

private:
    std::map<std::string, double> m_throughput;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
