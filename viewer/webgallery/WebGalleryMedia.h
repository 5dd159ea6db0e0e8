#pragma once
// The pictures and thumbnails of a web gallery. Each picture file is decoded once, reduced where
// JPEG can to what the larger of its two copies needs, and both copies are made from that decode,
// turned as the slide is turned. The pictures are converted on several threads at once; the
// results are written by the calling thread, in the order they are finished, under names fixed
// before the first one started, so the files do not depend on the number of threads.
//
// WriteGalleryMedia runs on the web gallery's work thread and returns when every conversion thread
// has ended, also on failure and on a stop request. The storages are used by the calling thread
// only; the conversion threads read nothing but a copy of the settings and the picture files.

#include "foundation/documents/QvInterfaces.h"
#include "platform/storage/Storage.h"

#include <QStringList>

class TSlideShow;
class TWebGallerySettings;
class TNamingSettings;

// At most this many conversion threads; 0 gives one per processor, at most 8.
extern int WebGalleryConversionThreads;

struct TGalleryMediaNames {
    QStringList pictures;  // per slide, the name inside Images; empty without a picture
    QStringList thumbs;    // per slide, the name inside Thumbs; empty without a picture
};

// Writes the slide pictures into Images and their thumbnails into Thumbs, converted by the
// settings' ImageConvertSettings and ThumbnailConvertSettings. A slide repeating an earlier slide's
// file and turn shares its files. A picture that cannot be loaded or written fails the whole;
// a stop request (looked at before each file is written, and at least every quarter second while
// the threads work) raises EQvTerminateException.
TGalleryMediaNames WriteGalleryMedia(IStorage* Images, IStorage* Thumbs, const TSlideShow& Show,
    const TWebGallerySettings* Settings, ITerminable* Task, const TTaskProgressEvent& OnProgress,
    const TNamingSettings* Naming);
