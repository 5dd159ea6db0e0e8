#pragma once
// The interface and class that the test COM module serves.

#include "platform/com/ComBase.h"

class ITestCounter : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{6B1E37A2-52C4-4F0B-9E11-7C2A55D0E401}");
    virtual int32_t Next() = 0;

protected:
    ~ITestCounter() = default;
};

inline constexpr GUID CLSID_TestCounter = MakeGUID("{6B1E37A2-52C4-4F0B-9E11-7C2A55D0E402}");
