/*
 * Registers every picture format of the imaging library in one call, and unregisters them all in
 * another, over the GIF, JPEG, BMP, TIFF, PNG, PSD and PCD units.
 */
#include "imaging/GraphicLib.h"

#include "imaging/QvBmpGraphic.h"
#include "imaging/QvGifGraphic.h"
#include "imaging/QvJpegGraphic.h"
#include "imaging/QvPcdGraphic.h"
#include "imaging/QvPngGraphic.h"
#include "imaging/QvPsdGraphic.h"
#include "imaging/QvTiffGraphic.h"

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

// Undoes RegisterAllFormats format by format, in the same order.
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
