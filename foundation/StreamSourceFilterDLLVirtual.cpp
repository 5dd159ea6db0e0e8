/*
 * Keeps one process-wide binding of the stream-source module behind a mutex and creates filters
 * through the module's class factory. Loading happens once: later loads find the handle set and
 * return. Unloading clears both the handle and the entry point, so the next creation loads again.
 */
#include "foundation/StreamSourceFilterDLLVirtual.h"

#include "platform/com/Com.h"
#include "streamsource/StreamSourceFilterIntf.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct TModule {
    std::mutex lock;
    void* handle = nullptr;
    DllGetClassObjectFunc getClassObject = nullptr;
};

TModule& Module()
{
    // A function-local static, built on first use, so every caller shares one module record and
    // one mutex.
    static TModule module;
    return module;
}

// The caller must hold the module's lock.
void LoadLocked(TModule& module)
{
    if (module.handle)
        return;
    const char* path = TESSARO_STREAMSOURCE_MODULE;
    // RTLD_NOW resolves all symbols at load time, so a module with unresolved symbols fails here
    // rather than at a later call.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Exception(QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(dlerror())));
    auto* entry = reinterpret_cast<DllGetClassObjectFunc>(dlsym(handle, "DllGetClassObject"));
    if (!entry) {
        // Closed before raising, so a module without the entry point never stays half bound.
        dlclose(handle);
        throw Exception(QStringLiteral("vLibrary.GetProcAddressX failed: %1").arg(QStringLiteral("DllGetClassObject")));
    }
    module.handle = handle;
    module.getClassObject = entry;
}

} // namespace

void LoadStreamSourceFilterDLL()
{
    TModule& module = Module();
    std::lock_guard guard(module.lock);
    LoadLocked(module);
}

void UnloadStreamSourceFilterDLL()
{
    TModule& module = Module();
    std::lock_guard guard(module.lock);
    if (!module.handle)
        return;
    dlclose(module.handle);
    module.handle = nullptr;
    module.getClassObject = nullptr;
}

void CreateStreamSourceFilter(ComPtr<IBaseFilter>& filter)
{
    // Cleared first, so the caller is left holding no filter when anything below raises.
    filter = nullptr;
    DllGetClassObjectFunc getClassObject = nullptr;
    {
        TModule& module = Module();
        std::lock_guard guard(module.lock);
        LoadLocked(module);
        // Only the entry point is copied under the lock; the factory calls run outside it, so
        // creations on several threads do not wait for one another.
        getClassObject = module.getClassObject;
    }
    ComPtr<IClassFactory> factory;
    OleCheck(getClassObject(CLSID_StreamSourceFilter, IClassFactory::IID, factory.ReceiveVoid()));
    OleCheck(factory->CreateInstance(nullptr, IBaseFilter::IID, filter.ReceiveVoid()));
}
