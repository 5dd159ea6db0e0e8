/*
 * Provides the bar items: buttons as QActions whose icons draw 32-bit glyphs in greyed or
 * raised-hot looks through their own icon engine, a track-bar widget action, a spin-edit widget
 * action with auto-repeating arrows and a glyph button, and a recent-files list that fills a menu.
 * Layout and glyph composition live in the free functions, which the controls call again on each
 * paint and mouse event instead of caching results. Each widget action holds the settings, and its
 * created controls read them back through FItem. Every setter then refreshes those controls
 * through UpdateControls or Resize.
 */
#include "controls/bars/QvDxBarItems.h"

#include <QApplication>
#include <QIconEngine>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <qdrawutil.h>

#include <cmath>

// ---- Pure rules -------------------------------------------------------------------------------

void DrawBarButtonGlyph(QImage& dest, const QRect& glyphRect, const QColor& background, const QImage& glyph,
    const TBarGlyphLook& look, int lightAmount, int alphaAmount)
{
    // A null glyph or an empty target draws nothing.
    if (glyph.isNull() || glyphRect.isEmpty())
        return;
    const int w = glyph.width();
    const int h = glyph.height();
    // The glyph is composed on an opaque copy of the background, at the glyph's own size, then
    // scaled into glyphRect.
    QImage work(w, h, QImage::Format_ARGB32);
    work.fill(background);
    QImage copy = glyph.convertToFormat(QImage::Format_ARGB32);
    QRect rect(0, 0, w, h);
    if (look.Enabled) {
        if (look.Greyed)
            GrayBitmap32(copy);
        // Raised hot look: the glyph moves up and left by one, and its shadow lands at (+1,+1)
        // from the unmoved place, since (-1,-1) translated by (2,2) is (1,1).
        if (look.HotRaised && !look.Pressed) {
            rect.translate(-1, -1);
            QImage shadow = copy;
            ColorizeBitmap32(shadow, clBtnShadow, 0);
            DrawAlphaBitmap(work, rect.translated(2, 2), shadow);
        }
    } else {
        // Disabled: greyed, then lightened and faded by the given amounts.
        GrayBitmap32(copy);
        AdjustBitmap32Pixels(copy, lightAmount, alphaAmount);
    }
    DrawAlphaBitmap(work, rect, copy);

    QPainter painter(&dest);
    painter.fillRect(glyphRect, background);
    painter.drawImage(glyphRect, work);
}

TTrackBarGeometry TrackBarGeometry(const QSize& control, int leftIndent, int rightIndent, int position, int max)
{
    TTrackBarGeometry g;
    const int left = leftIndent;
    const int right = control.width() - rightIndent;
    // The track is 5 px high and centred vertically; its width is clamped at 0. Example: a 100 x
    // 20 control with indents 10 and 10 gives x 10, y 7, width 80.
    g.Track = QRect(QPoint(left, (control.height() - 5) / 2), QSize(std::max(right - left, 0), 5));
    const int trackWidth = right - left;
    int centre = left;
    if (max > 0 && trackWidth > 0)
        centre = left + int(std::nearbyint(double(position) * trackWidth / max));
    g.Thumb = QRect(centre - 2, (control.height() - 9) / 2, 5, 9);
    return g;
}

int TrackBarPositionFromX(int x, const QRect& track, int min, int max)
{
    const int trackWidth = track.width();
    // A degenerate track or max gives min.
    if (max <= 0 || trackWidth <= 0)
        return min;
    x = std::clamp(x, track.left(), track.left() + trackWidth);
    // Maps the clamped x onto 0 to max across the track. Example: track left 10, width 80, max
    // 100, x 50 gives 40 * 100 / 80 = 50; x 95 clamps to 90 and gives 100.
    return int(std::nearbyint(double(x - track.left()) * max / trackWidth));
}

