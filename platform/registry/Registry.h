#pragma once
// The registry as the component library offers it: TRegistry (a current key below a root key,
// typed values) and TRegistryIniFile (an INI file whose sections are sub-keys of one key), both
// over the per-user registry store (RegistryStore.h).
//
// Key arguments are relative to the open key, or to the root key when they begin with "\" or no
// key is open. Only HKEY_CURRENT_USER and HKEY_CLASSES_ROOT exist; other root keys open nothing.
//
// Thread-safety: one object is used by one thread at a time; objects on different threads share
// the store safely.

#include "platform/registry/RegistryStore.h"
#include "platform/vcl/IniFiles.h"

#include <memory>

using HKEY = quint32;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

class TRegistry : public TObject {
public:
    // On the user's store file (TRegistryStore::DefaultFileName), root HKEY_CURRENT_USER.
    TRegistry();
    explicit TRegistry(std::shared_ptr<TRegistryStore> store);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    const char* className() const override { return "TRegistry"; }

    HKEY RootKey() const { return rootKey_; }
    void SetRootKey(HKEY rootKey);  // closes the open key
    // The open key's path below the root, without a leading "\"; empty when none is open.
    QString CurrentPath() const { return currentPath_; }
    bool HasOpenKey() const { return keyOpen_; }

    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool CreateKey(const QString& key);  // ERegistryException "Failed to create key %s" on failure
    bool DeleteKey(const QString& key);  // with everything below it
    bool KeyExists(const QString& key);
    bool HasSubKeys();
    void GetKeyNames(TStrings* strings);
    void GetValueNames(TStrings* strings);

    bool ValueExists(const QString& name);
    bool DeleteValue(const QString& name);
    TRegDataType GetDataType(const QString& name);  // rdUnknown when missing
    int GetDataSize(const QString& name);           // -1 when missing

    // A missing value reads as empty; a value of another type raises "Invalid data type for '%s'".
    QString ReadString(const QString& name);
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    // A missing value raises "Failed to get data for '%s'"; another type "Invalid data type".
    int ReadInteger(const QString& name);
    void WriteInteger(const QString& name, int value);
    bool ReadBool(const QString& name);
    void WriteBool(const QString& name, bool value);
    QByteArray ReadBinaryData(const QString& name);
    void WriteBinaryData(const QString& name, const QByteArray& data);

    TRegistryStore* Store() const { return store_.get(); }
    // The store path of a key argument ("HKEY_CURRENT_USER\..."); empty for an unknown root.
    QString StorePath(const QString& key) const;
    static QString RootKeyName(HKEY rootKey);

private:
    QString OpenPath() const;  // store path of the open key (or of the root)
    void CheckWritable(const QString& name) const;

    std::shared_ptr<TRegistryStore> store_;
    HKEY rootKey_ = HKEY_CURRENT_USER;
    QString currentPath_;
    bool keyOpen_ = false;
    bool readOnly_ = false;
};

// An INI file over a registry key below HKEY_CURRENT_USER: a section is a sub-key (a section
// with "\" a path of sub-keys), a value a registry value. Strings are text values; integers and
// Booleans are DWORD values, and a text value read as an integer parses. Erasing a section
// deletes its sub-key with everything below it. The key is created when missing.
class TRegistryIniFile : public TCustomIniFile {
public:
    explicit TRegistryIniFile(const QString& keyPath);
    TRegistryIniFile(const QString& keyPath, std::shared_ptr<TRegistryStore> store);
    ~TRegistryIniFile() override;
    const char* className() const override { return "TRegistryIniFile"; }

    TRegistry* RegIniFile() const { return registry_.get(); }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) override;
    void WriteInteger(const QString& section, const QString& ident, int value) override;
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) override;
    void WriteBool(const QString& section, const QString& ident, bool value) override;
    void ReadSection(const QString& section, TStrings* strings) override;
    void ReadSections(TStrings* strings) override;
    void ReadSectionValues(const QString& section, TStrings* strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    void UpdateFile() override {}

    // Holds the store's lock over a run of writes, saving once at the end (see TRegistryStore).
    void BeginUpdate();
    void EndUpdate();

private:
    // The store path of a section (always below the file's key).
    QString SectionPath(const QString& section) const;
    std::optional<TRegValue> Value(const QString& section, const QString& ident) const;

    std::unique_ptr<TRegistry> registry_;
    QString keyPath_;  // store path of the file's key
};
