// A show document of any bytes loads without crashing, hanging or failing, and what was loaded
// saves and loads again to the same text.

#include "foundation/documents/SlideShow4.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream input;
    input.WriteBuffer(data, static_cast<int64_t>(size));
    TSlideShow show;
    show.LoadFromStream(&input);

    TMemoryStream first;
    show.SaveToStream(&first);
    TSlideShow again;
    again.LoadFromStream(&first);
    TMemoryStream second;
    again.SaveToStream(&second);
    if (first.ToByteArray() != second.ToByteArray())
        std::abort();
    return 0;
}
