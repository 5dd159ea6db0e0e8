/*
 * Connects libtiff, as the graphics module exports it, to a TStream, and turns libtiff's failures
 * into exceptions. TTiffFile passes its TTiffClient to TIFFClientOpen as client data. The stream
 * procedures here receive that client on every read, write, seek, size and map call. ErrorProc,
 * once InstallTiffErrorForwarder has stored it, writes the file's first message into the same
 * client. After each module call, Check reads the client: it reports a stop first, then a failure
 * with libtiff's message, and then clears the message for the next call.
 */
#include "imaging/codecs/QvTiffFile.h"

#include "foundation/documents/QvInterfaces.h"
#include "imaging/codecs/QvTiffGraphic.h"

// Tag numbers and values only; libtiff itself is reached through the graphics module.
#include <tiff.h>

#include <cstdarg>
#include <cstring>
#include <utility>

void RaiseTiffException(const QString& reason)
{
    throw EQvTiffGraphicException(QStringLiteral("TIFF Exception: %s"), { reason });
}

namespace {

// Bytes of the deepest pixel the readers show: four 16-bit samples.
constexpr int64_t kLargestSampledPixel = 8;

TQvTiffSize ReadProc(void* clientdata, void* buffer, TQvTiffSize size)
{
    auto* client = static_cast<TTiffClient*>(clientdata);
    // A stop request ends the load at its next read (between strips or tiles).
    if (client->terminated && client->terminated->load()) {
        client->stopped = true;
        return -1;
    }
    // These procedures run inside libtiff's C code, so any stream exception becomes a failure
    // return here.
    try {
        return client->stream->Read(buffer, size);
    } catch (...) {
        return -1;
    }
}

TQvTiffSize WriteProc(void* clientdata, void* buffer, TQvTiffSize size)
{
    try {
        return static_cast<TTiffClient*>(clientdata)->stream->Write(buffer, size);
    } catch (...) {
        return -1;
    }
}

TQvTiffOffset SeekProc(void* clientdata, TQvTiffOffset offset, int whence)
{
    // Indexed by whence, where 0, 1 and 2 are SEEK_SET, SEEK_CUR and SEEK_END in that order.
    static const TSeekOrigin origins[] = { TSeekOrigin::soBeginning, TSeekOrigin::soCurrent, TSeekOrigin::soEnd };
    if (whence < 0 || whence > 2)
        return TQvTiffOffset(-1);
    try {
        // The signed cast turns a backward offset, which libtiff passes as a large unsigned value,
        // negative again. For example, 2^64-4 becomes -4.
        const int64_t position
            = static_cast<TTiffClient*>(clientdata)->stream->Seek(static_cast<int64_t>(offset), origins[whence]);
        return position < 0 ? TQvTiffOffset(-1) : TQvTiffOffset(position);
    } catch (...) {
        return TQvTiffOffset(-1);
    }
}

// The stream belongs to the caller.
int CloseProc(void*)
{
    return 0;
}

TQvTiffOffset SizeProc(void* clientdata)
{
    try {
        const int64_t size = static_cast<TTiffClient*>(clientdata)->stream->Size();
        // A stream that fails or reports a negative size counts as empty.
        return size < 0 ? 0 : TQvTiffOffset(size);
    } catch (...) {
        return 0;
    }
}

// Only a memory stream is mapped, and only when asked for.
int MapProc(void* clientdata, void** base, TQvTiffOffset* size)
{
    auto* client = static_cast<TTiffClient*>(clientdata);
    auto* memory = client->map ? dynamic_cast<TCustomMemoryStream*>(client->stream) : nullptr;
    // Returning 0 makes libtiff read through ReadProc instead of from memory.
    if (!memory || !memory->Memory())
        return 0;
    *base = const_cast<uint8_t*>(memory->Memory());
    *size = TQvTiffOffset(memory->Size());
    return 1;
}
void UnmapProc(void*, void*, TQvTiffOffset) { }

// Keeps the first error of a file: later ones are usually its consequences.
void ErrorProc(void* clientdata, const char* message)
{
    auto* client = static_cast<TTiffClient*>(clientdata);
    if (!client || client->error[0])
        return;
    // The copy stops at 1023 characters, so the last byte of the zero-filled buffer stays a
    // terminator. A null or empty message is stored as "unknown error" so that error[0] is still
    // set.
    std::strncpy(client->error, message && message[0] ? message : "unknown error", sizeof client->error - 1);
}

// Gathers the trailing arguments into the va_list that TIFFVSetField takes after the tag.
int VSetField(const QvTiffDLLVirtual::TFunctions& f, TQvTiffHandle* tif, uint32_t tag, ...)
{
    va_list values;
    va_start(values, tag);
    const int result = f.TIFFVSetField(tif, tag, values);
    va_end(values);
    return result;
}

} // namespace

void InstallTiffErrorForwarder()
{
    // The procedure is stored once for the whole module. ErrorProc tells files apart only by the
    // client data each file gave at opening.
    QvTiffDLLVirtual::Functions().TIFFSetExternalErrorHandler(ErrorProc);
}

TTiffFile::TTiffFile(
    TStream* stream, const char* mode, const std::atomic<bool>* terminated, const char* owner, bool map)
    : f_(QvTiffDLLVirtual::Functions())
    , owner_(owner)
{
    client_.stream = stream;
    client_.terminated = terminated;
    client_.map = map;
    // libtiff's buffers for a picture under the pixel ceiling never need more than four 16-bit
    // samples a pixel; anything larger comes from a header that lies.
    f_.TIFFSetMaxSingleMemAlloc(MaxImagePixels() * kLargestSampledPixel);
    tif_
        = f_.TIFFClientOpen("", mode, &client_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc);
    // If this throws, the constructor fails, so the destructor never runs for a half-built object.
    Check(tif_ != nullptr, QStringLiteral("TIFFOpen error"));
}

