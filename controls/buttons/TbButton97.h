/*
 * Declares the two button classes as property pairs over F-fields. Some setters only store a value
 * that is read later, for example Default, Cancel, ModalResult and the repeat timings. Others
 * repaint, resize or re-latch the group. Glyph, mask, image-list and glyph-count properties go
 * straight to the embedded TButtonGlyph, which draws from the TDrawParams that paintEvent builds
 * on each paint. The private fields below the properties hold the runtime state of the mouse, the
 * repeat and the menu.
 */
#pragma once
// TQvToolbarButton97: the flat push button of the tool bars and dialogs,
// with a glyph, a caption, an optional drop-down menu (whole button or a
// separate arrow part), radio-group latching and auto-repeat.
// TQvFontButton97: the same button whose click lets the user pick its font.
// Both live on the GUI thread; the hot button is shared by all buttons.

#include <QAction>
#include <QFont>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

#include "controls/buttons/TbButton97Glyph.h"
#include "platform/vcl/GraphicsQt.h"

#include <QMenu>
class QTimer;

// dmGlyphOnly also turns off the caption's mnemonic click; dmTextOnly leaves the glyph out of
// sizeHint.
enum TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };
// The setter stores the theme and repaints.
enum TButtonTheme { tbmToolBar, tbmPushButton };

// (Sender, var ShowMenu, var RemoveClicks)
using TButtonDropdownEvent = std::function<void(QObject* sender, bool& showMenu, bool& removeClicks)>;

class TQvToolbarButton97 : public QToolButton {
    Q_OBJECT
public:
    explicit TQvToolbarButton97(QWidget* parent = nullptr);
    ~TQvToolbarButton97() override;

