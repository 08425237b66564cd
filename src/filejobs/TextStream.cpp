// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextStream.h"

#include "ContentStream.h"
#include "FileSystem.h"

#include <algorithm>
#include <cstring>

namespace korvane {
namespace {

constexpr std::size_t BufferSize = 1 << 20;

} // namespace

TextReader::TextReader(const std::string& path) : m_path(path), m_owned(openToRead(path)), m_fd(m_owned.get())
{
    start();
}

TextReader::TextReader(int fd, const std::string& path) : m_path(path), m_fd(fd)
{
    start();
}

void TextReader::start()
{
    // A small file gets a buffer of its size: a folder of many small files costs no megabytes.
    const struct stat status = statusOf(m_fd, m_path);
    m_capacity = BufferSize;
    if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) < BufferSize)
        m_capacity = std::max<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, 4096);
    m_buffer.reset(new char[m_capacity]);
}

// Reads more bytes after m_end, first moving unread bytes to the front and growing the buffer
// when a line fills it. Returns false when nothing more could be read.
bool TextReader::fill()
{
    if (m_eof || m_fd < 0)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        std::unique_ptr<char[]> larger(new char[m_capacity * 2]);
        std::memcpy(larger.get(), m_buffer.get(), m_end);
        m_buffer = std::move(larger);
        m_capacity *= 2;
    }
    const std::size_t got = readSome(m_fd, m_buffer.get() + m_end, m_capacity - m_end, m_path);
    m_end += got;
    m_eof = got == 0;
    return got > 0;
}

bool TextReader::AtEndOfStream()
{
    for (;;) {
        if (m_begin == m_end && !fill())
            return true;
        if (!m_skipLF)
            return false;
        m_skipLF = false;
        if (m_buffer[m_begin] == '\n')
            ++m_begin;
    }
}

// The line of `end` bytes at m_begin, whose line-end byte is at m_begin + end; consumes both.
std::string_view TextReader::takeLine(std::size_t end, std::size_t maxLength)
{
    const char* start = m_buffer.get() + m_begin;
    m_skipLF = start[end] == '\r';
    m_begin += end + 1;
    return {start, std::min(end, maxLength)};
}

bool TextReader::readLine(std::string_view& line, std::size_t maxLength)
{
    if (AtEndOfStream())
        return false;
    std::size_t end = findLineEnd(m_buffer.get() + m_begin, m_end - m_begin);
    if (end < m_end - m_begin) {
        line = takeLine(end, maxLength);
        return true;
    }
    // The line runs past the buffer: gather it piece by piece, the buffer staying as it is.
    m_longLine.assign(m_buffer.get() + m_begin, std::min(end, maxLength));
    m_begin = m_end;
    while (fill()) {
        end = findLineEnd(m_buffer.get(), m_end);
        const std::size_t room = maxLength - std::min(maxLength, m_longLine.size());
        m_longLine.append(m_buffer.get(), std::min(end, room));
        if (end < m_end) {
            takeLine(end, maxLength);
            line = m_longLine;
            return true;
        }
        m_begin = m_end;
    }
    line = m_longLine; // the last line has no line end
    return true;
}

bool TextReader::readLine(std::string& line)
{
    std::string_view view;
    if (!readLine(view))
        return false;
    line.assign(view);
    return true;
}

void TextReader::Close()
{
    m_owned = Fd();
    m_fd = -1;
}

} // namespace korvane
