/*
 * Tests the web gallery dialog against the shipped style folders and against folders built in the
 * sandbox. It checks that the pages lay out, and that each style's answers go to a per-user
 * settings file while the shipped file stays unchanged. It checks that an empty or missing style
 * leaves OK disabled and raises one message, and that read-only rows and image options from a
 * style's INI reach the collected settings. It also checks that loading and then saving a shipped
 * style gives back the same values. The fixture collects message texts through a hook and builds
 * each form with the sandbox as its base folder.
 */
#include "viewer/webgallery/WebGalleryDialog.h"

#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/viewer/LayoutCheck.h"

#include "controls/editors/QvCxEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace {

// The shipped styles are found relative to the test data path, so these tests read the real
// resources.
QString ShippedStyles() { return testsupport::TestDataPath(QStringLiteral("../../resources/WebGallery")); }

// The keys and values of an INI file, section by section.
std::map<QString, QString> IniValues(const QString& file)
{
    // Each key joins the bracketed section header and the key name, such as
    // "[Images]OriginalImages" mapping to "True". A repeated key keeps its last value.
    std::map<QString, QString> values;
    QFile in(file);
    // EXPECT rather than ASSERT lets the function go on after a failed open; readAll then gives
    // nothing and the map comes back empty.
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    QString section;
    // Splitting on '\n' and trimming drops any '\r', so CRLF and LF files compare equal. Lines
    // with neither '[' nor '=' are ignored.
    for (const QByteArray& raw : in.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            section = line;
        else if (line.contains(u'='))
            values[section + line.section(u'=', 0, 0)] = line.section(u'=', 1);
    }
    return values;
}

class WebGalleryDialogTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        // The hook answers mrOk so no message blocks the test. The old hook is kept so TearDown
        // can put it back.
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages << request.text;
            return mrOk;
        });
    }
    void TearDown() override { SetMessageHook(previousHook); }

    std::unique_ptr<TWebGalleryForm> MakeForm(const QString& styles)
    {
        auto form = std::make_unique<TWebGalleryForm>("WebGalleryOutput", "Gallery", "/p/My show.ss", styles);
        form->Initialize();
        form->SetBaseFolder(sandbox.Path());
        return form;
    }

    TMessageHook previousHook;
    QStringList messages;
};

TEST_F(WebGalleryDialogTest, EveryRowOfEveryPageHasItsRoom)
{
    const std::unique_ptr<TWebGalleryForm> form = MakeForm(ShippedStyles());
    form->show();
    form->resize(form->minimumSize());
    QCoreApplication::processEvents();
    layoutcheck::ExpectLaidOut(form.get());
}

