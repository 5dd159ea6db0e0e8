/*
 * Implements a picture view widget that can scroll, zoom, stretch, fit, centre or tile one picture
 * over a configurable background. TBackgroundProperties holds the background settings and reports
 * every real change through OnChange. TImagePanelScrollBar stores no position of its own and
 * forwards to the panel's offsets and Qt bars. TCustomImagePanelLite owns the TPicture and
 * computes a Layout (available area, which bars are needed, placed rectangle) from scale_ and the
 * mode flags. It keeps horzOffset_ and vertOffset_ in step with the Qt bars, and each paint
 * renders into an off-screen QImage before copying it to the viewport. Settings and picture
 * changes flow through PictureChanged, then UpdateScrollPositions, then Changed, which drops the
 * cache, bumps pictureVersion_ and requests a repaint.
 */
#include "imaging/panel/ImagePanelLite.h"

#include "imaging/core/QvGradientFill.h"
#include "imaging/core/QvGraphicUtils.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcImagePanel, "tessaro.imaging.imagepanel")

namespace {

// Round as the design's arithmetic does: halves to even. Extreme zooms stay within int range.
int RoundHalfEven(double value)
{
    // Clamping to plus or minus 2^30 keeps the int conversion defined. Under the default rounding
    // mode, nearbyint turns 2.5 into 2 and 3.5 into 4.
    constexpr double limit = 1 << 30;
    return int(std::nearbyint(std::clamp(value, -limit, limit)));
}

TRect Shifted(const TRect& rect, int dx, int dy)
{
    return TRect { rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy };
}

} // namespace

// ---- TBackgroundProperties ---------------------------------------------------------------------

namespace ImagePanelLite {

TBackgroundProperties::TBackgroundProperties()
    : picture_(std::make_unique<TPicture>())
{
    // Every change of the owned picture, including one made through Assign or SetPicture, is
    // reported as a change of the properties.
    picture_->OnChange = [this](TObject*) { Changed(); };
}

TBackgroundProperties::~TBackgroundProperties()
{
    // The callback captures this, so it is cleared before the owned picture is destroyed after
    // this body.
    picture_->OnChange = nullptr;
}

void TBackgroundProperties::Assign(const TPersistent* Source)
{
    // Only another TBackgroundProperties is copied field by field. Any other source goes to the
    // base class's Assign.
    const auto* source = dynamic_cast<const TBackgroundProperties*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    backgroundType_ = source->backgroundType_;
    gradientBeginColor_ = source->gradientBeginColor_;
    gradientEndColor_ = source->gradientEndColor_;
    gradientFillStyle_ = source->gradientFillStyle_;
    picture_->Assign(source->picture_.get()); // fires Changed through the picture
    // Changed runs once more after all fields are set, so listeners hear about the colours and
    // type even when the picture's Assign reports nothing.
    Changed();
}

void TBackgroundProperties::SetBackgroundType(TBackgroundType Value)
{
    // An unchanged value reports nothing, so listeners hear only real changes. The other setters
    // follow the same rule.
    if (Value == backgroundType_)
        return;
    backgroundType_ = Value;
    Changed();
}

void TBackgroundProperties::SetGradientBeginColor(TColor Value)
{
    if (Value == gradientBeginColor_)
        return;
    gradientBeginColor_ = Value;
    Changed();
}

void TBackgroundProperties::SetGradientEndColor(TColor Value)
{
    if (Value == gradientEndColor_)
        return;
    gradientEndColor_ = Value;
    Changed();
}

void TBackgroundProperties::SetGradientFillStyle(TGradientFillStyle Value)
{
    if (Value == gradientFillStyle_)
        return;
    gradientFillStyle_ = Value;
    Changed();
}

void TBackgroundProperties::SetPicture(TPicture* Value)
{
    // The owned TPicture is never replaced. A null value clears its graphic, and either way its
    // OnChange reports the change.
    if (Value)
        picture_->Assign(Value);
    else
        picture_->SetGraphic(nullptr);
}

void TBackgroundProperties::Changed()
{
    if (OnChange)
        OnChange(this);
}

} // namespace ImagePanelLite

