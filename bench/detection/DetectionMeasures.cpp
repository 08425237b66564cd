// SPDX-License-Identifier: GPL-3.0-or-later
// measure_detection: the encoding detector against libuchardet (the library of the uchardet
// command) and ICU's CharsetDetector, on excerpts of 2 to 1024 characters of three kinds of real
// text (ExcerptCorpus.h), each in every encoding that holds it. For each length it prints:
//   - accuracy: the share of excerpts whose family (UTF-8, UTF-16, GB, Big5) each detector
//     names right, and the share the detector left unsure (flagged);
//   - for each direction of a job (the detector given the job's source family as its hint),
//     the excerpts that would be converted wrongly while reported OK: a sure answer naming the
//     wrong family. uchardet and ICU give no such flag: every answer that names a family is
//     taken as given, and one that names none (another charset, or nothing) as flagged.
// Then the cost of detecting a 100 MB file against converting it, and korvane-cli scan of a
// 2,000-file tree against running uchardet once per file.
// usage: measure_detection [EXCERPTS_PER_SET]   (default 150)

#include "Corpus.h"
#include "EncodingDetector.h"
#include "ExcerptCorpus.h"
#include "TextClassifier.h"
#include "TextConverter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <uchardet/uchardet.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Passed to posix_spawnp in run, so uchardet and korvane-cli start with this process's
// environment.
extern char** environ;

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

// Excerpt lengths in code points, not bytes. Every source is cut at each length, so each kind gets
// at most these eight rows in the accuracy tables.
constexpr std::size_t Lengths[] = {2, 4, 8, 16, 32, 64, 256, 1024};

// One excerpt in one encoding. truth is the family of the encoding the bytes were written in, and
// for UTF-16 the bytes begin with its byte order mark.
struct Sample {
    std::string kind;
    std::size_t length;
    EncodingFamily truth;
    std::string bytes;
};

// iconvName is handed to iconv_open. bom is put in front of the encoded bytes and is empty for
// every encoding but UTF-16.
struct EncodingCase {
    const char* iconvName;
    EncodingFamily family;
    const char* bom;
};

// Every encoding a text of the script may come in.
std::vector<EncodingCase> encodingsFor(bool traditional)
{
    // Traditional text comes in UTF-16BE with FE FF, two Big5 variants, and GBK, which holds
    // traditional characters too. Simplified text comes in UTF-16LE with FF FE and three GB
    // variants. An excerpt yields one sample per encoding that can hold it, so up to five.
    if (traditional)
        return {{"UTF-8", EncodingFamily::Utf8, ""},      {"UTF-16BE", EncodingFamily::Utf16, "\xFE\xFF"},
                {"BIG5", EncodingFamily::Big5, ""},       {"BIG5-HKSCS", EncodingFamily::Big5, ""},
                {"GBK", EncodingFamily::Gb, ""}};
    return {{"UTF-8", EncodingFamily::Utf8, ""}, {"UTF-16LE", EncodingFamily::Utf16, "\xFF\xFE"},
            {"GB2312", EncodingFamily::Gb, ""},  {"GBK", EncodingFamily::Gb, ""},
            {"GB18030", EncodingFamily::Gb, ""}};
}

// Takes the name by value so it can be upper-cased in place, which makes matching
// case-insensitive: "utf-16le" becomes "UTF-16LE" and matches the UTF-16 prefix. Any name not
// listed maps to Unknown, which the tallies count as flagged rather than wrong.
EncodingFamily familyOfName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name == "UTF-8")
        return EncodingFamily::Utf8;
    // rfind at position 0 is a prefix test, so UTF-16, UTF-16LE and UTF-16BE all match.
    if (name.rfind("UTF-16", 0) == 0)
        return EncodingFamily::Utf16;
    if (name == "GB18030" || name == "GB2312" || name == "GBK")
        return EncodingFamily::Gb;
    if (name == "BIG5" || name == "BIG5-HKSCS")
        return EncodingFamily::Big5;
    // No sample has Ascii as its truth. An ASCII answer is therefore never right, and
    // referenceWrongButOk counts it as wrong-OK, not flagged.
    if (name == "ASCII")
        return EncodingFamily::Ascii;
    return EncodingFamily::Unknown;
}

