#pragma once
// Byte text streams. Nothing is decoded: a line is the bytes between line ends.
// Reading: a line ends at LF, CR LF or a lone CR; the line end is not part of the line.
// Writing: WriteLine puts CR LF after every line. Buffered; Close flushes and reports failures.
// For the text-type list and the preview; converted and rewritten files go through the content
// functions (ContentStream.h), which keep line ends.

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
    ~TextReader();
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
    int m_fd = -1;
    bool m_ownsFd = false;
    std::unique_ptr<char[]> m_buffer; // not zeroed: a small file costs no more than its size
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::string m_longLine; // a line that runs past the end of the buffer is gathered here
    bool m_eof = false;
    bool m_skipLF = false; // the previous line ended in CR: an LF right after it belongs to it
};

class TextWriter {
public:
    enum class Mode { Create, Append };
    // Create: a new, empty file (a file already there is replaced). Append: writes after the
    // last byte of an existing file.
    TextWriter(const std::string& path, Mode mode);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void WriteLine(std::string_view line);
    // Flushes and closes; throws when any write failed.
    void Close();

private:
    void writeOut(const char* data, std::size_t size);
    void flush();

    std::string m_path;
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

} // namespace korvane
