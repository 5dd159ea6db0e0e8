/*
 * Provides editors built on Qt widgets, together with the pure text rules they use. The free
 * functions convert and step minutes:seconds text, round spin values for display, place images
 * vertically, and turn '|'-separated filter strings into Qt name filters. A button edit hosts
 * trailing action buttons and reports clicks by index. The file-name edit uses its single button
 * to run a TQvFileDialog, which maps its settings onto a QFileDialog and copies the choice back.
 * The image combo box keeps each item's image index and value in item-data roles that a delegate
 * draws, and the spin and minutes:seconds edits adapt Qt spin boxes so their arrows, keys and text
 * follow these rules.
 */
#include "controls/editors/QvCxEditors.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QStyledItemDelegate>

#include <cmath>

// ---- Pure rules -------------------------------------------------------------------------------

QString MinSecToText(int seconds)
{
    // Negative seconds show as 00:00. Minutes cap at 99 while the seconds still come from the
    // remainder: 6000 shows 99:00 and 7265 shows 99:05.
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(std::min(seconds / 60, 99), 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int MinSecTextToSeconds(const QString& text)
{
    QString t = text.trimmed();
    // Two characters alone are read as minutes: "12" becomes "12:00", which is 720. Digits are
    // read from positions 0–1 and 3–4, and non-digits are skipped, so "1_:3_" gives 1 × 60 + 3 =
    // 63.
    if (t.size() == 2)
        t += QStringLiteral(":00");
    const auto number = [&t](int from) {
        int value = 0;
        for (int i = from; i < from + 2 && i < t.size(); ++i)
            if (t.at(i).isDigit())
                value = value * 10 + t.at(i).digitValue();
        return value;
    };
    return number(0) * 60 + number(3);
}

TMinSecPart MinSecPartAt(int caretPosition)
{
    if (caretPosition < 0 || caretPosition > 5)
        return TMinSecPart::None;
    // Positions 0 to 2 select minutes and 3 to 5 select seconds; any position outside 0 to 5
    // selects no part.
    static const char mask[] = "nnnsss"; // the colon (2) counts as the minutes; 5 is the end
    return mask[caretPosition] == 'n' ? TMinSecPart::Minutes : TMinSecPart::Seconds;
}

int MinSecStep(TMinSecPart part, TcxSpinEditButton button)
{
    // Minutes step by 60 seconds and seconds by 1; the fast buttons multiply by ten, and backward
    // negates. Fast backward on minutes gives -600, and no part gives 0.
    int step = part == TMinSecPart::Minutes ? 60 : part == TMinSecPart::Seconds ? 1 : 0;
    if (button == sebFastBackward || button == sebFastForward)
        step *= 10;
    if (button == sebBackward || button == sebFastBackward)
        step = -step;
    return step;
}

QString FormatSpinDisplay(double value, int digits)
{
    digits = std::clamp(digits, 0, 15);
    // Decimal rounding as on paper: 1.005 to two decimals is 1.01 although
    // the nearest double lies just below it.
    const double scale = std::pow(10.0, digits);
    // Printing the scaled value at 15 significant digits drops the tiny binary error: 1.005 × 100
    // is just below 100.5 but prints as 100.5, which rounds to 101 and gives "1.01". Trailing
    // zeros and a bare point are then cut, so 2.50 shows "2.5" and 3.00 shows "3".
    const double scaled = QString::number(value * scale, 'g', 15).toDouble();
    const double rounded = std::round(scaled) / scale;
    QString text = QString::number(rounded, 'f', digits);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A small negative value that rounds to zero would otherwise print with a minus sign.
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

int ImageTopForVertAlign(TImageVertAlign align, int imageHeight, int top, int bottom)
{
    switch (align) {
    case vaCenter:
        // Centring truncates: top 0, bottom 20 and image 16 give 2. Bottom alignment is clamped at
        // 0, not at top.
        return top + (bottom - top - imageHeight) / 2;
    case vaBottom:
        return std::max(0, bottom - imageHeight);
    case vaTop:
    default:
        return top;
    }
}

QStringList FilterToNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts alternate between description and patterns, and an unpaired last part is ignored. A
    // trailing parenthesised group is stripped and rebuilt from the patterns: "Text
    // (*.txt)|*.txt;*.log" becomes "Text (*.txt *.log)".
    static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        description.remove(trailingGroup);
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*"); // every file, with or without an extension
        }
        result << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return result;
}

// ---- Button edit ------------------------------------------------------------------------------

TQvCxButtonEdit::TQvCxButtonEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

int TQvCxButtonEdit::AddButton(const QIcon& glyph, int width)
{
    Q_UNUSED(width); // Qt sizes the button to its icon
    auto* action = addAction(glyph, QLineEdit::TrailingPosition);
    // The index is the button's position in FButtons and is what ButtonClick carries; after
    // ClearButtons, numbering starts again at 0.
    const int index = int(FButtons.size());
    FButtons.append(action);
    connect(action, &QAction::triggered, this, [this, index] { emit ButtonClick(index); });
    return index;
}

void TQvCxButtonEdit::ClearButtons()
{
    // Deleting each action also removes its triggered connection, so a cleared button can no
    // longer emit ButtonClick.
    for (QAction* action : std::as_const(FButtons)) {
        removeAction(action);
        delete action;
    }
    FButtons.clear();
}

// ---- File-name edit ---------------------------------------------------------------------------

std::function<int(QFileDialog&)> TQvFileDialog::ModalRun;

TQvFileDialog::TQvFileDialog(TFileDialogKind kind, QObject* owner)
    : QObject(owner)
    , FKind(kind)
{
}

bool TQvFileDialog::Execute(QWidget* parent)
{
    QFileDialog dialog(parent, Title);
    // Save kinds accept any name. Open kinds require existing files, several only with
    // ofAllowMultiSelect. Overwrite is confirmed only when ofOverwritePrompt is set.
    const bool save = FKind == dkSave || FKind == dkSavePicture;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save                  ? QFileDialog::AnyFile
            : (Options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    if (!(Options & ofOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = FilterToNameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex is 1-based; 0 or an index past the end selects the first filter.
        dialog.selectNameFilter(filters.value(FilterIndex - 1, filters.first()));
    }
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    if (!InitialDir.isEmpty())
        dialog.setDirectory(InitialDir);
    dialog.setHistory(HistoryList);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    // ModalRun is static and shared by every dialog; when set, it replaces exec() and supplies the
    // result.
    const int result = ModalRun ? ModalRun(dialog) : dialog.exec();
    // Cancelling, or accepting with nothing selected, leaves FileName, Files and FilterIndex as
    // they were.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Files = dialog.selectedFiles();
    FileName = Files.constFirst();
    // A selected filter missing from the list gives index 0, which is reset to 1.
    FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (FilterIndex == 0)
        FilterIndex = 1;
    return true;
}

TQvCxCustomFileNameEdit::TQvCxCustomFileNameEdit(QWidget* parent)
    : TQvCxButtonEdit(parent)
{
    // Any existing buttons are removed, so the browse button is index 0 and the only button.
    ClearButtons();
    // The program's own glyph when its resources carry it.
    const QString resource = QStringLiteral(":/TQVCXFILENAMEEDIT_GLYPH");
    const QIcon glyph = QFile::exists(resource) ? QIcon(resource) : style()->standardIcon(QStyle::SP_DirOpenIcon);
    AddButton(glyph, 20);
    connect(this, &TQvCxButtonEdit::ButtonClick, this, [this] { Browse(); });
    CreateDialog(dkOpen);
}

void TQvCxCustomFileNameEdit::SetDialogKind(TFileDialogKind value)
{
    // Only a change of kind replaces the dialog, since TQvFileDialog fixes its kind at
    // construction.
    if (value != FDialog->Kind())
        CreateDialog(value);
}

void TQvCxCustomFileNameEdit::CreateDialog(TFileDialogKind kind)
{
    // The first dialog gets defaults. Later ones copy every setting from the old dialog before
    // deleting it, so a change of kind keeps the filter, folder, name and history.
    auto* dialog = new TQvFileDialog(kind, this);
    if (!FDialog) {
        dialog->Title = QStringLiteral("Browse");
        dialog->Filter = QStringLiteral("All files (*.*)|*.*");
        dialog->Options = ofHideReadOnly;
    } else {
        dialog->DefaultExt = FDialog->DefaultExt;
        dialog->FileEditStyle = FDialog->FileEditStyle;
        dialog->FileName = FDialog->FileName;
        dialog->Filter = FDialog->Filter;
        dialog->FilterIndex = FDialog->FilterIndex;
        dialog->InitialDir = FDialog->InitialDir;
        dialog->Options = FDialog->Options;
        dialog->HistoryList = FDialog->HistoryList;
        dialog->Title = FDialog->Title;
        delete FDialog;
    }
    FDialog = dialog;
}

void TQvCxCustomFileNameEdit::Browse()
{
    const QString current = FileName();
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        // The text is split into folder, separator included, and name: "/data/a.txt" gives
        // InitialDir "/data/" and FileName "a.txt". Empty text clears the name but keeps the last
        // folder.
        FDialog->InitialDir = current.left(current.size() - info.fileName().size());
        FDialog->FileName = info.fileName();
    } else {
        FDialog->FileName.clear();
    }
    if (FDialog->Execute(this)) {
        SetFileName(FDialog->FileName);
        const QFileInfo chosen(FDialog->FileName);
        // With an empty edit, the next browse starts in the chosen file's absolute folder.
        FDialog->InitialDir = chosen.absolutePath();
    }
}

// ---- Image combo box --------------------------------------------------------------------------

namespace {

// Each item stores its image index and its value in these two roles, apart from the display text.
constexpr int kImageIndexRole = Qt::UserRole + 1;
constexpr int kValueRole = Qt::UserRole + 2;

// Draws an item's picture at the combo box's vertical alignment, then its
// description.
class ImageComboDelegate : public QStyledItemDelegate {
public:
    explicit ImageComboDelegate(TQvCxImageComboBox* combo)
        : QStyledItemDelegate(combo)
        , FCombo(combo)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        TCustomImageList* images = FCombo->Images();
        // The icon is cleared and the rectangle narrowed by the image width + 2, so the style
        // draws only the text. The picture is then drawn 1 pixel from the row's left at the chosen
        // vertical alignment.
        const QImage picture = images ? images->GetImage(index.data(kImageIndexRole).toInt()) : QImage();
        const int imageWidth = images ? images->Width() + 2 : 0;
        opt.icon = QIcon();
        opt.rect.adjust(imageWidth, 0, 0, 0);
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        if (!picture.isNull()) {
            const int top = ImageTopForVertAlign(
                FCombo->ImageVertAlign(), picture.height(), option.rect.top(), option.rect.bottom() + 1);
            painter->drawImage(QPoint(option.rect.left() + 1, top), picture);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (TCustomImageList* images = FCombo->Images())
            size = QSize(size.width() + images->Width() + 2, std::max(size.height(), images->Height() + 2));
        return size;
    }

private:
    TQvCxImageComboBox* FCombo;
};

} // namespace

TQvCxImageComboBox::TQvCxImageComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setItemDelegate(new ImageComboDelegate(this));
}

void TQvCxImageComboBox::SetImageVertAlign(TImageVertAlign value)
{
    if (FImageVertAlign == value)
        return;
    FImageVertAlign = value;
    // Both the closed combo and its popup list are repainted, since the delegate reads the
    // alignment while painting.
    update();
    if (view())
        view()->viewport()->update();
}

void TQvCxImageComboBox::SetImages(TCustomImageList* value)
{
    FImages = value;
    // Each item's icon is rebuilt from its stored image index, and a null list clears them all;
    // these icons show on the closed combo, while the delegate draws the list.
    for (int i = 0; i < count(); ++i) {
        const QImage picture = value ? value->GetImage(itemData(i, kImageIndexRole).toInt()) : QImage();
        setItemIcon(i, picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    }
    update();
}

void TQvCxImageComboBox::AddItem(const TcxImageComboBoxItem& item)
{
    const QImage picture = FImages ? FImages->GetImage(item.ImageIndex) : QImage();
    addItem(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)), item.Description);
    setItemData(count() - 1, item.ImageIndex, kImageIndexRole);
    setItemData(count() - 1, item.Value, kValueRole);
}

