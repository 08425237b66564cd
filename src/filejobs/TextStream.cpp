#include "TextStream.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {
namespace {

constexpr std::size_t BufferSize = 1 << 20;

FileError errnoError(const std::string& what, const std::string& path)
{
    return FileError(what + " " + path + ": " + std::strerror(errno));
}

// Index of the first CR or LF in p[0, n), or n.
std::size_t findLineEnd(const char* p, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < n && p[i] != '\r' && p[i] != '\n')
        ++i;
    return i;
}

} // namespace

TextReader::TextReader(const std::string& path) : m_path(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw errnoError("Cannot open", path);
    // A small file gets a buffer of its size: a folder of many small files costs no megabytes.
    m_capacity = BufferSize;
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) < BufferSize)
        m_capacity = std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096);
    m_buffer.reset(new char[m_capacity]);
}

TextReader::~TextReader()
{
    if (m_fd >= 0)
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

bool TextReader::readLines(std::string& block)
{
    if (AtEndOfStream())
        return false;
    for (;;) {
        const char* start = m_buffer.get() + m_begin;
        std::size_t available = m_end - m_begin;
        // A CR as the last byte read may be the first half of a CR LF still to come.
        if (!m_eof && available > 0 && start[available - 1] == '\r')
            --available;
        std::size_t cut = available;
        while (cut > 0 && start[cut - 1] != '\n' && start[cut - 1] != '\r')
            --cut;
        if (cut > 0) {
            block.assign(start, cut);
            m_begin += cut;
            return true;
        }
        if (!fill()) { // the last line has no line end
            block.assign(m_buffer.get() + m_begin, m_end - m_begin);
            m_begin = m_end;
            return true;
        }
    }
}

std::string TextReader::ReadLine()
{
    std::string line;
    if (!readLine(line))
        throw FileError("Input past end of file: " + m_path);
    return line;
}

void TextReader::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TextWriter::TextWriter(const std::string& path, Mode mode) : m_path(path)
{
    const int flags = O_WRONLY | O_CLOEXEC | (mode == Mode::Create ? O_CREAT | O_TRUNC : O_APPEND);
    m_fd = ::open(path.c_str(), flags, 0666);
    if (m_fd < 0)
        throw errnoError(mode == Mode::Create ? "Cannot create" : "Cannot open", path);
    reserve(BufferSize);
}

// Replaces the empty buffer by one of `capacity` bytes.
void TextWriter::reserve(std::size_t capacity)
{
    m_buffer.reset(new char[capacity]);
    m_capacity = capacity;
}

TextWriter::~TextWriter()
{
    if (m_fd >= 0)
        ::close(m_fd); // an unclosed writer was abandoned after a failure: drop its buffer
}

char* TextWriter::lineBuffer(std::size_t size)
{
    if (m_used + size + 2 > m_capacity) {
        flush();
        if (size + 2 > m_capacity)
            reserve(size + 2);
    }
    return m_buffer.get() + m_used;
}

void TextWriter::endLine(std::size_t size)
{
    m_used += size;
    m_buffer[m_used++] = '\r';
    m_buffer[m_used++] = '\n';
}

void TextWriter::WriteLine(std::string_view line)
{
    char* out = lineBuffer(line.size());
    std::memcpy(out, line.data(), line.size());
    endLine(line.size());
}

void TextWriter::WriteLines(std::string_view block)
{
    // Lines already ending CR LF are copied in runs; only other line ends break a run.
    std::size_t runStart = 0;
    std::size_t pos = 0;
    while (pos < block.size()) {
        const std::size_t end = pos + findLineEnd(block.data() + pos, block.size() - pos);
        if (end + 1 < block.size() && block[end] == '\r' && block[end + 1] == '\n') {
            pos = end + 2;
            continue;
        }
        const std::size_t lineEnd = end; // LF alone, CR alone, or no line end at all
        char* out = lineBuffer(lineEnd - runStart);
        std::memcpy(out, block.data() + runStart, lineEnd - runStart);
        endLine(lineEnd - runStart);
        pos = end + 1;
        runStart = pos;
    }
    if (runStart < block.size()) {
        const std::size_t size = block.size() - runStart;
        if (m_used + size > m_capacity) {
            flush();
            if (size > m_capacity)
                reserve(size);
        }
        std::memcpy(m_buffer.get() + m_used, block.data() + runStart, size);
        m_used += size;
    }
}

void TextWriter::flush()
{
    if (m_fd < 0)
        throw FileError("Write to a closed file: " + m_path);
    std::size_t done = 0;
    while (done < m_used) {
        const ssize_t put = ::write(m_fd, m_buffer.get() + done, m_used - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw errnoError("Cannot write", m_path);
        }
        done += static_cast<std::size_t>(put);
    }
    m_used = 0;
    if (m_capacity > BufferSize)
        reserve(BufferSize); // give back what one long line took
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
