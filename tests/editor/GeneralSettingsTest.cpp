// The editor's general settings in the registry, the last folder's stored form and the Options
// dialog.

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor/GeneralSettings.h"
#include "editor/TechOptions.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::SandboxTest;

// Registry path of the general settings; sub-keys are appended after a backslash, as with \MRUList
// below.
const QString GeneralKey = RegistryRootKey + GeneralSettingsSection;

// Returns the stored text, or a marker telling whether the key or the value was missing, so a
// failed check shows which one.
QString ReadValue(const QString& key, const QString& name)
{
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(key))
        return QStringLiteral("<no key>");
    if (!registry.ValueExists(name))
        return QStringLiteral("<no value>");
    return registry.ReadString(name);
}

void WriteValue(const QString& key, const QString& name, const QString& value)
{
    TRegistry registry;
    // A failed ASSERT here leaves only this helper, but it still marks the test as failed.
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(name, value);
}

class GeneralSettingsTest : public SandboxTest { };

TEST_F(GeneralSettingsTest, FreshObjectWritesEveryValueWithItsText)
{
    // A settings object that was never loaded holds its start values, and saving writes each of
    // them as text: booleans as True or False, enums by name, numbers in decimal.
    TGeneralSettings settings;
    settings.SaveToRegistry();
    const std::pair<const char*, const char*> expected[] = {
        { "ProjectFolder", "" },
        { "OutputFolder", "" },
        { "WebGalleryOutputFolder", "" },
        { "FileListSortColumn", "1" },
        { "FileListViewStyle", "tvsReport" },
        { "SlideThumbnails", "False" },
        { "VisibleStatusBar", "True" },
        { "VisiblePreview", "True" },
        { "VisibleFolderPanel", "True" },
        { "VisibleFilePanel", "True" },
        { "FullPaths", "False" },
        { "MRUListMaxItemCount", "5" },
        { "SlideThumbWidth", "48" },
        { "SlideThumbHeight", "48" },
        { "FileListThumbWidth", "64" },
        { "FileListThumbHeight", "64" },
        { "DrawEvenOddRows", "True" },
        { "MainSplitter_Position", "0" },
        { "LeftSplitter_Position", "0" },
        { "RightSplitter_Position", "0" },
        { "FlatMenus", "False" },
        { "FlatSplitterPanes", "False" },
        { "DisplayPanelHeaders", "True" },
        { "LastProjectFileName", "" },
        { "OpenLastProject", "False" },
        { "SlideListSortOrderType", "soAscending" },
        { "UseGraphicThumbnailSupport", "True" },
        { "LastFolderIdListStr", "" },
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(ReadValue(GeneralKey, QLatin1String(name)), QLatin1String(text)) << name;
    // An empty recent-file list writes no sub-key.
    TRegistry registry;
    EXPECT_FALSE(registry.KeyExists(GeneralKey + QStringLiteral("\\MRUList")));
}

TEST_F(GeneralSettingsTest, ValuesAndRecentFilesSurviveARoundTrip)
{
    {
        TGeneralSettings settings;
        settings.SetFileListViewStyle(tvsThumbnail);
        // A negative column is stored and read back unchanged.
        settings.SetFileListSortColumn(-3);
        settings.SetSlideThumbnails(true);
        settings.SetSlideThumbWidth(96);
        settings.SetOpenLastProject(true);
        settings.SetSlideListSortOrderType(soDescending);
        settings.SetMainSplitter_Position(250);
        // Item0 is read back below as b.ss, the first path added, so the stored list keeps the
        // order of adding.
        settings.MRUList()->Add(QStringLiteral("/photos/b.ss"));
        settings.MRUList()->Add(QStringLiteral("/photos/a.ss"));
        settings.LastFolderIdList()->SetPath(QStringLiteral("/photos/2026 summer"));
        settings.SaveToRegistry();
    }
    EXPECT_EQ(ReadValue(GeneralKey + QStringLiteral("\\MRUList"), QStringLiteral("Count")), QStringLiteral("2"));
    EXPECT_EQ(
        ReadValue(GeneralKey + QStringLiteral("\\MRUList"), QStringLiteral("Item0")), QStringLiteral("/photos/b.ss"));
    // The last folder is stored as the upper-case hex of its bytes, compared here with that
    // encoding of the same path.
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("LastFolderIdListStr")),
        QString::fromLatin1(QByteArray("/photos/2026 summer").toHex().toUpper()));

    TGeneralSettings loaded;
    loaded.LoadFromRegistry();
    EXPECT_EQ(loaded.FileListViewStyle(), tvsThumbnail);
    EXPECT_EQ(loaded.FileListSortColumn(), -3);
    EXPECT_TRUE(loaded.SlideThumbnails());
    EXPECT_EQ(loaded.SlideThumbWidth(), 96);
    // The height was never set, so it keeps its start value of 48 through the round trip.
    EXPECT_EQ(loaded.SlideThumbHeight(), 48);
    EXPECT_TRUE(loaded.OpenLastProject());
    EXPECT_EQ(loaded.SlideListSortOrderType(), soDescending);
    EXPECT_EQ(loaded.MainSplitter_Position(), 250);
    // Text puts CRLF after every entry, the last one included.
    EXPECT_EQ(loaded.MRUList()->Text(), QStringLiteral("/photos/b.ss\r\n/photos/a.ss\r\n"));
    EXPECT_EQ(loaded.LastFolderIdList()->Path(), QStringLiteral("/photos/2026 summer"));
}