TEST_F(WebGalleryDialogTest, EachStyleKeepsItsOwnAnswersInTheUsersCopy)
{
    const QByteArray shipped = testsupport::ReadFileBytes(ShippedStyles() + "/Classic/Settings.ini");
    {
        // The form lives only in this block, so the checks after the block run once it has been
        // destroyed.
        auto form = MakeForm(ShippedStyles());
        EXPECT_FALSE(form->OKBtn->isEnabled()) << "no style yet";
        // A style set from code decides about OK as a choice in the list does.
        form->SetWebGalleryStyle("Frames");
        EXPECT_TRUE(form->OKBtn->isEnabled());
        form->StyleCombo->setCurrentText("Classic");
        EXPECT_EQ(form->WebGalleryStyle(), "Classic");
        EXPECT_TRUE(form->OKBtn->isEnabled());
        EXPECT_EQ(form->SiteTitle(), "Web Gallery");
        form->SiteTitleEdit->setText("Our holidays");
        // Switching away to Frames and back to Classic must bring back the typed title, so answers
        // are kept per style.
        form->StyleCombo->setCurrentText("Frames");
        EXPECT_TRUE(form->UseFrames());
        EXPECT_TRUE(form->ThumbColumnCountReadOnly());
        EXPECT_FALSE(form->ColumnsEdit->isEnabled());
        form->StyleCombo->setCurrentText("Classic");
        EXPECT_EQ(form->SiteTitle(), "Our holidays");
        EXPECT_FALSE(form->UseFrames());
        EXPECT_TRUE(form->ColumnsEdit->isEnabled());
    }
    EXPECT_EQ(testsupport::ReadFileBytes(ShippedStyles() + "/Classic/Settings.ini"), shipped);
    EXPECT_TRUE(QFile::exists(TWebGalleryForm::UserSettingsFile("Classic")));

    // The registry remembers the style; the user's copy its answers.
    auto form = MakeForm(ShippedStyles());
    // A new form must restore both the last style and that style's edited title.
    EXPECT_EQ(form->StyleCombo->currentText(), "Classic");
    EXPECT_EQ(form->SiteTitle(), "Our holidays");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(WebGalleryDialogTest, EmptyStylesFolderAndAMissingStyle)
{
    QDir().mkpath(sandbox.FilePath("WebGallery"));
    {
        auto form = MakeForm(sandbox.FilePath("WebGallery"));
        EXPECT_EQ(form->StyleCombo->count(), 0);
        EXPECT_FALSE(form->OKBtn->isEnabled());
        // A relative path that leads out of the styles folder leaves the style empty. The single
        // expected message is checked once the form is gone.
        form->SetWebGalleryStyle("../Classic");
        EXPECT_EQ(form->WebGalleryStyle(), "");
        EXPECT_FALSE(form->OKBtn->isEnabled());
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Web Gallery Style folder not found:\n\"")) << messages[0].toStdString();
}

TEST_F(WebGalleryDialogTest, ReadOnlyRowsOriginalImagesAndSizes)
{
    const QString styles = sandbox.FilePath("WebGallery");
    // The INI is written with CRLF line endings and marks the row count as read-only.
    sandbox.WriteFile("WebGallery/Fixed/Settings.ini",
        "[Thumbnails]\r\nThumbRowCount=7\r\nThumbRowCountReadOnly=True\r\nThumbType=rtLarge\r\n"
        "[Images]\r\nOriginalImages=True\r\nResizeImages=True\r\nResizeImagesType=rtSmall\r\n");
    auto form = MakeForm(styles);
    form->StyleCombo->setCurrentText("Fixed");
    EXPECT_FALSE(form->RowsEdit->isEnabled());
    EXPECT_EQ(form->ThumbRowCount(), 7);
    EXPECT_FALSE(form->ResizeCheckBox->isEnabled());

    TWebGallerySettings settings;
    form->GetWebGallerySettings(&settings);
    EXPECT_EQ(settings.Style(), "Fixed");
    // With OriginalImages set, the images are not converted even though ResizeImages is True, and
    // the resize check box is disabled.
    EXPECT_FALSE(settings.ImageConvertSettings()->ConvertImages());
    EXPECT_EQ(settings.ImageConvertSettings()->ImageWidth(), 320);
    EXPECT_EQ(settings.ImageConvertSettings()->ImageHeight(), 200);
    EXPECT_TRUE(settings.ThumbnailConvertSettings()->ConvertImages());
    EXPECT_EQ(settings.ThumbnailConvertSettings()->ImageWidth(), 100);
    EXPECT_EQ(settings.ThumbnailConvertSettings()->ImageHeight(), 100);
    EXPECT_EQ(settings.ThumbnailRowCount(), 7);

    form->InsertFileNamesCheckBox->setChecked(false);
    EXPECT_FALSE(form->WithExtensionsCheckBox->isEnabled());
}

TEST_F(WebGalleryDialogTest, ShippedSettingsLoadAndSaveToTheSameValues)
{
    // The inner block destroys the form before its user file is compared with the shipped one.
    for (const char* style : {"Classic", "Frames"}) {
        {
            auto form = MakeForm(ShippedStyles());
            form->StyleCombo->setCurrentText(style);
        }
        EXPECT_EQ(IniValues(TWebGalleryForm::UserSettingsFile(style)),
            IniValues(ShippedStyles() + "/" + style + "/Settings.ini"))
            << style;
    }
}

} // namespace
