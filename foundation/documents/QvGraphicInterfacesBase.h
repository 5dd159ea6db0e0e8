#pragma once
// The picture interface that crosses into the graphics module, free of Qt so that the module can
// share it: IScanLineSupport as the module sees it. Like every interface crossing a module it has
// no virtual destructor, passes only C types and lets no exception through.

#include "platform/com/ComBase.h"

#include <cstdint>

// IScanLineSupport as seen from inside the graphics module.
class IScanLineCallback : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{782FEEA9-C379-4ABC-A46D-9E3F6FD07EE4}");
    virtual void* GetScanLine(int32_t Row) = 0;
    virtual int32_t GetBitsPerPixel() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;

protected:
    ~IScanLineCallback() = default;
};
