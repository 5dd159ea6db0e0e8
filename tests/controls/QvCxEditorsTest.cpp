/*
 * Tests the editor controls, first through pure helper functions and then through live widgets.
 * The helpers convert seconds to minute:second text and back, map a cursor position to its part,
 * and give how far each spin button steps. The widgets checked are typing and stepping in the
 * minute:second editor, decimal display and button events of a spin edit, image placement in an
 * image combo, and filter conversion, kept settings and browse start of a file name editor.
 * Widgets are shown and driven with simulated keys and clicks. The file dialog is intercepted
 * through TQvFileDialog::ModalRun, which is cleared again afterwards.
 */
#include "controls/editors/QvCxEditors.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>

TEST(MinSec, TextOfSecondsAndBack)
{
    struct Case {
        int seconds;
        const char* text;
    };
    // Minutes are capped at 99: 5999 is 99:59, but 6000 (100 minutes) shows 99:00, and a negative
    // count shows 00:00.
    const Case cases[] = { { 0, "00:00" }, { 59, "00:59" }, { 90, "01:30" }, { 3600, "60:00" }, { 5999, "99:59" },
        { 6000, "99:00" }, { -4, "00:00" } };
    for (const Case& c : cases)
        EXPECT_EQ(MinSecToText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    struct Parse {
        const char* text;
        int seconds;
    };
    // Seconds above 59 are added rather than rejected: 01:75 is 60 + 75 = 135 and 99:99 is 5940 +
    // 99 = 6039. A lone number counts as minutes, so 05 is 300, and empty text is 0.
    const Parse parses[]
        = { { "01:30", 90 }, { "01:75", 135 }, { "99:99", 6039 }, { "05", 300 }, { "00:00", 0 }, { "", 0 } };
    for (const Parse& p : parses)
        EXPECT_EQ(MinSecTextToSeconds(QString::fromLatin1(p.text)), p.seconds) << p.text;
    // Validation goes through seconds: 01:75 becomes 02:15.
    EXPECT_EQ(MinSecToText(MinSecTextToSeconds(QStringLiteral("01:75"))), QStringLiteral("02:15"));
}

TEST(MinSec, PartsAndSteps)
{
    // Cursor positions 0 to 2 in 00:00 (up to just before the colon) select minutes, 3 to 5 select
    // seconds, and positions past the end select nothing.
    const TMinSecPart parts[] = { TMinSecPart::Minutes, TMinSecPart::Minutes, TMinSecPart::Minutes,
        TMinSecPart::Seconds, TMinSecPart::Seconds, TMinSecPart::Seconds };
    for (int position = 0; position < 6; ++position)
        EXPECT_EQ(MinSecPartAt(position), parts[position]) << position;
    EXPECT_EQ(MinSecPartAt(6), TMinSecPart::None);

    struct Case {
        TMinSecPart part;
        TcxSpinEditButton button;
        int step;
    };
    // Plain buttons step one unit and fast ones ten: 60 or 600 seconds for minutes, 1 or 10 for
    // seconds, and 0 when no part is selected.
    const Case cases[] = {
        { TMinSecPart::Minutes, sebForward, 60 },
        { TMinSecPart::Minutes, sebFastForward, 600 },
        { TMinSecPart::Minutes, sebBackward, -60 },
        { TMinSecPart::Seconds, sebForward, 1 },
        { TMinSecPart::Seconds, sebFastBackward, -10 },
        { TMinSecPart::None, sebFastForward, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinSecStep(c.part, c.button), c.step);
}

TEST(MinSecEdit, TypingSteppingAndValidation)
{
    TQvCxMinSecEdit edit;
    edit.show();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QLineEdit* line = edit.findChild<QLineEdit*>();
    ASSERT_TRUE(line);

    // Null shows "00:00" while editing.
    EXPECT_EQ(line->text(), QStringLiteral("00:00"));

    // Fast forward on the minutes of 01:30 gives 11:30.
    edit.SetValue(90);
    // Cursor 1 is inside the minutes of 01:30, so PageUp adds 600: 90 + 600 = 690, and the stepped
    // part stays selected.
    line->setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_PageUp);
    EXPECT_EQ(edit.Value(), 690);
    EXPECT_EQ(line->selectedText(), QStringLiteral("11"));
    // Cursor 4 is inside the seconds, so Down takes one second off, giving 689.
    line->setCursorPosition(4);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.Value(), 689);

    // On the seconds' tens digit only 0 to 5 are taken.
    edit.SetValue(0);
    // Position 3 is the tens digit of the seconds; 7 would give more than 59 and is refused, while
    // 4 gives 40.
    line->setCursorPosition(3);
    QTest::keyClick(&edit, Qt::Key_7);
    EXPECT_EQ(line->text(), QStringLiteral("00:00"));
    QTest::keyClick(&edit, Qt::Key_4);
    EXPECT_EQ(line->text(), QStringLiteral("00:40"));

    // Pasted 01:75 is validated to 02:15.
    line->setCursorPosition(0);
    line->setText(QStringLiteral("01:75"));
    // Emitting textEdited marks the text as typed, which is what makes ValidateEdit reparse it.
    emit line->textEdited(line->text());
    edit.ValidateEdit();
    EXPECT_EQ(edit.Value(), 135);
    EXPECT_EQ(line->text(), QStringLiteral("02:15"));

    // An untouched value beyond 99:59 stays as it is.
    edit.SetValue(6000);
    EXPECT_EQ(line->text(), QStringLiteral("99:00"));
    // Since nothing was typed, ValidateEdit keeps 6000 instead of reparsing the shown 99:00 into
    // 5940.
    edit.ValidateEdit();
    EXPECT_EQ(edit.Value(), 6000);

    // Null shows empty when not editing.
    edit.clearFocus();
    edit.SetValue(std::nullopt);
    // Focus must really leave the editor, so another widget is shown and focused before the text
    // is checked.
    QWidget other;
    other.show();
    other.setFocus();
    EXPECT_EQ(line->text(), QString());
}