void TQvCxImageComboBox::ClearItems()
{
    clear();
}

QVariant TQvCxImageComboBox::EditValue() const
{
    // With no current item the value is an invalid QVariant; a value not found selects no item,
    // since findData returns -1.
    return currentIndex() < 0 ? QVariant() : itemData(currentIndex(), kValueRole);
}

void TQvCxImageComboBox::SetEditValue(const QVariant& value)
{
    setCurrentIndex(findData(value, kValueRole));
}

// ---- Spin edit --------------------------------------------------------------------------------

TQvCxSpinEdit::TQvCxSpinEdit(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // The edit starts in integer mode with no decimals.
    setDecimals(0);
}

void TQvCxSpinEdit::SetDigitsAfterDecimalPoint(int value)
{
    // Digits are kept in integer mode too but applied only in float mode. The text is rewritten at
    // once so the display follows the new setting.
    FDigits = std::clamp(value, 0, 15);
    if (FValueType == vtFloat)
        setDecimals(FDigits);
    lineEdit()->setText(textFromValue(this->value()));
}

void TQvCxSpinEdit::SetValueType(TcxSpinEditValueType value)
{
    FValueType = value;
    // Float mode keeps at least 6 decimals internally, so values finer than the shown digits are
    // not rounded away; the display still uses FDigits through textFromValue.
    setDecimals(value == vtFloat ? std::max(FDigits, 6) : 0);
    lineEdit()->setText(textFromValue(this->value()));
}