TSpinEditParts SpinEditParts(const QRect& item, int glyphButtonWidth)
{
    TSpinEditParts parts;
    // Example: height 20 gives s = (10 - 2) / 2 = 4, and with a 16 px glyph button the area is 16
    // + 3 + 16 = 35 wide.
    const int s = (item.height() / 2 - 2) / 2;
    const int areaWidth = 4 * s + 3 + glyphButtonWidth;
    parts.ArrowSize = s;
    // The buttons are shown only when they take less than half the item; with that 35 px area a 70
    // px item keeps them hidden.
    if (item.width() / 2 <= areaWidth)
        return parts;
    parts.Visible = true;
    // The area sits flush with the item's right edge.
    parts.Area = QRect(item.right() + 1 - areaWidth, item.top(), areaWidth, item.height());
    const QRect spin(parts.Area.left(), item.top(), areaWidth - glyphButtonWidth, item.height());
    parts.Up = QRect(spin.left(), spin.top(), spin.width(), spin.height() / 2);
    // Down gets the odd pixel: a height of 21 gives up 10, down 11.
    parts.Down = QRect(spin.left(), spin.top() + spin.height() / 2, spin.width(), spin.height() - spin.height() / 2);
    parts.Glyph = QRect(spin.right() + 1, item.top(), glyphButtonWidth, item.height());
    return parts;
}

// ---- Bar buttons ------------------------------------------------------------------------------

namespace {

// Draws a bar button's 32-bit glyph in the looks the bar asks for through
// the icon modes: disabled, and the raised hot look when active outside a
// menu.
class BarGlyphEngine : public QIconEngine {
public:
    // A QPointer, so that an engine outliving its button paints nothing instead of touching it.
    explicit BarGlyphEngine(QPointer<TQvBarButton> button)
        : FButton(button)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (!FButton)
            return;
        const QImage glyph = FButton->Glyph();
        TBarGlyphLook look;
        look.Enabled = mode != QIcon::Disabled;
        // pixmap() paints into an image, which is not a widget; the cast then gives null, and
        // Active mode still draws the hot look there.
        const auto* device = dynamic_cast<QWidget*>(painter->device());
        look.HotRaised = mode == QIcon::Active && !qobject_cast<const QMenu*>(device);
        look.Pressed = FButton->isChecked();
        // The bar's background shows through: compose on transparency.
        QImage layer(glyph.size(), QImage::Format_ARGB32);
        layer.fill(0);
        QImage copy = glyph.convertToFormat(QImage::Format_ARGB32);
        QRect glyphRect(QPoint(0, 0), glyph.size());
        QPainter p(&layer);
        // Unlike DrawBarButtonGlyph, only disabled greys here; look.Greyed is not consulted.
        if (!look.Enabled) {
            GrayBitmap32(copy);
            AdjustBitmap32Pixels(copy, FButton->DisabledLightAmount(), FButton->DisabledAlphaAmount());
        } else if (look.HotRaised && !look.Pressed) {
            glyphRect.translate(-1, -1);
            QImage shadow = copy;
            ColorizeBitmap32(shadow, clBtnShadow, 0);
            p.drawImage(glyphRect.translated(2, 2), shadow);
        }
        p.drawImage(glyphRect, copy);
        p.end();
        // The transparent layer is scaled into the requested rect.
        painter->drawImage(rect, layer);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Starts transparent, so that only the glyph's pixels show.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (!FButton)
            return size;
        // Never larger than the glyph itself.
        return FButton->Glyph().size().boundedTo(size);
    }

    // A clone reads the same button.
    QIconEngine* clone() const override { return new BarGlyphEngine(FButton); }

private:
    QPointer<TQvBarButton> FButton;
};

} // namespace

TQvBarButton::TQvBarButton(QObject* parent)
    : QAction(parent)
{
}

bool TQvBarButton::DrawsOwnGlyph() const
{
    // Only a 32-bit glyph with alpha processing on goes through the engine.
    return FProcessAlphaChannel && !FGlyph.isNull() && FGlyph.depth() == 32;
}

void TQvBarButton::UpdateIcon()
{
    // No glyph clears the icon; a 32-bit glyph with alpha gets the engine; anything else is a
    // plain pixmap.
    if (FGlyph.isNull())
        setIcon(QIcon());
    else if (DrawsOwnGlyph())
        setIcon(QIcon(new BarGlyphEngine(this)));
    else
        setIcon(QIcon(QPixmap::fromImage(FGlyph)));
}

void TQvBarButton::SetGlyph(const QImage& value)
{
    FGlyph = value;
    UpdateIcon();
}

void TQvBarButton::SetProcessAlphaChannel(bool value)
{
    // An unchanged value skips the icon rebuild.
    if (FProcessAlphaChannel == value)
        return;
    FProcessAlphaChannel = value;
    UpdateIcon();
}

