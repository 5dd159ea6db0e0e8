#pragma once
// The program's edit controls: a button edit, a file-name edit with its own
// browse dialog, an image combo box with vertical image alignment, a spin
// edit with a decimal-digits display and a spin-button click event, and a
// minutes:seconds time editor. GUI thread only.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "controls/buttons/ImgList.h"

class QAction;
class QFileDialog;

// ---- Pure rules, callable by tests ------------------------------------------------------------

// "mm:ss" of whole seconds; minutes stop at 99.
QString MinSecToText(int seconds);
// Seconds of "mm:ss" (minutes from characters 1-2, seconds from 4-5); a
// text of two characters is whole minutes.
int MinSecTextToSeconds(const QString& text);

enum class TMinSecPart { None, Minutes, Seconds };
// The part the caret stands on: the character after it in "nn:ss", the
// colon counting as the minutes before it, the end as the seconds.
TMinSecPart MinSecPartAt(int caretPosition);

enum TcxSpinEditButton { sebBackward, sebForward, sebFastBackward, sebFastForward };
// The step of a spin button on a part: 60 on minutes, 1 on seconds, 0
// elsewhere; fast buttons ten times that, backward buttons downwards.
int MinSecStep(TMinSecPart part, TcxSpinEditButton button);

// The value with at most `digits` decimals, trailing zeros dropped
// (pattern "0.##..."), halves rounded away from zero.
QString FormatSpinDisplay(double value, int digits);

enum TImageVertAlign { vaTop, vaCenter, vaBottom };
// Top of an image of height h in the content rectangle from top to bottom.
int ImageTopForVertAlign(TImageVertAlign align, int imageHeight, int top, int bottom);

// Qt name filters from a filter text "Description|pattern;pattern|...".
QStringList FilterToNameFilters(const QString& filter);

// ---- Button edit ------------------------------------------------------------------------------

class TQvCxButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQvCxButtonEdit(QWidget* parent = nullptr);

    // Buttons at the right end of the edit; returns the new button's index.
    int AddButton(const QIcon& glyph, int width = 20);
    void ClearButtons();
    int ButtonCount() const { return int(FButtons.size()); }
    QAction* Button(int index) const { return FButtons.value(index); }

signals:
    void ButtonClick(int index);

private:
    QList<QAction*> FButtons;
};

// ---- File-name edit ---------------------------------------------------------------------------

enum TFileDialogKind { dkOpen, dkSave, dkOpenPicture, dkSavePicture };

enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 9,
    ofPathMustExist = 1u << 11,
    ofFileMustExist = 1u << 12,
};
using TOpenOptions = unsigned;

enum TFileEditStyle { fsEdit, fsComboBox };

// The browse dialog of a file-name edit: its settings, shown through a
// QFileDialog by Execute.
class TQvFileDialog : public QObject {
    Q_OBJECT
public:
    explicit TQvFileDialog(TFileDialogKind kind, QObject* owner = nullptr);

    TFileDialogKind Kind() const { return FKind; }
    QString DefaultExt;
    TFileEditStyle FileEditStyle = fsEdit;
    QString FileName;
    // Every chosen file, in the dialog's order (one with ofAllowMultiSelect off).
    QStringList Files;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    TOpenOptions Options = ofHideReadOnly;
    QStringList HistoryList;
    QString Title;

    // Shows the dialog modally; True and FileName set when confirmed.
    bool Execute(QWidget* parent);

    // Runs a prepared dialog and returns its result; QDialog::exec when
    // empty. Tests answer the dialog through it.
    static std::function<int(QFileDialog& dialog)> ModalRun;

private:
    TFileDialogKind FKind;
};

class TQvCxCustomFileNameEdit : public TQvCxButtonEdit {
    Q_OBJECT
public:
    explicit TQvCxCustomFileNameEdit(QWidget* parent = nullptr);

