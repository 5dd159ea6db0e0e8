/*
 * Saves and loads an object's published properties as flat key=value entries through
 * TPropsStorage, whose read, write and erase callbacks are routed to a TCustomIniFile. After that,
 * the IStringPropertyList extras are written or read in the same section. The entry points pick
 * the container: one the caller supplies, an INI file on disk held in a TExMemIniFile, or a
 * registry key wrapped in TRegistryIniFile. Saving to a file or to the registry ends with a single
 * write-back; loading never writes.
 */
#include "foundation/persistence/QvPropStorage.h"

#include "foundation/persistence/QvExMemIni.h"
#include "foundation/QvUtils/QvPropInfoList.h"
#include "platform/registry/Registry.h"

std::unique_ptr<TStringList> GetStoredPropNames(const TObject* object, const TStrings* includeList)
{
    // The names of the published properties that the include list keeps; the caller owns the list.
    auto names = std::make_unique<TStringList>();
    const TPropInfoList props(object, tkProperties, includeList);
    for (int i = 0; i < props.Count(); ++i) names->Add(props.Items(i)->Name);
    return names;
}

void SaveObjectProps(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList)
{
    {
        const std::unique_ptr<TStringList> names = GetStoredPropNames(object, includeList);
        TPropsStorage storage;
        storage.SetAObject(object);
        storage.SetSection(section);
        // "\" is the same separator that the INI node paths use between levels.
        storage.SetSubSectionSeparator(QStringLiteral("\\"));
        storage.OnWriteString = [ini](const QString& s, const QString& item, const QString& value) {
            ini->WriteString(s, item, value);
        };
        storage.OnEraseSection = [ini](const QString& s) { ini->EraseSection(s); };
        storage.StoreProperties(names.get());
    }
    auto* extras = dynamic_cast<IStringPropertyList*>(object);
    if (!extras) return;
    const int count = extras->GetStringPropertyCount();
    for (int i = 0; i < count; ++i) {
        TQvStringPropertyInfo info;
        extras->GetStringPropertyInfo(i, info);
        // A stored extra without a getter is written as an empty value.
        if (info.Store) ini->WriteString(section, info.Name, info.Getter ? info.Getter() : QString());
    }
}

void LoadObjectProps(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList)
{
    {
        const std::unique_ptr<TStringList> names = GetStoredPropNames(object, includeList);
        TPropsStorage storage;
        storage.SetAObject(object);
        storage.SetSection(section);
        storage.SetSubSectionSeparator(QStringLiteral("\\"));
        storage.OnReadString = [ini](const QString& s, const QString& item, const QString& defaultValue) {
            return ini->ReadString(s, item, defaultValue);
        };
        storage.OnEraseSection = [ini](const QString& s) { ini->EraseSection(s); };
        storage.LoadProperties(names.get());
    }
    auto* extras = dynamic_cast<IStringPropertyList*>(object);
    if (!extras) return;
    const int count = extras->GetStringPropertyCount();
    for (int i = 0; i < count; ++i) {
        try {
            TQvStringPropertyInfo info;
            extras->GetStringPropertyInfo(i, info);
            // The current value is the default, so a missing key sets the extra to what it already
            // holds.
            const QString current = info.Getter ? info.Getter() : QString();
            const QString value = ini->ReadString(section, info.Name, current);
            if (info.Setter) info.Setter(value);
        } catch (...) {
            // As with the published properties, one bad value does not stop the others.
        }
    }
}

void SavePropsToIni(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList)
{
    SaveObjectProps(ini, section, object, includeList);
}

void LoadPropsFromIni(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList)
{
    LoadObjectProps(ini, section, object, includeList);
}

void SavePropsToIniFile(const QString& fileName, const QString& section, TObject* object, const TStrings* includeList)
{
    // The constructor loads the existing file, so sections this save does not touch survive when
    // UpdateFile rewrites it.
    TExMemIniFile ini(fileName);
    SaveObjectProps(&ini, section, object, includeList);
    ini.UpdateFile();
}

void LoadPropsFromIniFile(const QString& fileName, const QString& section, TObject* object, const TStrings* includeList)
{
    TExMemIniFile ini(fileName);
    // The container is never written back, so loading leaves the file unchanged.
    LoadObjectProps(&ini, section, object, includeList);
}

void SavePropsToRegistry(const QString& keyPath, const QString& section, TObject* object, const TStrings* includeList)
{
    TRegistryIniFile ini(keyPath);
    // One lock and one save of the registry file for the whole object.
    ini.BeginUpdate();
    try {
        SaveObjectProps(&ini, section, object, includeList);
    } catch (...) {
        // EndUpdate is still attempted after a failure, and any error from it is swallowed so that
        // the original exception is rethrown.
        try {
            ini.EndUpdate();
        } catch (...) {
        }
        throw;
    }
    ini.EndUpdate();
}

void LoadPropsFromRegistry(const QString& keyPath, const QString& section, TObject* object, const TStrings* includeList)
{
    TRegistryIniFile ini(keyPath);
    // No BeginUpdate is needed here, since reading makes no changes to lock or save.
    LoadObjectProps(&ini, section, object, includeList);
}
