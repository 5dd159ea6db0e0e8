#pragma once
// The stop request of long operations (picture loading, output jobs) and the exception with
// which such an operation leaves when it was asked to stop. The exception is never shown to the
// user.

#include "platform/com/Com.h"

// Asks a picture or a background task to stop a long operation at its next check.
// `Terminate` may be called from another thread than the one running the operation.
class ITerminable : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{4D575A82-BE0B-4C74-9454-3266EA82A0DE}");
    virtual void Terminate() = 0;
    virtual bool Terminated() = 0;

protected:
    ~ITerminable() = default;
};

TESSARO_DECLARE_EXCEPTION(EQvTerminateException, Exception);