// Owns one uchardet handle. Copying is deleted because a copy would delete the same handle twice.
class Uchardet {
public:
    Uchardet() : m_handle(uchardet_new()) {}
    ~Uchardet() { uchardet_delete(m_handle); }
    Uchardet(const Uchardet&) = delete;
    Uchardet& operator=(const Uchardet&) = delete;
    EncodingFamily detect(const std::string& bytes)
    {
        // Resets first, so the previous sample's bytes do not sway this answer. uchardet_data_end
        // makes it settle on the bytes given.
        uchardet_reset(m_handle);
        uchardet_handle_data(m_handle, bytes.data(), bytes.size());
        uchardet_data_end(m_handle);
        return familyOfName(uchardet_get_charset(m_handle));
    }

private:
    uchardet_t m_handle;
};

class IcuDetector {
public:
    IcuDetector()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_detector = ucsdet_open(&status);
    }
    ~IcuDetector() { ucsdet_close(m_detector); }
    IcuDetector(const IcuDetector&) = delete;
    IcuDetector& operator=(const IcuDetector&) = delete;
    // Status is cleared on every call. A failure or no match gives Unknown, which counts as
    // flagged. The int32_t cast holds because samples are at most 1024 characters in a few bytes
    // each.
    EncodingFamily detect(const std::string& bytes)
    {
        UErrorCode status = U_ZERO_ERROR;
        ucsdet_setText(m_detector, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        const UCharsetMatch* match = ucsdet_detect(m_detector, &status);
        if (U_FAILURE(status) || match == nullptr)
            return EncodingFamily::Unknown;
        return familyOfName(ucsdet_getName(match, &status));
    }

private:
    UCharsetDetector* m_detector = nullptr;
};

// One row of a table, per kind and length. total counts samples. ours, uchardet and icu count
// right families. oursUnsure counts answers without sure. The wrong-OK fields count sure answers
// naming the wrong family, with ours split by the hint direction.
struct Tally {
    std::size_t total = 0;
    std::size_t ours = 0, oursUnsure = 0, uchardet = 0, icu = 0;
    std::size_t oursWrongOkGb = 0, oursWrongOkBig5 = 0, uchardetWrongOk = 0, icuWrongOk = 0;
};

// Counts only an answer that is sure and names an encoding. An Unknown answer is treated as
// flagged even when sure is set.
bool wrongButOk(const Detection& d, EncodingFamily truth)
{
    return d.sure && d.encoding != TextEncoding::Unknown && familyOf(d.encoding) != truth;
}

// The reference detectors report no sureness, so any named family other than the truth counts, and
// only Unknown counts as flagged.
bool referenceWrongButOk(EncodingFamily answer, EncodingFamily truth)
{
    return answer != truth && answer != EncodingFamily::Unknown;
}

std::vector<Sample> makeSamples(const std::vector<bench::TextSource>& sources, std::size_t perSet)
{
    // A fixed seed draws the same excerpts on every run. One generator serves all sources and
    // lengths, so reordering Lengths or the sources changes every draw after that point.
    std::mt19937 random(20261214);
    std::vector<Sample> samples;
    for (const auto& source : sources) {
        for (const std::size_t length : Lengths) {
            // May give fewer than perSet excerpts when the text is short or has few Han characters
            // to start at.
            for (const auto& excerpt : bench::excerpts(source.text, length, perSet, random)) {
                for (const auto& encoding : encodingsFor(source.traditional)) {
                    std::string bytes;
                    // A false result means the encoding cannot hold the excerpt (GB2312 lacks
                    // characters GBK has, for example). The sample is dropped, so the encodings do
                    // not all have the same count.
                    if (bench::encodeAs(excerpt, encoding.iconvName, bytes))
                        samples.push_back({source.kind, length, encoding.family, encoding.bom + bytes});
                }
            }
        }
    }
    return samples;
}

