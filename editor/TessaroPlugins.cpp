/*
 * Loads the plug-in list from the registry, creates plug-in objects from their registered modules,
 * and drives the ExLib extension module. LoadPlugins only records each sub-key's class identifier
 * and description. CreatePluginInstance later resolves the class's path through CheckedModulePath,
 * gets a factory from ClassFactory, which caches loaded modules in FModules, and keeps the
 * object's ITessaroPlugin. The destructor clears the items before the module table. TExLib keeps a
 * library loader together with the IExLibAccess it created, calling Initialize after loading and
 * Finalize before unloading.
 */
#include "editor/TessaroPlugins.h"

#include "platform/com/ComModules.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>

namespace {

QString PluginError(const QString& description, const QString& reason)
{
    return QStringLiteral("Plug-in \"%1\": %2").arg(description, reason);
}

// The path a class is registered with, when it is one we may load: an absolute path to a regular
// file. Anything else would let the current folder or the loader's search paths pick the code.
QString CheckedModulePath(const TPluginItem* item)
{
    const QString path = TPluginCollection::ModuleFileName(item);
    if (path.isEmpty())
        throw Exception(PluginError(item->Description, HResultMessage(REGDB_E_CLASSNOTREG)));
    const QFileInfo info(path);
    if (!info.isAbsolute())
        throw Exception(PluginError(item->Description, QStringLiteral("\"%1\" is not an absolute path").arg(path)));
    if (!info.isFile())
        throw Exception(PluginError(item->Description, QStringLiteral("\"%1\" is not a file").arg(path)));
    // The canonical path resolves links and "..", so two registrations of one file under different
    // spellings share a single FModules entry.
    return info.canonicalFilePath();
}

} // namespace

// ---- TPluginItem ---------------------------------------------------------------------------------

void TPluginItem::Assign(const TPersistent* source)
{
    if (const auto* item = dynamic_cast<const TPluginItem*>(source)) {
        ClassID = item->ClassID;
        Description = item->Description;
        return;
    }
    TCollectionItem::Assign(source);
}

// ---- TPluginCollection ----------------------------------------------------------------------------

TPluginCollection::TPluginCollection()
    : TCollection([](TCollection* owner) { return new TPluginItem(owner); })
{
}

TPluginCollection::~TPluginCollection()
{
    // The objects' code lives in the modules: release them while it is still there.
    Clear();
    FModules.clear();
}

void TPluginCollection::LoadPlugins(QStringList& errors, const QString& rootKey)
{
    Clear();
    const QString pluginsKey = rootKey + PluginsSection;
    TRegistry registry;
    // When the key can be neither opened nor created, the collection stays empty and nothing is
    // added to errors.
    if (!registry.OpenKey(pluginsKey, true))
        return;
    TStringList names;
    registry.GetKeyNames(&names);
    for (int i = 0; i < names.Count(); ++i) {
        TRegistry sub;
        // A sub-key that cannot be opened read-only is skipped without an error message.
        if (!sub.OpenKeyReadOnly(pluginsKey + QLatin1Char('\\') + names.Get(i)))
            continue;
        QString classText, description;
        try {
            classText = sub.ReadString(QStringLiteral("CLSID"));
            description = sub.ReadString(QStringLiteral("Description"));
        } catch (const Exception& error) {
            // If reading CLSID fails, description is still empty, so the message names the sub-key
            // instead.
            errors.append(PluginError(description.isEmpty() ? names.Get(i) : description, error.Message()));
            continue;
        }
        GUID classID;
        try {
            // Only EConvertError is handled here; text that is not a GUID adds no item and the
            // loop goes on with the next sub-key.
            classID = StringToGUID(classText);
        } catch (const EConvertError& error) {
            errors.append(PluginError(description, error.Message()));
            continue;
        }
        // Add builds items with the factory given in the constructor, so every item is a
        // TPluginItem and the cast holds.
        auto* item = static_cast<TPluginItem*>(Add());
        item->ClassID = classID;
        item->Description = description;
    }
}

QString TPluginCollection::ModuleFileName(const TPluginItem* item)
{
    try {
        return RegisteredInprocServer(item->ClassID);
    } catch (const Exception&) {
        // A value that is no text names no module.
        return QString();
    }
}

ComPtr<IClassFactory> TPluginCollection::ClassFactory(const QString& path, REFCLSID clsid)
{
    // operator[] inserts an empty pointer for a new path; a failed load removes it again, so
    // FModules holds only loaded modules.
    std::shared_ptr<TSharedModule>& module = FModules[path];
    if (!module) {
        QString error;
        module = TSharedModule::LoadFile(path, error);
        if (!module) {
            FModules.remove(path);
            throw Exception("%s: %s", { path, error });
        }
    }
    QString error;
    // The entry point is looked up on every call, also for a module already cached.
    auto entry = reinterpret_cast<DllGetClassObjectFunc>(module->Symbol("DllGetClassObject", &error));
    if (!entry)
        throw Exception("%s::DllGetClassObject: %s", { path, error });
    ComPtr<IClassFactory> factory;
    OleCheck(entry(clsid, IClassFactory::IID, factory.ReceiveVoid()));
    // A factory reported as created but returned null becomes an E_POINTER error.
    if (!factory)
        OleError(E_POINTER);
    return factory;
}

void TPluginCollection::CreatePluginInstance(TPluginItem* item)
{
    // Cleared first, so any failure below leaves Plugin() empty rather than keeping an earlier
    // object.
    item->FPlugin = nullptr;
    // Kept outside the try: its errors already name the description and would otherwise be wrapped
    // a second time.
    const QString path = CheckedModulePath(item);
    ComPtr<IUnknown> object;
    try {
        ComPtr<IClassFactory> factory = ClassFactory(path, item->ClassID);
        OleCheck(factory->CreateInstance(nullptr, IUnknown::IID, object.ReceiveVoid()));
        if (!object)
            OleError(E_POINTER);
    } catch (const Exception& error) {
        throw Exception(PluginError(item->Description, error.Message()));
    }
    // An object without ITessaroPlugin leaves FPlugin empty and raises; the local object pointer
    // drops the created object.
    item->FPlugin = object.As<ITessaroPlugin>();
    if (!item->FPlugin)
        throw Exception("Plug-in \"%s\" does not support ITessaroPlugin interface", { item->Description });
}

// ---- TExLib ------------------------------------------------------------------------------------------

void TExLib::Load(const QString& programFolder, const QString& exeFileName)
{
    // Loading again first finalizes and unloads a module loaded earlier.
    Free();
    const QString path = QFileInfo(programFolder + QLatin1Char('/') + FileName).absoluteFilePath();
    // Without a module there is nothing to extend; with a relative folder there is no module of ours.
    if (!QFileInfo(programFolder).isAbsolute() || !QFileInfo::exists(path))
        return;
    // Loader and interface stay in locals until both succeed, so a failure leaves Loaded() false
    // and the members untouched.
    auto loader = std::make_unique<TComLibraryLoader>(path, CLSID_ExLib);
    ComPtr<IExLibAccess> access = loader->CreateInstance<IExLibAccess>();
    if (!access)
        OleError(E_NOINTERFACE);
    FLoader = std::move(loader);
    FAccess = std::move(access);
    // The UTF-8 buffer lives until the end of this statement, which covers the call.
    FAccess->Initialize(exeFileName.toUtf8().constData());
}

void TExLib::Free()
{
    // Finalize runs while the interface is held and the module is still loaded.
    if (FAccess)
        FAccess->Finalize();
    FAccess = nullptr;
    // The loader is reset only after the interface is released, so the object's code is still
    // there when it is freed.
    FLoader.reset();
}
