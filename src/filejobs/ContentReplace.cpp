// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentReplace.h"

#include "ContentClass.h"
#include "ConversionPass.h"
#include "FileEncoding.h"
#include "HelperQueue.h"

#include <algorithm>

namespace korvane {
namespace {

bool holdsLineEnd(const char* data, std::size_t size)
{
    return findLineEnd(data, size) < size;
}

// A look at each block a pass reads: fed the bytes each block brought, in order (on a helper
// thread, for a long file: it touches nothing else), then asked on the pass's thread whether the
// pass goes on, told whether they were the file's last.
struct BlockCheck {
    std::function<void(std::string_view fresh)> feed;
    std::function<bool(bool last)> goOn;
};

// replaceContent, with a check that may end the pass: nullopt then, and the output, if it was
// opened, is left unfinished for the caller to throw away. A short file's block is checked
// before it is searched; a long file's is checked on a helper thread while it is searched here,
// and its output is written there.
std::optional<ContentResult> replacePass(const OpenFile& in, const OutputOpener& openOutput,
                                         const TextSearcher& searcher, std::string_view replacement,
                                         const StreamSettings& settings, const ChangedLinesListener& onChangedLines,
                                         const std::optional<BlockCheck>& check)
{
    const std::size_t m = searcher.size();
    const std::size_t window = std::max<std::size_t>(m, 1); // bytes a match needs in view
    BlockInput input(in, settings.blockSize, window);
    std::optional<BlockOutput> output;
    // A long file's check, and its writes, run on a helper thread.
    const std::optional<struct stat> status = statusIfOpen(in.get());
    HelperQueue helper(status && isLongFile(static_cast<std::uint64_t>(status->st_size), settings.blockSize));
    const bool checkAside = check && helper.hasHelper();
    ContentResult result;
    bool lineCounted = false; // the current line has had a replacement already
    std::size_t keep = 0;
    PassProgress progress(in, settings.host);
    for (bool more = true; more;) {
        progress.yieldAt(input.read());
        more = input.refill(keep);
        HelperQueue::Ticket checked = 0;
        if (checkAside) {
            checked = helper.post([&check, fresh = input.fresh()] { check->feed(fresh); });
        } else if (check) {
            check->feed(input.fresh());
            if (!check->goOn(!more))
                return std::nullopt;
        }
        const char* data = input.data();
        const std::size_t size = input.size();
        // While more may follow, a match is looked for only where it can be seen whole; the
        // rest is kept for the next block, cut at a character start.
        std::size_t end = size;
        if (more) {
            end = size >= window ? size - (window - 1) : 0;
            if (end > 0 && !searcher.startsCharacter(data, 0, end))
                --end;
        }
        const std::uint64_t linesBefore = result.linesChanged;
        std::size_t from = 0;
        for (std::size_t at; (at = searcher.find(data, size, from, end)) != std::string_view::npos; from = at + m) {
            if (!output) {
                output.emplace(openOutput(), settings.lineEnds, settings.writeBehind);
                output->sourceFromFile(in, input.offset());
                if (helper.hasHelper())
                    output->writeOn(helper);
            }
            if (!lineCounted || holdsLineEnd(data + from, at - from))
                ++result.linesChanged;
            lineCounted = true;
            output->source(data + from, at - from);
            output->replaced(replacement);
        }
        const std::size_t done = std::max(from, end);
        if (output)
            output->source(data + from, done - from);
        if (lineCounted && holdsLineEnd(data + from, done - from))
            lineCounted = false;
        keep = size - done;
        if (onChangedLines && result.linesChanged != linesBefore)
            onChangedLines(result.linesChanged);
        if (checkAside) { // before the next refill moves the bytes it reads
            helper.finishThrough(checked);
            if (!check->goOn(!more))
                return std::nullopt;
        }
    }
    if (output) {
        output->finish();
        result.bytesWritten = output->written();
        result.matched = true;
    }
    return result;
}

// Thrown by the opener when a match needs a replacement that the file's encoding cannot hold.
struct ReplacementNotHeld {};

// One pass with the texts of one encoding; nullopt when the check ended it.
std::optional<ContentResult> replaceWith(const OpenFile& in, const OutputOpener& openOutput, const EncodedTexts& texts,
                                         const StreamSettings& settings, const ChangedLinesListener& onChangedLines,
                                         const std::optional<BlockCheck>& check)
{
    if (!texts.find)
        return ContentResult{.notHeld = NotHeld::FindText};
    const OutputOpener opener = [&]() -> OpenFile {
        if (!texts.replacement)
            throw ReplacementNotHeld{};
        return openOutput();
    };
    try {
        return replacePass(in, opener, *texts.find, texts.replacement ? *texts.replacement : std::string(),
                           settings, onChangedLines, check);
    } catch (const ReplacementNotHeld&) {
        return ContentResult{.notHeld = NotHeld::ReplaceText};
    }
}

// With an encoding forced on every file: the legacy texts, and the file searched only while it is
// valid in that encoding; one that is not is left as it was, told as in no encoding.
ContentResult replaceForced(const OpenFile& in, const OutputOpener& openOutput, const ReplaceTexts& texts,
                            const StreamSettings& settings, const ChangedLinesListener& onChangedLines)
{
    ClassCheck valid(texts.family, *texts.forced);
    bool validSoFar = true;
    const BlockCheck check{[&](std::string_view fresh) { validSoFar = validSoFar && valid.feed(fresh); },
                           [&](bool last) { return validSoFar && (!last || (validSoFar = valid.finish())); }};
    std::optional<ContentResult> result = replaceWith(in, openOutput, texts.legacy, settings, onChangedLines, check);
    if (result && result->notHeld != NotHeld::None) { // not searched through: its validity is read whole
        ClassCheck whole(texts.family, *texts.forced);
        bool wholeValid = true;
        for (BlockInput input(in, settings.blockSize, 0); wholeValid && input.refill(0);)
            wholeValid = whole.feed(input.fresh());
        if (wholeValid && whole.finish())
            return *result;
        return ContentResult{.encodingClass = EncodingClass::Undecodable, .firstNonStrictLine = whole.firstInvalidLine()};
    }
    if (result)
        return *result;
    return ContentResult{.encodingClass = EncodingClass::Undecodable, .firstNonStrictLine = valid.firstInvalidLine()};
}

} // namespace

ContentResult replaceContent(const OpenFile& in, const OutputOpener& openOutput,
                             const TextSearcher& searcher, std::string_view replacement,
                             const StreamSettings& settings, const ChangedLinesListener& onChangedLines)
{
    return *replacePass(in, openOutput, searcher, replacement, settings, onChangedLines, std::nullopt);
}

const EncodedTexts* textsFor(const ReplaceTexts& texts, TextEncoding encoding)
{
    if (texts.forced)
        return &texts.legacy;
    switch (familyOf(encoding)) {
    case EncodingFamily::Ascii:
        return texts.family == Direction::GBToBig ? &texts.gb : &texts.big5;
    case EncodingFamily::Gb:
        return encoding == TextEncoding::Gb18030 ? &texts.gb18030 : &texts.gb;
    case EncodingFamily::Big5:
        return &texts.big5;
    case EncodingFamily::Utf8:
        return &texts.utf8;
    case EncodingFamily::Utf16:
    case EncodingFamily::Unknown:
        break;
    }
    return nullptr;
}

ContentResult replaceByClass(const OpenFile& in, const OutputOpener& openOutput, const ReplaceTexts& texts,
                             const StreamSettings& settings, const ChangedLinesListener& onChangedLines)
{
    if (texts.forced)
        return replaceForced(in, openOutput, texts, settings, onChangedLines);
    const EncodingFamily home = texts.family == Direction::GBToBig ? EncodingFamily::Gb : EncodingFamily::Big5;
    // The file's start decides, and the search checks the rest is in that encoding; a start that
    // says too little, or a rest that is not in it, has the whole file decide.
    FileDetection detected = detectContent(in, home, settings, DetectionPrefix);
    const TextEncoding seen = detected.detection.encoding;
    if (!detected.whole && (!detected.detection.sure || seen == TextEncoding::Ascii || seen == TextEncoding::Unknown))
        detected = detectContent(in, home, settings);
    for (;;) {
        const Detection& detection = detected.detection;
        ContentResult found;
        found.detected = true;
        found.encoding = detection.encoding;
        found.unsure = !detection.sure;
        const EncodedTexts* chosen = textsFor(texts, detection.encoding);
        std::optional<Direction> checkFamily; // the family and class the rest is checked in
        switch (familyOf(detection.encoding)) {
        case EncodingFamily::Ascii:
            break;
        case EncodingFamily::Gb:
            found.encodingClass = detection.encoding == TextEncoding::Gb2312 ? EncodingClass::Strict : EncodingClass::Wider;
            checkFamily = Direction::GBToBig;
            break;
        case EncodingFamily::Big5:
            found.encodingClass = detection.encoding == TextEncoding::Big5 ? EncodingClass::Strict : EncodingClass::Wider;
            checkFamily = Direction::BigToGB;
            break;
        case EncodingFamily::Utf8:
            found.encodingClass = EncodingClass::Utf8;
            checkFamily = Direction::GBToBig;
            break;
        case EncodingFamily::Utf16:
            found.encodingClass = detection.encoding == TextEncoding::Utf16LE ? EncodingClass::Utf16LE : EncodingClass::Utf16BE;
            break;
        case EncodingFamily::Unknown:
            found.encodingClass = EncodingClass::Undecodable;
            found.firstNonStrictLine = detection.firstInvalidLine;
            break;
        }
        // A file whose encoding is unknown or unsure is never rewritten; nor is UTF-16, which the
        // texts are not searched in.
        if (!chosen || found.unsure)
            return found;
        std::optional<BlockCheck> check;
        std::optional<ClassCheck> valid;
        bool validSoFar = true;
        if (!detected.whole && checkFamily) {
            valid.emplace(*checkFamily, found.encodingClass, false);
            check = BlockCheck{[&](std::string_view fresh) { validSoFar = validSoFar && valid->feed(fresh); },
                               [&](bool last) { return validSoFar && (!last || (validSoFar = valid->finish())); }};
        }
        std::optional<ContentResult> result = replaceWith(in, openOutput, *chosen, settings, onChangedLines, check);
        if (result && result->notHeld != NotHeld::None && check) { // not read through: its encoding is read whole
            detected = detectContent(in, home, settings);
            if (detected.detection.encoding != detection.encoding || !detected.detection.sure)
                continue;
        }
        if (!result) { // the rest is not in the encoding its start is in
            detected = detectContent(in, home, settings);
            continue;
        }
        result->detected = true;
        result->encoding = found.encoding;
        result->encodingClass = found.encodingClass;
        return *result;
    }
}

} // namespace korvane
