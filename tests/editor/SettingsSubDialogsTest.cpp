// The five settings sub-dialogs driven through their controls: Cancel, the values they write,
// their ranges and mappings, the background dialog's warning and remembered folder, and the colour
// buttons.

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include "controls/buttons/ColorButton.h"
#include "controls/editors/QvCxEditors.h"
#include "editor/BackgroundEditor.h"
#include "editor/GeneralSettings.h"
#include "editor/LayoutEditor.h"
#include "editor/MouseClickActions.h"
#include "editor/StartScreenEditor.h"
#include "editor/ToolbarEditor.h"
#include "foundation/persistence/QvExMemIni.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "tests/editor/SettingsTestKit.h"

namespace {

using settingstest::WhenModal;

// The published values of an object as INI text: equal texts, equal settings.
QString PropsText(TObject* object)
{
    // The settings are saved under a single section "P" of an in-memory INI, and its lines are
    // joined into one string. Two objects with the same published values therefore give equal
    // strings.
    TExMemIniFile ini;
    SavePropsToIni(&ini, QStringLiteral("P"), object);
    TStringList lines;
    ini.GetStrings(&lines);
    return lines.Text();
}

// Fixture for every test below. SandboxTest supplies `sandbox`. SetUp swaps in a message hook that
// records each message text and answers mrOk, so warnings never wait for a user. TearDown puts the
// saved hook back so later tests see the earlier behaviour.
class SubDialogsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return int(mrOk);
        });
    }
    void TearDown() override { SetMessageHook(previousHook); }

    TMessageHook previousHook;
    QStringList messages;
};

// Calls accept() directly rather than clicking a button. Any check a form makes in accept still
// runs, and a form that refuses stays visible, as the background tests rely on.
void Ok(QDialog* dialog)
{
    dialog->accept();
}

} // namespace

// WhenModal registers the callback before the Execute call, and the callback drives the form once
// it is shown. Each of the five editors has its controls changed and is then rejected. Execute
// must return false and leave the caller's values exactly as they were.
TEST_F(SubDialogsTest, CancelLeavesEveryCallerValueUntouched)
{
    TFormLayoutProperties layout;
    layout.SetWindowCaption(QStringLiteral("Holiday"));
    const QString layoutBefore = PropsText(&layout);
    WhenModal<TLayoutEditorForm>([](TLayoutEditorForm* form) {
        form->WindowedRadio->click();
        form->PixelsRadio->click();
        form->PixelWidthEdit->setValue(800);
        form->WindowCaptionEdit->setText(QStringLiteral("Other"));
        form->reject();
    });
    EXPECT_FALSE(ExecuteLayoutEditor(&layout));
    EXPECT_EQ(PropsText(&layout), layoutBefore);

    SlideShow4::TBackgroundProperties background;
    const QString backgroundBefore = PropsText(&background);
    WhenModal<TBackgroundEditorForm>([](TBackgroundEditorForm* form) {
        form->GradientRadio->click();
        form->GradientEndButton->SetColor(clWhite);
        form->reject();
    });
    EXPECT_FALSE(ExecuteBackgroundEditor(&background));
    EXPECT_EQ(PropsText(&background), backgroundBefore);

    TStartScreenProperties start;
    const QString startBefore = PropsText(&start);
    WhenModal<TStartScreenEditorForm>([](TStartScreenEditorForm* form) {
        form->ThumbWidthEdit->setValue(200);
        // The start screen editor works on Copy(), so a layout change made there must also vanish
        // on reject.
        form->Copy()->FormLayoutProperties()->SetLayoutMode(lmWindowed);
        form->reject();
    });
    EXPECT_FALSE(ExecuteStartScreenEditor(&start));
    EXPECT_EQ(PropsText(&start), startBefore);

    TFullScreenCommands commands { fcNext };
    TVertPosition vert = vpBottom;
    THorzPosition horz = hpRight;
    WhenModal<TToolbarEditorForm>([](TToolbarEditorForm* form) {
        // Item 1 is "Previous Slide", per the list checked in the navigation bar test.
        form->CommandsList->item(1)->setCheckState(Qt::Checked);
        form->HorzCombo->setCurrentIndex(0);
        form->reject();
    });
    EXPECT_FALSE(ExecuteCommandsEditor(
        QStringLiteral("Customize Toolbar"), NavigationBarCommands, commands, false, vert, horz));
    EXPECT_EQ(commands, TFullScreenCommands { fcNext });
    EXPECT_EQ(vert, vpBottom);
    EXPECT_EQ(horz, hpRight);

    TMouseClickCommand left = mcPause, right = mcPopupMenu;
    WhenModal<TMouseClickActionsForm>([](TMouseClickActionsForm* form) {
        form->LeftClickCombo->setCurrentIndex(1);
        form->reject();
    });
    EXPECT_FALSE(ExecuteMouseClickActions(left, right));
    EXPECT_EQ(left, mcPause);
    EXPECT_EQ(right, mcPopupMenu);
}

