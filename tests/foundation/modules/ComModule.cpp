// A COM module on disk for the loader tests: one class, ITestCounter, served by DllGetClassObject.

#include "tests/foundation/modules/TestComInterfaces.h"
#include "platform/com/ComBase.h"

namespace {

// Each object keeps its own count, and the pre-increment makes the first Next return 1.
class TestCounter final : public ComObject<ITestCounter> {
public:
    int32_t Next() override { return ++value_; }

private:
    int32_t value_ = 0;
};

class Factory final : public ComObject<IClassFactory> {
public:
    // Clears the output first and refuses aggregation. QueryInterface gives the caller its own
    // reference, and Release then balances the one the new object started with, so a failed query
    // frees the object.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* counter = new TestCounter;
        const HRESULT hr = counter->QueryInterface(iid, object);
        counter->Release();
        return hr;
    }
    // Server locking is not tracked; the call always succeeds.
    HRESULT LockServer(int32_t) override { return S_OK; }
};

} // namespace

// Exported with C linkage and default visibility so the loader can find it by its plain name.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only CLSID_TestCounter is served; any other class ID leaves the output null.
    if (!(clsid == CLSID_TestCounter))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new Factory;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}