using namespace ImagePanelLite;

// ---- TImagePanelScrollBar ----------------------------------------------------------------------

TImagePanelScrollBar::TImagePanelScrollBar(TCustomImagePanelLite* Panel, Qt::Orientation Kind)
    : panel_(Panel)
    , kind_(Kind)
{
}

void TImagePanelScrollBar::Assign(const TPersistent* Source)
{
    const auto* source = dynamic_cast<const TImagePanelScrollBar*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Copying through the setters keeps the panel's layout and its Qt bar in step with the new
    // values.
    SetVisible(source->Visible());
    SetPosition(source->Position());
    SetIncrement(source->Increment());
}

void TImagePanelScrollBar::SetIncrement(int Value)
{
    // Negative increments are stored as 0, and the Qt bar gets the same step.
    increment_ = std::max(Value, 0);
    panel_->Bar(kind_)->setSingleStep(increment_);
}

int TImagePanelScrollBar::Position() const
{
    // The position is the panel's offset, so it stays correct after the panel clamps or resets it.
    return panel_->Offset(kind_);
}

void TImagePanelScrollBar::SetPosition(int Value)
{
    panel_->SetOffset(kind_, Value);
}

void TImagePanelScrollBar::SetTracking(bool Value)
{
    tracking_ = Value;
    panel_->Bar(kind_)->setTracking(Value);
}

void TImagePanelScrollBar::SetVisible(bool Value)
{
    if (Value == visible_)
        return;
    visible_ = Value;
    // Showing or hiding a bar changes the available area. The offsets are therefore clamped
    // against the new layout before the Qt bars are set.
    const auto layout = panel_->ComputeLayout();
    panel_->ClampOffsets(layout);
    panel_->ApplyLayout(layout);
    panel_->viewport()->update();
}

// ---- TCustomImagePanelLite ---------------------------------------------------------------------

TCustomImagePanelLite::TCustomImagePanelLite(QWidget* Owner)
    : QAbstractScrollArea(Owner)
    , picture_(std::make_unique<TPicture>())
    , background_(std::make_unique<TBackgroundProperties>())
    , horzScrollBar_(std::make_unique<TImagePanelScrollBar>(this, Qt::Horizontal))
    , vertScrollBar_(std::make_unique<TImagePanelScrollBar>(this, Qt::Vertical))
    , color_(clBtnFace)
{
    resize(185, 100);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Qt's automatic policy is never used: ApplyLayout switches each bar fully on or off from the
    // computed layout.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QScrollBar* bar : { horizontalScrollBar(), verticalScrollBar() }) {
        bar->setSingleStep(8);
        bar->setTracking(true);
    }
    // The panel paints every pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // The picture, progress and background callbacks all capture this, and the destructor clears
    // each of them first.
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
    picture_->OnProgress = [this](TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                  const TRect& R, const QString& Msg) {
        PictureProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
    };
    // A background change only needs a fresh render. Layout and offsets do not depend on it.
    background_->OnChange = [this](TObject*) {
        DropCache();
        viewport()->update();
    };
}