QString TQvCxSpinEdit::textFromValue(double value) const
{
    if (FValueType == vtFloat)
        return FormatSpinDisplay(value, FDigits);
    return QDoubleSpinBox::textFromValue(value);
}

void TQvCxSpinEdit::mousePressEvent(QMouseEvent* event)
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // The hit test runs before the base handler, which may step the value; the callback fires only
    // for a left press on the up or down arrow.
    const QStyle::SubControl hit
        = style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, event->position().toPoint(), this);
    QDoubleSpinBox::mousePressEvent(event);
    if (!OnSpinButtonClickEvent || event->button() != Qt::LeftButton)
        return;
    if (hit == QStyle::SC_SpinBoxUp)
        OnSpinButtonClickEvent(this, sebForward);
    else if (hit == QStyle::SC_SpinBoxDown)
        OnSpinButtonClickEvent(this, sebBackward);
}

// ---- Minutes:seconds edit ---------------------------------------------------------------------

TQvCxCustomMinSecEdit::TQvCxCustomMinSecEdit(QWidget* parent)
    : QAbstractSpinBox(parent)
{
    // With acceleration, a held arrow could reach steps of 10 that stepBy would read as the fast
    // buttons.
    setAccelerated(false);
    // Only typing sets FEdited, because setText from code does not emit textEdited.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FEdited = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, &TQvCxCustomMinSecEdit::ValidateEdit);
    UpdateText();
}

