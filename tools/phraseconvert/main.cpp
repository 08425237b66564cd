// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-phrase-convert: converts a UTF-8 file by phrases, the way the phrase mode converts
// the Unicode text it decodes, and writes UTF-8. tools/measure-quality.sh measures phrase mode
// with it.
// usage: korvane-phrase-convert --gb2big|--big2gb [--mappings FILE] IN OUT

#include "PhraseConverter.h"
#include "UserMappings.h"
#include "Utf8.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace korvane;

const char* const usage = "usage: korvane-phrase-convert --gb2big|--big2gb [--mappings FILE] IN OUT\n";

std::optional<std::string> readFile(const char* path)
{
    // The file is read in binary mode, so the bytes reach the UTF-8 decoder unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened leaves the stream failed, which yields nullopt.
    if (!in)
        return std::nullopt;
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Direction> direction;
    const char* mappingsFile = nullptr;
    const char* files[2] = {};
    int fileCount = 0;
    // Options may come in any order; if both directions are given, the last one wins. A --mappings
    // with nothing after it, any other dash argument or a third file name ends with the usage and
    // exit status 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gb2big") == 0)
            direction = Direction::GBToBig;
        else if (std::strcmp(argv[i], "--big2gb") == 0)
            direction = Direction::BigToGB;
        else if (std::strcmp(argv[i], "--mappings") == 0 && i + 1 < argc)
            mappingsFile = argv[++i];
        else if (fileCount < 2 && argv[i][0] != '-')
            files[fileCount++] = argv[i];
        else
            return std::cerr << usage, 2;
    }
    if (!direction || fileCount != 2)
        return std::cerr << usage, 2;

    // With no --mappings the converter still gets this empty object.
    UserMappings mappings;
    std::string error;
    if (mappingsFile && !UserMappings::load(mappingsFile, mappings, &error))
        return std::cerr << "korvane-phrase-convert: " << error << '\n', 1;
    // Problems in the mappings file are warnings only: conversion goes on.
    for (const auto& problem : mappings.problems())
        std::cerr << mappingsFile << ": " << describe(problem) << '\n';

    const auto input = readFile(files[0]);
    std::u32string text;
    // An unreadable file and invalid UTF-8 both give this one message and exit status 1.
    if (!input || !decodeUtf8(*input, text))
        return std::cerr << "korvane-phrase-convert: " << files[0] << ": cannot read, or not UTF-8\n", 1;
    std::u32string converted;
    PhraseConverter(*direction, &mappings).convert(text, converted);
    std::string output;
    encodeUtf8(converted, output);
    // trunc replaces any earlier contents of the output file.
    std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
    out.write(output.data(), static_cast<std::streamsize>(output.size()));
    // Closing before the check makes a failed final flush show up in the stream state.
    out.close();
    if (!out)
        return std::cerr << "korvane-phrase-convert: cannot write " << files[1] << '\n', 1;
    return 0;
}