// Border style is set beforehand because the form has no control for it. It must come back
// unchanged after OK.
TEST_F(SubDialogsTest, LayoutEditorRangesPagesAndValues)
{
    TFormLayoutProperties layout;
    layout.SetWindowBorderStyle(wbNone);
    WhenModal<TLayoutEditorForm>([](TLayoutEditorForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Screen Layout"));
        // Full screen: the window panel and both size pages are off.
        EXPECT_TRUE(form->FullScreenRadio->isChecked());
        // The layout starts in full screen mode by default, so the window settings are disabled
        // until Windowed is chosen.
        EXPECT_FALSE(form->WindowPanel->isEnabled());
        EXPECT_FALSE(form->PercentPage->isEnabled());
        form->WindowedRadio->click();
        EXPECT_TRUE(form->WindowPanel->isEnabled());
        EXPECT_EQ(form->SizePages->currentWidget(), form->PercentPage);
        EXPECT_EQ(form->PercentWidthEdit->minimum(), 1);
        EXPECT_EQ(form->PercentWidthEdit->maximum(), 100);
        form->PixelsRadio->click();
        EXPECT_EQ(form->SizePages->currentWidget(), form->PixelsPage);
        QSpinBox* width = form->PixelWidthEdit;
        EXPECT_EQ(width->minimum(), 50);
        EXPECT_EQ(width->maximum(), 2000);
        width->setValue(620);
        // A single step moves the width by 10: 620 goes to 630, and ten steps from 630 reach 730.
        width->stepBy(1);
        EXPECT_EQ(width->value(), 630);
        width->stepBy(10); // Page Up
        EXPECT_EQ(width->value(), 730);
        form->PixelHeightEdit->setValue(5000);
        // 5000 is above the maximum of 2000, so the spin box clamps it.
        EXPECT_EQ(form->PixelHeightEdit->value(), 2000);
        // Only one "Trip" survives the two inserts, so the text containing a line break must not
        // be taken while plain text is.
        form->WindowCaptionEdit->insert(QStringLiteral("Trip\r\n"));
        form->WindowCaptionEdit->insert(QStringLiteral("Trip"));
        Ok(form);
    });
    ASSERT_TRUE(ExecuteLayoutEditor(&layout));
    EXPECT_EQ(layout.LayoutMode(), lmWindowed);
    EXPECT_EQ(layout.SizeUnit(), suPixel);
    EXPECT_EQ(layout.PixelWidth(), 730);
    EXPECT_EQ(layout.PixelHeight(), 2000);
    EXPECT_EQ(layout.WindowCaption(), QStringLiteral("Trip"));
    EXPECT_EQ(layout.WindowBorderStyle(), wbNone);
}