void TCustomImagePanelLite::PictureProgress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                            const TRect& R, const QString& Msg)
{
    // A picture that is still loading may ask for an immediate redraw. This is skipped while a
    // paint runs, so repaint is never entered from inside paintEvent. Bumping the version makes
    // ScaledPicture rebuild its copy.
    if (RedrawNow && !painting_) {
        DropCache();
        ++pictureVersion_;
        viewport()->repaint();
    }
    if (OnProgress)
        OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

TCustomImagePanelLite::~TCustomImagePanelLite()
{
    // Setting destroying_ makes PictureChanged return at once while the picture is released below.
    destroying_ = true;
    picture_->OnChange = nullptr;
    picture_->OnProgress = nullptr;
    background_->OnChange = nullptr;
    // The picture's site is cleared only while it still points at this panel.
    if (auto object = QueryGraphicInterface<IGraphicObject>(GraphicUnknown()); object && object->GetSite() == this)
        object->SetSite(nullptr);
    picture_.reset();
    background_.reset();
    DropCache();
}

HRESULT TCustomImagePanelLite::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown is answered through the IGraphicSite base, and IPersist through IPersistFile, so
    // each identifier maps to one fixed base pointer.
    if (iid == IUnknown::IID || iid == IGraphicSite::IID) {
        *object = static_cast<IGraphicSite*>(this);
        return S_OK;
    }
    if (iid == IPersist::IID || iid == IPersistFile::IID) {
        *object = static_cast<IPersistFile*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TCustomImagePanelLite::GetClassID(CLSID* classID)
{
    if (!classID)
        return E_POINTER;
    *classID = ClassID;
    return S_OK;
}

HRESULT TCustomImagePanelLite::Load(const char16_t* fileName, uint32_t)
{
    // A null or empty name clears the picture instead of loading.
    const QString name = fileName ? QString::fromUtf16(fileName) : QString();
    if (name.isEmpty()) {
        picture_->SetGraphic(nullptr);
    } else {
        try {
            picture_->LoadFromFile(name);
        } catch (const EInvalidGraphic&) {
            // A file rejected as an invalid graphic is rethrown as EUnknownFileType naming the
            // file. Because fileName_ is set only after a successful load, any exception leaves
            // the old name in place.
            throw EUnknownFileType(QStringLiteral("Couldn't load: %1\r\nunknown file type").arg(name));
        }
    }
    fileName_ = name;
    return S_OK;
}

HRESULT TCustomImagePanelLite::GetCurFile(char16_t** fileName)
{
    if (!fileName)
        return E_POINTER;
    // The size includes the terminating zero, since utf16() is zero-terminated. For example, a
    // 5-character name copies 12 bytes. The buffer comes from CoTaskMemAlloc, so the caller frees
    // it with CoTaskMemFree.
    const auto bytes = size_t(fileName_.size() + 1) * sizeof(char16_t);
    *fileName = static_cast<char16_t*>(CoTaskMemAlloc(bytes));
    std::memcpy(*fileName, fileName_.utf16(), bytes);
    return S_OK;
}

void TCustomImagePanelLite::Changed()
{
    // This is the common tail of every visual change. The whole-view cache is dropped, and the
    // version bump invalidates the scaled copy. No update is queued while painting.
    DropCache();
    ++pictureVersion_;
    if (!painting_)
        viewport()->update();
}

// ---- Properties --------------------------------------------------------------------------------

void TCustomImagePanelLite::SetPicture(TPicture* Value)
{
    // Assigning the panel's own picture would copy it onto itself, so that case is ignored.
    if (Value == picture_.get())
        return;
    if (Value)
        picture_->Assign(Value);
    else
        picture_->SetGraphic(nullptr);
}

void TCustomImagePanelLite::SetColor(TColor Value)
{
    if (Value == color_)
        return;
    color_ = Value;
    // A picture may draw the site's colour behind itself.
    Changed();
}

void TCustomImagePanelLite::SetCenter(bool Value)
{
    center_ = Value;
    PictureChanged();
}

void TCustomImagePanelLite::SetTile(bool Value)
{
    tile_ = Value;
    PictureChanged();
}

void TCustomImagePanelLite::SetTransparent(bool Value)
{
    transparent_ = Value;
    PictureChanged();
}

void TCustomImagePanelLite::SetStretch(bool Value)
{
    // Turning stretch on resets the zoom to 100. inStretchFitSetter_ keeps SetScale from clearing
    // stretch_ and fit_ again, and the step is skipped while SetScale is already running.
    if (Value && !inScaleSetter_) {
        inStretchFitSetter_ = true;
        SetScale(100);
        inStretchFitSetter_ = false;
    }
    stretch_ = Value;
    PictureChanged();
}

void TCustomImagePanelLite::SetFit(bool Value)
{
    if (Value && !inScaleSetter_) {
        inStretchFitSetter_ = true;
        SetScale(100);
        inStretchFitSetter_ = false;
    }
    fit_ = Value;
    PictureChanged();
}

int TCustomImagePanelLite::Scale() const
{
    // The scale is read back from the placed picture. Under fit it reports the shrunk percentage,
    // and under stretch or tile it returns -1.
    return EffectiveScale(ComputeLayout().available);
}

void TCustomImagePanelLite::SetScale(int Value)
{
    const QSize available = ComputeLayout().available;
    const int effective = EffectiveScale(available);
    if (Value == effective)
        return;
    // Remember the picture point (at 100 per cent) under the middle of the view.
    if (effective > 0) {
        // The middle of the view is converted to picture coordinates at 100 per cent. Example: a
        // 400-pixel view, rect.Left 0, offset 100 and scale 200 give x0 = -100 and x = (200 + 100)
        // / 200 * 100 = 150.
        const TRect rect = PictureRectIn(available);
        const int x0 = rect.Left != 0 ? rect.Left : -horzOffset_;
        const int y0 = rect.Top != 0 ? rect.Top : -vertOffset_;
        zoomCenter_ = QPointF(RoundHalfEven((available.width() / 2.0 - x0) / effective * 100),
            RoundHalfEven((available.height() / 2.0 - y0) / effective * 100));
    }
    // An explicit zoom cancels stretch and fit, unless the call came from SetStretch or SetFit.
    if (!inStretchFitSetter_) {
        stretch_ = false;
        fit_ = false;
    }
    scale_ = Value;
    // While inScaleSetter_ is set, UpdateScrollPositions restores zoomCenter_ instead of scrolling
    // to the origin.
    inScaleSetter_ = true;
    PictureChanged();
    inScaleSetter_ = false;
}

void TCustomImagePanelLite::SetAnimate(bool Value)
{
    animate_ = Value;
    // Only a picture that answers IGraphicAnimation is told. The stored value is handed over again
    // by PassSettingsToPicture whenever the picture changes.
    if (auto animation = QueryGraphicInterface<IGraphicAnimation>(GraphicUnknown()))
        animation->SetAnimate(Value);
}

void TCustomImagePanelLite::SetAntiAliasingType(TAntiAliasingType Value)
{
    antiAliasingType_ = Value;
    if (auto antiAliasing = QueryGraphicInterface<IAntiAliasing>(GraphicUnknown()))
        antiAliasing->SetAntiAliasingType(Value);
    Changed();
}

void TCustomImagePanelLite::SetUseCacheBitmap(bool Value)
{
    useCacheBitmap_ = Value;
    // Dropping the cache is enough; the next paint decides whether to cache again.
    DropCache();
}

void TCustomImagePanelLite::SetBorderStyle(TBorderStyle Value)
{
    borderStyle_ = Value;
    setFrameStyle(Value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    const Layout layout = ComputeLayout();
    ClampOffsets(layout);
    ApplyLayout(layout);
    DropCache();
    viewport()->update();
}

// ---- Layout ------------------------------------------------------------------------------------

IUnknown* TCustomImagePanelLite::GraphicUnknown() const
{
    return picture_ ? GraphicAsUnknown(picture_->Graphic()) : nullptr;
}

bool TCustomImagePanelLite::PictureHasAlpha() const
{
    auto capabilities = QueryGraphicInterface<IGraphicCapabilities>(GraphicUnknown());
    return capabilities && HasGraphicCapability(capabilities->GetCapabilities(), gcAlphaChannel);
}

QSize TCustomImagePanelLite::ScaledSize() const
{
    // Example: a 300-pixel picture at scale 150 is 450 pixels wide, and 3 pixels at scale 50 give
    // 1.5, which rounds to 2.
    return QSize(RoundHalfEven(picture_->Width() / 100.0 * scale_), RoundHalfEven(picture_->Height() / 100.0 * scale_));
}

TCustomImagePanelLite::Layout TCustomImagePanelLite::ComputeLayout() const
{
    Layout layout;
    int W = contentsRect().width(), H = contentsRect().height();
    // Bars are considered only in plain zoom mode. Stretch, fit and tile always use the whole
    // contents rectangle.
    if (!stretch_ && !fit_ && !tile_) {
        const QSize scaled = ScaledSize();
        const int barHeight = horizontalScrollBar()->sizeHint().height();
        const int barWidth = verticalScrollBar()->sizeHint().width();
        if (W < scaled.width() && horzScrollBar_->Visible()) {
            layout.horzNeeded = true;
            H -= barHeight;
        }
        // The vertical bar narrows the width, which can make a horizontal bar necessary after all,
        // so that check runs a second time.
        if (H < scaled.height() && vertScrollBar_->Visible()) {
            layout.vertNeeded = true;
            W -= barWidth;
            if (!layout.horzNeeded && W < scaled.width() && horzScrollBar_->Visible()) {
                layout.horzNeeded = true;
                H -= barHeight;
            }
        }
    }
    // A widget smaller than its bars still gets a size of 0 rather than a negative one.
    layout.available = QSize(std::max(W, 0), std::max(H, 0));
    return layout;
}

QSize TCustomImagePanelLite::AvailableExtent() const
{
    return ComputeLayout().available;
}

TRect TCustomImagePanelLite::PictureRect() const
{
    return PictureRectIn(ComputeLayout().available);
}

QSize PlacedPictureSize(const QSize& scaled, const QSize& available, bool fit, bool stretch, bool tile)
{
    const int64_t W = available.width(), H = available.height();
    // Stretch without fit, and tile, fill the area exactly. Stretch grows the picture to cover the
    // area with its aspect kept, then fit shrinks it to lie within. Example: 200x100 in 400x400
    // becomes 400x200 and then 800x400 under stretch, and fit brings it back to 400x200. The
    // 64-bit products keep large sizes from overflowing.
    if ((stretch && !fit) || tile)
        return QSize(int(W), int(H));
    int64_t w = scaled.width(), h = scaled.height();
    if (stretch) {
        if (W > w && w != 0) {
            h = h * W / w;
            w = W;
        }
        if (h < H && h != 0) {
            w = H * w / h;
            h = H;
        }
    }
    if (fit) {
        if (W < w && w != 0) {
            h = h * W / w;
            w = W;
        }
        if (h > H && h != 0) {
            w = H * w / h;
            h = H;
        }
        // Fit never gives a zero side, so a very thin picture stays at least one pixel wide.
        w = std::max<int64_t>(w, 1);
        h = std::max<int64_t>(h, 1);
    }
    return QSize(int(w), int(h));
}

TRect TCustomImagePanelLite::PictureRectIn(const QSize& available) const
{
    const QSize placed = PlacedPictureSize(ScaledSize(), available, fit_, stretch_, tile_);
    const int64_t W = available.width(), H = available.height(), w = placed.width(), h = placed.height();
    // Only a centred picture in plain or fit mode is moved. A picture larger than the area gets
    // margin 0 instead of a negative one.
    if ((stretch_ && !fit_) || tile_ || !center_)
        return Rect(0, 0, int(w), int(h));
    const int64_t x = std::max<int64_t>((W - w) / 2, 0), y = std::max<int64_t>((H - h) / 2, 0);
    return Rect(int(x), int(y), int(x + w), int(y + h));
}

int TCustomImagePanelLite::EffectiveScale(const QSize& available) const
{
    const int width = picture_->Width();
    // The value -1 marks an empty picture or a mode without a single scale. Otherwise the result
    // is at least 1; for example, an 800-pixel picture fitted into 400 pixels gives 50.
    if (stretch_ || tile_ || width <= 0)
        return -1;
    return std::max(RoundHalfEven(double(PictureRectIn(available).Width()) / width * 100), 1);
}

QScrollBar* TCustomImagePanelLite::Bar(Qt::Orientation kind) const
{
    return kind == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
}

void TCustomImagePanelLite::ClampOffsets(const Layout& layout)
{
    const QSize scaled = ScaledSize();
    // Modes that fill the area cannot scroll, so both offsets go to 0.
    if (stretch_ || fit_ || tile_) {
        horzOffset_ = vertOffset_ = 0;
        return;
    }
    // Example: a scaled width of 1000 in 600 available pixels allows horizontal offsets from 0 to
    // 400.
    horzOffset_ = std::clamp(horzOffset_, 0, std::max(scaled.width() - layout.available.width(), 0));
    vertOffset_ = std::clamp(vertOffset_, 0, std::max(scaled.height() - layout.available.height(), 0));
}

void TCustomImagePanelLite::ApplyLayout(const Layout& layout)
{
    // While updatingBars_ is set, scrollContentsBy ignores the value changes Qt reports here.
    // Without it, intermediate bar values would overwrite the offsets.
    updatingBars_ = true;
    const QSize scaled = ScaledSize();
    setHorizontalScrollBarPolicy(layout.horzNeeded ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(layout.vertNeeded ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QScrollBar* horz = horizontalScrollBar();
    horz->setRange(0, layout.horzNeeded ? std::max(scaled.width() - layout.available.width(), 0) : 0);
    horz->setPageStep(layout.available.width());
    horz->setValue(horzOffset_);
    QScrollBar* vert = verticalScrollBar();
    vert->setRange(0, layout.vertNeeded ? std::max(scaled.height() - layout.available.height(), 0) : 0);
    vert->setPageStep(layout.available.height());
    vert->setValue(vertOffset_);
    updatingBars_ = false;
}

void TCustomImagePanelLite::SetOffset(Qt::Orientation kind, int value)
{
    // Offsets are ignored in the modes that fill the area.
    if (fit_ || stretch_ || tile_)
        return;
    (kind == Qt::Horizontal ? horzOffset_ : vertOffset_) = value;
    const Layout layout = ComputeLayout();
    ClampOffsets(layout);
    ApplyLayout(layout);
    viewport()->update();
}

void TCustomImagePanelLite::UpdateScrollPositions(bool fromScaleSetter)
{
    const bool visible = isVisible();
    // Updates are held off while the layout and bars change, so no half-updated state is painted.
    if (visible)
        setUpdatesEnabled(false);
    const Layout layout = ComputeLayout();
    if (fromScaleSetter && keepZoomCenter_) {
        // The remembered centre is restored. Example: point 150 at scale 200 in a 400-pixel view
        // gives 150 / 100 * 200 - 200 = 100, which ClampOffsets then limits to the bar's range.
        horzOffset_ = RoundHalfEven(zoomCenter_.x() / 100 * scale_ - layout.available.width() / 2.0);
        vertOffset_ = RoundHalfEven(zoomCenter_.y() / 100 * scale_ - layout.available.height() / 2.0);
    } else {
        horzOffset_ = vertOffset_ = 0;
    }
    ClampOffsets(layout);
    ApplyLayout(layout);
    viewport()->update();
    if (visible)
        setUpdatesEnabled(true);
}

void TCustomImagePanelLite::PassSettingsToPicture()
{
    // Each setting goes only to a picture that answers the matching interface. Setting the site
    // gives the picture access to the panel.
    IUnknown* graphic = GraphicUnknown();
    if (!graphic)
        return;
    if (auto object = QueryGraphicInterface<IGraphicObject>(graphic))
        object->SetSite(this);
    if (auto animation = QueryGraphicInterface<IGraphicAnimation>(graphic))
        animation->SetAnimate(animate_);
    if (auto transparency = QueryGraphicInterface<IGraphicTransparency>(graphic))
        transparency->SetTransparent(transparent_);
    if (auto antiAliasing = QueryGraphicInterface<IAntiAliasing>(graphic))
        antiAliasing->SetAntiAliasingType(antiAliasingType_);
}

void TCustomImagePanelLite::PictureChanged()
{
    // During destruction the picture may still report changes, and these must not touch the layout
    // or the picture.
    if (destroying_)
        return;
    DropCache();
    ++pictureVersion_;
    // Handing the settings over may make the picture report a change of its own.
    if (!passingSettings_) {
        passingSettings_ = true;
        PassSettingsToPicture();
        passingSettings_ = false;
    }
    // inScaleSetter_ chooses between keeping the zoom centre and scrolling to the top left.
    UpdateScrollPositions(inScaleSetter_);
    Changed();
}

void TCustomImagePanelLite::DropCache()
{
    cacheBitmap_ = QImage();
}

// ---- Events ------------------------------------------------------------------------------------

void TCustomImagePanelLite::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size invalidates the cache and can change which bars are needed.
    DropCache();
    const Layout layout = ComputeLayout();
    ClampOffsets(layout);
    ApplyLayout(layout);
}

void TCustomImagePanelLite::scrollContentsBy(int, int)
{
    if (updatingBars_)
        return;
    // The deltas are not used; the absolute bar values become the offsets.
    horzOffset_ = horizontalScrollBar()->value();
    vertOffset_ = verticalScrollBar()->value();
    viewport()->update();
}

void TCustomImagePanelLite::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys reach the panel's owner; the panel itself does not scroll with them.
    QWidget::keyPressEvent(event);
}

void TCustomImagePanelLite::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event goes on to the parent widget instead of scrolling the panel.
    event->ignore();
}

void TCustomImagePanelLite::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // System colours follow the palette.
        Changed();
    }
}

