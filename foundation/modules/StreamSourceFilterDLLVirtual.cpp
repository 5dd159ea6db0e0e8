/*
 * Keeps one process-wide copy of the stream-source module behind a mutex and creates filters
 * through its DllGetClassObject. Loading happens only when nothing is loaded, so an explicit load
 * and the lazy load inside CreateStreamSourceFilter can both run safely.
 */
#include "foundation/modules/StreamSourceFilterDLLVirtual.h"

#include "foundation/modules/VLibrary.h"
#include "platform/com/Com.h"
#include "streamsource/StreamSourceFilterIntf.h"

#include <memory>
#include <mutex>

namespace {

struct TModule {
    std::mutex lock;
    std::unique_ptr<TVirtualLib> library;
    DllGetClassObjectFunc getClassObject = nullptr;
};

TModule& Module()
{
    static TModule module;
    return module;
}

void LoadLocked(TModule& module)
{
    if (module.library)
        return;
    DllGetClassObjectFunc getClassObject = nullptr;
    // The TVirtualLib constructor fills getClassObject. If it throws, library stays null and the
    // next call tries again.
    module.library = std::make_unique<TVirtualLib>(QStringLiteral("StreamSourceFilterDLL"),
        std::initializer_list<TVirtualLibImport> { { getClassObject, "DllGetClassObject" } });
    module.getClassObject = getClassObject;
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
    module.getClassObject = nullptr;
    module.library.reset();
}
void CreateStreamSourceFilter(ComPtr<IBaseFilter>& filter)
{
    filter = nullptr;
    DllGetClassObjectFunc getClassObject = nullptr;
    {
        TModule& module = Module();
        std::lock_guard guard(module.lock);
        LoadLocked(module);
        // The pointer is copied under the lock and called after the lock is released, so the
        // module's factory code runs without holding the mutex.
        getClassObject = module.getClassObject;
    }
    ComPtr<IClassFactory> factory;
    OleCheck(getClassObject(CLSID_StreamSourceFilter, IClassFactory::IID, factory.ReceiveVoid()));
    OleCheck(factory->CreateInstance(nullptr, IBaseFilter::IID, filter.ReceiveVoid()));
}
