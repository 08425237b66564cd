// SPDX-License-Identifier: GPL-3.0-or-later
// The phrase converter against the reference tool (opencc -c s2tw.json / t2s.json), timed
// alternately in one run, and the memory the loaded dictionaries take. Prints the median times
// and their ratios to the reference tool's of:
//   core     UTF-32 in, UTF-32 out, on 10 MB of UTF-8 text
//   UTF-8    decoding, converting and encoding that text, as korvane-phrase-convert does
//   job      10 MB of GB2312 (BIG5) text as a file job converts it in phrase mode: classified,
//            then converted block by block (128 KB) by the job's converter into BIG5 (GB2312)
//   opencc   the reference tool on a file of the same text in UTF-8, start-up included
// and checks that the outputs are the same (for the job, after decoding its output with iconv;
// characters the target encoding lacks are the only ones that may differ). Texts: Debian's
// manpages-zh (much roff markup, mostly ASCII) and only its lines where Chinese characters are
// the majority.
// usage: bench_phrases [ROUNDS]   (default 5)
#include "Corpus.h"
#include "JobConversion.h"
#include "PhraseConverter.h"
#include "TextClassifier.h"
#include "Utf8.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace korvane;
namespace stdfs = std::filesystem;

constexpr std::size_t TextSize = 10 << 20;

// A folder of the bench's own, removed with everything in it at the end.
struct WorkFolder {
    stdfs::path path = stdfs::temp_directory_path() / ("korvane-bench-phrases-" + std::to_string(::getpid()));
    WorkFolder() { stdfs::create_directories(path); }
    ~WorkFolder() { stdfs::remove_all(path); }
};

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

// The lines in which Chinese characters are the majority.
std::string hanDenseLines(const std::string& utf8)
{
    std::istringstream in(utf8);
    std::string line, out;
    while (std::getline(in, line)) {
        std::u32string text;
        if (!decodeUtf8(line, text) || text.empty())
            continue;
        if (2 * std::count_if(text.begin(), text.end(), isHan) >= static_cast<std::ptrdiff_t>(text.size()))
            out += line + '\n';
    }
    return out;
}

