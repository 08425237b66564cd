#include "TextStream.h"

#include "ContentStream.h"
#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane {
namespace {

constexpr std::size_t BufferSize = 1 << 20;
constexpr std::size_t WriteBufferSize = 64 * 1024;

} // namespace

TextReader::TextReader(const std::string& path) : m_path(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw errnoError("Cannot open", path);
    m_ownsFd = true;
    start();
}

TextReader::TextReader(int fd, const std::string& path) : m_path(path), m_fd(fd)
{
    start();
}

void TextReader::start()
{
    // A small file gets a buffer of its size: a folder of many small files costs no megabytes.
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) {
        const int saved = errno;
        if (m_ownsFd)
            ::close(m_fd);
        m_fd = -1;
        errno = saved;
        throw errnoError("Cannot read the attributes of", m_path);
    }
    m_capacity = BufferSize;
    if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) < BufferSize)
        m_capacity = std::max<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, 4096);
    m_buffer.reset(new char[m_capacity]);
}

TextReader::~TextReader()
{
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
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
    for (;;) {
        const ssize_t got = ::read(m_fd, m_buffer.get() + m_end, m_capacity - m_end);
        if (got > 0) {
            m_end += static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            m_eof = true;
            return false;
        }
        if (errno != EINTR)
            throw errnoError("Cannot read", m_path);
    }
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
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
    m_fd = -1;
}

TextWriter::TextWriter(const std::string& path, Mode mode) : m_path(path)
{
    const int flags = O_WRONLY | O_CLOEXEC | (mode == Mode::Create ? O_CREAT | O_TRUNC : O_APPEND);
    m_fd = ::open(path.c_str(), flags, 0666);
    if (m_fd < 0)
        throw errnoError(mode == Mode::Create ? "Cannot create" : "Cannot open", path);
    m_buffer.reset(new char[WriteBufferSize]);
}

TextWriter::~TextWriter()
{
    if (m_fd >= 0)
        ::close(m_fd); // an unclosed writer was abandoned after a failure: drop its buffer
}

void TextWriter::WriteLine(std::string_view line)
{
    if (m_used + line.size() + 2 > WriteBufferSize)
        flush();
    if (line.size() + 2 > WriteBufferSize) {
        writeOut(line.data(), line.size());
        line = {};
    }
    if (!line.empty()) // an empty view may hold no pointer at all
        std::memcpy(m_buffer.get() + m_used, line.data(), line.size());
    m_used += line.size();
    m_buffer[m_used++] = '\r';
    m_buffer[m_used++] = '\n';
}

void TextWriter::writeOut(const char* data, std::size_t size)
{
    if (m_fd < 0)
        throw FileError("Write to a closed file: " + m_path);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(m_fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw errnoError("Cannot write", m_path);
        }
        done += static_cast<std::size_t>(put);
    }
}

void TextWriter::flush()
{
    writeOut(m_buffer.get(), m_used);
    m_used = 0;
}

void TextWriter::Close()
{
    if (m_fd < 0)
        return;
    flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw errnoError("Cannot write", m_path);
}

} // namespace korvane
