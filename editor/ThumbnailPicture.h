#pragma once
// The picture callback of the editor's thumbnail readers (the slide list and the file list): an
// embedded thumbnail when the setting allows one and the file has one of the requested size,
// otherwise the whole picture (a JPEG decoded reduced, to no less than the requested size).
// Runs on a reader's worker thread and touches only the picture it is given.

#include <QString>

#include "platform/vclgraphics/GraphicsTypes.h"

class TPicture;

// Any failure to get an embedded thumbnail (none stored, a format without them, one smaller than
// requested) falls back to loading the whole file; errors of that load pass to the reader.
void LoadThumbnailPicture(
    bool useGraphicThumbnailSupport, const QString& fileName, TPicture* picture, const TSize& size);
