#pragma once
// TImagePanelLite: the control that shows one picture in its natural size or zoomed by a
// percentage with scroll bars, centred or not, proportionally fitted, stretched or tiled, over a
// background of a colour, a gradient or a tiled picture. It is the picture's site (IGraphicSite),
// so a picture that changes (an animation frame, a rotation) repaints it, and it hands its
// animation, transparency and anti-aliasing settings to the picture. The player, the start screen,
// the editor's preview and the settings preview use it.
//
// GUI thread only. The panel renders into an image of its client size and keeps the picture
// scaled to its drawn size per picture version, so repaints and scrolling do not resample again.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/com/ObjIdl.h"
#include "platform/vcl/Graphics.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

class QScrollBar;

// A file the panel was asked to load (IPersistFile) is not a picture it can read.
TESSARO_DECLARE_EXCEPTION(EUnknownFileType, Exception);

namespace ImagePanelLite {

enum TBackgroundType { btColor, btGradient, btPicture };
enum TGradientFillStyle { gfHorz, gfVert };

// The panel's background: a colour (the panel's Color), a gradient or a tiled picture. Every
// setter that changes a value, and every change of the picture, fires OnChange.
class TBackgroundProperties : public TPersistent {
public:
    TBackgroundProperties();
    ~TBackgroundProperties() override;
    TBackgroundProperties(const TBackgroundProperties&) = delete;
    TBackgroundProperties& operator=(const TBackgroundProperties&) = delete;
    const char* className() const override { return "TBackgroundProperties"; }
    // Copies all five values from another background of the panel.
    void Assign(const TPersistent* Source) override;

    TBackgroundType BackgroundType() const { return backgroundType_; }
    void SetBackgroundType(TBackgroundType Value);
    TColor GradientBeginColor() const { return gradientBeginColor_; }
    void SetGradientBeginColor(TColor Value);
    TColor GradientEndColor() const { return gradientEndColor_; }
    void SetGradientEndColor(TColor Value);
    TGradientFillStyle GradientFillStyle() const { return gradientFillStyle_; }
    void SetGradientFillStyle(TGradientFillStyle Value);
    TPicture* Picture() const { return picture_.get(); }
    // Copies the picture.
    void SetPicture(TPicture* Value);

    std::function<void(TObject* Sender)> OnChange;

private:
    void Changed();

    TBackgroundType backgroundType_ = btColor;
    TColor gradientBeginColor_ = 0xFF0000;
    TColor gradientEndColor_ = 0;
    TGradientFillStyle gradientFillStyle_ = gfHorz;
    std::unique_ptr<TPicture> picture_;
};

} // namespace ImagePanelLite

class TCustomImagePanelLite;

// The size a picture of `scaled` pixels (its size at the panel's Scale) takes in a panel whose
// available client extent is `available`, under Fit, Stretch and Tile (tiles cover the whole
// extent, each at the scaled size).
QSize PlacedPictureSize(const QSize& scaled, const QSize& available, bool fit, bool stretch, bool tile);

// The scroll settings of one direction of the panel.
class TImagePanelScrollBar : public TPersistent {
public:
    TImagePanelScrollBar(TCustomImagePanelLite* Panel, Qt::Orientation Kind);
    const char* className() const override { return "TImagePanelScrollBar"; }
    // Copies Visible, Position and Increment.
    void Assign(const TPersistent* Source) override;

    // Pixels of one line step.
    int Increment() const { return increment_; }
    void SetIncrement(int Value);
    // The panel's scroll offset in this direction, in pixels of the scaled picture. Setting it is
    // ignored while the panel fits, stretches or tiles.
    int Position() const;
    void SetPosition(int Value);
    // Follow the thumb while it is dragged.
    bool Tracking() const { return tracking_; }
    void SetTracking(bool Value);
    // The bar may appear.
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    Qt::Orientation Kind() const { return kind_; }

private:
    TCustomImagePanelLite* panel_;
    int increment_ = 8;
    Qt::Orientation kind_;
    bool visible_ = true;
    bool tracking_ = true;
};

class TCustomImagePanelLite : public QAbstractScrollArea, public IGraphicSite, public IPersistFile {
    Q_OBJECT
public:
    static constexpr CLSID ClassID = MakeGUID("{A3219EBE-EF47-4CAF-BCD3-AF2DF547C9BB}");

    explicit TCustomImagePanelLite(QWidget* Owner = nullptr);
    ~TCustomImagePanelLite() override;

    // IUnknown without reference counting (the panel is owned by its parent), IGraphicSite.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    TColor GetBackgroundColor() override { return color_; }
    void Changed() override;