void TCustomImagePanelLite::paintEvent(QPaintEvent*)
{
    const QSize client = viewport()->size();
    if (client.isEmpty())
        return;
    painting_ = true;
    try {
        // The cache is used only in the modes that cannot scroll, and it is reused while its size
        // matches the viewport. The plain frame is rendered again on every paint.
        const bool useCache = (fit_ || stretch_ || tile_) && useCacheBitmap_;
        QImage* target = useCache ? &cacheBitmap_ : &frame_;
        if (!useCache || cacheBitmap_.size() != client) {
            // The image is reallocated only when the viewport size has changed.
            if (target->size() != client)
                *target = QImage(client, QImage::Format_RGB32);
            TCanvas canvas(target);
            Render(&canvas, client);
        }
        QPainter painter(viewport());
        painter.drawImage(0, 0, *target);
    } catch (const std::exception& error) {
        // A failed render is logged and the paint ends normally, so painting_ is always reset.
        qCWarning(lcImagePanel) << "painting failed:" << error.what();
    }
    painting_ = false;
}

// ---- Rendering ---------------------------------------------------------------------------------

void TCustomImagePanelLite::Render(TCanvas* Canvas, const QSize& Client)
{
    Canvas->Brush().Color = color_;
    TGraphic* graphic = picture_->Graphic();
    const QSize scaled = ScaledSize();
    // The picture counts as shown only when it has a non-empty graphic and a scaled size of at
    // least 1x1.
    const bool shown = graphic && !graphic->Empty() && scaled.width() > 0 && scaled.height() > 0;
    const TRect rect = Shifted(PictureRectIn(Client), -horzOffset_, -vertOffset_);
    const bool alpha = shown && PictureHasAlpha();
    // An opaque tiled picture covers the whole view, so no background is drawn. A picture with
    // alpha always gets a full background beneath it.
    if (!(tile_ && shown && !alpha))
        RenderBackground(Canvas, Client, rect, shown && !alpha);
    if (shown)
        RenderPicture(Canvas, Client, rect);
}