TEST_F(SubDialogsTest, NavigationBarDropsCommandsItDoesNotOfferAndThePopupMenuHasNoPositions)
{
    // fcCopy is not in the navigation bar's list, so saving drops it even though nothing is
    // unchecked.
    TFullScreenCommands commands { fcNext, fcCopy, fcClose };
    TVertPosition vert = vpTop;
    THorzPosition horz = hpCenter;
    WhenModal<TToolbarEditorForm>([](TToolbarEditorForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Customize Toolbar"));
        QStringList names;
        for (int i = 0; i < form->CommandsList->count(); ++i)
            names << form->CommandsList->item(i)->text();
        EXPECT_EQ(names,
            (QStringList { "Next Slide", "Previous Slide", "First Slide", "Last Slide", "Pause", "Save", "Print",
                "Mute", "Volume", "Close" }));
        // The list opens on row 0, and only the commands passed in are checked.
        EXPECT_EQ(form->CommandsList->currentRow(), 0);
        EXPECT_EQ(form->CommandsList->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(form->CommandsList->item(1)->checkState(), Qt::Unchecked);
        EXPECT_TRUE(form->PositionGroup->isEnabled());
        form->CommandsList->item(6)->setCheckState(Qt::Checked); // Print
        // Combo indexes map in order: vertical index 2 is vpBottom and horizontal index 0 is
        // hpLeft, as the assertions below show.
        form->VertCombo->setCurrentIndex(2);
        form->HorzCombo->setCurrentIndex(0);
        Ok(form);
    });
    ASSERT_TRUE(ExecuteCommandsEditor(
        QStringLiteral("Customize Toolbar"), NavigationBarCommands, commands, false, vert, horz));
    // The saved commands follow the list's order, so Print (row 6) lands between Next and Close.
    EXPECT_EQ(commands, (TFullScreenCommands { fcNext, fcPrint, fcClose }));
    EXPECT_EQ(vert, vpBottom);
    EXPECT_EQ(horz, hpLeft);

    TFullScreenCommands menu { fcCopy };
    WhenModal<TToolbarEditorForm>([](TToolbarEditorForm* form) {
        // The pop-up menu set offers 17 commands instead of 10, and disables the position group
        // because a menu has no placement.
        EXPECT_EQ(form->CommandsList->count(), 17);
        EXPECT_EQ(form->CommandsList->item(5)->text(), QStringLiteral("Go to"));
        EXPECT_EQ(form->CommandsList->item(16)->text(), QStringLiteral("Close"));
        EXPECT_FALSE(form->PositionGroup->isEnabled());
        form->CommandsList->item(6)->setCheckState(Qt::Unchecked);
        form->CommandsList->item(12)->setCheckState(Qt::Checked);
        Ok(form);
    });
    ASSERT_TRUE(ExecutePopupMenuEditor(QStringLiteral("Customize Pop-up Menu"), PopupMenuCommandSet, menu));
    // Only fcShowInfo remains, so unchecking row 6 must have cleared fcCopy and checking row 12
    // added fcShowInfo.
    EXPECT_EQ(menu, TFullScreenCommands { fcShowInfo });
}

TEST_F(SubDialogsTest, MouseClickListsMapByItemIndex)
{
    // values and names are parallel arrays: combo item i shows names[i] and stores values[i].
    const TMouseClickCommand values[]
        = { mcDefault, mcNext, mcPrev, mcFirstSlide, mcPause, mcClose, mcPopupMenu };
    const char* const names[]
        = { "Default", "Next Slide", "Previous Slide", "First Slide", "Pause", "Close", "Pop-up Menu" };
    // Left takes index and right takes 6 - index, so both ends of the list are covered on both
    // combos. For example, index 2 gives left mcPrev and right values[4], mcPause.
    for (int index = 0; index < 7; ++index) {
        TMouseClickCommand left = mcDefault, right = mcNext;
        WhenModal<TMouseClickActionsForm>([&](TMouseClickActionsForm* form) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Mouse Click Actions"));
            EXPECT_EQ(form->LeftClickCombo->itemText(index), QLatin1String(names[index]));
            // right starts as mcNext, which is item 1.
            EXPECT_EQ(form->RightClickCombo->currentIndex(), 1);
            form->LeftClickCombo->setCurrentIndex(index);
            form->RightClickCombo->setCurrentIndex(6 - index);
            Ok(form);
        });
        ASSERT_TRUE(ExecuteMouseClickActions(left, right));
        EXPECT_EQ(left, values[index]);
        EXPECT_EQ(right, values[6 - index]);
    }
}

