// Loading and rendering INI texts of growing size. The container looks sections and keys up
// through hash indexes, so the time per line stays flat: the 100,000-line text should take about
// ten times as long as the 10,000-line one. The "per_line" counter shows it side by side.

#include "foundation/persistence/QvExMemIni.h"

#include <benchmark/benchmark.h>

namespace {

// A show-like text: a "File" section, a long raw "Slides" list, and one small settings section
// per ten slides, about `lineCount` lines in all.
QByteArray MakeIniText(int lineCount)
{
    QByteArray text = "[File]\r\nFormatVersion=2.6\r\n\r\n[Slides]\r\n";
    const int slides = lineCount / 2;
    for (int i = 0; i < slides; ++i)
        text += "\"/home/me/Pictures/holiday/img_" + QByteArray::number(i) + ".jpg\";Caption:\"Day " + QByteArray::number(i) + "\";90\r\n";
    text += "\r\n";
    for (int i = 0; i < slides / 10; ++i) {
        text += "[img_" + QByteArray::number(i * 10) + ".jpg#001\\SlideProperties]\r\n";
        text += "Delay=5\r\nEffect=Fade\r\nCaptionFont=Sans,12\r\nBkColor=0\r\nAdvance=amTimer\r\nFit=Stretch\r\nBorder=1\r\nShadow=0\r\n\r\n";
    }
    return text;
}

void BM_LoadAndRender(benchmark::State& state)
{
    const QByteArray text = MakeIniText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TExMemIniFile ini;
        TMemoryStream in;
        in.WriteBuffer(text.constData(), text.size());
        in.SetPosition(0);
        ini.LoadFromStream(&in);
        TMemoryStream out;
        ini.SaveToStream(&out);
        benchmark::DoNotOptimize(out.Size());
    }
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadAndRender)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading every settings section's keys, and writing a new key into each: look-ups must not
// grow with the number of sections.
void BM_LookUpEverySection(benchmark::State& state)
{
    const QByteArray text = MakeIniText(static_cast<int>(state.range(0)));
    TExMemIniFile ini;
    TMemoryStream in;
    in.WriteBuffer(text.constData(), text.size());
    in.SetPosition(0);
    ini.LoadFromStream(&in);
    const int sections = static_cast<int>(state.range(0)) / 20;
    for (auto _ : state) {
        for (int i = 0; i < sections; ++i) {
            const QString section = QStringLiteral("IMG_%1.JPG#001\\slideproperties").arg(i * 10);
            benchmark::DoNotOptimize(ini.ReadString(section, QStringLiteral("border"), QString()));
            ini.WriteString(section, QStringLiteral("Visited"), QStringLiteral("1"));
        }
    }
    state.counters["per_section"] = benchmark::Counter(static_cast<double>(state.iterations() * sections),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LookUpEverySection)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
