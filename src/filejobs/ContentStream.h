// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the content functions (convertContent, replaceContent) share: their settings and result,
// and the block input and output they move bytes with. Memory stays bounded whatever the file
// or line length: a block is read, handled and written before the next one is read.

#include "EncodingClass.h"
#include "EncodingDetector.h"
#include "FileSystem.h"
#include "JobStop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class HelperQueue;
class JobHost;

// How line ends are written. AsRead: each as it was read (LF, CR LF or a lone CR), and a last
// line without one stays without. CrLf: CR LF after every line, the last one included.
enum class LineEnds { AsRead, CrLf };

constexpr std::size_t DefaultBlockSize = 128 * 1024;

struct StreamSettings {
    LineEnds lineEnds = LineEnds::AsRead;
    // Yielded to once per block; a stop request abandons the file (JobStopped, JobStop.h).
    JobHost* host = nullptr;
    // Bytes read at a time. Tests make it small, so blocks end inside lines and characters.
    std::size_t blockSize = DefaultBlockSize;
    // The output will be flushed to disk before it is used: it is sent on its way as it grows,
    // so the flush waits for little more than its end.
    bool writeBehind = false;
    // Whether the output is a new file of the job's own, which a second pass may empty and write
    // again. Otherwise (standard output: a pipe, or a file opened to append) nothing is written
    // before the text's encoding class is known, at the cost of reading a strict text twice.
    bool outputRewritable = true;
};

// Replace: a text that the file's encoding cannot hold, so the file was left as it was.
enum class NotHeld { None, FindText, ReplaceText };

struct ContentResult {
    std::uint64_t bytesWritten = 0;
    std::uint64_t linesChanged = 0; // replace: lines with at least one replacement
    bool matched = false;           // replace: the find text occurred, so output was written
    // What the text was found to be (EncodingClass.h); Strict when it was not looked at (a copy,
    // an encoding forced on it).
    EncodingClass encodingClass = EncodingClass::Strict;
    std::uint64_t firstNonStrictLine = 0; // 1-based line of its first byte that is not strict; 0 if none
    std::uint64_t fills = 0;              // convert: characters written as the fill code
    NotHeld notHeld = NotHeld::None;
    // What the detector found the text to be (FileEncoding.h), when it was asked: its encoding,
    // whether that is already the target of the conversion (the file was copied), and whether
    // the detection was unsure (the file is flagged).
    bool detected = false;
    TextEncoding encoding = TextEncoding::Unknown;
    bool inTarget = false;
    bool unsure = false;
    bool keptInvalid = false; // GB18030: codes GBK lacks were kept as they are
};

// A stream that can be read only once, in order (a pipe, a terminal, a device), whose first bytes
// were read ahead: the content functions read it as a file, at offsets that only rise, the bytes
// read ahead first. An interrupted read honours the host's stop request (JobStopped).
class ReadOnce {
public:
    ReadOnce(int fd, std::string name, std::string readAhead, JobHost* host);

    // Reads at most size bytes at offset, which must be where the last read ended; 0 at the end.
    std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset);

private:
    int m_fd;
    std::string m_name;
    std::string m_ahead;
    JobHost* m_host;
    std::uint64_t m_next = 0; // the offset the next read must start at
};

// An open file the content functions read or write: its descriptor, which stays the caller's,
// and the name failure messages give it; or a stream read once.
class OpenFile {
public:
    OpenFile(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
    OpenFile(int fd, std::string name, ReadOnce& stream) : m_fd(fd), m_name(std::move(name)), m_stream(&stream) {}
    int get() const { return m_fd; }
    const std::string& name() const { return m_name; }
    // Reads at most size bytes at offset, leaving the file's position alone; 0 at its end.
    std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset) const;

private:
    int m_fd;
    std::string m_name;
    ReadOnce* m_stream = nullptr;
};

// Index of the first CR or LF in data[0, size), or size.
std::size_t findLineEnd(const char* data, std::size_t size);

// A buffer of the content functions. When it goes it is kept for the next file on the same
// thread (a few of them): a tree of small files would otherwise grow and shrink the heap, and
// fault its pages in, for every file.
struct BufferReturn {
    std::size_t size;
    void operator()(char* buffer) const;
};
using Buffer = std::unique_ptr<char[], BufferReturn>;