std::string readFile(const stdfs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const stdfs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Commands are made of fixed words and paths in a folder of our own: nothing from outside
// reaches the shell.
void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

void measure(const char* label, Direction direction, const char* config, const std::string& utf8, int rounds,
             const stdfs::path& work)
{
    const stdfs::path input = work / "in.txt", reference = work / "out.txt";
    writeFile(input, utf8);
    const std::string command = std::string("opencc -c ") + config + " -i " + input.string() + " -o " + reference.string();
    std::u32string text;
    if (!decodeUtf8(utf8, text))
        throw std::runtime_error("corpus is not UTF-8");
    const PhraseConverter converter(direction);

    // Buffers are kept from round to round, as a job converting block after block keeps them.
    std::u32string converted, decoded;
    std::string encoded;
    std::vector<double> core, viaUtf8, opencc;
    for (int round = 0; round < rounds; ++round) {
        const auto runOpencc = [&] { opencc.push_back(secondsOf([&] { run(command); })); };
        if (round % 2 == 1)
            runOpencc();
        core.push_back(secondsOf([&] {
            converted.clear();
            converter.convert(text, converted);
        }));
        viaUtf8.push_back(secondsOf([&] {
            decoded.clear();
            converted.clear();
            encoded.clear();
            decodeUtf8(utf8, decoded);
            converter.convert(decoded, converted);
            encodeUtf8(converted, encoded);
        }));
        if (round % 2 == 0)
            runOpencc();
    }
    const double c = median(core), u = median(viaUtf8), o = median(opencc);
    std::printf("%-26s %5.1f MB, %8zu characters: core %7.1f ms, UTF-8 %7.1f ms, opencc %7.1f ms; "
                "core %.4f x opencc, UTF-8 %.4f x opencc; output %s\n",
                label, static_cast<double>(utf8.size()) / 1e6, text.size(), c * 1e3, u * 1e3, o * 1e3, c / o, u / o,
                encoded == readFile(reference) ? "identical" : "DIFFERS");
}

// UTF-8 text that the charset holds whole, in that charset.
std::string inCharset(const std::string& utf8, const char* charset, const stdfs::path& work)
{
    const stdfs::path from = work / "legacy.txt", to = work / "legacy.out";
    writeFile(from, utf8);
    run(std::string("iconv -f UTF-8 -t ") + charset + " " + from.string() + " > " + to.string());
    return readFile(to);
}

// How many characters differ between two UTF-8 texts of the same length in characters.
std::string differences(const std::string& expected, const std::string& actual)
{
    std::u32string a, b;
    decodeUtf8(expected, a);
    decodeUtf8(actual, b);
    if (a.size() != b.size())
        return "DIFFERS in length (" + std::to_string(b.size()) + " characters, reference " + std::to_string(a.size()) + ")";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    return differing == 0 ? "identical" : std::to_string(differing) + " characters differ";
}

void measureJob(const char* label, Direction direction, const char* config, const std::string& legacy, int rounds,
                const stdfs::path& work)
{
    constexpr std::size_t Block = 128 << 10;
    const bool toBig5 = direction == Direction::GBToBig;
    const stdfs::path input = work / "in.legacy", utf8 = work / "in.txt", reference = work / "out.txt",
                      converted = work / "job.out", convertedUtf8 = work / "job.txt";
    writeFile(input, legacy);
    run(std::string("iconv -f ") + (toBig5 ? "GB2312" : "BIG5") + " -t UTF-8 " + input.string() + " > " + utf8.string());
    const std::string opencc = std::string("opencc -c ") + config + " -i " + utf8.string() + " -o " + reference.string();

    const JobConversion conversion(direction, ConversionMode::Phrases);
    std::string out;
    EncodingClass encodingClass = EncodingClass::Strict;
    std::uint64_t fills = 0;
    std::vector<double> job, openccTimes;
    for (int round = 0; round < rounds; ++round) {
        const auto runOpencc = [&] { openccTimes.push_back(secondsOf([&] { run(opencc); })); };
        if (round % 2 == 1)
            runOpencc();
        job.push_back(secondsOf([&] {
            TextClassifier classifier(direction);
            for (std::size_t at = 0; at < legacy.size(); at += Block)
                classifier.feed(std::string_view(legacy).substr(at, Block));
            encodingClass = classifier.finish();
            const auto converter = conversion.converterFor(encodingClass);
            out.resize(converter->maxOutputSize(Block) * (legacy.size() / Block + 1) + converter->maxOutputSize(0));
            std::size_t written = 0;
            for (std::size_t at = 0; at < legacy.size(); at += Block)
                written += converter->convert(std::string_view(legacy).substr(at, Block), out.data() + written);
            written += converter->finish(out.data() + written);
            out.resize(written);
            fills = converter->fillCount();
        }));
        if (round % 2 == 0)
            runOpencc();
    }
    writeFile(converted, out);
    run(std::string("iconv -f ") + (toBig5 ? "BIG5" : "GBK") + " -t UTF-8 " + converted.string() + " > " + convertedUtf8.string());
    const double j = median(job), o = median(openccTimes);
    std::printf("%-26s %5.1f MB %s (%s): job %7.1f ms, opencc %7.1f ms on its UTF-8; job %.4f x opencc; "
                "%llu fills; output %s\n",
                label, static_cast<double>(legacy.size()) / 1e6, toBig5 ? "GB2312" : "BIG5",
                encodingClass == EncodingClass::Strict ? "strict" : "NOT STRICT", j * 1e3, o * 1e3, j / o,
                static_cast<unsigned long long>(fills), differences(readFile(reference), readFile(convertedUtf8)).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        const double before = residentMegabytes();
        const double loadSeconds = secondsOf([] {
            shippedPhraseTable(Direction::GBToBig);
            shippedPhraseTable(Direction::BigToGB);
        });
        std::printf("both phrase dictionaries loaded in %.1f ms, %.1f MB resident (goal: at most 32 MB)\n",
                    loadSeconds * 1e3, residentMegabytes() - before);

        const WorkFolder folder;
        const stdfs::path& work = folder.path;
        const std::string simplified = bench::simplifiedUtf8(), traditional = bench::traditionalUtf8();
        std::printf("median of %d rounds, each tool in turn first\n", rounds);
        measure("GB->BIG5 manpages", Direction::GBToBig, "s2tw.json", bench::repeatedTo(simplified, TextSize), rounds, work);
        measure("GB->BIG5 Chinese lines", Direction::GBToBig, "s2tw.json",
                bench::repeatedTo(hanDenseLines(simplified), TextSize), rounds, work);
        measure("BIG5->GB manpages", Direction::BigToGB, "t2s.json", bench::repeatedTo(traditional, TextSize), rounds, work);
        measure("BIG5->GB Chinese lines", Direction::BigToGB, "t2s.json",
                bench::repeatedTo(hanDenseLines(traditional), TextSize), rounds, work);
        measureJob("GB->BIG5 job, manpages", Direction::GBToBig, "s2tw.json", bench::repeatedTo(bench::chineseGB(), TextSize),
                   rounds, work);
        measureJob("GB->BIG5 job, Chinese lines", Direction::GBToBig, "s2tw.json",
                   bench::repeatedTo(inCharset(hanDenseLines(simplified), "GB2312", work), TextSize), rounds, work);
        measureJob("BIG5->GB job, manpages", Direction::BigToGB, "t2s.json", bench::repeatedTo(bench::chineseBIG5(), TextSize),
                   rounds, work);
        measureJob("BIG5->GB job, Chinese lines", Direction::BigToGB, "t2s.json",
                   bench::repeatedTo(inCharset(hanDenseLines(traditional), "BIG5", work), TextSize), rounds, work);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_phrases: %s\n", error.what());
        return 1;
    }
    return 0;
}