void TQvBarButton::SetDisabledLightAmount(TPixelComponentAmount value)
{
    FDisabledLightAmount = value;
    UpdateIcon();
}

void TQvBarButton::SetDisabledAlphaAmount(TPixelComponentAmount value)
{
    FDisabledAlphaAmount = value;
    UpdateIcon();
}

// ---- Track bar --------------------------------------------------------------------------------

TQvTrackBarItem::TQvTrackBarItem(QObject* parent)
    : QWidgetAction(parent)
{
}

void TQvTrackBarItem::UpdateControls()
{
    // Every control this action created, toolbar and menu copies alike, repaints.
    for (QWidget* control : createdWidgets())
        control->update();
}

void TQvTrackBarItem::Resize()
{
    for (QWidget* control : createdWidgets()) {
        // updateGeometry makes the layouts ask for sizeHint again after a size setting changes.
        control->updateGeometry();
        control->update();
    }
}

void TQvTrackBarItem::SetLeftIndent(int value)
{
    FLeftIndent = value;
    Resize();
}
void TQvTrackBarItem::SetRightIndent(int value)
{
    FRightIndent = value;
    Resize();
}
void TQvTrackBarItem::SetWidth(int value)
{
    FWidth = value;
    Resize();
}
void TQvTrackBarItem::SetHeight(int value)
{
    FHeight = value;
    Resize();
}
void TQvTrackBarItem::SetMenuHorzShift(int value)
{
    FMenuHorzShift = value;
    UpdateControls();
}
void TQvTrackBarItem::SetMin(int value)
{
    FMin = value;
    UpdateControls();
}
void TQvTrackBarItem::SetMax(int value)
{
    FMax = value;
    UpdateControls();
}
void TQvTrackBarItem::SetStyle(TQvTrackBarStyle value)
{
    FStyle = value;
    UpdateControls();
}
void TQvTrackBarItem::SetTrackColor(TColor value)
{
    FTrackColor = value;
    UpdateControls();
}
void TQvTrackBarItem::SetThumbColor(TColor value)
{
    FThumbColor = value;
    UpdateControls();
}
void TQvTrackBarItem::SetThumbHighlightColor(TColor value)
{
    FThumbHighlightColor = value;
    UpdateControls();
}
void TQvTrackBarItem::SetThumbPressedColor(TColor value)
{
    FThumbPressedColor = value;
    UpdateControls();
}

void TQvTrackBarItem::SetPosition(int value)
{
    // Clamps to [min, max(min, max)], so a max below min collapses to min (min 10, max 5 gives
    // 10). OnChange fires only on a real change and before the repaint; SetMin and SetMax do not
    // clamp again.
    value = std::clamp(value, FMin, std::max(FMin, FMax));
    if (value == FPosition)
        return;
    FPosition = value;
    if (OnChange)
        OnChange(this);
    UpdateControls();
}

QWidget* TQvTrackBarItem::createWidget(QWidget* parent)
{
    // A control inside a menu is widened and indented by MenuHorzShift.
    return new TQvTrackBarItemControl(this, qobject_cast<QMenu*>(parent) != nullptr, parent);
}

