#pragma once
// The editor's plug-ins and its optional extension module.
//
// TPluginCollection lists the plug-ins registered below "<root>\Plugins" and creates one object
// per plug-in through its COM registration. A plug-in's module is loaded by the absolute path it is
// registered with, once however many plug-ins it serves, and stays loaded until the collection is
// freed; the plug-in objects are released before their modules. The main window owns the
// collection from its start to its end.
//
// TExLib holds the extension module "ExLib.so" of the program folder while the editor runs.
//
// GUI thread only.

#include "editor/TessaroInterfaces.h"
#include "foundation/modules/QvComUtils.h"
#include "platform/com/Com.h"
#include "platform/modules/SharedModule.h"
#include "platform/vcl/Classes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// Below the registry root key (HKEY_CURRENT_USER); one sub-key per plug-in.
inline const QString PluginsSection = QStringLiteral("Plugins");

class TPluginItem : public TCollectionItem {
public:
    explicit TPluginItem(TCollection* collection)
        : TCollectionItem(collection)
    {
    }
    const char* className() const override { return "TPluginItem"; }

    GUID ClassID;
    QString Description;
    // The created object; empty until CreatePluginInstance succeeds.
    ITessaroPlugin* Plugin() const { return FPlugin.Get(); }

    // Copies ClassID and Description, never the object.
    void Assign(const TPersistent* source) override;

private:
    friend class TPluginCollection;
    ComPtr<ITessaroPlugin> FPlugin;
};

class TPluginCollection : public TCollection {
public:
    TPluginCollection();
    // Releases every plug-in object, then unloads the modules.
    ~TPluginCollection() override;
    const char* className() const override { return "TPluginCollection"; }

    TPluginItem* Items(int index) const { return static_cast<TPluginItem*>(TCollection::Items(index)); }

    // Fills the collection from "<rootKey>Plugins" (created when missing), one item per sub-key in
    // the order the registry lists them. A sub-key whose "CLSID" is not a GUID adds no item; its
    // error, naming its description, goes to `errors`.
    void LoadPlugins(QStringList& errors, const QString& rootKey);
    // Creates the object of the item's class and keeps its ITessaroPlugin. Raises an error naming
    // the item's description when the class has no usable registration, its module does not load
    // or create it, or the object is no plug-in.
    void CreatePluginInstance(TPluginItem* item);

    // The path registered for the item's class; empty when none.
    static QString ModuleFileName(const TPluginItem* item);

private:
    // The class factory of `clsid` from the module at `path`, loading the module on first use.
    ComPtr<IClassFactory> ClassFactory(const QString& path, REFCLSID clsid);

    QHash<QString, std::shared_ptr<TSharedModule>> FModules; // by canonical path
};

// The extension module while it is loaded.
class TExLib {
public:
    TExLib() = default;
    // Finalises and unloads a module still loaded.
    ~TExLib() { Free(); }
    TExLib(const TExLib&) = delete;
    TExLib& operator=(const TExLib&) = delete;

    static inline const QString FileName = QStringLiteral("ExLib.so");

    // Loads "ExLib.so" from `programFolder` (an absolute folder, never a search through the
    // loader's paths), asks it for IExLibAccess and calls Initialize with `exeFileName`. No module
    // there is normal and does nothing; one that does not load raises the loader's error
    // ("%s: %s" or "%s::DllGetClassObject: %s").
    void Load(const QString& programFolder, const QString& exeFileName);
    // Calls Finalize when the interface was obtained, releases it and unloads the module.
    void Free();
    bool Loaded() const { return bool(FAccess); }

private:
    std::unique_ptr<TComLibraryLoader> FLoader;
    ComPtr<IExLibAccess> FAccess;
};
