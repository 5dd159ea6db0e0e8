/*
 * Registers all seven picture formats in one call and unregisters them in another. Each call goes
 * to that format's own register or unregister function.
 */
#include "imaging/core/GraphicLib.h"

#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/codecs/QvGifGraphic.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/codecs/QvPcdGraphic.h"
#include "imaging/codecs/QvPngGraphic.h"
#include "imaging/codecs/QvPsdGraphic.h"
#include "imaging/codecs/QvTiffGraphic.h"

// Registers the formats in a fixed order, GIF first and PCD last.
void RegisterAllFormats()
{
    RegisterQvGifGraphic();
    RegisterQvJpegGraphic();
    RegisterQvBmpGraphic();
    RegisterQvTiffGraphic();
    RegisterQvPngGraphic();
    RegisterQvPsdGraphic();
    RegisterQvPcdGraphic();
}

// Undoes RegisterAllFormats one format at a time, in the same order rather than the reverse.
void UnregisterAllFormats()
{
    UnregisterQvGifGraphic();
    UnregisterQvJpegGraphic();
    UnregisterQvBmpGraphic();
    UnregisterQvTiffGraphic();
    UnregisterQvPngGraphic();
    UnregisterQvPsdGraphic();
    UnregisterQvPcdGraphic();
}
