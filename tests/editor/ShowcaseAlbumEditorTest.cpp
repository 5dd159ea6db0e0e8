// The album editor with three shows and its settings dialog, drawn and saved as pictures for a
// person to look at. Runs only when $TESSARO_SCREENSHOT_DIR names a folder (scripts/screenshots.sh
// draws them under Xvfb with Qt's X11 platform).

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "editor/AlbumEditor.h"
#include "editor/AlbumSettings.h"
#include "foundation/documents/Album4.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

namespace {

class ShowcaseAlbumEditor : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("TESSARO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            GTEST_SKIP() << "TESSARO_SCREENSHOT_DIR is not set";
        previous = SetMessageHook([](const TMessageRequest&) { return int(mrOk); });
    }
    void TearDown() override
    {
        if (!dir.isEmpty())
            SetMessageHook(previous);
    }
    void Save(QWidget* window, const QString& name)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
        ASSERT_TRUE(window->grab().toImage().save(QDir(dir).filePath(name)));
    }
    // A show file with one small picture of the given colour.
    QString Show(const QString& name, QRgb color)
    {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(color);
        QPainter(&image).fillRect(20, 70, 120, 50, QColor(60, 140, 70));
        const QString picture = sandbox.FilePath(name + QStringLiteral(".png"));
        image.save(picture);
        TSlideShow show;
        show.Add()->SetFileName(picture);
        const QString path = sandbox.FilePath(name + QStringLiteral(".ss"));
        show.SaveToFile(path);
        return path;
    }
    QString dir;
    TMessageHook previous;
};

TEST_F(ShowcaseAlbumEditor, EditorWithThreeShowsAndItsSettings)
{
    TAlbumEditorForm form;
    form.AddShowFiles({ Show(QStringLiteral("Summer at the lake"), qRgb(120, 170, 255)),
        Show(QStringLiteral("Garden"), qRgb(255, 200, 120)), Show(QStringLiteral("City lights"), qRgb(60, 60, 110)) });
    TAlbumEditorForm::SetRowImageFile(form.AlbumTreeList->topLevelItem(0), sandbox.FilePath("Garden.png"));
    form.AlbumTreeList->topLevelItem(2)->setSelected(true);
    Save(&form, QStringLiteral("album-editor.png"));

    TAlbumSettingsForm settings;
    form.Album()->SetTitle(QStringLiteral("Our year\r\nin pictures"));
    settings.LoadFromAlbum(form.Album());
    Save(&settings, QStringLiteral("album-settings.png"));
}

} // namespace