TQvTrackBarItemControl::TQvTrackBarItemControl(TQvTrackBarItem* item, bool inMenu, QWidget* parent)
    : QWidget(parent)
    , FItem(item)
    , FInMenu(inMenu)
{
    setMouseTracking(true);
    // A fixed policy, so the control keeps its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TQvTrackBarItemControl::sizeHint() const
{
    return QSize(FItem->Width() + (FInMenu ? FItem->MenuHorzShift() : 0), FItem->Height());
}

TTrackBarGeometry TQvTrackBarItemControl::Geometry() const
{
    const int shift = FInMenu ? FItem->MenuHorzShift() : 0;
    // The menu shift moves only the left indent.
    return TrackBarGeometry(size(), FItem->LeftIndent() + shift, FItem->RightIndent(), FItem->Position(), FItem->Max());
}

namespace {

// A frame drawn the way GDI draws its lines: (L, T, R, B) inclusive; the
// left and top lines in a, the right and bottom lines in b. Returns the
// inside.
QRect Frame(QPainter& p, const QRect& r, const QColor& a, const QColor& b)
{
    const int l = r.left(), t = r.top(), rt = r.right(), bt = r.bottom();
    p.fillRect(QRect(l, t, 1, bt - t + 1), a); // (L, T)-(L, B + 1)
    p.fillRect(QRect(l, t, rt - l + 1, 1), a); // (L, T)-(R + 1, T)
    // A line of one pixel or less skips the right and bottom edges; the returned inside is the
    // rect shrunk by one on each side, so nested calls draw two-pixel bevels.
    if (bt - t - 1 > 0)
        p.fillRect(QRect(rt, t + 1, 1, bt - t - 1), b); // (R, T + 1)-(R, B)
    if (rt - l > 0)
        p.fillRect(QRect(l + 1, bt, rt - l, 1), b); // (L + 1, B)-(R + 1, B)
    return QRect(QPoint(l + 1, t + 1), QPoint(rt - 1, bt - 1));
}

} // namespace

void TQvTrackBarItemControl::paintEvent(QPaintEvent*)
{
    const QPalette pal = palette();
    const auto color = [&pal](TColor c) { return ColorToQColor(c, &pal); };
    // Drawn into an image first, then copied to the widget in one go.
    QImage buffer(size(), QImage::Format_ARGB32);
    buffer.fill(pal.color(backgroundRole()));
    QPainter p(&buffer);

    // Disabled when either the widget or its action is disabled.
    const bool disabled = !isEnabled() || !FItem->isEnabled();
    const TTrackBarGeometry g = Geometry();
    const TQvTrackBarStyle style = FItem->Style();

    // Track: the right edge one pixel inside.
    if (g.Track.width() > 0) {
        p.fillRect(g.Track, color(disabled ? clBtnShadow : FItem->TrackColor()));
        // The framed track ends one pixel before the filled track.
        const QRect track(g.Track.topLeft(), QPoint(g.Track.right() - 1, g.Track.bottom()));
        switch (style) {
        case tsStandard:
            Frame(p, Frame(p, track, color(clBtnShadow), color(clWindow)), color(clWindowFrame), color(clBtnFace));
            break;
        case tsFlat:
            Frame(p, Frame(p, track, color(clBtnShadow), color(clWindow)), color(clBtnFace), color(clBtnFace));
            break;
        case tsUltraFlat:
            Frame(p, track, color(clWindowFrame), color(clWindowFrame));
            break;
        }
    }

    // Thumb.
    TColor thumbColor = FItem->ThumbColor();
    // Disabled wins over dragging, and dragging over hot.
    if (disabled)
        thumbColor = clBtnShadow;
    else if (FDragging)
        thumbColor = FItem->ThumbPressedColor();
    else if (FHotThumb)
        thumbColor = FItem->ThumbHighlightColor();
    QRect inside;
    switch (style) {
    case tsStandard:
        inside
            = Frame(p, Frame(p, g.Thumb, color(clWindow), color(clWindowFrame)), color(clBtnFace), color(clBtnShadow));
        break;
    case tsFlat:
        inside = Frame(p, g.Thumb, color(clWindow), color(clBtnShadow));
        break;
    case tsUltraFlat:
        inside = Frame(p, g.Thumb, color(clWindowFrame), color(clWindowFrame));
        break;
    }
    // A thumb too small to have an inside gets frames only.
    if (inside.width() > 0 && inside.height() > 0)
        p.fillRect(inside, color(thumbColor));
    p.end();

    QPainter widgetPainter(this);
    widgetPainter.drawImage(0, 0, buffer);
}

void TQvTrackBarItemControl::SetPositionFromX(int x)
{
    // SetPosition clamps the value and fires OnChange.
    FItem->SetPosition(TrackBarPositionFromX(x, Geometry().Track, FItem->Min(), FItem->Max()));
    update();
}

void TQvTrackBarItemControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FItem->isEnabled())
        return;
    const QPoint pos = event->position().toPoint();
    // A press on the thumb starts a drag without moving it; a press elsewhere jumps there.
    if (Geometry().Thumb.contains(pos)) {
        FDragging = true;
        update();
    } else {
        SetPositionFromX(pos.x());
    }
}

void TQvTrackBarItemControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (FDragging) {
        SetPositionFromX(pos.x());
        return;
    }
    // Repaints only when the hot state flips.
    const bool hot = Geometry().Thumb.contains(pos);
    if (hot != FHotThumb) {
        FHotThumb = hot;
        update();
    }
}