void TQvCxCustomMinSecEdit::SetValue(std::optional<int> value)
{
    // Unconfirmed typing is discarded, and an unchanged value still rewrites the text so the typed
    // digits revert.
    FEdited = false;
    if (value == FValue) {
        UpdateText();
        return;
    }
    FValue = value;
    UpdateText();
    emit ValueChanged();
}

void TQvCxCustomMinSecEdit::UpdateText()
{
    QLineEdit* edit = lineEdit();
    const int caret = edit->cursorPosition();
    // An empty value without focus shows a blank field with no mask; with focus it shows the
    // "99:99" mask and 00:00. The caret is put back after setText.
    if (!FValue && !hasFocus()) {
        edit->setInputMask(QString());
        edit->setText(QString());
        return;
    }
    edit->setInputMask(QStringLiteral("99:99"));
    edit->setText(FValue ? MinSecToText(*FValue) : QStringLiteral("00:00"));
    edit->setCursorPosition(caret);
}

void TQvCxCustomMinSecEdit::ValidateEdit()
{
    if (!FEdited)
        return; // an untouched value stays as it is, even beyond 99:59
    FEdited = false;
    // Typed text is clamped to 0..MaxValue, and ValueChanged is emitted only when the value
    // actually changes.
    const int seconds = std::clamp(MinSecTextToSeconds(lineEdit()->text()), 0, MaxValue);
    if (FValue != seconds) {
        FValue = seconds;
        emit ValueChanged();
    }
    UpdateText();
}

