/*
 * Keeps a process-wide registry of embedded blobs, keyed by their names in upper case. Each
 * TEmbeddedResource constructor adds one entry; FindResourceData, ResourceNames and
 * TResourceStream read the registry. One mutex guards the hash for every access. Entries hold
 * spans over the embedded bytes rather than copies of them, so TResourceStream points straight
 * into that data.
 */
#include "platform/resources/Resources.h"

#include <QHash>
#include <QLoggingCategory>

#include <mutex>

Q_LOGGING_CATEGORY(lcResources, "tessaro.resources")

namespace {

struct Entry {
    QString name;
    std::span<const uint8_t> data;
};

struct Registry {
    std::mutex mutex;
    QHash<QString, Entry> byKey; // key: the name in upper case
};

Registry& TheRegistry()
{
    // A function-local static is built on first use, so registrations made from other static
    // initialisers do not depend on the order in which translation units initialise.
    static Registry registry;
    return registry;
}

} // namespace

TEmbeddedResource::TEmbeddedResource(const char* name, const uint8_t* begin, const uint8_t* end)
{
    const QString text = QString::fromUtf8(name);
    // The labels bound two separate symbols: compute the size on addresses, not on pointers.
    const auto size = reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(begin);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Upper-casing the key makes lookups ignore case: "Logo.png" and "LOGO.PNG" share the key
    // "LOGO.PNG", and whichever comes second is refused below.
    const QString key = text.toUpper();
    if (registry.byKey.contains(key)) {
        qCWarning(lcResources) << "resource embedded twice, the first one is kept:" << text;
        return;
    }
    // The spelling as given is kept in Entry::name so that ResourceNames can return it.
    registry.byKey.insert(key, Entry { text, std::span<const uint8_t>(begin, size) });
}

bool FindResourceData(const QString& name, std::span<const uint8_t>& data)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.byKey.constFind(name.toUpper());
    if (it == registry.byKey.cend())
        return false;
    data = it->data;
    return true;
}

QStringList ResourceNames()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    QStringList names;
    for (const Entry& entry : std::as_const(registry.byKey))
        names.append(entry.name);
    // QHash iterates in no useful order, so the names are sorted case-insensitively to give a
    // stable list.
    names.sort(Qt::CaseInsensitive);
    return names;
}

TResourceStream::TResourceStream(const QString& ResName)
{
    std::span<const uint8_t> data;
    if (!FindResourceData(ResName, data))
        throw EResNotFound("Resource %s not found", { ResName });
    SetPointer(data.data(), static_cast<int64_t>(data.size()));
}

int64_t TResourceStream::Write(const void*, int64_t)
{
    throw EStreamError("Can't write to a read-only resource stream");
}
