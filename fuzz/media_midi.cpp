// Standard MIDI Files of any kind give a duration or the reader's own error, never a crash or a hang.

#include "foundation/media/QvMediaInfo.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    try {
        ComPtr<IMediaInfo> info = MediaInfoClassOf<TMIDIInfoObject>(&stream);
        const double duration = info.As<IMediaDuration>()->GetDuration();
        if (std::isnan(duration) || duration < 0)
            std::abort();
    } catch (const Exception&) {
        // The reader's own error for foreign content.
    }
    return 0;
}
