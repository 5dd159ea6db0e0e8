// The test extension module: IExLibAccess from DllGetClassObject without registration. It appends
// "Initialize <program path>" and "Finalize" lines to the file named by TESSARO_TEST_EXLIB_LOG, so
// that the tests see what the editor called.

#include "editor/TessaroInterfaces.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Log(const char* what, const char* text)
{
    const char* path = std::getenv("TESSARO_TEST_EXLIB_LOG");
    if (!path || !*path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s%s%s\n", what, text ? " " : "", text ? text : "");
        std::fclose(file);
    }
}


class ExLibAccess final : public ComObject<IExLibAccess> {
public:
    void Initialize(const char* exeFileName) override { Log("Initialize", exeFileName); }
    void Finalize() override { Log("Finalize", nullptr); }
};

class Factory final : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* access = new ExLibAccess;
        const HRESULT hr = access->QueryInterface(iid, object);
        access->Release();
        return hr;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_ExLib))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new Factory;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}
