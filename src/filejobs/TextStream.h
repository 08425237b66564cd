#pragma once
// Byte text streams. Nothing is decoded: a line is the bytes between line ends.
// Reading: a line ends at LF, CR LF or a lone CR; the line end is not part of the line.
// Writing: WriteLine puts CR LF after every line. Buffered; Close flushes and reports failures.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

class TextReader {
public:
    explicit TextReader(const std::string& path); // OpenTextFile(path, read) / OpenAsTextStream
    // Reads a file already open for reading; the descriptor stays the caller's.
    TextReader(int fd, const std::string& path);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool AtEndOfStream();
    std::string ReadLine();
    // Reads the next line into `line`, reusing its storage; false at the end of the stream.
    bool readLine(std::string& line);
    // The next block of whole lines, line ends included as they stand in the file; only the
    // file's last line may lack its line end, and a CR LF is never split between two blocks.
    // The block lies in the reader's buffer: the caller may change its bytes in place, and it
    // stays valid until the next read. False at the end of the stream. For streaming large
    // files without a call per line.
    bool readLines(std::span<char>& block);
    // Reads the next line without copying it where it can: `line` stays valid until the next
    // read. At most maxLength bytes of the line are kept and the rest of it is skipped, so
    // memory stays bounded whatever the line length. False at the end of the stream.
    bool readLine(std::string_view& line, std::size_t maxLength = std::string_view::npos);
    void Close();

    // The file's status when it was opened (its device, inode, permission bits and owner).
    const struct stat& fileStatus() const { return m_status; }

private:
    void start();
    bool fill();
    std::string_view takeLine(std::size_t end, std::size_t maxLength);

    std::string m_path;
    int m_fd = -1;
    bool m_ownsFd = false;
    std::unique_ptr<char[]> m_buffer; // not zeroed: a small file costs no more than its size
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::string m_longLine; // a line that runs past the end of the buffer is gathered here
    struct stat m_status {};
    bool m_eof = false;
    bool m_skipLF = false; // the previous line ended in CR: an LF right after it belongs to it
};

class TextWriter {
public:
    enum class Mode { Create, Append };
    // Create: a new, empty file (a file already there is replaced). Append: writes after the
    // last byte of an existing file.
    TextWriter(const std::string& path, Mode mode);
    // Writes to a file already open for writing (such as a new file not yet in place); the
    // descriptor stays the caller's: Close flushes and leaves it open.
    TextWriter(int fd, const std::string& path);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void WriteLine(std::string_view line);
    // A buffer the caller may fill with `size` bytes of a line, then commit with endLine; saves a
    // copy on the conversion path.
    char* lineBuffer(std::size_t size);
    void endLine(std::size_t size);
    // Writes a block as readLines gives it, every line ending CR LF (also a last line without
    // a line end).
    void WriteLines(std::string_view block);
    // Flushes and closes; throws when any write failed.
    void Close();

private:
    void writeOut(const char* data, std::size_t size);
    void flush();
    void reserve(std::size_t capacity);

    std::string m_path;
    int m_fd = -1;
    bool m_ownsFd = false;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
};

} // namespace korvane