TEST(SpinEdit, DecimalDigitsDisplayAndButtonEvent)
{
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    // Digits after the point are rounded and trailing zeros dropped, and a result that rounds to
    // zero shows without a minus sign: 2.26 at one digit is 2.3, 2 is 2, 12.25 is 12.3 and -0.04
    // is 0.
    const Case cases[] = { { 2.26, 1, "2.3" }, { 2, 1, "2" }, { 2.5, 2, "2.5" }, { 1.005, 2, "1.01" },
        { -0.04, 1, "0" }, { 12.25, 1, "12.3" }, { 3.14159, 0, "3" } };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSpinDisplay(c.value, c.digits), QString::fromLatin1(c.text)) << c.value;

    TQvCxSpinEdit spin;
    spin.SetValueType(vtFloat);
    spin.SetDigitsAfterDecimalPoint(1);
    spin.setRange(0, 100);
    spin.setValue(2.26);
    EXPECT_EQ(spin.text(), QStringLiteral("2.3"));

    spin.resize(120, 30);
    spin.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&spin));
    QList<TcxSpinEditButton> buttons;
    spin.OnSpinButtonClickEvent = [&](QObject* sender, TcxSpinEditButton button) {
        EXPECT_EQ(sender, &spin);
        buttons << button;
    };
    QStyleOptionSpinBox option;
    option.initFrom(&spin);
    option.subControls = QStyle::SC_All;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.buttonSymbols = spin.buttonSymbols();
    option.frame = spin.hasFrame();
    // The arrow rectangles come from the style, so the clicks land on the up and down buttons
    // under any platform style.
    const QRect up = spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &spin);
    const QRect down = spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, &spin);
    QTest::mouseClick(&spin, Qt::LeftButton, {}, up.center());
    QTest::mouseClick(&spin, Qt::LeftButton, {}, down.center());
    QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(5, 5));
    // The click at (5, 5) lands in the text area and reports nothing, so only the two button
    // clicks are recorded, in order.
    EXPECT_EQ(buttons, (QList<TcxSpinEditButton> { sebForward, sebBackward }));
}

TEST(ImageCombo, VerticalAlignmentOfTheImage)
{
    struct Case {
        TImageVertAlign align;
        int top;
    };
    // image 10 high in a content rectangle from 4 to 24
    const Case cases[] = { { vaTop, 4 }, { vaCenter, 9 }, { vaBottom, 14 } };
    // A 10-high image in the area from 4 to 24 starts at 4 for top, 4 + (20 - 10) / 2 = 9 for
    // centre, and 24 - 10 = 14 for bottom.
    for (const Case& c : cases)
        EXPECT_EQ(ImageTopForVertAlign(c.align, 10, 4, 24), c.top);
    // An image 30 high in a 20-high area would start at -10 for bottom alignment, but it is pinned
    // to the area's top at 0.
    EXPECT_EQ(ImageTopForVertAlign(vaBottom, 30, 0, 20), 0);

    TCustomImageList images(8, 8);
    images.Add(QImage(8, 8, QImage::Format_ARGB32));
    TQvCxImageComboBox combo;
    combo.SetImages(&images);
    // Each item is its text, image index and value; SetEditValue selects by value, so 90 makes
    // Rotate current.
    combo.AddItem({ QStringLiteral("None"), -1, 0 });
    combo.AddItem({ QStringLiteral("Rotate"), 0, 90 });
    combo.SetEditValue(90);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Rotate"));
    EXPECT_EQ(combo.EditValue(), QVariant(90));
    combo.SetImageVertAlign(vaBottom);
    EXPECT_EQ(combo.ImageVertAlign(), vaBottom);
}