// A buffer, not zeroed (a small file costs no more than its size); a failure to get one fails
// the file in hand (FileError), not the whole job.
Buffer allocateBuffer(std::size_t size);

// Where a pass over a file has got to, for the job host's progress: a file longer than one block
// tells the host how much of it was read at each block after the first (its size is read once,
// then; a short file costs nothing).
class PassProgress {
public:
    PassProgress(const OpenFile& file, JobHost* host) : m_file(file), m_host(host) {}

    // Notes that `read` bytes of the file have been read, then yields (yieldOrStop).
    void yieldAt(std::uint64_t read);

private:
    const OpenFile& m_file;
    JobHost* m_host;
    std::uint64_t m_firstBlock = 0; // bytes read by the first block
    std::optional<std::uint64_t> m_size;
};

// A file read block by block into one buffer from its start (by offset: the file's own position
// is neither used nor moved), keeping the unfinished end of a block in front of the next.
class BlockInput {
public:
    // keepLimit: the most bytes refill will be asked to keep.
    BlockInput(const OpenFile& file, std::size_t blockSize, std::size_t keepLimit);

    // Moves the last `keep` bytes of the data to its front and reads up to one block after them.
    // False when nothing more could be read: the end of the file (the kept bytes stay).
    bool refill(std::size_t keep);
    char* data() { return m_buffer.get(); }
    std::size_t size() const { return m_size; }
    // The file offset of data()[0].
    std::uint64_t offset() const { return m_offset; }
    // The bytes read so far: the file offset just after the data.
    std::uint64_t read() const { return m_offset + m_size; }
    // The bytes the last refill read (after the kept ones).
    std::string_view fresh() const { return {m_buffer.get() + m_kept, m_size - m_kept}; }

private:
    OpenFile m_file;
    std::size_t m_blockSize;
    Buffer m_buffer;
    std::size_t m_size = 0;
    std::size_t m_kept = 0;
    std::uint64_t m_offset = 0;
};

// The output file, written through a buffer of fixed size with the line-end policy applied to
// the bytes that come from the source.
class BlockOutput {
public:
    BlockOutput(const OpenFile& file, LineEnds lineEnds, bool writeBehind = false);

    // Bytes of the source, in order; a CR LF may be split between two calls.
    void source(const char* data, std::size_t size);
    // Source bytes within one line (no line end among them), replaced by text, which is
    // written as it is.
    void replaced(std::string_view text);
    // The first `length` bytes of `input`, read again from the file, as source bytes. Nothing
    // may have been written before.
    void sourceFromFile(const OpenFile& input, std::uint64_t length);
    // Writes what is buffered; with CrLf a last line without a line end gets one.
    void finish();
    // Throws away everything written so far: the file is emptied, and writing starts afresh.
    void discard();
    // Writes every line end as it was read from here on: UTF-16 text, whose line ends are not
    // single bytes, is never given CR LF byte by byte, and a copy stays byte for byte. Call
    // before anything is written.
    void keepLineEnds() { m_lineEnds = LineEnds::AsRead; }
    // From here on each full buffer is written by a task of `writer` while the next one fills
    // (two buffers); finish() and discard() wait for the writes, and throw their failure. The
    // queue must not end before the last write.
    void writeOn(HelperQueue& writer);
    std::uint64_t written() const { return m_written; }

private:
    void append(const char* data, std::size_t size);
    void flush();
    void writeOut(const char* first, std::size_t firstSize, const char* second, std::size_t secondSize);
    std::uint64_t copyInKernel(const OpenFile& input, std::uint64_t length);
    void wrote(std::uint64_t bytes);
    void drain();

    OpenFile m_file;
    LineEnds m_lineEnds;
    Buffer m_buffer;
    std::size_t m_used = 0;
    // writeOn: the buffer being written by a task (the other one), and that task.
    HelperQueue* m_writer = nullptr;
    Buffer m_writing;
    std::uint64_t m_lastWrite = 0;
    std::uint64_t m_written = 0;
    bool m_writeBehind;
    std::uint64_t m_sentOn = 0; // writeBehind: bytes whose writing to disk was started
    bool m_afterCR = false;  // CrLf: the last source byte was a CR, so an LF next is part of its line end
    bool m_lineOpen = false; // CrLf: source bytes have come since the last line end
};

} // namespace korvane
