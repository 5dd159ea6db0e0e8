#pragma once
// TTiffFile: one TIFF file opened through the graphics module's libtiff over a stream, for the TIFF
// picture. Every call into the module goes through here, and this is the only place where what
// libtiff reported becomes an exception: a stop request first; then, for a call that failed,
// libtiff's own message or else the caller's text, as EQvTiffGraphicException "TIFF Exception: %s".
// Errors libtiff reports along a call that still succeeds (it recovers from many flaws of a
// directory) are dropped.
//
// One object per load or save, on the thread that runs it; the stop flag it watches may be set
// from any thread.

#include "imaging/codecs/QvTiffDLLVirtual.h"
#include "platform/vcl/Classes.h"

#include <QString>

#include <atomic>
#include <cstdint>

// Raises EQvTiffGraphicException "TIFF Exception: %s" with the reason as its argument.
[[noreturn]] void RaiseTiffException(const QString& reason);

// Installs the forwarder of libtiff's errors in the graphics module.
void InstallTiffErrorForwarder();

// What libtiff's stream procedures see of a file: its stream, the stop flag of a load, and the
// first error libtiff reported. Filled from inside libtiff, so nothing touching it may throw.
struct TTiffClient {
    TStream* stream = nullptr;
    const std::atomic<bool>* terminated = nullptr;
    bool map = false;
    bool stopped = false;
    char error[1024] = {};
};

class TTiffFile {
public:
    // Opens the stream from its first byte ("r" or "w"); `terminated` (loads only) stops reading
    // at the next strip or row, `owner` names the picture class in the stop message, and `map`
    // lets libtiff read a memory stream in place. Fails with libtiff's message or "TIFFOpen error".
    TTiffFile(
        TStream* stream, const char* mode, const std::atomic<bool>* terminated, const char* owner, bool map = false);
    ~TTiffFile();
    TTiffFile(const TTiffFile&) = delete;
    TTiffFile& operator=(const TTiffFile&) = delete;

    // Closes the file; a written file gets its directory here.
    void Close();
    // Raises EQvTerminateException "%s: image loading terminated" when the load was asked to stop.
    void CheckStop();

    void SetDirectory(uint16_t directory);
    // True when the tag is present; the out-pointers have the types libtiff gives the tag.
    template <class... Out> bool GetField(uint32_t tag, Out*... out)
    {
        const int found = f_.TIFFGetField(tif_, tag, out...);
        Check(true, {});
        return found != 0;
    }
    bool GetColorMap(uint16_t** red, uint16_t** green, uint16_t** blue);
    bool IsTiled();
    int64_t ScanlineSize();
    int64_t StripSize();
    uint32_t ComputeStrip(uint32_t row);
    // The bytes decoded (fewer than asked for in a short last strip).
    int64_t ReadEncodedStrip(uint32_t strip, void* buffer, int64_t size);
    void ReadScanline(void* buffer, uint32_t row);
    // False when libtiff failed without giving a reason.
    bool ReadRGBAImage(uint32_t width, uint32_t height, uint32_t* raster);

    void SetIntField(uint32_t tag, int value);
    void SetPCharField(uint32_t tag, const char* value);
    void SetFloatField(uint32_t tag, float value);
    void SetColorMap(uint16_t* red, uint16_t* green, uint16_t* blue);
    // One unassociated alpha sample after the colour samples.
    void SetAlphaSample();
    void WriteScanline(void* buffer, uint32_t row);

private:
    void Check(bool succeeded, const QString& failure);

    const QvTiffDLLVirtual::TFunctions& f_;
    const char* owner_;
    TTiffClient client_;
    TQvTiffHandle* tif_ = nullptr;
};
