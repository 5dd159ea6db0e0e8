#pragma once
// One call to save or load an object's persistent properties into a section of an INI container,
// an INI file or a registry key, in the property text of TPropsStorage (QvProps.h). Besides its
// published properties an object can offer extra named string values through
// IStringPropertyList; they are stored in the same section after the published ones, and loaded
// after them, so a setter of an extra value may rely on the published properties being loaded.
//
// An include list, when given, limits the published properties to those it names (by the list's
// own look-up, case-insensitive for an ordinary string list); the order stays the name order.
//
// Saving passes the target's errors (a file or registry key that cannot be written) to the
// caller; loading never fails on stored text, and a missing file, key or section loads nothing.
// Called on the thread that owns the object.

#include "foundation/persistence/QvProps.h"
#include "platform/com/Com.h"
#include "platform/vcl/IniFiles.h"

#include <functional>
#include <memory>

// One extra string value: Name is its key; Tag is not read here; Store says whether saving
// writes it (loading reads it either way).
struct TQvStringPropertyInfo {
    QString Name;
    int32_t Tag = 0;
    std::function<QString()> Getter;
    std::function<void(const QString&)> Setter;
    bool Store = false;
};

// Offered by objects with extra string values; found on an object with dynamic_cast (the objects
// that offer it are not reference counted).
class IStringPropertyList {
public:
    static constexpr GUID IID = MakeGUID("{84A60C25-A3D7-4894-BEC0-B01B29AD2992}");
    virtual int GetStringPropertyCount() = 0;
    virtual void GetStringPropertyInfo(int index, TQvStringPropertyInfo& info) = 0;

protected:
    ~IStringPropertyList() = default;
};

// The object's published property names (every kind but methods) in name order, limited to the
// include list when one is given.
std::unique_ptr<TStringList> GetStoredPropNames(const TObject* object, const TStrings* includeList);

// Store and load into a section of any INI container; list and collection sub-sections are
// Section + "\" + the property name.
void SaveObjectProps(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList);
void LoadObjectProps(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList);

void SavePropsToIni(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList = nullptr);
void LoadPropsFromIni(TCustomIniFile* ini, const QString& section, TObject* object, const TStrings* includeList = nullptr);

// An INI file by name in the in-memory INI container: read when it exists, written back whole
// (temporary file and rename) after a save.
void SavePropsToIniFile(const QString& fileName, const QString& section, TObject* object,
                        const TStrings* includeList = nullptr);
void LoadPropsFromIniFile(const QString& fileName, const QString& section, TObject* object,
                          const TStrings* includeList = nullptr);

// A registry key path below HKEY_CURRENT_USER (created when missing); each section is a sub-key
// and each value a text value. A save is one change of the registry file.
void SavePropsToRegistry(const QString& keyPath, const QString& section, TObject* object,
                         const TStrings* includeList = nullptr);
void LoadPropsFromRegistry(const QString& keyPath, const QString& section, TObject* object,
                           const TStrings* includeList = nullptr);
