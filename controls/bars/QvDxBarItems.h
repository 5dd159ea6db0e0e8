#pragma once
// Items of the program's tool bars and menus: buttons that draw 32-bit
// glyphs with their alpha channel (with disabled, greyed and raised hot
// looks), an owner-drawn track bar, a spin edit with a glyph button, and a
// recent-files list with a display-text hook. Each item is a QAction; the
// items shown by a widget make one control per place they are put.
// GUI thread only.

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QWidgetAction>

#include <functional>

#include "controls/buttons/QvGraphUtils.h"
#include "platform/vcl/GraphicsQt.h"

class QLineEdit;
class QMenu;
class QTimer;

// ---- Pure rules -------------------------------------------------------------------------------

// What the bar asks of a glyph.
struct TBarGlyphLook {
    bool Enabled = true;
    bool Greyed = false; // a grey glyph while enabled
    bool HotRaised = false; // selected in a flat style
    bool Pressed = false;
};

// Draws a 32-bit glyph into glyphRect of dest on the background colour:
// grey when asked, raised one pixel up-left over a shadow one pixel
// down-right for the hot look, grey and lightened by lightAmount and faded
// by alphaAmount when disabled.
void DrawBarButtonGlyph(QImage& dest, const QRect& glyphRect, const QColor& background, const QImage& glyph,
    const TBarGlyphLook& look, int lightAmount, int alphaAmount);

struct TTrackBarGeometry {
    QRect Track; // 5 pixels high
    QRect Thumb; // 5 wide, 9 high
};

// Track and thumb of a track bar control of the given size; leftIndent
// already includes the menu shift. A track bar with Max <= 0 or no room
// for its track has the thumb at the track's left end.
TTrackBarGeometry TrackBarGeometry(const QSize& control, int leftIndent, int rightIndent, int position, int max);
// The position for a point x on the track (halves to even), before the
// clamp to Min..Max; min when Max <= 0 or the track has no width.
int TrackBarPositionFromX(int x, const QRect& track, int min, int max);

struct TSpinEditParts {
    bool Visible = false;
    QRect Area; // all buttons
    QRect Up; // part 1
    QRect Down; // part 2
    QRect Glyph; // part 3
    int ArrowSize = 0;
};
// The button parts at the right end of a spin edit item's rectangle.
TSpinEditParts SpinEditParts(const QRect& item, int glyphButtonWidth);

// ---- Bar buttons ------------------------------------------------------------------------------

class TQvBarButton : public QAction {
    Q_OBJECT
public:
    explicit TQvBarButton(QObject* parent = nullptr);

    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& value);
    bool ProcessAlphaChannel() const { return FProcessAlphaChannel; }
    void SetProcessAlphaChannel(bool value);
    TPixelComponentAmount DisabledLightAmount() const { return FDisabledLightAmount; }
    void SetDisabledLightAmount(TPixelComponentAmount value);
    TPixelComponentAmount DisabledAlphaAmount() const { return FDisabledAlphaAmount; }
    void SetDisabledAlphaAmount(TPixelComponentAmount value);

    // Whether the button draws its glyph itself (a 32-bit glyph with alpha
    // processing on) rather than leaving it to Qt.
    bool DrawsOwnGlyph() const;

private:
    void UpdateIcon();

    QImage FGlyph;
    bool FProcessAlphaChannel = true;
    TPixelComponentAmount FDisabledLightAmount = 30;
    TPixelComponentAmount FDisabledAlphaAmount = -50;
};

class TQvBarLargeButton : public TQvBarButton {
    Q_OBJECT
public:
    using TQvBarButton::TQvBarButton;
};

// ---- Track bar --------------------------------------------------------------------------------

enum TQvTrackBarStyle { tsStandard, tsFlat, tsUltraFlat };

class TQvTrackBarItemControl;

class TQvTrackBarItem : public QWidgetAction {
    Q_OBJECT
public:
    explicit TQvTrackBarItem(QObject* parent = nullptr);

