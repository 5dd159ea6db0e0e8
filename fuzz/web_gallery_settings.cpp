// The web gallery dialog reading a style's "Settings.ini" of arbitrary text: choosing the style
// loads its answers into the form, leaving it stores them into the user's copy. Neither may fail
// or crash, and what the form then holds stays within its controls' ranges.
#include "platform/dialogs/Dialogs.h"
#include "viewer/webgallery/WebGalleryDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct TWorld {
    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    QString styles;
    QString userCopy;
    std::unique_ptr<TWebGalleryForm> form;
};

TWorld& World()
{
    static TWorld world = [] {
        TWorld w;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(w.dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(w.dir.filePath(QStringLiteral("data"))));
        static int argc = 1;
        static char name[] = "fuzz_web_gallery_settings";
        static char* argv[] = {name, nullptr};
        w.app = std::make_unique<QApplication>(argc, argv);
        SetMessageHook([](const TMessageRequest&) { return mrOk; });
        w.styles = w.dir.filePath(QStringLiteral("styles")) + u'/';
        for (const char* style : {"Plain", "Fuzzed"})
            QDir().mkpath(w.styles + QLatin1String(style));
        w.userCopy = w.dir.filePath(QStringLiteral("config/tessaro/WebGallery/Fuzzed/Settings.ini"));
        w.form = std::make_unique<TWebGalleryForm>(QStringLiteral("WebGalleryOutput"), QStringLiteral("Gallery"),
            QStringLiteral("/p/show.ss"), w.styles);
        w.form->Initialize();
        w.form->SetWebGalleryStyle(QStringLiteral("Plain"));
        return w;
    }();
    return world;
}

bool Within(int value, int low, int high) { return value >= low && value <= high; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWorld& world = World();
    QFile::remove(world.userCopy);
    QFile file(world.styles + QStringLiteral("Fuzzed/Settings.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    TWebGalleryForm& form = *world.form;
    form.SetWebGalleryStyle(QStringLiteral("Fuzzed"));
    if (form.WebGalleryStyle() != QStringLiteral("Fuzzed"))
        std::abort();
    if (!Within(form.ThumbRowCount(), 0, 900) || !Within(form.ThumbColumnCount(), 0, 900)
        || !Within(form.CustomThumbWidth(), 0, 900) || !Within(form.CustomThumbHeight(), 0, 900)
        || !Within(int(form.ThumbType()), int(rtSmall), int(rtCustom)))
        std::abort();
    int width = -1, height = -1;
    form.GetThumbnailSize(form.ThumbType(), width, height);
    // Back to the plain style: the fuzzed answers are stored into the user's copy.
    form.SetWebGalleryStyle(QStringLiteral("Plain"));
    return 0;
}