    QString Caption() const { return text(); }
    void SetCaption(const QString& value);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value);
    TButtonTheme ButtonTheme() const { return FButtonTheme; }
    void SetButtonTheme(TButtonTheme value);
    bool Cancel() const { return FCancel; }
    // Read by the window key filter: Escape clicks a Cancel button.
    void SetCancel(bool value) { FCancel = value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool Default() const { return FDefault; }
    // Read by the window key filter: Return or Enter clicks a Default button.
    void SetDefault(bool value) { FDefault = value; }
    TButtonDisplayMode DisplayMode() const { return FDisplayMode; }
    void SetDisplayMode(TButtonDisplayMode value);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    bool DropdownAlways() const { return FDropdownAlways; }
    void SetDropdownAlways(bool value);
    bool DropdownArrow() const { return FDropdownArrow; }
    void SetDropdownArrow(bool value);
    int DropdownArrowWidth() const { return FDropdownArrowWidth; }
    void SetDropdownArrowWidth(int value);
    bool DropdownCombo() const { return FDropdownCombo; }
    void SetDropdownCombo(bool value);
    QMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(QMenu* value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    const QImage& Glyph() const { return FGlyph.Glyph(); }
    void SetGlyph(const QImage& value);
    const QImage& GlyphMask() const { return FGlyph.GlyphMask(); }
    void SetGlyphMask(const QImage& value);
    const QImage& Glyph32A() const { return FGlyph.Glyph32A(); }
    void SetGlyph32A(const QImage& value);
    bool UseGlyph32A() const { return FGlyph.UseGlyph32A(); }
    void SetUseGlyph32A(bool value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    int HelpContext() const { return FHelpContext; }
    // Only stored.
    void SetHelpContext(int value) { FHelpContext = value; }
    bool HighlightWhenDown() const { return FHighlightWhenDown; }
    void SetHighlightWhenDown(bool value);
    int ImageIndex() const { return FGlyph.ImageIndex(); }
    void SetImageIndex(int value);
    TCustomImageList* Images() const { return FGlyph.Images(); }
    void SetImages(TCustomImageList* value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    // A dialog result (an int, so that this header goes beside the message boxes' TModalResult).
    int ModalResult() const { return FModalResult; }
    // A non-zero value ends the enclosing QDialog with it on a click that opens no menu.
    void SetModalResult(int value) { FModalResult = value; }
    bool NoBorder() const { return FNoBorder; }
    void SetNoBorder(bool value);
    bool AlwaysBorder() const { return FAlwaysBorder; }
    void SetAlwaysBorder(bool value);
    TNumGlyphs97 NumGlyphs() const { return FGlyph.NumGlyphs(); }
    void SetNumGlyphs(int value);
    bool OldDisabledStyle() const { return FGlyph.OldDisabledStyle(); }
    void SetOldDisabledStyle(bool value);
    bool Opaque() const { return FOpaque; }
    void SetOpaque(bool value);
    bool Repeating() const { return FRepeating; }
    // RepeatTick checks this on each tick, so turning it off ends a running repeat at the next
    // timeout.
    void SetRepeating(bool value) { FRepeating = value; }
    int RepeatDelay() const { return FRepeatDelay; }
    // Milliseconds from the press to the first repeat; read when the next repeating press starts.
    void SetRepeatDelay(int value) { FRepeatDelay = value; }
    int RepeatInterval() const { return FRepeatInterval; }
    // Milliseconds between later repeats; read on each tick.
    void SetRepeatInterval(int value) { FRepeatInterval = value; }
    bool ShowBorderWhenInactive() const { return FShowBorderWhenInactive; }
    // Lets the button turn hot when no application window is active, and keeps its hot look when
    // the application goes inactive.
    void SetShowBorderWhenInactive(bool value) { FShowBorderWhenInactive = value; }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    bool UseThemes() const { return FUseThemes; }
    void SetUseThemes(bool value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);

    // The linked action: Checked follows Down, the action runs on a click.
    QAction* Action() const { return FAction; }
    void SetAction(QAction* action);

    // Called before every menu opens; it can set showMenu to false to skip the menu, or
    // removeClicks to false so that a press that closes the menu reaches the button.
    TButtonDropdownEvent OnDropdown;

    // Drawing state (TButtonState97) and the inner flags, for the owner's
    // and the tests' eyes.
    TButtonState97 State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }
    // DropdownAlways takes the drop-down path even without a menu; OnDropdown is still called, but
    // no menu opens.
    bool UsesDropdown() const { return FDropdownMenu || FDropdownAlways; }
    // Whether a point lies on the main part (not on a combo arrow part).
    bool PointInMainPart(const QPoint& point) const;

    // Null when no button is hot.
    static TQvToolbarButton97* HotButton();

    // Clicks the button the way a mouse click does.
    virtual void Click();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void MouseEnter();
    void MouseExit();
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    // The click without latching, menus or modal results: OnClick (the
    // clicked signal) and the linked action.
    void BaseClick();

private:
    void MouseEntered();
    void MouseLeft();
    void LeftPress(const QPoint& pos);
    void RepeatTick();
    void StopRepeat();
    void UpdateExclusive();
    void ReleaseFromGroup();
    void DropMenu();
    void WatchWindow();
    bool HandleDialogKey(QKeyEvent* event);
    void ApplyEnabled(bool enabled);
    void ActionChanged();
    void Changed();

    // Holds the glyph images and cached pictures, and repaints the button through its OnChange
    // handler.
    TButtonGlyph FGlyph;
    TAlignment FAlignment = taCenter;
    bool FAllowAllUp = false;
    TButtonTheme FButtonTheme = tbmToolBar;
    bool FCancel = false;
    TColor FColor = clBtnFace;
    bool FDefault = false;
    TButtonDisplayMode FDisplayMode = dmBoth;
    bool FDown = false;
    bool FDropdownAlways = false;
    bool FDropdownArrow = true;
    // Kept at 7 or more by its setter.
    int FDropdownArrowWidth = 9;
    bool FDropdownCombo = false;
    // A QPointer, so a deleted menu reads as null and UsesDropdown turns false.
    QPointer<QMenu> FDropdownMenu;
    bool FFlat = true;
    int FGroupIndex = 0;
    int FHelpContext = 0;
    bool FHighlightWhenDown = true;
    TButtonLayout FLayout = blGlyphLeft;
    // -1 is the lowest value the setter accepts.
    int FMargin = -1;
    int FModalResult = 0;
    bool FNoBorder = false;
    bool FAlwaysBorder = false;
    bool FOpaque = true;
    bool FRepeating = false;
    int FRepeatDelay = 400;
    int FRepeatInterval = 100;
    bool FShowBorderWhenInactive = false;
    int FSpacing = 4;
    bool FUseThemes = true;
    bool FWordWrap = false;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionLink;
    // Set while the button and its action update each other, to break the loop between them.
    bool FUpdatingAction = false;

    TButtonState97 FState = bsUp;
    bool FMouseInControl = false;
    // True from a left press on the main part until the release, disabling or a right release; a
    // drop-down press never sets it.
    bool FMouseIsDown = false;
    // True only from LeftPress until the click it starts returns.
    bool FDropdownPressed = false;
    // True while Click runs, so that MouseLeft keeps the pressed look.
    bool FInClick = false;
    bool FRemoveClicks = false;
    QPoint FLastMousePos;
    // A child of the button, created on the first repeating press and deleted by StopRepeat.
    QTimer* FRepeatTimer = nullptr;
    QPointer<QWidget> FWatchedWindow;
    // Set only while DropMenu's exec runs; the filter ignores presses otherwise.
    QPointer<QMenu> FOpenMenu;
    // Timestamp of the press that closed the menu; mousePressEvent drops the matching press once.
    std::optional<quint64> FMenuClosingPress;
};

// The click opens a font dialog after the normal click.
class TQvFontButton97 : public TQvToolbarButton97 {
    Q_OBJECT
public:
    explicit TQvFontButton97(QWidget* parent = nullptr);

    const QFont& CustomFont() const { return FCustomFont; }
    void SetCustomFont(const QFont& value);
    // The font's colour, which a QFont does not carry; chosen in the same dialog.
    TColor CustomFontColor() const { return FCustomFontColor; }
    void SetCustomFontColor(TColor value);

    void Click() override;

signals:
    void CustomFontChanged();
    void CustomFontColorChanged();

private:
    QFont FCustomFont;
    // Changed only through the dialog or its setter.
    TColor FCustomFontColor = clWindowText;
};
