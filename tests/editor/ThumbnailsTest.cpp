// Thumbnails in the main window: a folder of every common picture format, made by Qt, ImageMagick
// and the photo-like generator, gets a thumbnail for every file-list item and every slide row;
// a JPEG's own EXIF thumbnail is used when the setting allows it and the picture otherwise.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>

#include "controls/shelllist/ThumbShellList2.h"
#include "editor/Main.h"
#include "imaging/core/GraphicLib.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "tests/support/PhotoLike.h"
#include "tests/support/TestSupport.h"

namespace {

// Encodes the image as JPEG at quality 90 into memory; the result becomes the EXIF thumbnail that
// is embedded in the large JPEG.
QByteArray JpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Builds a folder of six pictures: PNG and BMP from Qt, GIF and TIFF from convert, and two JPEGs
// from the generator. A message hook records every message text and answers mrNo so no dialog
// waits for a user, and the tests require it to record nothing.
class ThumbnailsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        RegisterAllFormats();
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return int(mrNo);
        });
        TESSARO_REQUIRE_PROGRAM("convert");
        folder = sandbox.FilePath(QStringLiteral("pictures"));
        QDir().mkpath(folder);
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        for (const char* name : { "png.png", "bmp.bmp" })
            ASSERT_TRUE(picture.save(Path(name)));
        // GIF and TIFF as another program writes them.
        for (const char* name : { "gif.gif", "tiff.tif" }) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                          { QStringLiteral("-size"), QStringLiteral("200x150"), QStringLiteral("gradient:navy-orange"),
                              Path(name) }),
                0)
                << name;
        }
        sandbox.WriteFile(QStringLiteral("pictures/plain.jpg"), photolike::Jpeg(640, 480, 7));
        // The embedded thumbnail is pure red, unlike the photo around it.
        QImage red(160, 120, QImage::Format_RGB32);
        red.fill(Qt::red);
        sandbox.WriteFile(QStringLiteral("pictures/exif.jpg"),
            photolike::WithExifThumbnail(photolike::Jpeg(1600, 1200, 9), JpegBytes(red)));
        // entryList is sorted by name, so files, and the slide order WriteShow builds from it,
        // follow alphabetical order; exactly six files must be there.
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
            files.append(QDir(folder).filePath(name));
        ASSERT_EQ(files.size(), 6);
    }
    void TearDown() override
    {
        // Restores whichever hook was in place before SetUp replaced it.
        SetMessageHook(previousHook);
        UnregisterAllFormats();
    }
    QString Path(const char* name) const { return QDir(folder).filePath(QLatin1String(name)); }
    QString WriteShow()
    {
        TSlideShow show;
        for (const QString& file : files)
            show.Add()->SetFileName(file);
        const QString path = sandbox.FilePath(QStringLiteral("show.ss"));
        show.SaveToFile(path);
        return path;
    }
    // True once no slide row is still waiting for its thumbnail; an empty list also counts as
    // done.
    static bool AllSlideThumbnails(const TMainForm& form)
    {
        for (int i = 0; i < form.SlideList->Count(); ++i)
            if (form.SlideList->Node(i)->GetInvalid())
                return false;
        return true;
    }
    // Samples the middle pixel, for example (24, 18) in a 48 x 36 thumbnail, away from any edge.
    static QColor Centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    QString folder;
    QStringList files;
    QStringList messages;
    TMessageHook previousHook;
};

// Both thumbnail actions are triggered before the project loads, and the wait allows up to 30
// seconds for every file-list item to have a thumbnail and every slide row to be valid; each
// thumbnail's longer side must then be 48.
TEST_F(ThumbnailsTest, EveryFileListItemAndSlideRowOfEveryFormatGetsItsThumbnail)
{
    TMainForm form;
    form.resize(900, 640);
    form.show();
    form.SelectFolder(folder);
    form.Action(QStringLiteral("Thumbnails"))->trigger();
    form.Action(QStringLiteral("Slide Thumbnails"))->trigger();
    ASSERT_TRUE(form.LoadProject(WriteShow()));

    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            if (form.FileList->GetCount() != files.size())
                return false;
            for (int i = 0; i < form.FileList->GetCount(); ++i)
                if (form.FileList->Items(i)->LoadThumbnail().isNull())
                    return false;
            return AllSlideThumbnails(form);
        },
        std::chrono::seconds(30)));
    for (int i = 0; i < form.SlideList->Count(); ++i) {
        const QImage thumbnail = form.SlideList->Node(i)->Thumbnail();
        const QString name = QFileInfo(files[i]).fileName();
        ASSERT_FALSE(thumbnail.isNull()) << name.toStdString();
        EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 48) << name.toStdString();
    }
    // The JPEG's own thumbnail was taken, not the photo.
    const int exif = int(files.indexOf(Path("exif.jpg")));
    // (JPEG's red, within its loss.)
    EXPECT_GT(Centre(form.SlideList->Node(exif)->Thumbnail()).red(), 240);
    EXPECT_LT(Centre(form.SlideList->Node(exif)->Thumbnail()).green(), 40);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// The settings are written before the form is built so that it reads them. Size alone cannot tell
// the two sources apart, since the 1600 x 1200 photo and the 160 x 120 red thumbnail both scale to
// 48 x 36; the check that red exceeds green by less than 100 rules out the pure red thumbnail.
TEST_F(ThumbnailsTest, WithoutEmbeddedThumbnailSupportTheWholePictureIsRead)
{
    {
        // The registry object lives in its own scope, so the key is closed before TMainForm reads
        // the settings.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(RegistryRootKey + GeneralSettingsSection, true));
        registry.WriteString(QStringLiteral("UseGraphicThumbnailSupport"), QStringLiteral("False"));
        registry.WriteString(QStringLiteral("SlideThumbnails"), QStringLiteral("True"));
    }
    TMainForm form;
    ASSERT_FALSE(form.GeneralSettings()->UseGraphicThumbnailSupport());
    ASSERT_TRUE(form.LoadProject(WriteShow()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return AllSlideThumbnails(form); }, std::chrono::seconds(30)));
    const QImage thumbnail = form.SlideList->Node(int(files.indexOf(Path("exif.jpg"))))->Thumbnail();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.size(), QSize(48, 36));
    EXPECT_LT(Centre(thumbnail).red() - Centre(thumbnail).green(), 100);
}

} // namespace