void TCustomImagePanelLite::RenderBackground(
    TCanvas* Canvas, const QSize& Client, const TRect& Picture, bool opaquePicture)
{
    const TRect client = Rect(0, 0, Client.width(), Client.height());
    TBackgroundType type = background_->BackgroundType();
    TGraphic* backgroundPicture = background_->Picture()->Graphic();
    // A picture background with no usable picture falls back to the plain colour.
    if (type == btPicture && (!backgroundPicture || backgroundPicture->Empty()))
        type = btColor;
    switch (type) {
    case btColor:
        // With an opaque picture only the free bands are filled. The top and left bands exist only
        // when centring, because an uncentred picture starts at 0 or at a negative scrolled
        // position.
        if (opaquePicture) {
            // Only the bands the picture leaves free.
            if (center_) {
                Canvas->FillRect(Rect(0, 0, client.Right, std::max(Picture.Top, 0)));
                Canvas->FillRect(Rect(0, Picture.Top, std::max(Picture.Left, 0), Picture.Bottom));
            }
            Canvas->FillRect(Rect(Picture.Right, Picture.Top, client.Right, Picture.Bottom));
            Canvas->FillRect(Rect(0, Picture.Bottom, client.Right, client.Bottom));
        } else {
            Canvas->FillRect(client);
        }
        break;
    case btGradient:
        GradientFillRect(Canvas->Handle(), client, background_->GradientBeginColor(), background_->GradientEndColor(),
            background_->GradientFillStyle() == gfVert, 255);
        break;
    case btPicture: {
        Canvas->FillRect(client);
        const int w = backgroundPicture->Width(), h = backgroundPicture->Height();
        // A zero-sized background picture is skipped, since the tiling loop below could never
        // advance.
        if (w <= 0 || h <= 0)
            break;
        for (int y = 0; y < client.Bottom; y += h)
            for (int x = 0; x < client.Right; x += w)
                Canvas->Draw(x, y, backgroundPicture);
        break;
    }
    }
}

