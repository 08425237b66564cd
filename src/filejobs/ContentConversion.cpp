#include "ContentConversion.h"

namespace korvane {
namespace {

// True when the last byte of data[0, size) is a lead byte still waiting for its trail. A byte
// below 0xA1 is never a lead, so a character starts right after it; from there bytes of 0xA1
// and more pair up (each is a valid trail in both directions). data[0] starts a character.
bool endsWithLoneLead(const char* data, std::size_t size)
{
    std::size_t run = 0;
    while (run < size && static_cast<unsigned char>(data[size - 1 - run]) >= 0xA1)
        ++run;
    return run % 2 == 1;
}

} // namespace

ContentResult convertContent(const OpenFile& in, const OpenFile& out,
                             std::optional<Direction> direction, const StreamSettings& settings)
{
    BlockInput input(in, settings.blockSize, 1);
    BlockOutput output(out, settings.lineEnds);
    std::size_t keep = 0;
    for (bool more = true; more;) {
        yieldOrStop(settings.host);
        more = input.refill(keep);
        char* data = input.data();
        std::size_t done = input.size();
        if (direction) {
            if (more && endsWithLoneLead(data, done))
                --done;
            clsGB2BIG::convert(*direction, {data, done}, data);
        }
        output.source(data, done);
        keep = input.size() - done;
    }
    output.finish();
    return {.bytesWritten = output.written()};
}

} // namespace korvane