TEST(FileNameEdit, FilterConversion)
{
    // Description and pattern pairs become Qt name filters: *.* becomes *, semicolons become
    // spaces, and a bracketed pattern already in the description is replaced rather than added
    // again.
    EXPECT_EQ(
        FilterToNameFilters(QStringLiteral("All files (*.*)|*.*")), QStringList { QStringLiteral("All files (*)") });
    EXPECT_EQ(FilterToNameFilters(QStringLiteral("Pictures|*.jpg;*.png|Text (*.txt)|*.txt")),
        (QStringList { QStringLiteral("Pictures (*.jpg *.png)"), QStringLiteral("Text (*.txt)") }));
    EXPECT_TRUE(FilterToNameFilters(QString()).isEmpty());
}

TEST(FileNameEdit, KindChangeKeepsSettingsAndBrowseStartsAtTheFile)
{
    testsupport::Sandbox sandbox;
    const QString picture = sandbox.WriteFile(QStringLiteral("Pics/a.jpg"), "x");
    sandbox.WriteFile(QStringLiteral("Pics/b.jpg"), "y");

    TQvCxFileNameEdit edit;
    EXPECT_EQ(edit.DialogKind(), dkOpen);
    EXPECT_EQ(edit.DialogTitle(), QStringLiteral("Browse"));
    EXPECT_EQ(edit.Filter(), QStringLiteral("All files (*.*)|*.*"));
    EXPECT_EQ(edit.DialogOptions(), TOpenOptions(ofHideReadOnly));
    EXPECT_EQ(edit.ButtonCount(), 1);

    edit.SetFilter(QStringLiteral("Pictures|*.jpg"));
    edit.SetDialogTitle(QStringLiteral("Slide picture"));
    edit.SetInitialDir(QStringLiteral("/somewhere"));
    edit.Dialog()->FileName = QStringLiteral("x.jpg");
    // Changing the dialog kind carries the filter, title, initial folder and file name over to the
    // new dialog.
    edit.SetDialogKind(dkSave);
    EXPECT_EQ(edit.DialogKind(), dkSave);
    EXPECT_EQ(edit.Filter(), QStringLiteral("Pictures|*.jpg"));
    EXPECT_EQ(edit.DialogTitle(), QStringLiteral("Slide picture"));
    EXPECT_EQ(edit.InitialDir(), QStringLiteral("/somewhere"));
    EXPECT_EQ(edit.Dialog()->FileName, QStringLiteral("x.jpg"));
    edit.SetDialogKind(dkOpen);

    edit.SetFileName(picture);
    QString seenFolder, seenName;
    const QString folder = QFileInfo(picture).absolutePath();
    // ModalRun stands in for running the dialog, so the test can read the folder and name the
    // dialog starts with, then choose b.jpg and accept.
    TQvFileDialog::ModalRun = [&](QFileDialog& dialog) {
        seenFolder = dialog.directory().absolutePath();
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seenName = name ? name->text() : QString();
        dialog.selectFile(folder + QStringLiteral("/b.jpg"));
        return int(QDialog::Accepted);
    };
    edit.Browse();
    TQvFileDialog::ModalRun = nullptr;
    // Browse starts in the current file's folder with its name filled in, sets InitialDir to that
    // folder, and takes the chosen file as the new file name.
    EXPECT_EQ(edit.InitialDir(), QFileInfo(picture).absolutePath());
    EXPECT_EQ(seenFolder, QFileInfo(picture).absolutePath());
    EXPECT_EQ(seenName, QStringLiteral("a.jpg"));
    EXPECT_EQ(edit.FileName(), QFileInfo(picture).absolutePath() + QStringLiteral("/b.jpg"));
}
