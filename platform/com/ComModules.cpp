/*
 * Creates objects of registered in-process classes and keeps their registrations under
 * HKEY_CLASSES_ROOT\CLSID. CoCreateInstance gets a class's module path from RegisteredInprocServer
 * and loads that module. It parks the module in a process-wide list guarded by a mutex, then asks
 * the module's DllGetClassObject for a class factory that makes the object. RegisterInprocServer
 * and UnregisterInprocServer write and remove the keys that this lookup reads.
 */
#include "platform/com/ComModules.h"

#include "platform/modules/SharedModule.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>

#include <memory>
#include <mutex>
#include <vector>

namespace {

QString classKey(REFCLSID clsid)
{
    return QStringLiteral("\\CLSID\\%1").arg(GUIDToString(clsid));
}

QString inprocServerKey(REFCLSID clsid)
{
    return classKey(clsid) + QStringLiteral("\\InprocServer32");
}

std::mutex serverModulesMutex;
std::vector<std::unique_ptr<TSharedModule>>& serverModules()
{
    static std::vector<std::unique_ptr<TSharedModule>> modules;
    return modules;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object)
{
    // The out-pointer is cleared right after this check, so every failure return below leaves the
    // caller with a null object.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    QString modulePath;
    try {
        modulePath = RegisteredInprocServer(clsid);
    } catch (const Exception&) {
        return REGDB_E_CLASSNOTREG;
    }
    // Only an absolute path is honoured: a relative one would depend on the current folder.
    if (modulePath.isEmpty() || !QFileInfo(modulePath).isAbsolute())
        return REGDB_E_CLASSNOTREG;
    QString error;
    std::unique_ptr<TSharedModule> module = TSharedModule::LoadFile(modulePath, error);
    if (!module)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto entry = reinterpret_cast<DllGetClassObjectFunc>(module->Symbol("DllGetClassObject"));
    if (!entry)
        return CLASS_E_CLASSNOTAVAILABLE;
    {
        // The module joins the list before its entry point runs, so it stays loaded even when the
        // factory call fails.
        std::lock_guard lock(serverModulesMutex);
        serverModules().push_back(std::move(module));
    }
    ComPtr<IClassFactory> factory;
    const HRESULT hr = entry(clsid, IClassFactory::IID, factory.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    if (!factory)
        return E_POINTER;
    return factory->CreateInstance(outer, iid, object);
}

QString RegisteredInprocServer(REFCLSID clsid)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    // An empty name reads the key's default value. A missing key gives an empty path, which
    // CoCreateInstance reports as REGDB_E_CLASSNOTREG.
    return registry.OpenKeyReadOnly(inprocServerKey(clsid)) ? registry.ReadString(QString()) : QString();
}

void RegisterInprocServer(REFCLSID clsid, const QString& modulePath)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKey(inprocServerKey(clsid), true))
        throw EOleError(QStringLiteral("Failed to register class %1").arg(GUIDToString(clsid)));
    registry.WriteString(QString(), modulePath);
}

void UnregisterInprocServer(REFCLSID clsid)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    // Removes the whole CLSID entry, not only its InprocServer32 subkey.
    registry.DeleteKey(classKey(clsid));
}