    // IPersistFile: Load reads the file into Picture (an empty name empties it) and remembers
    // the name; a file of no known picture format raises EUnknownFileType
    // "Couldn't load: %s\r\nunknown file type". Saving is not offered.
    HRESULT GetClassID(CLSID* classID) override;
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(const char16_t* fileName, uint32_t mode) override;
    HRESULT Save(const char16_t*, int32_t) override { return E_NOTIMPL; }
    HRESULT SaveCompleted(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetCurFile(char16_t** fileName) override;

    // The picture shown; assigning copies into the panel's own picture.
    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(TPicture* Value);
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    bool Center() const { return center_; }
    void SetCenter(bool Value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool Value);
    bool Fit() const { return fit_; }
    void SetFit(bool Value);
    bool Tile() const { return tile_; }
    void SetTile(bool Value);
    // The zoom in per cent as drawn: the fitted percentage while fitting, -1 while stretching or
    // tiling or without a picture.
    int Scale() const;
    void SetScale(int Value);
    bool KeepZoomCenter() const { return keepZoomCenter_; }
    void SetKeepZoomCenter(bool Value) { keepZoomCenter_ = Value; }
    bool Animate() const { return animate_; }
    void SetAnimate(bool Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    TAntiAliasingType AntiAliasingType() const { return antiAliasingType_; }
    void SetAntiAliasingType(TAntiAliasingType Value);
    TImagePanelScrollBar* HorzScrollBar() const { return horzScrollBar_.get(); }
    void SetHorzScrollBar(TImagePanelScrollBar* Value) { horzScrollBar_->Assign(Value); }
    TImagePanelScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
    void SetVertScrollBar(TImagePanelScrollBar* Value) { vertScrollBar_->Assign(Value); }
    ImagePanelLite::TBackgroundProperties* BackgroundProperties() const { return background_.get(); }
    void SetBackgroundProperties(ImagePanelLite::TBackgroundProperties* Value) { background_->Assign(Value); }
    // Keep the rendered client area while fitting, stretching or tiling.
    bool UseCacheBitmap() const { return useCacheBitmap_; }
    void SetUseCacheBitmap(bool Value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value);

    // Passes the settings to the picture, becomes its site, resets or restores the scroll offsets
    // and repaints.
    virtual void PictureChanged();

    // The picture's progress events (decoding a GIF frame, for one), forwarded after the panel
    // repainted at once for those that ask it to redraw.
    TProgressEvent OnProgress;

    // Geometry as the panel lays it out now: the client extent left beside the scroll bars it
    // needs, and the picture's rectangle in it before scrolling.
    QSize AvailableExtent() const;
    TRect PictureRect() const;
    // The size of the picture at the stored zoom.
    QSize ScaledSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Draws the whole client area (background, picture) onto the canvas.
    virtual void Render(TCanvas* Canvas, const QSize& Client);

private:
    friend class TImagePanelScrollBar;
    struct Layout {
        QSize available;
        bool horzNeeded = false;
        bool vertNeeded = false;
    };
    Layout ComputeLayout() const;
    TRect PictureRectIn(const QSize& available) const;
    int EffectiveScale(const QSize& available) const;
    IUnknown* GraphicUnknown() const;
    bool PictureHasAlpha() const;
    void PassSettingsToPicture();
    void UpdateScrollPositions(bool fromScaleSetter);
    void ApplyLayout(const Layout& layout);
    void ClampOffsets(const Layout& layout);
    int Offset(Qt::Orientation kind) const { return kind == Qt::Horizontal ? horzOffset_ : vertOffset_; }
    void SetOffset(Qt::Orientation kind, int value);
    QScrollBar* Bar(Qt::Orientation kind) const;
    void DropCache();
    void PictureProgress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                         const QString& Msg);
    void RenderBackground(TCanvas* Canvas, const QSize& Client, const TRect& Picture, bool pictureShown);
    void RenderPicture(TCanvas* Canvas, const QSize& Client, const TRect& Picture);
    // The picture drawn at w x h, made once per picture version and size; null when the picture
    // must draw itself each time (it blends with what lies beneath, or the copy would be large).
    const QImage* ScaledPicture(int w, int h, const QSize& Client);

    std::unique_ptr<TPicture> picture_;
    std::unique_ptr<ImagePanelLite::TBackgroundProperties> background_;
    std::unique_ptr<TImagePanelScrollBar> horzScrollBar_;
    std::unique_ptr<TImagePanelScrollBar> vertScrollBar_;
    TColor color_;
    bool center_ = true;
    bool stretch_ = false;
    bool fit_ = false;
    bool tile_ = false;
    int scale_ = 100;
    bool keepZoomCenter_ = true;
    bool animate_ = false;
    bool transparent_ = false;
    TAntiAliasingType antiAliasingType_ = TAntiAliasingType::atNone;
    bool useCacheBitmap_ = false;
    TBorderStyle borderStyle_ = bsSingle;

    int horzOffset_ = 0;
    int vertOffset_ = 0;
    QPointF zoomCenter_;
    QImage cacheBitmap_;
    QImage frame_;
    bool painting_ = false;
    bool inScaleSetter_ = false;
    bool inStretchFitSetter_ = false;
    bool updatingBars_ = false;
    bool destroying_ = false;
    bool passingSettings_ = false;
    QString fileName_;

    // The scaled picture and what it was made for.
    uint64_t pictureVersion_ = 0;
    QImage scaledPicture_;
    uint64_t scaledVersion_ = UINT64_MAX;
};

class TImagePanelLite : public TCustomImagePanelLite {
    Q_OBJECT
public:
    using TCustomImagePanelLite::TCustomImagePanelLite;
};