void printAccuracy(const std::vector<Sample>& samples)
{
    // One instance of each detector serves every sample. Uchardet::detect resets itself, and
    // ucsdet_setText replaces the text each time.
    Uchardet uchardet;
    IcuDetector icu;
    std::map<std::string, std::map<std::size_t, Tally>> byKind;
    for (const auto& s : samples) {
        // Each sample is tallied twice, once under its own kind and once under "all kinds", and
        // the detectors run again on each pass. std::map prints the kinds in alphabetical order.
        for (const std::string& kind : {s.kind, std::string("all kinds")}) {
            Tally& t = byKind[kind][s.length];
            const Detection plain = detectEncoding(s.bytes);
            const EncodingFamily u = uchardet.detect(s.bytes);
            const EncodingFamily i = icu.detect(s.bytes);
            ++t.total;
            // With MEASURE_SHOW set, each miss of our detector is printed once: the kind == s.kind
            // test skips the "all kinds" pass. The miss shows with its first 12 bytes in hex.
            if (std::getenv("MEASURE_SHOW") && kind == s.kind && familyOf(plain.encoding) != s.truth) {
                std::string hex;
                for (unsigned char c : s.bytes.substr(0, 12))
                    hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
                std::printf("missed (%s, %zu chars): %s for %d, sure %d, margin %.1f, invalid line %llu\n", s.kind.c_str(),
                            s.length, std::string(encodingName(plain.encoding)).c_str(), static_cast<int>(s.truth), plain.sure, plain.margin,
                            static_cast<unsigned long long>(plain.firstInvalidLine));
                std::printf("  bytes %s\n", hex.c_str());
            }
            // Adding a bool adds 1 or 0.
            t.ours += familyOf(plain.encoding) == s.truth;
            t.oursUnsure += !plain.sure;
            t.uchardet += u == s.truth;
            t.icu += i == s.truth;
            // The hint stands for the job's source family: GB for a GB-to-Big5 job, Big5 for the
            // reverse. These are the GB->BIG and BIG->GB columns.
            t.oursWrongOkGb += wrongButOk(detectEncoding(s.bytes, EncodingFamily::Gb), s.truth);
            t.oursWrongOkBig5 += wrongButOk(detectEncoding(s.bytes, EncodingFamily::Big5), s.truth);
            t.uchardetWrongOk += referenceWrongButOk(u, s.truth);
            t.icuWrongOk += referenceWrongButOk(i, s.truth);
        }
    }
    for (const auto& [kind, byLength] : byKind) {
        std::printf("\n%s\n", kind.c_str());
        std::printf("%6s %6s | %7s %7s %9s %7s | %-18s %9s %7s\n", "chars", "files", "ours", "unsure", "uchardet", "ICU",
                    "ours wrong-OK", "uchardet", "ICU");
        std::printf("%6s %6s | %7s %7s %9s %7s | %8s %9s %9s %7s\n", "", "", "right", "flagged", "right", "right",
                    "GB->BIG", "BIG->GB", "wrong-OK", "wrong-OK");
        for (const auto& [length, t] : byLength) {
            // total is never zero here, because a Tally row exists only after ++t.total has run
            // for it.
            auto pct = [&](std::size_t n) { return 100.0 * static_cast<double>(n) / static_cast<double>(t.total); };
            std::printf("%6zu %6zu | %6.1f%% %6.1f%% %8.1f%% %6.1f%% | %8zu %9zu %9zu %7zu\n", length, t.total,
                        pct(t.ours), pct(t.oursUnsure), pct(t.uchardet), pct(t.icu), t.oursWrongOkGb,
                        t.oursWrongOkBig5, t.uchardetWrongOk, t.icuWrongOk);
        }
    }
}

// Runs work three times and returns the shortest wall time in milliseconds. 1e30 is replaced by
// the first run.
template <typename Work>
double bestMilliseconds(Work work)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// 1 MiB. The 100,000,000-byte text is fed as 95 full slices and one of 385,280 bytes, because
// substr clamps the last slice.
constexpr std::size_t Block = 1 << 20;

void printLargeFileCost()
{
    // Decimal bytes, not MiB.
    constexpr std::size_t Size = 100'000'000;
    struct Case {
        const char* name;
        std::string text;
        Direction direction;
        EncodingClass cls;
    };
    std::vector<Case> cases;
    cases.push_back({"GB2312", bench::repeatedTo(bench::chineseGB(), Size), Direction::GBToBig, EncodingClass::Strict});
    cases.push_back({"BIG5", bench::repeatedTo(bench::chineseBIG5(), Size), Direction::BigToGB, EncodingClass::Strict});
    // The UTF-8 text goes through the GB-to-Big5 direction with the Utf8 class, as the job would
    // take it.
    cases.push_back({"UTF-8", bench::repeatedTo(bench::chineseUtf8(), Size), Direction::GBToBig, EncodingClass::Utf8});
    std::printf("\n100 MB file: detection against conversion (best of 3, in memory, 1 MB blocks)\n");
    std::printf("Today a file is classified (the strict pass), then converted; detection takes the classifying's\n"
                "place. Added: (detect - classify) / (classify + convert).\n");
    std::printf("%-8s %10s %10s %12s %15s %8s\n", "file", "detect ms", "convert ms", "classify ms", "detect/convert",
                "added");
    for (auto& c : cases) {
        // Sized once for a full Block and reused by every convert call. Its contents are
        // overwritten each time and never read.
        std::vector<char> out(TextConverter(c.direction, c.cls).maxOutputSize(Block));
        // Set by the last timed detection run and printed, to show what the detector named on the
        // whole file.
        TextEncoding found = TextEncoding::Unknown;
        const double detect = bestMilliseconds([&] {
            EncodingDetector detector;
            for (std::size_t at = 0; at < c.text.size(); at += Block)
                detector.feed(std::string_view(c.text).substr(at, Block));
            found = detector.finish().encoding;
        });
        const double convert = bestMilliseconds([&] {
            TextConverter converter(c.direction, c.cls);
            for (std::size_t at = 0; at < c.text.size(); at += Block)
                converter.convert(std::string_view(c.text).substr(at, Block), out.data());
            converter.finish(out.data());
        });
        const double classify = bestMilliseconds([&] {
            TextClassifier classifier(c.direction);
            for (std::size_t at = 0; at < c.text.size(); at += Block)
                classifier.feed(std::string_view(c.text).substr(at, Block));
            classifier.finish();
        });
        // added replaces classifying with detecting. With detect 60 ms, classify 40 ms and convert
        // 160 ms, it is (60 - 40) / (40 + 160) = 10%.
        std::printf("%-8s %10.1f %10.1f %12.1f %14.1f%% %7.1f%%   (found %s)\n", c.name, detect, convert, classify,
                    100 * detect / convert, 100 * (detect - classify) / (classify + convert),
                    std::string(encodingName(found)).c_str());
    }
}

