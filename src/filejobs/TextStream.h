// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The byte line reader of the text-type list and the preview. Nothing is decoded: a line is the
// bytes between line ends, and a line ends at LF, CR LF or a lone CR (not part of the line).
// Buffered. Converted and rewritten files go through the content functions (ContentStream.h),
// which keep line ends; the list file is appended to by fso::appendLine.

#include "FileSystem.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class TextReader {
public:
    explicit TextReader(const std::string& path); // OpenTextFile(path, read) / OpenAsTextStream
    // Reads a file already open for reading; the descriptor stays the caller's.
    TextReader(int fd, const std::string& path);
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool AtEndOfStream();
    // Reads the next line into `line`, reusing its storage; false at the end of the stream.
    bool readLine(std::string& line);
    // Reads the next line without copying it where it can: `line` stays valid until the next
    // read. At most maxLength bytes of the line are kept and the rest of it is skipped, so
    // memory stays bounded whatever the line length. False at the end of the stream.
    bool readLine(std::string_view& line, std::size_t maxLength = std::string_view::npos);
    void Close();

private:
    void start();
    bool fill();
    std::string_view takeLine(std::size_t end, std::size_t maxLength);

    std::string m_path;
    Fd m_owned; // opened here, for a reader made from a path
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer; // not zeroed: a small file costs no more than its size
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::string m_longLine; // a line that runs past the end of the buffer is gathered here
    bool m_eof = false;
    bool m_skipLF = false; // the previous line ended in CR: an LF right after it belongs to it
};

} // namespace korvane