void TQvTrackBarItemControl::mouseReleaseEvent(QMouseEvent* event)
{
    FDragging = false;
    // Hot is worked out again at the release point.
    FHotThumb = Geometry().Thumb.contains(event->position().toPoint());
    update();
}

void TQvTrackBarItemControl::leaveEvent(QEvent*)
{
    if (FHotThumb) {
        FHotThumb = false;
        update();
    }
}

// ---- Spin edit --------------------------------------------------------------------------------

TQvBarSpinEdit::TQvBarSpinEdit(QObject* parent)
    : QWidgetAction(parent)
{
}

void TQvBarSpinEdit::UpdateControls()
{
    for (QWidget* control : createdWidgets()) {
        // The cast holds because createWidget makes only this control type.
        static_cast<TQvBarSpinEditControl*>(control)->UpdateText();
        control->update();
    }
}

void TQvBarSpinEdit::SetGlyph(const QImage& value)
{
    FGlyph = value;
    UpdateControls();
}

void TQvBarSpinEdit::SetGlyphButtonWidth(int value)
{
    FGlyphButtonWidth = value;
    // The glyph width changes the size, so the layouts ask again.
    for (QWidget* control : createdWidgets())
        control->updateGeometry();
    UpdateControls();
}

void TQvBarSpinEdit::SetValue(double value)
{
    // Clamps only when a range is set; min and max both 0 mean unbounded.
    if (FMinValue != 0 || FMaxValue != 0)
        value = std::clamp(value, FMinValue, std::max(FMinValue, FMaxValue));
    // An unchanged value still rewrites the controls' text, for instance after rejected input, but
    // fires no OnChange.
    if (value == FValue) {
        UpdateControls();
        return;
    }
    FValue = value;
    UpdateControls();
    if (OnChange)
        OnChange(this);
}

void TQvBarSpinEdit::SetMinValue(double value)
{
    FMinValue = value;
    // The current value is clamped again to the new bound.
    SetValue(FValue);
}

void TQvBarSpinEdit::SetMaxValue(double value)
{
    FMaxValue = value;
    SetValue(FValue);
}

QWidget* TQvBarSpinEdit::createWidget(QWidget* parent)
{
    return new TQvBarSpinEditControl(this, parent);
}

TQvBarSpinEditControl::TQvBarSpinEditControl(TQvBarSpinEdit* item, QWidget* parent)
    : QWidget(parent)
    , FItem(item)
    , FEdit(new QLineEdit(this))
{
    setMouseTracking(true);
    // The filter sees the edit losing focus, which commits the typed text.
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::returnPressed, this, &TQvBarSpinEditControl::CommitText);
    UpdateText();
}

QSize TQvBarSpinEditControl::sizeHint() const
{
    // At least 20 px high.
    return QSize(FItem->Width(), std::max(FEdit->sizeHint().height(), 20));
}

TSpinEditParts TQvBarSpinEditControl::Parts() const
{
    return SpinEditParts(rect(), FItem->GlyphButtonWidth());
}

void TQvBarSpinEditControl::resizeEvent(QResizeEvent*)
{
    const TSpinEditParts parts = Parts();
    // The edit takes the space left of the buttons, or the full width when they are hidden.
    FEdit->setGeometry(0, 0, parts.Visible ? parts.Area.left() : width(), height());
}

void TQvBarSpinEditControl::UpdateText()
{
    // Text being typed is not overwritten.
    if (!FEdit->hasFocus())
        FEdit->setText(QString::number(FItem->Value()));
}

void TQvBarSpinEditControl::CommitText()
{
    bool ok = false;
    // Unparsable text leaves the value as it is; the text is then rewritten from the value either
    // way.
    const double value = FEdit->text().trimmed().toDouble(&ok);
    if (ok)
        FItem->SetValue(value);
    FEdit->setText(QString::number(FItem->Value()));
}

TQvBarSpinEditControl::TPart TQvBarSpinEditControl::PartAt(const QPoint& point) const
{
    const TSpinEditParts parts = Parts();
    if (!parts.Visible)
        return spNone;
    if (parts.Up.contains(point))
        return spUp;
    if (parts.Down.contains(point))
        return spDown;
    if (parts.Glyph.contains(point))
        return spGlyph;
    return spNone;
}

