#pragma once
// The content of one converted text file: the bytes read from one descriptor, converted, written
// to another. Knows nothing of paths, names or putting the new file in place (NewFile does that).

#include <string>

namespace korvane {

class JobHost;

// Reads `in` to its end and writes its lines, converted, to `out`, every line ending CR LF.
// way: 1 = GB->BIG5, 2 = BIG5->GB, other values copy the lines unchanged; fixed for the whole
// file. host (optional) is yielded to between blocks, and its stop request ends the work there
// (JobStopped). path names the new file in failure messages. Throws FileError when a read or
// write fails.
void convertText(int in, int out, int way, JobHost* host, const std::string& sourcePath, const std::string& path);

} // namespace korvane
