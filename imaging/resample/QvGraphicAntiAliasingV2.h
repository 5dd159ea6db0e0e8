#pragma once
// The graphics module's filtered resampler seen from the program: StretchFilteredDLL and the
// drawing routines over it. Runs on the thread that owns the pictures.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "imaging/resample/QvGraphicAntiAliasingV.h"
#include "platform/vclgraphics/VclGraphics.h"

// Hands an IScanLineSupport to the module as IScanLineCallback, forwarding each call. Reference
// counted; no exception leaves its methods (a failing scan line reads as null).
class TScanLineConverter : public ComObject<IScanLineCallback> {
public:
    explicit TScanLineConverter(IScanLineSupport* Source) : source_(ComPtr<IScanLineSupport>::Retain(Source)) {}
    void* GetScanLine(int32_t Row) override;
    int32_t GetBitsPerPixel() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;

private:
    ComPtr<IScanLineSupport> source_;
};

// As StretchFiltered, done by the module. Returns False when the module could not allocate its
// work buffers (the target is then untouched).
bool StretchFilteredDLL(IUnknown* Source, IUnknown* Target, TResampleFilter Filter, float Support);

// As DrawAntiAliased with the module's resampler; when the module runs out of memory a shrink
// falls back to the area average and an enlargement to plain drawing.
void DrawAntiAliasedQuality(TCanvas* Canvas, const TRect& Rect, IGraphic* Graphic, TResampleFilter Filter);

// DrawAntiAliasedQuality for any picture: one that does not answer IGraphic is first drawn at its
// own size into a 32-bit bitmap.
void DrawGraphicAntiAliased(TCanvas* Canvas, const TRect& Rect, TGraphic* Graphic, TResampleFilter Filter);
