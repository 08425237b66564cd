// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replaces a text in the bytes of one open file, writing the result to another, block by block:
// matches are searched in whole blocks, and unchanged stretches are copied without being split
// into lines. The output is opened only at the first match, so a file without one costs no
// write at all; what came before that match is copied then, in the kernel where it can be.

#include "ContentStream.h"
#include "TextSearcher.h"
#include "clsGB2BIG.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Opens the output at the first match; called at most once.
using OutputOpener = std::function<OpenFile()>;
// Told the number of changed lines so far, once per block in which it grew.
using ChangedLinesListener = std::function<void(std::uint64_t)>;

// Every occurrence of the searcher's text is replaced, scanning from the left without overlaps
// and without searching the inserted text again; the replacement is written as it is. A line
// (bytes between line ends) with at least one replacement counts once in linesChanged.
// Reads `in` from offset 0 to its end. matched is false, and nothing was opened or written,
// when the text does not occur. Throws FileError on a read or write failure, JobStopped on a
// stop request.
ContentResult replaceContent(const OpenFile& in, const OutputOpener& openOutput,
                             const TextSearcher& searcher, std::string_view replacement,
                             const StreamSettings& settings, const ChangedLinesListener& onChangedLines = {});

// The find and replace texts as bytes of one encoding; nullopt for a text it cannot hold.
struct EncodedTexts {
    std::optional<TextSearcher> find;
    std::optional<std::string> replacement;
};

// The find and replace texts for every kind of file a replace job meets.
struct ReplaceTexts {
    // The legacy family of the user's code page: it settles an even detection, and takes the
    // ASCII files (GBToBig: GB; BigToGB: Big5).
    Direction family = Direction::GBToBig;
    // An encoding forced on every file: the class of `family` (Wider: GBK or Big5; Utf8) every
    // file must be valid in, taken with the `legacy` texts; a file that is not is left alone.
    std::optional<EncodingClass> forced;
    EncodedTexts legacy;  // the forced encoding's
    EncodedTexts gb;      // GB2312 and GBK files (written in GBK)
    EncodedTexts gb18030; // GB18030 files
    EncodedTexts big5;    // BIG5 and Big5-HKSCS files (written in Big5-HKSCS)
    EncodedTexts utf8;    // UTF-8 files
};

// The texts a file of `encoding` is searched with (the forced encoding's when one is forced);
// nullptr for UTF-16 and unknown files, which are not searched.
const EncodedTexts* textsFor(const ReplaceTexts& texts, TextEncoding encoding);

// replaceContent with the texts of the file's encoding, which the detector finds (FileEncoding.h)
// from the file's start, as the conversion does, the search checking that the rest is in it; a
// start that says too little, or a rest that is not in that encoding, has the whole file decide
// (and the file searched again, what was written for it thrown away: openOutput may then be
// called a second time). The result tells the encoding. A file in no known encoding, one whose encoding
// the detector is unsure of, a UTF-16 file, and one not valid in a forced encoding, are never
// written (an Undecodable result gives the line of the first byte that is not valid). A file
// whose encoding cannot hold the find text is not searched, nor is one written whose encoding
// cannot hold the replacement (notHeld says which).
ContentResult replaceByClass(const OpenFile& in, const OutputOpener& openOutput, const ReplaceTexts& texts,
                             const StreamSettings& settings, const ChangedLinesListener& onChangedLines = {});

} // namespace korvane
