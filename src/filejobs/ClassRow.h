// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result a row gives a text file after it was handled in its encoding class: the file
// jobs' rows and the console filter's line say the same.

#include "ContentStream.h"
#include "clsGB2BIG.h"

#include <string>

namespace korvane {

struct RowResult {
    std::string text;
    std::string icon; // result icon key
};

// `done` and `icon` as the job would give a strict file; a file in no class gets the line of its
// first byte that is not strict text of `family`, and the icons::Exclem icon.
RowResult classRow(std::string done, std::string icon, const ContentResult& found, Direction family);

// A converted file: "OK!" when strict; the encoding for the others; the characters that got the
// fill code, in every legacy class; a file in no class was converted byte by byte, as a strict
// one.
RowResult convertedRow(const ContentResult& converted, Direction direction);

// The name rows give the encoding of a class, for a direction: GB2312, GBK, BIG5, Big5-HKSCS,
// UTF-8, UTF-16LE or UTF-16BE (a text in no class is named by the strict encoding).
std::string classEncodingName(EncodingClass encodingClass, Direction direction);

} // namespace korvane
