#include "TextStream.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {
namespace {

constexpr std::size_t BufferSize = 1 << 20;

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

// Bit k set when p[k] is a CR or an LF, for k < size <= 64.
std::uint64_t lineEndMask(const char* p, std::size_t size)
{
    std::uint64_t mask = 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; k + 16 <= size; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        mask |= static_cast<std::uint64_t>(bits) << k;
    }
#endif
    for (; k < size; ++k)
        mask |= static_cast<std::uint64_t>(p[k] == '\r' || p[k] == '\n') << k;
    return mask;
}

// Copies size <= 64 bytes. With `spare` set both sides have 64 bytes from the given positions, so
// a fixed 64-byte copy does it without a call: lines are short, and there are millions.
inline void copyUpTo64(char* out, const char* in, std::size_t size, bool spare)
{
#if defined(__SSE2__)
    if (spare) {
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k)));
        return;
    }
#endif
    std::memcpy(out, in, size);
}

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
    if (::fstat(m_fd, &m_status) != 0) {
        const int saved = errno;
        if (m_ownsFd)
            ::close(m_fd);
        m_fd = -1;
        errno = saved;
        throw errnoError("Cannot read the attributes of", m_path);
    }
    m_capacity = BufferSize;
    if (S_ISREG(m_status.st_mode) && static_cast<std::size_t>(m_status.st_size) < BufferSize)
        m_capacity = std::max<std::size_t>(static_cast<std::size_t>(m_status.st_size) + 1, 4096);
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

bool TextReader::readLines(std::span<char>& block)
{
    if (AtEndOfStream())
        return false;
    for (;;) {
        char* start = m_buffer.get() + m_begin;
        std::size_t available = m_end - m_begin;
        // A CR as the last byte read may be the first half of a CR LF still to come.
        if (!m_eof && available > 0 && start[available - 1] == '\r')
            --available;
        std::size_t cut = available;
        while (cut > 0 && start[cut - 1] != '\n' && start[cut - 1] != '\r')
            --cut;
        if (cut > 0) {
            block = {start, cut};
            m_begin += cut;
            return true;
        }
        if (!fill()) { // the last line has no line end
            block = {m_buffer.get() + m_begin, m_end - m_begin};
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
    m_ownsFd = true;
    reserve(BufferSize);
}

TextWriter::TextWriter(int fd, const std::string& path) : m_path(path), m_fd(fd)
{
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
    if (m_fd >= 0 && m_ownsFd)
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
    if (!line.empty()) // an empty view may hold no pointer at all
        std::memcpy(out, line.data(), line.size());
    endLine(line.size());
}

void TextWriter::WriteLines(std::string_view block)
{
    const char* p = block.data();
    const std::size_t n = block.size();
    // 64 bytes at a time; each byte gives at most two (a lone LF or CR becomes CR LF), and a
    // copy may run 64 bytes past what it keeps.
    constexpr std::size_t Chunk = 64;
    for (std::size_t base = 0; base < n; base += Chunk) {
        const std::size_t size = std::min(Chunk, n - base);
        if (m_used + 3 * Chunk > m_capacity)
            flush();
        char* out = m_buffer.get() + m_used;
        std::size_t copied = base;
        for (std::uint64_t ends = lineEndMask(p + base, size); ends != 0; ends &= ends - 1) {
            const std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(ends));
            const bool crLf = p[at] == '\r' ? at + 1 < n && p[at + 1] == '\n' : at > 0 && p[at - 1] == '\r';
            if (crLf)
                continue;
            copyUpTo64(out, p + copied, at - copied, copied + Chunk <= n);
            out += at - copied;
            *out++ = '\r';
            *out++ = '\n';
            copied = at + 1;
        }
        copyUpTo64(out, p + copied, base + size - copied, copied + Chunk <= n);
        out += base + size - copied;
        m_used = static_cast<std::size_t>(out - m_buffer.get());
    }
    if (n > 0 && p[n - 1] != '\n' && p[n - 1] != '\r')
        WriteLine({}); // the last line of the file had no line end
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
    if (m_ownsFd && ::close(fd) != 0)
        throw errnoError("Cannot write", m_path);
}

} // namespace korvane