void TCustomImagePanelLite::RenderPicture(TCanvas* Canvas, const QSize& Client, const TRect& Picture)
{
    TGraphic* graphic = picture_->Graphic();
    // Outside tile mode the picture is drawn once into its placed rectangle. The cached scaled
    // copy is used when ScaledPicture provides one; otherwise the graphic scales itself.
    if (!tile_) {
        if (const QImage* scaled = ScaledPicture(Picture.Width(), Picture.Height(), Client))
            DrawImagePlain(Canvas->Handle(), Picture, *scaled, false);
        else
            Canvas->StretchDraw(Picture, graphic);
        return;
    }
    const QSize tile = ScaledSize();
    // In tile mode one copy at ScaledSize is drawn into every cell from the view origin. Scroll
    // offsets do not apply, and Render guarantees a tile size of at least 1.
    const QImage* scaled = ScaledPicture(tile.width(), tile.height(), Client);
    for (int y = 0; y < Client.height(); y += tile.height())
        for (int x = 0; x < Client.width(); x += tile.width()) {
            const TRect cell = Bounds(x, y, tile.width(), tile.height());
            if (scaled)
                DrawImagePlain(Canvas->Handle(), cell, *scaled, false);
            else
                Canvas->StretchDraw(cell, graphic);
        }
}