    int LeftIndent() const { return FLeftIndent; }
    void SetLeftIndent(int value);
    int RightIndent() const { return FRightIndent; }
    void SetRightIndent(int value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    int Height() const { return FHeight; }
    void SetHeight(int value);
    int MenuHorzShift() const { return FMenuHorzShift; }
    void SetMenuHorzShift(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    TQvTrackBarStyle Style() const { return FStyle; }
    void SetStyle(TQvTrackBarStyle value);
    TColor TrackColor() const { return FTrackColor; }
    void SetTrackColor(TColor value);
    TColor ThumbColor() const { return FThumbColor; }
    void SetThumbColor(TColor value);
    TColor ThumbHighlightColor() const { return FThumbHighlightColor; }
    void SetThumbHighlightColor(TColor value);
    TColor ThumbPressedColor() const { return FThumbPressedColor; }
    void SetThumbPressedColor(TColor value);

    std::function<void(QObject* sender)> OnChange;

    // Repaints every control of the item.
    void UpdateControls();
    // The controls that show the item, one per place it is put.
    QList<QWidget*> Controls() const { return createdWidgets(); }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    void Resize();

    int FLeftIndent = 7;
    int FRightIndent = 7;
    int FWidth = 70;
    int FHeight = 16;
    int FMenuHorzShift = 16;
    int FPosition = 0;
    int FMin = 0;
    int FMax = 10;
    TQvTrackBarStyle FStyle = tsUltraFlat;
    TColor FTrackColor = clWindow;
    TColor FThumbColor = clBtnFace;
    TColor FThumbHighlightColor = 0xC0C0C0;
    TColor FThumbPressedColor = 0xC0C0C0;
};

class TQvTrackBarItemControl : public QWidget {
    Q_OBJECT
public:
    TQvTrackBarItemControl(TQvTrackBarItem* item, bool inMenu, QWidget* parent);

    TTrackBarGeometry Geometry() const;
    bool Dragging() const { return FDragging; }
    bool HotThumb() const { return FHotThumb; }
    bool InMenu() const { return FInMenu; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetPositionFromX(int x);

    TQvTrackBarItem* FItem;
    bool FInMenu;
    bool FDragging = false;
    bool FHotThumb = false;
};

// ---- Spin edit --------------------------------------------------------------------------------

class TQvBarSpinEdit : public QWidgetAction {
    Q_OBJECT
public:
    explicit TQvBarSpinEdit(QObject* parent = nullptr);

    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& value);
    int GlyphButtonWidth() const { return FGlyphButtonWidth; }
    void SetGlyphButtonWidth(int value);
    double Value() const { return FValue; }
    void SetValue(double value);
    double Increment() const { return FIncrement; }
    void SetIncrement(double value) { FIncrement = value; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value);
    int Width() const { return FWidth; }
    void SetWidth(int value) { FWidth = value; }

    // A completed click on the glyph button.
    std::function<void(QObject* sender)> OnGlyphButtonClick;
    // A spin button stepped the value (sebBackward / sebForward).
    std::function<void(QObject* sender, int button)> OnButtonClick;
    std::function<void(QObject* sender)> OnChange;

    void UpdateControls();
    QList<QWidget*> Controls() const { return createdWidgets(); }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QImage FGlyph;
    int FGlyphButtonWidth = 20;
    double FValue = 0;
    double FIncrement = 1;
    double FMinValue = 0;
    double FMaxValue = 0; // no limits while Min and Max are both 0
    int FWidth = 100;
};

class TQvBarSpinEditControl : public QWidget {
    Q_OBJECT
public:
    enum TPart { spNone = 0, spUp = 1, spDown = 2, spGlyph = 3 };

    TQvBarSpinEditControl(TQvBarSpinEdit* item, QWidget* parent);

    TSpinEditParts Parts() const;
    TPart PressedPart() const { return FPressedPart; }
    bool PressedShown() const { return FPressedShown; }
    QLineEdit* Edit() const { return FEdit; }
    // The value typed in the edit goes to the item.
    void CommitText();
    void UpdateText();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPart PartAt(const QPoint& point) const;
    void Step(TPart part);
    void Stop();
    void TimerFired();

    TQvBarSpinEdit* FItem;
    QLineEdit* FEdit;
    TPart FPressedPart = spNone;
    bool FPressedShown = false;
    QTimer* FTimer = nullptr;
    int FTimerId = 0; // 0 none, 1 first delay, 2 repeat
};

// ---- Recent-files list ------------------------------------------------------------------------

class TQvBarMRUListItem : public QObject {
    Q_OBJECT
public:
    explicit TQvBarMRUListItem(QObject* parent = nullptr);

    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& value);
    int MaxItemCount() const { return FMaxItemCount; }
    void SetMaxItemCount(int value);
    // Puts text at the top (moving it there when listed).
    void AddItem(const QString& text);
    void RemoveItem(const QString& text);

    // The text shown for an entry.
    QString DisplayText(int index) const;
    // Replaces the entries of a menu after the given action (or all).
    void FillMenu(QMenu* menu);

    // (Sender, var Text)
    std::function<void(QObject* sender, QString& text)> OnGetDisplayText;

signals:
    void Click(int index);

private:
    QStringList FItems;
    int FMaxItemCount = 4;
};