TEST_F(SubDialogsTest, StartScreenEditorRangesAndItsOwnLayoutCopy)
{
    TStartScreenProperties start;
    start.SetButtonAlwaysBorder(true);
    WhenModal<TStartScreenEditorForm>([](TStartScreenEditorForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Customize Start Screen"));
        // The thumbnail width range is 0 to 400, so 900 is clamped and saved as 400.
        EXPECT_EQ(form->ThumbWidthEdit->minimum(), 0);
        EXPECT_EQ(form->ThumbWidthEdit->maximum(), 400);
        form->ThumbWidthEdit->setValue(900);
        form->ThumbHeightEdit->setValue(120);
        form->ActiveViewCombo->setCurrentIndex(1);
        form->BackgroundColorButton->SetColor(0x00336699);
        // Registered before LayoutButton is clicked, because the click opens the layout editor
        // modally from inside this form. The windowed 50% layout it returns must reach the
        // caller's properties.
        WhenModal<TLayoutEditorForm>([](TLayoutEditorForm* layout) {
            layout->WindowedRadio->click();
            layout->PercentWidthEdit->setValue(50);
            Ok(layout);
        });
        form->LayoutButton->click();
        Ok(form);
    });
    ASSERT_TRUE(ExecuteStartScreenEditor(&start));
    EXPECT_EQ(start.ThumbWidth(), 400);
    EXPECT_EQ(start.ThumbHeight(), 120);
    EXPECT_EQ(start.ActiveView(), svPreviews);
    EXPECT_EQ(start.BkColor(), 0x00336699);
    EXPECT_EQ(start.FormLayoutProperties()->LayoutMode(), lmWindowed);
    EXPECT_EQ(start.FormLayoutProperties()->PercentWidth(), 50);
    // Never shown on the form, so it keeps its true value.
    EXPECT_TRUE(start.ButtonAlwaysBorder());
}

TEST_F(SubDialogsTest, BackgroundImageWithoutAFileWarnsAndStaysOpen)
{
    SlideShow4::TBackgroundProperties background;
    background.SetBkColor(clBlack);
    // The contents are never read by the editor, so any bytes will do. Only the path matters.
    const QString picture = sandbox.WriteFile(QStringLiteral("pictures/sky.jpg"), QByteArray("not checked"));
    WhenModal<TBackgroundEditorForm>([&](TBackgroundEditorForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Slide Background"));
        // The starting colour mode enables the colour button and disables the file field. Choosing
        // Image reverses that and also disables the gradient style combo.
        EXPECT_TRUE(form->ColorButton->isEnabled());
        EXPECT_FALSE(form->ImageFileEdit->isEnabled());
        form->ImageRadio->click();
        EXPECT_FALSE(form->ColorButton->isEnabled());
        EXPECT_FALSE(form->GradientStyleCombo->isEnabled());
        EXPECT_TRUE(form->ImageFileEdit->isEnabled());
        // OK with an image mode but an empty file name warns and keeps the form open.
        Ok(form);
        EXPECT_TRUE(form->isVisible());
        // A missing file and a folder also count as no file. Together with the empty name, that
        // makes three identical messages.
        for (const QString& name : { sandbox.FilePath(QStringLiteral("pictures/gone.jpg")),
                 sandbox.FilePath(QStringLiteral("pictures")) }) {
            form->ImageFileEdit->SetFileName(name);
            Ok(form);
            EXPECT_TRUE(form->isVisible()) << name.toStdString();
        }
        form->ImageFileEdit->SetFileName(picture);
        Ok(form);
    });
    ASSERT_TRUE(ExecuteBackgroundEditor(&background));
    EXPECT_EQ(messages, QStringList(3, QStringLiteral("Please select a background image file.")));
    EXPECT_EQ(background.BackgroundType(), SlideShow4::btPicture);
    EXPECT_EQ(background.PictureFileName(), picture);
    // The colour is not touched by the picture mode and must survive.
    EXPECT_EQ(background.BkColor(), clBlack);

    // Reuses the same background, now in picture mode, to check gradient values.
    WhenModal<TBackgroundEditorForm>([](TBackgroundEditorForm* form) {
        form->GradientRadio->click();
        form->GradientBeginButton->SetColor(0x0000FF);
        // Style index 1 maps to gfVert.
        form->GradientStyleCombo->setCurrentIndex(1);
        Ok(form);
    });
    ASSERT_TRUE(ExecuteBackgroundEditor(&background));
    EXPECT_EQ(background.BackgroundType(), SlideShow4::btGradient);
    EXPECT_EQ(background.GradientBeginColor(), 0x0000FF);
    EXPECT_EQ(background.GradientFillStyle(), SlideShow4::gfVert);
}

