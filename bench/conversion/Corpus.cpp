// SPDX-License-Identifier: GPL-3.0-or-later
#include "Corpus.h"

#include <cstdio>
#include <stdexcept>

namespace korvane::bench {

// Runs the pipeline through popen and reads its output in 64 KB chunks until fread returns 0. The
// exit status from pclose is never checked, so a failing command shows up only as output that is
// too short.
std::string outputOf(const char* pipeline)
{
    FILE* pipe = ::popen(pipeline, "r");
    if (!pipe)
        throw std::runtime_error(std::string("cannot run ") + pipeline);
    std::string out;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    // Anything under 100,000 bytes is refused. A pipeline whose pages or iconv are missing
    // therefore throws here instead of handing back an empty corpus.
    if (out.size() < 100'000)
        throw std::runtime_error(std::string("too little text from ") + pipeline + " (is manpages-zh installed?)");
    return out;
}

std::string chineseGB()
{
    return outputOf("zcat /usr/share/man/zh_CN/man*/*.gz | iconv -c -f UTF-8 -t GB2312 2>/dev/null");
}

std::string chineseBIG5()
{
    return outputOf("zcat /usr/share/man/zh_TW/man*/*.gz | iconv -c -f UTF-8 -t BIG5 2>/dev/null");
}

std::string simplifiedUtf8()
{
    return outputOf("zcat /usr/share/man/zh_CN/man*/*.gz | iconv -c -f UTF-8 -t GB2312 2>/dev/null | iconv -f GB2312 -t UTF-8");
}

std::string traditionalUtf8()
{
    return outputOf("zcat /usr/share/man/zh_TW/man*/*.gz | iconv -c -f UTF-8 -t BIG5 2>/dev/null | iconv -f BIG5 -t UTF-8");
}

std::string chineseGBK()
{
    return outputOf("zcat /usr/share/man/zh_TW/man*/*.gz | iconv -c -f UTF-8 -t GBK 2>/dev/null");
}

std::string chineseUtf8()
{
    return outputOf("zcat /usr/share/man/zh_CN/man*/*.gz 2>/dev/null");
}

std::string asciiText()
{
    std::string text = outputOf("zcat /usr/share/man/man1/*.gz 2>/dev/null | head -c 8000000");
    // Every byte of 0x80 or above is dropped, including each byte of a UTF-8 sequence, so the text
    // ends up shorter than the 8,000,000 bytes that head passes on.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return text;
}

std::string repeatedTo(const std::string& text, std::size_t size)
{
    std::string out;
    // The last append can overshoot size by less than one copy of text.
    out.reserve(size + text.size());
    while (out.size() < size)
        out += text;
    // Cuts after the last newline at or before position size. For example, with a 300-byte text
    // ending in a newline and size 1000, out grows to 1200 bytes, rfind finds the newline at 899,
    // and the result is 900 bytes.
    const std::size_t cut = out.rfind('\n', size);
    out.resize(cut == std::string::npos ? size : cut + 1);
    return out;
}

double highByteShare(const std::string& text)
{
    std::size_t high = 0;
    for (const char c : text)
        high += static_cast<unsigned char>(c) >= 0x80;
    // An empty text gives 0 instead of dividing by zero.
    return text.empty() ? 0.0 : static_cast<double>(high) / static_cast<double>(text.size());
}

} // namespace korvane::bench