void TQvCxCustomMinSecEdit::SelectPart(TMinSecPart part)
{
    if (part == TMinSecPart::Minutes)
        lineEdit()->setSelection(0, 2);
    else if (part == TMinSecPart::Seconds)
        lineEdit()->setSelection(3, 2);
}

void TQvCxCustomMinSecEdit::SpinButtonClick(TcxSpinEditButton button)
{
    QLineEdit* edit = lineEdit();
    // The part is taken from the selection start or caret before ValidateEdit rewrites the text.
    const int caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const TMinSecPart part = MinSecPartAt(caret);
    ValidateEdit();
    const int step = MinSecStep(part, button);
    // A caret outside the text gives step 0: the value stays, but typed text is still validated.
    if (step != 0)
        SetValue(std::clamp(FValue.value_or(0) + step, 0, MaxValue));
    SelectPart(part);
}

void TQvCxCustomMinSecEdit::stepBy(int steps)
{
    // Qt steps by 1 for the arrows and 10 for Page Up and Page Down, the
    // fast buttons.
    const bool fast = std::abs(steps) >= 10;
    const TcxSpinEditButton button
        = steps > 0 ? (fast ? sebFastForward : sebForward) : (fast ? sebFastBackward : sebBackward);
    SpinButtonClick(button);
}

QAbstractSpinBox::StepEnabled TQvCxCustomMinSecEdit::stepEnabled() const
{
    // An empty value counts as 0, which leaves only stepping up enabled.
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    if (FValue.value_or(0) > 0)
        enabled |= StepDownEnabled;
    if (FValue.value_or(0) < MaxValue)
        enabled |= StepUpEnabled;
    return enabled;
}

void TQvCxCustomMinSecEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // A digit above 5 is refused for the tens of seconds: typing "7" at position 3, or at 2 just
    // before the colon, does nothing.
    if (typed.size() == 1 && typed.at(0).isDigit()) {
        QLineEdit* edit = lineEdit();
        int position = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        if (position == 2)
            position = 3; // typing before the colon goes to the seconds' tens digit
        if (position == 3 && typed.at(0) > QLatin1Char('5'))
            return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TQvCxCustomMinSecEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    // Focusing an empty edit shows the mask and 00:00 so the user can type into it.
    if (!FValue)
        UpdateText();
}

void TQvCxCustomMinSecEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // Leaving validates any typing first; if the value is still empty, the field goes blank again.
    ValidateEdit();
    if (!FValue)
        UpdateText();
}