TEST_F(SubDialogsTest, BackgroundFileChooserOpensInTheLastImageFolderAcrossRuns)
{
    const QString picture = sandbox.WriteFile(QStringLiteral("holiday/beach.png"), QByteArray("x"));
    const QString folder = QFileInfo(picture).absolutePath();
    SlideShow4::TBackgroundProperties background;
    WhenModal<TBackgroundEditorForm>([&](TBackgroundEditorForm* form) {
        form->ImageRadio->click();
        // ModalRun replaces running the file dialog: it selects the sandbox picture and reports
        // Accepted. It is reset right after Browse so other dialogs run normally.
        TQvFileDialog::ModalRun = [&](QFileDialog& dialog) {
            dialog.selectFile(picture);
            return int(QDialog::Accepted);
        };
        form->ImageFileEdit->Browse();
        TQvFileDialog::ModalRun = nullptr;
        Ok(form);
    });
    ASSERT_TRUE(ExecuteBackgroundEditor(&background));
    EXPECT_EQ(background.PictureFileName(), picture);

    // The only value of the form's key is the folder.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(RegistryRootKey + BackgroundEditorSection));
    TStringList names;
    registry.GetValueNames(&names);
    // Value names are joined with "\r\n", so this text means exactly one value named ImageFolder.
    EXPECT_EQ(names.Text(), QStringLiteral("ImageFolder\r\n"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("ImageFolder")), folder);

    // A later run, for a slide without a picture, starts its chooser there.
    SlideShow4::TBackgroundProperties other;
    QString seen;
    // A new properties object with no picture still gets the stored folder, because it comes from
    // the registry and not from the slide.
    WhenModal<TBackgroundEditorForm>([&](TBackgroundEditorForm* form) {
        EXPECT_EQ(form->ImageFolder(), folder);
        form->ImageRadio->click();
        TQvFileDialog::ModalRun = [&](QFileDialog& dialog) {
            seen = dialog.directory().absolutePath();
            // Only the starting directory is recorded. Rejecting leaves the file name empty before
            // the form is rejected too.
            return int(QDialog::Rejected);
        };
        form->ImageFileEdit->Browse();
        TQvFileDialog::ModalRun = nullptr;
        form->reject();
    });
    EXPECT_FALSE(ExecuteBackgroundEditor(&other));
    EXPECT_EQ(seen, folder);
}

TEST_F(SubDialogsTest, ColorButtonShowsItsColourAndTakesTheDialogsChoice)
{
    TColorButton button;
    button.resize(48, 24);
    // Red sits in the low byte of the stored value, so 0x0000FF is pure red.
    button.SetColor(0x0000FF); // red in the stored byte order
    const QImage shot = button.grab().toImage();
    // The centre pixel of the rendered button must show the colour converted to RGB.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(255, 0, 0));

    QColor offered;
    TColorButton::ModalRun = [&](QColorDialog& dialog) {
        offered = dialog.currentColor();
        // The dialog opens on the button's colour. Choosing RGB (0, 128, 255) is stored back in
        // the same byte order: blue FF high, green 80 middle, red 00 low, giving 0xFF8000.
        dialog.setCurrentColor(QColor(0, 128, 255));
        dialog.accept();
        return int(QDialog::Accepted);
    };
    button.click();
    EXPECT_EQ(offered, QColor(255, 0, 0));
    EXPECT_EQ(button.Color(), TColor(0xFF8000));
    // Cancel keeps the colour, a system colour included.
    button.SetColor(clBtnFace);
    // A rejected dialog changes nothing, even when the current value is a system colour such as
    // clBtnFace rather than a plain RGB one.
    TColorButton::ModalRun = [](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::green);
        return int(QDialog::Rejected);
    };
    button.click();
    TColorButton::ModalRun = nullptr;
    EXPECT_EQ(button.Color(), clBtnFace);
}
