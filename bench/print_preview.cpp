// Redrawing the print preview of a 24-megapixel picture after a layout change (the picture is
// rendered once; each change repeats only the area-averaging shrink, the header and footer and
// the margins), side by side with QImage::scaled with smooth transformation to the same size.
// The preview should stay under 50 ms.

#include "bench/support/WidgetBenchmarks.h"
#include "foundation/persistence/QvRegIniFile.h"
#include "imaging/core/QvGraphicUtils.h"
#include "platform/printing/Printers.h"
#include "viewer/printing/PrintPreview.h"

#include <QPageSize>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
const QString kKey = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\Bench\\PrintPreview");

std::unique_ptr<TQvBitmap> Picture()
{
    auto bitmap = std::make_unique<TQvBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = static_cast<uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(x * 255 / kWidth) << 16 | uint32_t(y * 255 / kHeight) << 8 | uint32_t((x ^ y) & 0xFF);
    }
    return bitmap;
}

struct TPreviewSetup {
    std::unique_ptr<TQvBitmap> picture = Picture();
    std::unique_ptr<TPrintPreviewForm> form;

    TPreviewSetup()
    {
        Printer()->SelectPdfPrinter(QStringLiteral("unused.pdf"));
        Printer()->SetPageSize(QPageSize(QPageSize::Letter));
        {
            TQvRegistryIniFile ini(kKey);
            ini.WriteInteger(QString(), QStringLiteral("Mode"), 0);
            ini.WriteBool(QString(), QStringLiteral("Header"), true);
        }
        form = std::make_unique<TPrintPreviewForm>(nullptr, kKey);
        form->resize(900, 700);
        form->Prepare(0, picture.get(), poPortrait, false, nullptr, {});
    }
};

TPreviewSetup& Setup()
{
    static TPreviewSetup setup;
    return setup;
}

void BM_PreviewRedrawAfterLayoutChange(benchmark::State& state)
{
    TPreviewSetup& setup = Setup();
    float margins = 0.5f;
    for (auto _ : state) {
        margins = margins == 0.5f ? 0.75f : 0.5f;
        setup.form->UserParams()->SetFMargins(margins); // redraws through its notification
    }
    state.counters["page_px"] = double(setup.form->PreviewImage().width()) * setup.form->PreviewImage().height();
}
BENCHMARK(BM_PreviewRedrawAfterLayoutChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QImageScaledSmooth(benchmark::State& state)
{
    TPreviewSetup& setup = Setup();
    const QImage source = setup.picture->Image();
    // The size the preview draws the picture at with 0.5 in margins.
    const QSize target = source.size().scaled(setup.form->PreviewImage().size() * 0.88, Qt::KeepAspectRatio);
    for (auto _ : state) {
        QImage scaled = source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    state.counters["target_px"] = double(target.width()) * target.height();
}
BENCHMARK(BM_QImageScaledSmooth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWidgetBenchmarks(argc, argv);
}
