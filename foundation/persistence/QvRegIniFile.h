#pragma once
// TQvRegistryIniFile: the registry INI file with whole string lists stored as numbered values
// ("0", "1", ... and "Count" as a registry number) in a section's sub-key. Used for the editor's
// history lists and similar settings. One object is used by one thread at a time.

#include "platform/registry/Registry.h"

#include <memory>

class TQvRegistryIniFile : public TRegistryIniFile {
public:
    // On a key path below HKEY_CURRENT_USER, created when missing.
    explicit TQvRegistryIniFile(const QString& keyPath);
    TQvRegistryIniFile(const QString& keyPath, std::shared_ptr<TRegistryStore> store);
    ~TQvRegistryIniFile() override;
    const char* className() const override { return "TQvRegistryIniFile"; }

    // Erases the section, then writes each string under its decimal index and finally "Count".
    void WriteStrings(const QString& section, const TStrings* strings);
    // Replaces the strings by the section's numbered values, Count of them ("Count" is bounded by
    // the values present; a missing value reads as empty, a missing "Count" as 0).
    void ReadStrings(const QString& section, TStrings* strings);
    // ReadStrings into a list owned by this object, which it returns.
    TStrings* ReadStringList(const QString& section);

private:
    std::unique_ptr<TStringList> list_;
};