    TFileDialogKind DialogKind() const { return FDialog->Kind(); }
    void SetDialogKind(TFileDialogKind value);
    TOpenOptions DialogOptions() const { return FDialog->Options; }
    void SetDialogOptions(TOpenOptions value) { FDialog->Options = value; }
    QString DialogTitle() const { return FDialog->Title; }
    void SetDialogTitle(const QString& value) { FDialog->Title = value; }
    QString DefaultExt() const { return FDialog->DefaultExt; }
    void SetDefaultExt(const QString& value) { FDialog->DefaultExt = value; }
    QString FileName() const { return text(); }
    void SetFileName(const QString& value) { setText(value); }
    QString Filter() const { return FDialog->Filter; }
    void SetFilter(const QString& value) { FDialog->Filter = value; }
    int FilterIndex() const { return FDialog->FilterIndex; }
    void SetFilterIndex(int value) { FDialog->FilterIndex = value; }
    QString InitialDir() const { return FDialog->InitialDir; }
    void SetInitialDir(const QString& value) { FDialog->InitialDir = value; }
    QStringList HistoryList() const { return FDialog->HistoryList; }
    void SetHistoryList(const QStringList& value) { FDialog->HistoryList = value; }

    TQvFileDialog* Dialog() const { return FDialog; }

    // The button's click: shows the dialog on the current file name.
    void Browse();

private:
    void CreateDialog(TFileDialogKind kind);

    TQvFileDialog* FDialog = nullptr;
};

class TQvCxFileNameEdit : public TQvCxCustomFileNameEdit {
    Q_OBJECT
public:
    using TQvCxCustomFileNameEdit::TQvCxCustomFileNameEdit;
};

// ---- Image combo box --------------------------------------------------------------------------

struct TcxImageComboBoxItem {
    QString Description;
    int ImageIndex = -1;
    QVariant Value;
};

class TQvCxImageComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQvCxImageComboBox(QWidget* parent = nullptr);

    TImageVertAlign ImageVertAlign() const { return FImageVertAlign; }
    void SetImageVertAlign(TImageVertAlign value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* value);

    void AddItem(const TcxImageComboBoxItem& item);
    void ClearItems();
    // The value of the current item; invalid when none.
    QVariant EditValue() const;
    void SetEditValue(const QVariant& value);

private:
    TImageVertAlign FImageVertAlign = vaTop;
    QPointer<TCustomImageList> FImages;
};

// ---- Spin edit --------------------------------------------------------------------------------

enum TcxSpinEditValueType { vtInt, vtFloat };

class TQvCxSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TQvCxSpinEdit(QWidget* parent = nullptr);

    int DigitsAfterDecimalPoint() const { return FDigits; }
    void SetDigitsAfterDecimalPoint(int value);
    TcxSpinEditValueType ValueType() const { return FValueType; }
    void SetValueType(TcxSpinEditValueType value);

    QString textFromValue(double value) const override;

    // (Sender, Button): after a click on a spin button has been handled.
    std::function<void(QObject* sender, TcxSpinEditButton button)> OnSpinButtonClickEvent;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int FDigits = 2;
    TcxSpinEditValueType FValueType = vtInt;
};

// ---- Minutes:seconds edit ---------------------------------------------------------------------

class TQvCxCustomMinSecEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    static constexpr int MaxValue = 5999; // 99:59

    explicit TQvCxCustomMinSecEdit(QWidget* parent = nullptr);

    // Whole seconds; empty for the null value.
    std::optional<int> Value() const { return FValue; }
    void SetValue(std::optional<int> value);

    // Turns the typed text into seconds and back (01:75 becomes 02:15).
    void ValidateEdit();
    // A spin button: places the selection on the part under the caret and
    // steps it.
    void SpinButtonClick(TcxSpinEditButton button);

    void stepBy(int steps) override;

signals:
    void ValueChanged();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateText();
    void SelectPart(TMinSecPart part);

    std::optional<int> FValue;
    bool FEdited = false;
};

class TQvCxMinSecEdit : public TQvCxCustomMinSecEdit {
    Q_OBJECT
public:
    using TQvCxCustomMinSecEdit::TQvCxCustomMinSecEdit;
};