TTiffFile::~TTiffFile()
{
    if (tif_)
        f_.TIFFClose(tif_);
}

void TTiffFile::Check(bool succeeded, const QString& failure)
{
    // The stop is checked first, so a read cut short by a stop is reported as termination even
    // though libtiff's call also failed.
    if (client_.stopped)
        throw EQvTerminateException(QStringLiteral("%s: image loading terminated"), { QString::fromLatin1(owner_) });
    if (!succeeded)
        RaiseTiffException(client_.error[0] ? QString::fromLocal8Bit(client_.error) : failure);
    // Clearing here drops messages that arrived during calls that succeeded, so they never reach a
    // later failure.
    client_.error[0] = 0;
}

void TTiffFile::Close()
{
    // tif_ is set to null before closing, so the destructor cannot close the handle a second time,
    // even if Check throws.
    f_.TIFFClose(std::exchange(tif_, nullptr));
    Check(client_.error[0] == 0, QString());
}

void TTiffFile::CheckStop()
{
    // Setting stopped here lets Check raise even when no read has run since the flag was set.
    if (client_.terminated && client_.terminated->load())
        client_.stopped = true;
    Check(true, {});
}

void TTiffFile::SetDirectory(uint16_t directory)
{
    const int done = f_.TIFFSetDirectory(tif_, directory);
    Check(done != 0, QStringLiteral("TIFFSetDirectory error"));
}

bool TTiffFile::GetColorMap(uint16_t** red, uint16_t** green, uint16_t** blue)
{
    const int found = f_.TIFFGetField3(tif_, TIFFTAG_COLORMAP, red, green, blue);
    // Check(true) only reacts to a stop and drops stray messages. A missing map just returns
    // false.
    Check(true, {});
    return found != 0;
}

bool TTiffFile::IsTiled()
{
    return f_.TIFFIsTiled(tif_) != 0;
}

int64_t TTiffFile::ScanlineSize()
{
    const int64_t size = f_.TIFFScanlineSize(tif_);
    Check(size > 0, QStringLiteral("TIFFScanlineSize error"));
    return size;
}

int64_t TTiffFile::StripSize()
{
    const int64_t size = f_.TIFFStripSize(tif_);
    Check(size > 0, QStringLiteral("TIFFStripSize error"));
    return size;
}

uint32_t TTiffFile::ComputeStrip(uint32_t row)
{
    // Sample 0, because only the contiguous layouts read by strips call this.
    return f_.TIFFComputeStrip(tif_, row, 0);
}

int64_t TTiffFile::ReadEncodedStrip(uint32_t strip, void* buffer, int64_t size)
{
    const int64_t got = f_.TIFFReadEncodedStrip(tif_, strip, buffer, size);
    Check(got >= 0, QStringLiteral("TIFFReadEncodedStrip error"));
    return got;
}

void TTiffFile::ReadScanline(void* buffer, uint32_t row)
{
    const int done = f_.TIFFReadScanline(tif_, buffer, row, 0);
    // libtiff's scan line calls return -1 on failure.
    Check(done >= 0, QStringLiteral("TIFFReadScanline error"));
}

bool TTiffFile::ReadRGBAImage(uint32_t width, uint32_t height, uint32_t* raster)
{
    const int done = f_.TIFFReadRGBAImage(tif_, width, height, raster, 1);
    // A failure that libtiff gives no reason for leaves the image as it is.
    Check(done != 0 || client_.error[0] == 0, {});
    return done != 0;
}

void TTiffFile::SetIntField(uint32_t tag, int value)
{
    const int done = f_.TIFFSetIntField(tif_, tag, value);
    Check(done != 0, QStringLiteral("TIFFSetIntField: Tag = %1").arg(tag));
}

void TTiffFile::SetPCharField(uint32_t tag, const char* value)
{
    const int done = f_.TIFFSetPCharField(tif_, tag, value);
    Check(done != 0, QStringLiteral("TIFFSetPCharField: Tag = %1").arg(tag));
}

void TTiffFile::SetFloatField(uint32_t tag, float value)
{
    const int done = f_.TIFFSetFloatField(tif_, tag, value);
    Check(done != 0, QStringLiteral("TIFFSetFloatField: Tag = %1").arg(tag));
}

void TTiffFile::SetColorMap(uint16_t* red, uint16_t* green, uint16_t* blue)
{
    const int done = f_.TIFFSetColorMap(tif_, red, green, blue);
    Check(done != 0, QStringLiteral("TIFFSetColormapError error"));
}

void TTiffFile::SetAlphaSample()
{
    uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    // The extra-samples tag takes a count followed by an array of sample kinds, here one kind.
    const int done = VSetField(f_, tif_, TIFFTAG_EXTRASAMPLES, 1, &kind);
    Check(done != 0, QStringLiteral("TIFFVSetField: Tag = %1").arg(TIFFTAG_EXTRASAMPLES));
}

void TTiffFile::WriteScanline(void* buffer, uint32_t row)
{
    const int done = f_.TIFFWriteScanline(tif_, buffer, row, 0);
    // As with reading, -1 is the failure value.
    Check(done >= 0, QStringLiteral("TIFFWriteScanLineError error"));
}
