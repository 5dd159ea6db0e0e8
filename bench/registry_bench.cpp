// Loading the per-user registry file as it grows. Every name is found through the keys' hash
// indexes and each level of keys is sorted once, so the time per key stays flat: the 100,000-key
// file should take about ten times as long as the 10,000-key one, and well under a second in the
// optimized build, in every layout. The "per_key" counter shows it side by side.

#include "foundation/documents/SlideShow4.h"
#include "foundation/persistence/QvPropStorage.h"
#include "platform/registry/Registry.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

const QString kSettingsKey = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\Bench");

enum TLayout { lyMixed, lyMixedOutOfOrder, lyOneKey };

// A settings-like file of about `keyCount` values. lyMixed: a third in one key with many values (a
// long playlist's items), a third in keys of a few values each (dialog and form settings), a third
// in many keys of one value below one parent. lyMixedOutOfOrder: the same with every level's keys
// in descending order, as another program or a hand edit may leave them. lyOneKey: every value in
// one key, the case that was once quadratic.
QByteArray MakeRegistryText(int keyCount, TLayout layout)
{
    const bool reversed = layout == lyMixedOutOfOrder;
    const int third = keyCount / 3;
    const int playlistValues = layout == lyOneKey ? keyCount : third;
    QByteArray text = "TESSARO-REGISTRY\t1\n";
    text += "K\tHKEY_CURRENT_USER\tSoftware\tQuorvel Software\tTessaro 2\tPlaylist\n";
    for (int i = 0; i < playlistValues; ++i)
        text += "S\tItem" + QByteArray::number(i) + "_FileName\t/home/me/Music/track " + QByteArray::number(i) + ".mp3\n";
    if (layout == lyOneKey) return text;
    const int formKeys = third / 5;
    for (int k = 0; k < formKeys; ++k) {
        const int n = reversed ? formKeys - 1 - k : k;
        text += "K\tHKEY_CURRENT_USER\tSoftware\tQuorvel Software\tTessaro 2\tForms\tForm" + QByteArray::number(n) + '\n';
        for (const char* name : {"Left", "Top", "Width", "Height", "State"})
            text += QByteArray("D\t") + name + '\t' + QByteArray::number(n % 1000) + '\n';
    }
    for (int k = 0; k < third; ++k) {
        const int n = reversed ? third - 1 - k : k;
        text += "K\tHKEY_CURRENT_USER\tSoftware\tQuorvel Software\tTessaro 2\tRecent\tEntry" + QByteArray::number(n) + '\n';
        text += "S\tPath\t/home/me/Pictures/show " + QByteArray::number(n) + ".ss\n";
    }
    return text;
}

void SetPerKeyCounter(benchmark::State& state)
{
    state.counters["per_key"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reading the file from disk into a fresh store, as every process does at its first access.
void BM_LoadRegistryFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) std::abort();
        out.write(MakeRegistryText(static_cast<int>(state.range(0)), static_cast<TLayout>(state.range(1))));
    }
    for (auto _ : state) {
        TRegistryStore store(file);
        benchmark::DoNotOptimize(store.KeyExists(QStringLiteral("HKEY_CURRENT_USER\\Software")));
    }
    SetPerKeyCounter(state);
}
BENCHMARK(BM_LoadRegistryFile)
    ->ArgNames({"keys", "layout"})
    ->Args({10000, lyMixed})
    ->Args({100000, lyMixed})
    ->Args({10000, lyMixedOutOfOrder})
    ->Args({100000, lyMixedOutOfOrder})
    ->Args({10000, lyOneKey})
    ->Args({100000, lyOneKey})
    ->Unit(benchmark::kMillisecond);

// Loading a playlist of keys / 6 entries (six values each, all in one key) through the property
// persistence: one registry read per value.
void BM_LoadPlaylistFromRegistry(benchmark::State& state)
{
    QTemporaryDir dir;
    auto store = std::make_shared<TRegistryStore>(dir.filePath(QStringLiteral("registry")));
    const int entries = static_cast<int>(state.range(0)) / 6;
    {
        TSoundProperties saved;
        for (int i = 0; i < entries; ++i)
            saved.PlaylistCollection()->AddFile(QStringLiteral("/home/me/Music/track %1.mp3").arg(i));
        TRegistryIniFile ini(kSettingsKey, store);
        ini.BeginUpdate();
        SaveObjectProps(&ini, QStringLiteral("Sound"), &saved, nullptr);
        ini.EndUpdate();
    }
    for (auto _ : state) {
        TSoundProperties loaded;
        TRegistryIniFile ini(kSettingsKey, store);
        LoadObjectProps(&ini, QStringLiteral("Sound"), &loaded, nullptr);
        if (loaded.PlaylistCollection()->Count() != entries) std::abort();
    }
    SetPerKeyCounter(state);
}
BENCHMARK(BM_LoadPlaylistFromRegistry)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