void TQvBarSpinEditControl::Step(TPart part)
{
    // Typed text is committed first, so that the step starts from it.
    CommitText();
    const double delta = part == spUp ? FItem->Increment() : -FItem->Increment();
    FItem->SetValue(FItem->Value() + delta);
    // The handler gets 1 for up and 0 for down.
    if (FItem->OnButtonClick)
        FItem->OnButtonClick(FItem, part == spUp ? 1 : 0);
}

void TQvBarSpinEditControl::mousePressEvent(QMouseEvent* event)
{
    // A second press while one is in progress is ignored.
    if (event->button() != Qt::LeftButton || FPressedPart != spNone)
        return;
    const TPart part = PartAt(event->position().toPoint());
    FPressedPart = part;
    FPressedShown = part != spNone;
    update();
    if (part == spNone)
        return;
    // The glyph part is only shown pressed; only the arrows step, here and in TimerFired.
    if (part == spUp || part == spDown)
        Step(part);
    if (!FTimer) {
        FTimer = new QTimer(this);
        connect(FTimer, &QTimer::timeout, this, &TQvBarSpinEditControl::TimerFired);
    }
    // Two-phase repeat: the first delay is the double-click interval minus 100 ms, at least 1 ms
    // (400 gives 300); later ones are every 100 ms.
    FTimerId = 1;
    FTimer->start(std::max(QGuiApplication::styleHints()->mouseDoubleClickInterval() - 100, 1));
}

void TQvBarSpinEditControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click counts as one more press, so quick clicks each step; the previous release has
    // already reset the press state.
    mousePressEvent(event);
}

void TQvBarSpinEditControl::TimerFired()
{
    if (FTimerId == 1) {
        FTimerId = 2;
        FTimer->start(100);
        return;
    }
    // Repeats only while the cursor is over the pressed arrow.
    if (FPressedShown && (FPressedPart == spUp || FPressedPart == spDown))
        Step(FPressedPart);
}

void TQvBarSpinEditControl::mouseMoveEvent(QMouseEvent* event)
{
    if (FTimerId == 0 || FPressedPart == spNone)
        return;
    // Moving off the pressed part shows it released and pauses the repeat without ending the
    // press.
    const bool over = PartAt(event->position().toPoint()) == FPressedPart;
    if (over != FPressedShown) {
        FPressedShown = over;
        update();
    }
}

void TQvBarSpinEditControl::Stop()
{
    FPressedPart = spNone;
    FPressedShown = false;
    FTimerId = 0;
    if (FTimer)
        FTimer->stop();
    update();
}

void TQvBarSpinEditControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    Stop();
    // A glyph click counts only when the release is over the glyph.
    if (PartAt(event->position().toPoint()) != spGlyph)
        return;
    CommitText();
    // A containing sub-menu closes before the click is reported.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            menu->close();
            break;
        }
    if (FItem->OnGlyphButtonClick)
        FItem->OnGlyphButtonClick(FItem);
}

void TQvBarSpinEditControl::focusOutEvent(QFocusEvent* event)
{
    // Losing focus mid-press cancels the repeat.
    if (FPressedPart != spNone)
        Stop();
    QWidget::focusOutEvent(event);
}

bool TQvBarSpinEditControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEdit && event->type() == QEvent::FocusOut) {
        if (FPressedPart != spNone)
            Stop();
        // Leaving the edit commits its text, as Return does.
        CommitText();
    }
    return QWidget::eventFilter(watched, event);
}

