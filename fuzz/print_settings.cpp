// Reads the print settings from a registry key whose values the input makes: any value name the
// settings use (or their history lists' "Count" and numbered lines) with any kind and content, as
// a damaged or hand-edited registry file holds them. Loading either fails with the registry's own
// error (a value of the wrong kind) or gives no history longer than the values its key holds, and
// what is saved then loads back to the same settings.
//
// Input: records of [name selector][kind][length][bytes...] until the input ends.
#include "platform/registry/RegistryStore.h"
#include "viewer/printing/PrintPreviewUserParams.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const QString kKey = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\PrintPreview");
const QString kStoreKey = QStringLiteral("HKEY_CURRENT_USER") + kKey;

const char* const kNames[] = {"Mode", "FMargins", "CenterHorz", "CenterVert", "Left", "Top", "Zoom", "AllPages",
                              "ThumbMargins", "ThumbZoom", "ThumbHorz", "ThumbVert", "ThumbPrintFileNames",
                              "ThumbPrintExtensions", "Header", "Footer", "Units"};
constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);

// The registry of this process goes to a folder of its own, made once.
std::shared_ptr<TRegistryStore> Store()
{
    static QTemporaryDir folder;
    static const bool configured = [] {
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()).constData(), 1);
        return true;
    }();
    (void)configured;
    return TRegistryStore::ForFile(TRegistryStore::DefaultFileName());
}

// Where a record's value goes: a settings value, or a line or the count of a history list.
void Target(uint8_t selector, QString& path, QString& name)
{
    const int lists = selector & 0x80 ? 1 : 0;
    if (!lists) {
        path = kStoreKey;
        name = QString::fromLatin1(kNames[(selector & 0x7F) % kNameCount]);
        return;
    }
    path = kStoreKey + (selector & 0x40 ? QStringLiteral("\\Footer") : QStringLiteral("\\Header"));
    const int index = selector & 0x3F;
    name = index == 0x3F ? QStringLiteral("Count") : QString::number(index);
}

TRegValue MakeValue(const QString& name, uint8_t kind, const QByteArray& bytes)
{
    switch (kind % 4) {
    case 0: return TRegValue::String(name, QString::fromUtf8(bytes));
    case 1: {
        quint32 number = 0;
        for (int i = 0; i < bytes.size() && i < 4; ++i)
            number |= quint32(uint8_t(bytes[i])) << (8 * i);
        return TRegValue::Integer(name, number);
    }
    case 2: return TRegValue::Binary(name, bytes);
    default: return TRegValue::String(name, QString::fromLatin1(bytes)); // text of any bytes
    }
}

int ValueCount(TRegistryStore& store, const QString& path) { return int(store.ValueNames(path).size()); }

bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<TRegistryStore> store = Store();
    store->BeginUpdate();
    store->DeleteKey(kStoreKey);
    store->CreateKey(kStoreKey);
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t selector = data[at], kind = data[at + 1], length = data[at + 2];
        at += 3;
        const size_t n = std::min<size_t>(length, size - at);
        QString path, name;
        Target(selector, path, name);
        store->WriteValue(path, MakeValue(name, kind, QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n))));
        at += n;
    }
    store->EndUpdate();

    TUserParams params;
    try {
        params.LoadFromRegistry(kKey);
    } catch (const ERegistryException&) {
        return 0;
    }
    if (params.HeaderLines()->Count() > ValueCount(*store, kStoreKey + QStringLiteral("\\Header"))
        || params.FooterLines()->Count() > ValueCount(*store, kStoreKey + QStringLiteral("\\Footer")))
        std::abort();

    // Saved and loaded again, the settings stay what they were.
    params.SaveToRegistry(kKey);
    TUserParams again;
    again.LoadFromRegistry(kKey);
    if (again.Mode() != params.Mode() || again.Zoom() != params.Zoom() || again.Units() != params.Units()
        || !Same(again.FMargins(), params.FMargins()) || !Same(again.Left(), params.Left())
        || again.CenterHorz() != params.CenterHorz() || again.Header() != params.Header()
        || again.HeaderLines()->Text() != params.HeaderLines()->Text()
        || again.FooterLines()->Text() != params.FooterLines()->Text())
        std::abort();
    return 0;
}