const QImage* TCustomImagePanelLite::ScaledPicture(int w, int h, const QSize& Client)
{
    TGraphic* graphic = picture_->Graphic();
    if (!graphic || w <= 0 || h <= 0)
        return nullptr;
    // A blending picture depends on what lies beneath it.
    if (PictureHasAlpha() && graphic->GetTransparent())
        return nullptr;
    // An enlarged copy bigger than both the picture and the view is not worth keeping: drawing
    // it enlarged costs no resampling.
    const int64_t area = int64_t(w) * h;
    if (area > std::max(int64_t(graphic->Width()) * graphic->Height(), int64_t(Client.width()) * Client.height())
        || !ImageSizeAllowed(w, h))
        return nullptr;
    // The copy is reused while the picture version and requested size are unchanged. Changed,
    // PictureChanged and an immediate progress redraw each bump the version.
    if (scaledVersion_ == pictureVersion_ && scaledPicture_.size() == QSize(w, h))
        return &scaledPicture_;
    scaledPicture_ = QImage(w, h, QImage::Format_RGB32);
    // The copy is filled with the panel colour first, so any part the graphic leaves undrawn shows
    // that colour.
    scaledPicture_.fill(QColor::fromRgb(ColorToRGBValue(color_)));
    {
        TCanvas canvas(&scaledPicture_);
        canvas.Brush().Color = color_;
        graphic->Draw(&canvas, Rect(0, 0, w, h));
    }
    scaledVersion_ = pictureVersion_;
    return &scaledPicture_;
}