void TQvBarSpinEditControl::paintEvent(QPaintEvent*)
{
    const TSpinEditParts parts = Parts();
    // Hidden buttons draw nothing; the child edit paints itself.
    if (!parts.Visible)
        return;
    QPainter p(this);
    const QPalette pal = palette();
    const bool enabled = isEnabled() && FItem->isEnabled();
    const auto drawButton
        = [&](const QRect& r, bool pressed) { qDrawShadePanel(&p, r, pal, pressed, 1, &pal.brush(QPalette::Button)); };
    drawButton(parts.Up, FPressedPart == spUp && FPressedShown);
    drawButton(parts.Down, FPressedPart == spDown && FPressedShown);
    drawButton(parts.Glyph, FPressedPart == spGlyph && FPressedShown);

    // Arrows: filled triangles sized from s, shifted when pressed.
    const int s = std::max(parts.ArrowSize, 1);
    const auto arrow = [&](const QRect& r, bool up, bool pressed) {
        const QPoint shift = pressed ? QPoint(1, 1) : QPoint(0, 0);
        const QPoint c = r.center() + shift;
        const auto drawTriangle = [&](const QPoint& centre, const QColor& color) {
            for (int row = 0; row < s; ++row) {
                // Example: s = 4 gives rows 1, 3, 5 and 7 wide for up (reversed for down),
                // starting 2 rows above the centre.
                const int half = up ? row : s - 1 - row;
                p.fillRect(QRect(centre.x() - half, centre.y() - s / 2 + row, 2 * half + 1, 1), color);
            }
        };
        if (!enabled) {
            // Disabled arrows are embossed: a highlight offset by (1,1) under a shadow.
            drawTriangle(c + QPoint(1, 1), ColorToQColor(clBtnHighlight, &pal));
            drawTriangle(c, ColorToQColor(clBtnShadow, &pal));
        } else {
            drawTriangle(c, ColorToQColor(clBtnText, &pal));
        }
    };
    arrow(parts.Up, true, FPressedPart == spUp && FPressedShown);
    arrow(parts.Down, false, FPressedPart == spDown && FPressedShown);

    const QImage glyph = FItem->Glyph();
    if (!glyph.isNull()) {
        const QPoint shift = (FPressedPart == spGlyph && FPressedShown) ? QPoint(1, 1) : QPoint(0, 0);
        // The glyph is centred on the glyph button and moves by (1,1) while pressed.
        const QRect target(parts.Glyph.center() - QPoint(glyph.width() / 2, glyph.height() / 2) + shift, glyph.size());
        if (glyph.depth() == 32) {
            QImage work(glyph.size(), QImage::Format_ARGB32);
            TBarGlyphLook look;
            look.Enabled = enabled;
            // A 32-bit glyph is composed on the button colour with fixed disabled amounts 30 and
            // -50; other glyphs are drawn as they are.
            DrawBarButtonGlyph(work, work.rect(), pal.color(QPalette::Button), glyph, look, 30, -50);
            p.drawImage(target, work);
        } else {
            p.drawImage(target, glyph);
        }
    }
}

// ---- Recent-files list ------------------------------------------------------------------------

TQvBarMRUListItem::TQvBarMRUListItem(QObject* parent)
    : QObject(parent)
{
}

void TQvBarMRUListItem::SetItems(const QStringList& value)
{
    // Only the first FMaxItemCount entries are kept.
    FItems = value.mid(0, FMaxItemCount);
}

void TQvBarMRUListItem::SetMaxItemCount(int value)
{
    // A negative count becomes 0, which empties the list.
    FMaxItemCount = std::max(value, 0);
    FItems = FItems.mid(0, FMaxItemCount);
}

void TQvBarMRUListItem::AddItem(const QString& text)
{
    // Newest first with duplicates removed. Example, max 3: a, b, c plus b gives b, a, c; adding d
    // then gives d, b, a.
    FItems.removeAll(text);
    FItems.prepend(text);
    FItems = FItems.mid(0, FMaxItemCount);
}

void TQvBarMRUListItem::RemoveItem(const QString& text)
{
    FItems.removeAll(text);
}

QString TQvBarMRUListItem::DisplayText(int index) const
{
    // An index out of range gives an empty string, which the handler may still replace.
    QString text = FItems.value(index);
    if (OnGetDisplayText)
        OnGetDisplayText(const_cast<TQvBarMRUListItem*>(this), text);
    return text;
}

void TQvBarMRUListItem::FillMenu(QMenu* menu)
{
    // Only the entries this method added before, marked by mruIndex, are removed; new ones are
    // appended after the menu's other actions.
    for (QAction* action : menu->actions())
        if (action->property("mruIndex").isValid()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    for (int i = 0; i < FItems.size(); ++i) {
        QAction* action = menu->addAction(DisplayText(i));
        action->setProperty("mruIndex", i);
        // Click carries the row index, not the text.
        connect(action, &QAction::triggered, this, [this, i] { emit Click(i); });
    }
}
