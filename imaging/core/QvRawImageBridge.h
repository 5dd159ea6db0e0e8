#pragma once
// Moves decoded pictures between the hand-written codecs (TRawImage) and DIB pictures.

#include "imaging/core/QvCodecSupport.h"
#include "imaging/core/QvDibGraphic.h"

// Builds the picture's image from a decoded picture: its size, format (1, 4, 8 bits with their
// palette, 24 or 32 bits), resolution and rows.
void AssignRawImage(TQvDibGraphic* graphic, const TRawImage& raw);
// The picture's image as a decoded picture (palette formats with their palette).
TRawImage RawImageOf(const TQvDibGraphic* graphic);
