// SPDX-License-Identifier: GPL-3.0-or-later
// The converter in both directions on real Chinese text and on ASCII text, against memcpy of
// the same buffer in the same run, with every vector width this CPU has; the fused
// convert-and-check pass against the plain conversion, which is what classifying costs a strict
// text; and the fused pass on tables with a user's character mappings patched in. Goals: at least 0.15 x memcpy's throughput on Chinese text and 0.5 x on ASCII text at
// 64 MB; the fused pass at most 10 % slower than the plain one. The ratios are printed after
// the runs.
#include "Corpus.h"
#include "MappedTables.h"
#include "PairKernel.h"
#include "TextClassifier.h"
#include "TextConverter.h"
#include "clsGB2BIG.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <vector>

using korvane::Direction;
using korvane::kernel::VectorWidth;

namespace {

// Each text in cache (256 KB), as made (about 5 MB, which the last-level cache may hold) and
// repeated to 64 MB (which no cache holds, so memory bandwidth limits memcpy and the converter
// alike).
const std::vector<std::pair<std::string, std::size_t>> sizes{{"256K", 256 << 10}, {"made", 0}, {"64M", 64 << 20}};
const std::vector<std::pair<std::string, VectorWidth>> widths{
    {"sse2", VectorWidth::Sse2}, {"avx2", VectorWidth::Avx2}, {"avx512", VectorWidth::Avx512}};
constexpr std::size_t StreamBlock = 64 << 10;

// The widest vector width this CPU has, which a job uses.
std::pair<std::string, VectorWidth> widest()
{
    std::pair<std::string, VectorWidth> found = widths.front();
    for (const auto& width : widths) {
        if (korvane::kernel::cpuHas(width.second))
            found = width;
    }
    return found;
} // what a file job hands over at a time

const std::string& input(const std::string& text, const std::string& size)
{
    static std::map<std::string, std::string> inputs;
    const std::string key = text + "/" + size;
    if (auto found = inputs.find(key); found != inputs.end())
        return found->second;
    static const std::map<std::string, std::string> made{
        {"chinese-gb", korvane::bench::chineseGB()},
        {"chinese-big5", korvane::bench::chineseBIG5()},
        {"ascii", korvane::bench::asciiText()},
        {"gbk", korvane::bench::chineseGBK()},
        {"utf8", korvane::bench::chineseUtf8()},
    };
    std::string bytes = made.at(text);
    for (const auto& [name, length] : sizes) {
        if (name == size && length != 0)
            bytes = korvane::bench::repeatedTo(bytes.substr(0, std::min(bytes.size(), length)), length);
    }
    return inputs[key] = std::move(bytes);
}

void setBytes(benchmark::State& state, const std::string& in)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void convert(benchmark::State& state, Direction direction, const std::string& in, VectorWidth width)
{
    korvane::kernel::forceVectorWidth(width);
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        korvane::clsGB2BIG::convert(direction, in, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, in);
}

// The fused pass as a file job runs it: block by block into the write buffer, checking; on the
// tables with the user's mappings when given.
void fused(benchmark::State& state, Direction direction, const std::string& in, VectorWidth width,
           const korvane::MappedTables* mapped)
{
    korvane::kernel::forceVectorWidth(width);
    std::string out(in.size() + in.size() / StreamBlock + 2, '\0');
    for (auto _ : state) {
        korvane::TextConverter converter(direction, korvane::EncodingClass::Strict, mapped);
        std::size_t written = 0;
        for (std::size_t at = 0; at < in.size(); at += StreamBlock)
            written += converter.convert(std::string_view(in).substr(at, StreamBlock), out.data() + written);
        written += converter.finish(out.data() + written);
        if (!converter.valid() || written != in.size())
            state.SkipWithError("the benchmark text is not strict");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, in);
}

// Classifying alone (what a job that does not convert, such as replace, pays).
void classify(benchmark::State& state, Direction direction, const std::string& in, VectorWidth width)
{
    korvane::kernel::forceVectorWidth(width);
    for (auto _ : state) {
        korvane::TextClassifier classifier(direction);
        for (std::size_t at = 0; at < in.size(); at += StreamBlock)
            classifier.feed(std::string_view(in).substr(at, StreamBlock));
        if (classifier.finish() != korvane::EncodingClass::Strict)
            state.SkipWithError("the benchmark text is not strict");
    }
    setBytes(state, in);
}

// A text of another class, block by block, as a file job converts it once it knows the class.
void convertClass(benchmark::State& state, korvane::EncodingClass encodingClass, const std::string& in)
{
    korvane::TextConverter probe(Direction::GBToBig, encodingClass);
    char scratch[8];
    probe.convert("a", scratch); // builds the class's tables before the timing
    std::string out(probe.maxOutputSize(StreamBlock) * (in.size() / StreamBlock + 1), '\0');
    for (auto _ : state) {
        korvane::TextConverter converter(Direction::GBToBig, encodingClass);
        std::size_t written = 0;
        for (std::size_t at = 0; at < in.size(); at += StreamBlock)
            written += converter.convert(std::string_view(in).substr(at, StreamBlock), out.data() + written);
        written += converter.finish(out.data() + written);
        if (!converter.valid())
            state.SkipWithError("the benchmark text is not of its class");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, in);
}

void copy(benchmark::State& state, const std::string& in)
{
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, in);
}

