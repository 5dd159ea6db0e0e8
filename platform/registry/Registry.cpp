/*
 * Implements TRegistry and TRegistryIniFile over a shared TRegistryStore, where every key is named
 * by a store path such as "HKEY_CURRENT_USER\Software\App". TRegistry keeps the open key as a path
 * below the root, plus open and read-only flags, and turns each key or value argument into a store
 * path through StorePath. An empty store path means the root key is unknown: callers then return
 * false, empty or -1, or raise. TRegistryIniFile opens or creates its key once in its constructor
 * and keeps that key's store path. After that it reads and writes the store directly, building
 * section paths below that key and leaving its TRegistry's open-key state unused.
 */
#include "platform/registry/Registry.h"

namespace {

// Builds one store path from the parts SplitPath yields for base and then for relative, joined by
// backslashes. For example, if those parts are ["HKEY_CURRENT_USER"] and ["Software", "App"], the
// result is "HKEY_CURRENT_USER\Software\App".
QString JoinPath(const QString& base, const QString& relative)
{
    QStringList parts = TRegistryStore::SplitPath(base);
    parts += TRegistryStore::SplitPath(relative);
    return parts.join(QLatin1Char('\\'));
}

// Marked noreturn so callers can end a switch's default case with it and need no return after it.
[[noreturn]] void InvalidType(const QString& name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

// The text of a value as the INI adapter reads it: strings as they are, numbers in decimal.
std::optional<QString> TextOf(const TRegValue& value)
{
    // Integers are shown as signed 32-bit decimals, so a stored 0xFFFFFFFF reads as "-1". Binary
    // and other types give nullopt, which the INI reader turns into an InvalidType error.
    switch (value.Type) {
    case rdString:
    case rdExpandString: return value.Text;
    case rdInteger: return QString::number(qint32(value.Number));
    default: return std::nullopt;
    }
}

}  // namespace

// ---- TRegistry ----

TRegistry::TRegistry() : TRegistry(TRegistryStore::ForFile(TRegistryStore::DefaultFileName())) {}

TRegistry::TRegistry(std::shared_ptr<TRegistryStore> store) : store_(std::move(store)) {}

TRegistry::~TRegistry() = default;

QString TRegistry::RootKeyName(HKEY rootKey)
{
    // Only these two roots have names. Any other HKEY yields an empty name, which StorePath passes
    // on as an empty path.
    switch (rootKey) {
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    default: return {};
    }
}

void TRegistry::SetRootKey(HKEY rootKey)
{
    // Closes first so that a path opened below the old root is not reused below the new one.
    CloseKey();
    rootKey_ = rootKey;
}

QString TRegistry::StorePath(const QString& key) const
{
    const QString root = RootKeyName(rootKey_);
    if (root.isEmpty()) return {};
    // With Software\App open, "Sub" resolves to HKEY_CURRENT_USER\Software\App\Sub, while
    // "\Other", or any key when nothing is open, resolves to HKEY_CURRENT_USER\Other.
    const bool absolute = key.startsWith(QLatin1Char('\\')) || !keyOpen_;
    return JoinPath(root, JoinPath(absolute ? QString() : currentPath_, key));
}

QString TRegistry::OpenPath() const
{
    return StorePath(QString());
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    const QString path = StorePath(key);
    if (path.isEmpty()) return false;
    if (!store_->KeyExists(path)) {
        // On failure the previously open key, if any, stays open unchanged.
        if (!canCreate) return false;
        store_->CreateKey(path);
    }
    // Drops the root's name so that currentPath_ is relative to the root, and StorePath adds the
    // current root again on each later call.
    currentPath_ = TRegistryStore::SplitPath(path).mid(1).join(QLatin1Char('\\'));
    keyOpen_ = true;
    // Opening always clears read-only; OpenKeyReadOnly sets the flag again only after a successful
    // open.
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    const bool opened = OpenKey(key, false);
    if (opened) readOnly_ = true;
    return opened;
}

void TRegistry::CloseKey()
{
    currentPath_.clear();
    keyOpen_ = false;
    readOnly_ = false;
}

bool TRegistry::CreateKey(const QString& key)
{
    const QString path = StorePath(key);
    // Creates the key without opening it. A read-only open key forbids creating keys below it.
    if (path.isEmpty() || readOnly_) throw ERegistryException(QStringLiteral("Failed to create key %1").arg(key));
    store_->CreateKey(path);
    return true;
}

bool TRegistry::DeleteKey(const QString& key)
{
    const QString path = StorePath(key);
    // A root key itself is never deleted.
    if (path.isEmpty() || readOnly_ || TRegistryStore::SplitPath(path).size() < 2) return false;
    return store_->DeleteKey(path);
}

bool TRegistry::KeyExists(const QString& key)
{
    const QString path = StorePath(key);
    return !path.isEmpty() && store_->KeyExists(path);
}

bool TRegistry::HasSubKeys()
{
    const QString path = OpenPath();
    // With no key open, OpenPath is the root itself, so this reports whether the root has any
    // sub-keys.
    return !path.isEmpty() && !store_->SubKeyNames(path).isEmpty();
}

void TRegistry::GetKeyNames(TStrings* strings)
{
    // The list is cleared even when the root is unknown, and the clear and fill happen inside one
    // BeginUpdate/EndUpdate pair.
    strings->BeginUpdate();
    strings->Clear();
    const QString path = OpenPath();
    if (!path.isEmpty()) strings->AddStrings(store_->SubKeyNames(path));
    strings->EndUpdate();
}

void TRegistry::GetValueNames(TStrings* strings)
{
    strings->BeginUpdate();
    strings->Clear();
    const QString path = OpenPath();
    if (!path.isEmpty()) strings->AddStrings(store_->ValueNames(path));
    strings->EndUpdate();
}

bool TRegistry::ValueExists(const QString& name)
{
    const QString path = OpenPath();
    return !path.isEmpty() && store_->ReadValue(path, name).has_value();
}

bool TRegistry::DeleteValue(const QString& name)
{
    const QString path = OpenPath();
    if (path.isEmpty() || readOnly_) return false;
    return store_->DeleteValue(path, name);
}

TRegDataType TRegistry::GetDataType(const QString& name)
{
    const QString path = OpenPath();
    if (path.isEmpty()) return rdUnknown;
    const std::optional<TRegValue> value = store_->ReadValue(path, name);
    return value ? value->Type : rdUnknown;
}

int TRegistry::GetDataSize(const QString& name)
{
    const QString path = OpenPath();
    if (path.isEmpty()) return -1;
    const std::optional<TRegValue> value = store_->ReadValue(path, name);
    if (!value) return -1;
    // Integers count as a 4-byte DWORD and binary values as their byte count. Text counts 2 bytes
    // per UTF-16 unit plus the terminator, so "abc" gives 8.
    switch (value->Type) {
    case rdInteger: return 4;
    case rdBinary: return int(value->Data.size());
    default: return int((value->Text.size() + 1) * 2);  // UTF-16 with its terminating zero
    }
}

void TRegistry::CheckWritable(const QString& name) const
{
    // Every write method calls this first. Afterwards it computes OpenPath again, which is
    // non-empty here because the root was just checked.
    if (readOnly_ || OpenPath().isEmpty())
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

QString TRegistry::ReadString(const QString& name)
{
    const QString path = OpenPath();
    // An unknown root reads as a missing value, so the result is an empty string rather than an
    // error.
    const std::optional<TRegValue> value = path.isEmpty() ? std::nullopt : store_->ReadValue(path, name);
    if (!value) return {};
    if (value->Type != rdString && value->Type != rdExpandString) InvalidType(name);
    return value->Text;
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    CheckWritable(name);
    store_->WriteValue(OpenPath(), TRegValue::String(name, value));
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    CheckWritable(name);
    TRegValue regValue = TRegValue::String(name, value);
    regValue.Type = rdExpandString;
    store_->WriteValue(OpenPath(), regValue);
}

int TRegistry::ReadInteger(const QString& name)
{
    const QString path = OpenPath();
    const std::optional<TRegValue> value = path.isEmpty() ? std::nullopt : store_->ReadValue(path, name);
    if (!value) throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    if (value->Type != rdInteger) InvalidType(name);
    // Values are stored unsigned, so WriteInteger(-1) stores 0xFFFFFFFF and this returns -1 again.
    return qint32(value->Number);
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    CheckWritable(name);
    store_->WriteValue(OpenPath(), TRegValue::Integer(name, quint32(value)));
}

bool TRegistry::ReadBool(const QString& name)
{
    // Raises just as ReadInteger does for a missing or non-integer value. Any nonzero DWORD reads
    // as true.
    return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const QString& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

QByteArray TRegistry::ReadBinaryData(const QString& name)
{
    const QString path = OpenPath();
    const std::optional<TRegValue> value = path.isEmpty() ? std::nullopt : store_->ReadValue(path, name);
    if (!value) return {};
    if (value->Type != rdBinary) InvalidType(name);
    return value->Data;
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data)
{
    CheckWritable(name);
    store_->WriteValue(OpenPath(), TRegValue::Binary(name, data));
}

// ---- TRegistryIniFile ----

TRegistryIniFile::TRegistryIniFile(const QString& keyPath)
    : TRegistryIniFile(keyPath, TRegistryStore::ForFile(TRegistryStore::DefaultFileName()))
{
}

TRegistryIniFile::TRegistryIniFile(const QString& keyPath, std::shared_ptr<TRegistryStore> store)
    : TCustomIniFile(keyPath), registry_(std::make_unique<TRegistry>(std::move(store)))
{
    // The return value is ignored. Since no key is open yet, keyPath is resolved below
    // HKEY_CURRENT_USER, and the next line records the opened key's full store path.
    registry_->OpenKey(keyPath, true);
    keyPath_ = registry_->StorePath(QString());
}

TRegistryIniFile::~TRegistryIniFile() = default;

QString TRegistryIniFile::SectionPath(const QString& section) const
{
    // For example, section "A\B" under key path P gives P\A\B.
    return JoinPath(keyPath_, section);
}

std::optional<TRegValue> TRegistryIniFile::Value(const QString& section, const QString& ident) const
{
    // Reads the store directly, so TRegistry's open key and read-only flag play no part in INI
    // access.
    return registry_->Store()->ReadValue(SectionPath(section), ident);
}

QString TRegistryIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    const std::optional<TRegValue> value = Value(section, ident);
    if (!value) return defaultValue;
    const std::optional<QString> text = TextOf(*value);
    // A binary value raises an error here instead of falling back to defaultValue.
    if (!text) InvalidType(ident);
    return *text;
}

void TRegistryIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    registry_->Store()->WriteValue(SectionPath(section), TRegValue::String(ident, value));
}

int TRegistryIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    const std::optional<TRegValue> value = Value(section, ident);
    if (!value) return defaultValue;
    switch (value->Type) {
    case rdInteger: return qint32(value->Number);
    case rdString:
    // Text values go through StrToIntDef with the same default, so a stored "12" reads as 12.
    case rdExpandString: return StrToIntDef(value->Text, defaultValue);
    // InvalidType throws, so no return is needed after the switch.
    default: InvalidType(ident);
    }
}

void TRegistryIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    registry_->Store()->WriteValue(SectionPath(section), TRegValue::Integer(ident, quint32(value)));
}

bool TRegistryIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    // The default maps to 1 or 0 and any nonzero result reads true, so a text value of "2" gives
    // true.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegistryIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteInteger(section, ident, value ? 1 : 0);
}

void TRegistryIniFile::ReadSection(const QString& section, TStrings* strings)
{
    strings->BeginUpdate();
    strings->Clear();
    strings->AddStrings(registry_->Store()->ValueNames(SectionPath(section)));
    strings->EndUpdate();
}

void TRegistryIniFile::ReadSections(TStrings* strings)
{
    strings->BeginUpdate();
    strings->Clear();
    strings->AddStrings(registry_->Store()->SubKeyNames(keyPath_));
    strings->EndUpdate();
}

void TRegistryIniFile::ReadSectionValues(const QString& section, TStrings* strings)
{
    const QString path = SectionPath(section);
    strings->BeginUpdate();
    strings->Clear();
    for (const QString& name : registry_->Store()->ValueNames(path))
        strings->Add(name + QLatin1Char('=') + ReadString(section, name, QString()));
    strings->EndUpdate();
}

void TRegistryIniFile::EraseSection(const QString& section)
{
    registry_->Store()->DeleteKey(SectionPath(section));
}

void TRegistryIniFile::DeleteKey(const QString& section, const QString& ident)
{
    registry_->Store()->DeleteValue(SectionPath(section), ident);
}

void TRegistryIniFile::BeginUpdate()
{
    // Must be paired with EndUpdate, which releases the store's lock and saves once.
    registry_->Store()->BeginUpdate();
}

void TRegistryIniFile::EndUpdate()
{
    registry_->Store()->EndUpdate();
}
