/*
 * Adds whole string lists to the registry INI file: WriteStrings replaces a section by numbered
 * values and a Count within one registry update, ReadStrings reads them back with Count bounded,
 * and ReadStringList refills one list it owns.
 */
#include "foundation/persistence/QvRegIniFile.h"

#include "foundation/persistence/QvProps.h"

#include <algorithm>

TQvRegistryIniFile::TQvRegistryIniFile(const QString& keyPath)
    : TRegistryIniFile(keyPath), list_(std::make_unique<TStringList>())
{
}

TQvRegistryIniFile::TQvRegistryIniFile(const QString& keyPath, std::shared_ptr<TRegistryStore> store)
    : TRegistryIniFile(keyPath, std::move(store)), list_(std::make_unique<TStringList>())
{
}

TQvRegistryIniFile::~TQvRegistryIniFile() = default;

void TQvRegistryIniFile::WriteStrings(const QString& section, const TStrings* strings)
{
    // The whole list is one change of the registry file.
    BeginUpdate();
    try {
        EraseSection(section);
        for (int i = 0; i < strings->Count(); ++i) WriteString(section, QString::number(i), strings->Strings(i));
        WriteInteger(section, QStringLiteral("Count"), strings->Count());
    } catch (...) {
        // EndUpdate must run even when a write fails; its own error is dropped so the first one
        // reaches the caller.
        try {
            EndUpdate();
        } catch (...) {
        }
        throw;
    }
    EndUpdate();
}

void TQvRegistryIniFile::ReadStrings(const QString& section, TStrings* strings)
{
    TStringList names;
    ReadSection(section, &names);
    // Count is clamped to the number of values in the section and to MaxStoredCount; a negative
    // Count reads nothing.
    const int count = std::clamp(ReadInteger(section, QStringLiteral("Count"), 0), 0,
                                 std::min(names.Count(), TPropsStorage::MaxStoredCount));
    QStringList lines;
    for (int i = 0; i < count; ++i) lines.append(ReadString(section, QString::number(i), QString()));
    strings->SetStringList(lines);
}

TStrings* TQvRegistryIniFile::ReadStringList(const QString& section)
{
    // The returned list is overwritten by the next call.
    ReadStrings(section, list_.get());
    return list_.get();
}