// A user's mappings of common characters (the tables give 干, 里, 后 for themselves, and 干 for 乾).
const korvane::MappedTables& userTables(Direction direction)
{
    static const korvane::MappedTables gbToBig(Direction::GBToBig, std::vector<korvane::CharacterMapping>{{U'干', U'乾'}, {U'里', U'裡'}, {U'后', U'後'}});
    static const korvane::MappedTables bigToGB(Direction::BigToGB, std::vector<korvane::CharacterMapping>{{U'乾', U'乾'}, {U'著', U'着'}});
    return direction == Direction::GBToBig ? gbToBig : bigToGB;
}

struct Text {
    std::string name;
    Direction direction;
    std::string directionName;
};
const std::vector<Text> texts{{"chinese-gb", Direction::GBToBig, "GBToBig"},
                              {"chinese-big5", Direction::BigToGB, "BigToGB"},
                              {"ascii", Direction::GBToBig, "GBToBig"}};

void registerAll()
{
    for (const auto& [size, length] : sizes) {
        for (const Text& text : texts) {
            const std::string& in = input(text.name, size);
            const std::string suffix = text.directionName + "/" + text.name + "/" + size;
            benchmark::RegisterBenchmark(("memcpy/" + text.name + "/" + size).c_str(), copy, std::cref(in));
            for (const auto& [widthName, width] : widths) {
                if (!korvane::kernel::cpuHas(width))
                    continue;
                benchmark::RegisterBenchmark(("convert/" + suffix + "/" + widthName).c_str(), convert, text.direction, std::cref(in), width);
                benchmark::RegisterBenchmark(("fused/" + suffix + "/" + widthName).c_str(), fused, text.direction,
                                             std::cref(in), width, nullptr);
            }
            if (size == "made")
                benchmark::RegisterBenchmark(("fused-mapped/" + suffix).c_str(), fused, text.direction, std::cref(in),
                                             widest().second, &userTables(text.direction));
            benchmark::RegisterBenchmark(("classify/" + suffix).c_str(), classify, text.direction, std::cref(in),
                                         korvane::kernel::vectorWidth());
        }
    }
    // The other classes, for their throughput alone (their tables are built before timing).
    for (const auto& [name, encodingClass] : {std::pair{"gbk", korvane::EncodingClass::Wider}, std::pair{"utf8", korvane::EncodingClass::Utf8}}) {
        const std::string& in = input(name, "made");
        benchmark::RegisterBenchmark(("memcpy/" + std::string(name) + "/made").c_str(), copy, std::cref(in));
        benchmark::RegisterBenchmark(("class/GBToBig/" + std::string(name) + "/made").c_str(), convertClass, encodingClass, std::cref(in));
    }
}

// Keeps each run's throughput, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end() && !run.error_occurred)
                m_throughput[run.benchmark_name()] = found->second.value;
        }
    }

    void printRatios() const
    {
        std::cout << "\nThroughput against memcpy of the same buffer (goal at 64M: 0.15 Chinese, 0.5 ASCII),"
                     "\nand the fused convert-and-check pass against the plain conversion (goal: at most 1.10 x its time)\n";
        for (const auto& [size, length] : sizes) {
            for (const Text& text : texts) {
                const std::string suffix = text.directionName + "/" + text.name + "/" + size;
                for (const auto& [widthName, width] : widths) {
                    const double plain = find("convert/" + suffix + "/" + widthName);
                    const double copied = find("memcpy/" + text.name + "/" + size);
                    const double checked = find("fused/" + suffix + "/" + widthName);
                    if (plain <= 0 || copied <= 0)
                        continue;
                    std::cout << "  " << suffix << "/" << widthName << ": convert " << plain / copied << " x memcpy";
                    if (checked > 0)
                        std::cout << ", fused " << checked / copied << " x memcpy, fused time " << plain / checked
                                  << " x convert's";
                    std::cout << "\n";
                }
                if (const double classified = find("classify/" + suffix), copied = find("memcpy/" + text.name + "/" + size);
                    classified > 0 && copied > 0)
                    std::cout << "  " << suffix << ": classify alone " << classified / copied << " x memcpy\n";
                if (const double mapped = find("fused-mapped/" + suffix), unmapped = find("fused/" + suffix + "/" + widest().first);
                    mapped > 0 && unmapped > 0)
                    std::cout << "  " << suffix << ": fused with the user's mappings " << unmapped / mapped << " x the time without\n";
            }
        }
        for (const char* name : {"gbk", "utf8"}) {
            const double converted = find(std::string("class/GBToBig/") + name + "/made");
            const double copied = find(std::string("memcpy/") + name + "/made");
            if (converted > 0 && copied > 0)
                std::cout << "  GBToBig/" << name << "/made: " << converted / copied << " x memcpy\n";
        }
    }

private:
    // With repetitions, the median.
    double find(const std::string& name) const
    {
        for (const char* statistic : {"_median", ""}) {
            if (const auto it = m_throughput.find(name + statistic); it != m_throughput.end())
                return it->second;
        }
        return 0;
    }

    std::map<std::string, double> m_throughput;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