// Starts argv[0], looked up on PATH, with stdout and stderr sent to /dev/null. Returns the exit
// code, or -1 when spawning fails or the child does not exit normally.
int run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end with a null pointer.
    args.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void printScanSpeed(const std::vector<Sample>& samples)
{
    // A fixed path under the temp directory, cleared before the tree is written and removed after
    // timing.
    const std::filesystem::path tree = std::filesystem::temp_directory_path() / "korvane-scan-bench";
    std::filesystem::remove_all(tree);
    std::vector<std::string> files;
    std::size_t bytes = 0;
    std::vector<const Sample*> longer;
    // Only samples of 64 characters or more become files.
    for (const auto& s : samples)
        if (s.length >= 64)
            longer.push_back(&s);
    // Files are spread over folders d0 to d39 by k % 40, so f41 goes into d1. Nothing is written
    // when no sample is long enough.
    for (std::size_t k = 0; k < 2000 && !longer.empty(); ++k) {
        const auto folder = tree / ("d" + std::to_string(k % 40));
        std::filesystem::create_directories(folder);
        const auto file = folder / ("f" + std::to_string(k) + ".txt");
        // Stepping by k * 7919 modulo the count spreads picks across kinds, lengths and encodings
        // instead of taking the first 2,000 in order. A sample may be written more than once.
        const Sample& s = *longer[(k * 7919) % longer.size()];
        std::ofstream(file, std::ios::binary) << s.bytes;
        files.push_back(file.string());
        bytes += s.bytes.size();
    }
    // Timed as the best of three. The untimed run on the next line only records the exit code that
    // is printed.
    const double scan = bestMilliseconds([&] { run({KORVANE_CLI, "scan", "--folder", tree.string()}); });
    const int scanExit = run({KORVANE_CLI, "scan", "--folder", tree.string()});
    // The whole list is timed as one unit, best of three, with one uchardet process per file.
    const double perFile = bestMilliseconds([&] {
        for (const auto& f : files)
            run({"uchardet", f});
    });
    std::printf("\nScan of a %zu-file tree (%.1f MB): korvane-cli scan --folder %.0f ms (exit %d), "
                "uchardet once per file %.0f ms: %.1f times faster\n",
                files.size(), static_cast<double>(bytes) / 1e6, scan, scanExit, perFile, perFile / scan);
    std::filesystem::remove_all(tree);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // A count that does not parse gives 0, which leaves no excerpts and no samples.
        const std::size_t perSet = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 150;
        const auto sources = bench::textSources();
        std::printf("Texts:");
        for (const auto& s : sources)
            std::printf(" %s (%s, %zu characters);", s.kind.c_str(), s.traditional ? "traditional" : "simplified",
                        s.text.size());
        const auto samples = makeSamples(sources, perSet);
        std::printf("\n%zu excerpts per text and length, each in every encoding that holds it: %zu files\n", perSet,
                    samples.size());
        printAccuracy(samples);
        // With MEASURE_ACCURACY_ONLY set, only the accuracy tables are printed.
        if (!std::getenv("MEASURE_ACCURACY_ONLY")) {
            printLargeFileCost();
            printScanSpeed(samples);
        }
    } catch (const std::exception& e) {
        // Reached, for example, when iconv lacks an encoding (encodeAs throws) or a locale folder
        // is missing.
        std::fprintf(stderr, "measure_detection: %s\n", e.what());
        return 1;
    }
    return 0;
}