TEST_F(GeneralSettingsTest, MissingAndForeignValuesKeepTheStartValues)
{
    // An unknown enum name must be ignored on load, so tvsReport stays, and values never written
    // keep their start values too.
    WriteValue(GeneralKey, QStringLiteral("FileListViewStyle"), QStringLiteral("tvsNoSuchStyle"));
    TGeneralSettings settings;
    settings.LoadFromRegistry();
    EXPECT_EQ(settings.FileListViewStyle(), tvsReport);
    EXPECT_EQ(settings.SlideThumbWidth(), 48);
    EXPECT_TRUE(settings.VisiblePreview());
}

TEST(ShellItemIdListTest, StoredTextIsCheckedBeforeItNamesAFolder)
{
    // Each text is passed to SetText, and Valid and Path must then match the case.
    struct Case {
        QString text;
        bool valid;
        QString path;
    } cases[] = {
        { QString(), true, QString() }, // the tree's top level
        { QString::fromLatin1(QByteArray("/home/ann/Pictures").toHex()), true, QStringLiteral("/home/ann/Pictures") },
        { QString::fromLatin1(QStringLiteral("/fotos/Öl").toUtf8().toHex().toUpper()), true,
            QStringLiteral("/fotos/Öl") },
        { QStringLiteral("2F686F6D65ZZ"), false, QString() }, // not hexadecimal
        { QStringLiteral("2F686"), false, QString() }, // odd digit count
        { QStringLiteral("2FFF FE"), false, QString() }, // blank inside
        { QStringLiteral("2FFFFE"), false, QString() }, // not UTF-8
        { QString::fromLatin1(QByteArray("Pictures").toHex()), false, QString() }, // relative
        { QString::fromLatin1(QByteArray("C:\\Photos").toHex()), false, QString() }, // written on Windows
        { QString::fromLatin1(QByteArray("/tmp\0/x", 7).toHex()), false, QString() }, // NUL inside
        // A shell item identifier list as Windows stores it: binary item data.
        { QStringLiteral("14001F50E04FD020EA3A6910A2D808002B30309D0000"), false, QString() },
    };
    for (const Case& c : cases) {
        TShellItemIdList list;
        list.SetText(c.text);
        EXPECT_EQ(list.Valid(), c.valid) << c.text.toStdString();
        EXPECT_EQ(list.Path(), c.path) << c.text.toStdString();
        // Only valid texts are read back, coming out in upper case; the empty text stays empty.
        if (c.valid) {
            EXPECT_EQ(list.Text(), c.text.toUpper());
        }
    }
}

// Runs the Options dialog, letting `drive` act on the shown form first.
bool RunOptions(QSize& slide, QSize& files, bool& openLast, const std::function<void(TTechOptionsForm*)>& drive)
{
    // With zero delay the lambda runs once the dialog's modal loop has started; if the active
    // modal window is not the Options form, drive is not called.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TTechOptionsForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        drive(form);
    });
    // Returns the dialog's result; the sizes and the flag go in by reference, so the dialog reads
    // its start values from them and the caller sees the values afterwards.
    return ExecuteTechOptions(slide, files, openLast);
}

TEST(TechOptionsTest, OkReadsTheValuesBackAndCancelChangesNothing)
{
    QSize slide(48, 48), files(64, 64);
    bool openLast = false;
    bool shown = false;
    EXPECT_TRUE(RunOptions(slide, files, openLast, [&](TTechOptionsForm* form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Options"));
        EXPECT_EQ(form->SlideListWidthEdit->value(), 48);
        EXPECT_EQ(form->FileListHeightEdit->value(), 64);
        form->SlideListWidthEdit->setFocus();
        // PageUp adds the spin box's page step, taking the width from 48 to the 64 checked below.
        QTest::keyClick(form->SlideListWidthEdit, Qt::Key_PageUp); // large increment
        // Out-of-range values end at the range limits: 2000 becomes 600 and 3 becomes 8, as the
        // checks below expect.
        form->FileListWidthEdit->setValue(2000); // above the range
        form->FileListHeightEdit->setValue(3); // below it
        form->OpenLastProjectCheckBox->setChecked(true);
        form->Buttons->button(QDialogButtonBox::Ok)->click();
    }));
    EXPECT_TRUE(shown);
    EXPECT_EQ(slide, QSize(64, 48));
    EXPECT_EQ(files, QSize(600, 8));
    EXPECT_TRUE(openLast);

    // Cancel returns false and leaves all three values as the OK run set them, despite the edits
    // made in the dialog.
    EXPECT_FALSE(RunOptions(slide, files, openLast, [](TTechOptionsForm* form) {
        form->SlideListWidthEdit->setValue(100);
        form->OpenLastProjectCheckBox->setChecked(false);
        form->Buttons->button(QDialogButtonBox::Cancel)->click();
    }));
    EXPECT_EQ(slide, QSize(64, 48));
    EXPECT_TRUE(openLast);
}

} // namespace
