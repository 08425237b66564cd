#pragma once
// Converts one text file into a new file, with the line ends the job asks for.
// The new file is written as a temporary file in its own folder and renamed into place only
// when complete, so no partial file ever stands under the new name; on failure the temporary
// file is removed. The source is only read: its content and permission bits never change.
// The new file gets the source's permission bits.

#include "ContentStream.h"

#include <string>

namespace korvane {

class File;
class JobHost;

// way: 1 = GB->BIG5, 2 = BIG5->GB, other values copy the bytes unchanged. The direction is
// fixed for the whole file. host (optional) is yielded to once per block, and a stop request
// abandons the file (JobStopped).
// Throws FileError when the file cannot be read or the new file cannot be written, and when
// the new file would be the source itself.
void convertTextFile(const File& source, const std::string& destPath, int way, LineEnds lineEnds, JobHost* host);

} // namespace korvane
