// The phrase converter against the reference tool (opencc -c s2tw.json / t2s.json) on the same
// 10 MB of UTF-8 text, timed alternately in one run, and the memory the loaded dictionaries
// take. Prints, per text, the median times and ratios of:
//   core     UTF-32 in, UTF-32 out (what the file and database jobs will call)
//   UTF-8    decoding, converting and encoding UTF-8, as korvane-phrase-convert does
//   opencc   the reference tool on a file, start-up included
// and checks that the outputs are the same. Texts: Debian's manpages-zh (much roff markup,
// mostly ASCII) and only its lines where Chinese characters are the majority.
// usage: bench_phrases [ROUNDS]   (default 5)
#include "Corpus.h"
#include "PhraseConverter.h"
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

void measure(const char* label, Direction direction, const char* config, const std::string& utf8, int rounds,
             const stdfs::path& work)
{
    const stdfs::path input = work / "in.txt", reference = work / "out.txt";
    writeFile(input, utf8);
    // The paths are made here, in a folder of our own: nothing from outside reaches the shell.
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
        const auto runOpencc = [&] {
            opencc.push_back(secondsOf([&] {
                if (std::system(command.c_str()) != 0)
                    throw std::runtime_error("failed: " + command);
            }));
        };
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
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_phrases: %s\n", error.what());
        return 1;
    }
    return 0;
}
