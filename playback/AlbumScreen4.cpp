/*
 * Shows an album as a modal menu dialog: a title panel, a list of rows with a thumbnail and a
 * caption for each album item, and a Close button, while the album's background music plays. The
 * constructor builds the widgets, applies the window layout and starts the player. The first show
 * event fills in colours, fonts and rows, and thumbnails come from the load callback or from the
 * file, scaled by MakeAlbumItemImage. An event filter on the title panel, the list and its
 * viewport re-centres the title, tracks the row under the mouse and handles keys. Clicking a row
 * or pressing Enter runs that item's slide show, pausing and then resuming the music.
 */
#include "playback/AlbumScreen4.h"

#include "controls/buttons/TbButton97.h"
#include "controls/forms/QvApplication.h"
#include "controls/treelist/QvDxColumns.h"
#include "controls/treelist/QvDxTL.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "foundation/media/QvMediaInfo.h"
#include "imaging/core/QvGraphicUtils.h"
#include "platform/vcl/GraphicsQt.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/FullScreenRules4.h"
#include "playback/QvDirectShowPlayer3.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAlbumScreen, "tessaro.playback.album")

namespace {

// CalcFitRectByFlags: shrink (bit 1) and centre (bit 3).
constexpr uint32_t kShrinkAndCenter = 0x0A;

// Auto-fill is switched on as well, because a widget whose Window colour is set but which does not
// auto-fill never paints that colour.
void SetWidgetColor(QWidget* widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ColorToQColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// Returns a null image for a missing, empty or zero-sized graphic. The box is clamped to
// MinAlbumImageSize..MaxAlbumImageSize, and the result has the size of the fit rectangle, not the
// box, so the centring offset is dropped and the picture is drawn from (0, 0).
QImage MakeAlbumItemImage(TGraphic* Graphic, int ImageWidth, int ImageHeight, TColor MenuColor)
{
    if (!Graphic || Graphic->Empty() || Graphic->Width() <= 0 || Graphic->Height() <= 0)
        return {};
    const int width = std::clamp(ImageWidth, MinAlbumImageSize, MaxAlbumImageSize);
    const int height = std::clamp(ImageHeight, MinAlbumImageSize, MaxAlbumImageSize);
    TRect fit;
    CalcFitRectByFlags(Graphic->Width(), Graphic->Height(), width, height, kShrinkAndCenter, fit);
    if (fit.Width() <= 0 || fit.Height() <= 0)
        return {};
    TBitmap bitmap;
    // The format is set before the size, so the pixels are allocated as 32-bit and Image() returns
    // a 32-bit image.
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(fit.Width(), fit.Height());
    {
        TCanvas* canvas = bitmap.Canvas();
        // The lock is held only for the fill and the draw; the scope closes before the pixels are
        // copied out.
        TCanvasLock lock(canvas);
        // The menu colour is filled first, so any transparent parts of the graphic show the menu
        // background.
        canvas->Brush().Color = MenuColor;
        canvas->FillRect(Rect(0, 0, fit.Width(), fit.Height()));
        canvas->StretchDraw(Rect(0, 0, fit.Width(), fit.Height()), Graphic);
    }
    // The copy is needed because Image() is valid only until the bitmap changes, and the bitmap is
    // destroyed on return.
    return bitmap.Image().copy();
}

// ---- TAlbumScreenForm ---------------------------------------------------------------------------

TAlbumScreenForm::TAlbumScreenForm(QWidget* owner, const QString& settingsKey, const TAlbum* album,
    ITransitionLibraryList* transitionLibraries, const TFilterGraphCollection* filterGraphs,
    TLoadPictureEvent onLoadPicture, TRunSlideShowEvent onRunSlideShow)
    : QDialog(owner)
    , settingsKey_(settingsKey)
    , album_(album)
    , transitionLibraries_(transitionLibraries)
    , filterGraphs_(filterGraphs)
    , onLoadPicture_(std::move(onLoadPicture))
    , onRunSlideShow_(std::move(onRunSlideShow))
{
    // Only widgets and the player are made here; colours, fonts and rows wait for the first
    // showEvent.
    CreateComponents();
    ApplyWindowLayout(album_->FormLayoutProperties());
    StartAlbumPlayer();
}

TAlbumScreenForm::~TAlbumScreenForm()
{
    // The music stops before the widgets go.
    albumPlayer_.reset();
}

void TAlbumScreenForm::CreateComponents()
{
    setObjectName(QStringLiteral("AlbumScreenForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titlePanel_ = new QWidget(this);
    titlePanel_->setObjectName(QStringLiteral("TitlePanel"));
    titleLabel_ = new QLabel(titlePanel_);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    // A title is text, never markup.
    titleLabel_->setTextFormat(Qt::PlainText);
    // The label is not in a layout, so resizes of the title panel reach eventFilter, which
    // re-centres the label by hand.
    titlePanel_->installEventFilter(this);
    layout->addWidget(titlePanel_);

    menuPanel_ = new QWidget(this);
    menuPanel_->setObjectName(QStringLiteral("MenuPanel"));
    auto* menuLayout = new QVBoxLayout(menuPanel_);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuTreeList_ = new TQvTreeList(menuPanel_);
    menuTreeList_->setObjectName(QStringLiteral("MenuTreeList"));
    menuTreeList_->setFrameShape(QFrame::NoFrame);
    menuTreeList_->setHeaderHidden(true);
    menuTreeList_->setRootIsDecorated(false);
    menuTreeList_->setItemsExpandable(false);
    menuTreeList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    menuTreeList_->setSelectionMode(QAbstractItemView::SingleSelection);
    menuTreeList_->setAllColumnsShowFocus(true);
    menuTreeList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    menuTreeList_->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Tracking is set on both the list and its viewport, so MouseMove reaches the viewport filter
    // with no button held, which hot tracking needs.
    menuTreeList_->setMouseTracking(true);
    menuTreeList_->viewport()->setMouseTracking(true);
    // FillMenu and the column width rely on these indices: column 0 is the picture and column 1 is
    // the caption.
    graphicColumn_ = menuTreeList_->CreateColumn<TQvTreeListGraphicColumn>(QStringLiteral("Graphic"));
    graphicColumn_->SetDrawSelection(true);
    captionColumn_ = menuTreeList_->CreateColumn<TQvTreeListBlobColumn>(QStringLiteral("Caption"));
    menuTreeList_->header()->setStretchLastSection(true);
    menuTreeList_->installEventFilter(this);
    // The viewport gets the mouse events (MouseMove, Leave), while the list itself gets KeyPress.
    menuTreeList_->viewport()->installEventFilter(this);
    connect(menuTreeList_, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem* item, int) { RunSlideShow(item); });
    menuLayout->addWidget(menuTreeList_);
    layout->addWidget(menuPanel_, 1);

    bottomPanel_ = new QWidget(this);
    bottomPanel_->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QHBoxLayout(bottomPanel_);
    bottomLayout->addStretch(1);
    closeButton_ = new TQvToolbarButton97(bottomPanel_);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    closeButton_->SetCaption(QStringLiteral("Close"));
    // Cancel together with ScreenResultOk makes both the button and Esc end the dialog with the
    // same OK result.
    closeButton_->SetCancel(true);
    closeButton_->SetModalResult(ScreenResultOk);
    closeButton_->SetAlwaysBorder(true);
    bottomLayout->addWidget(closeButton_);
    layout->addWidget(bottomPanel_);
}

void TAlbumScreenForm::ApplyWindowLayout(const TFormLayoutProperties* layout)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // When no primary screen exists, a 640x480 area is used instead.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    ApplyPlayerWindowLayout(this, layout, area, Qt::Dialog, Qt::WindowMaximized);
}

void TAlbumScreenForm::StartAlbumPlayer()
{
    // The player is always created, even with no playlist, because HandleKey and RunSlideShow use
    // albumPlayer_ without a null check.
    albumPlayer_ = std::make_unique<TQvDirectShowPlayer3>(nullptr);
    albumPlayer_->SetLoop(false);
    albumPlayer_->SetShuffle(false);
    albumPlayer_->OnGetMediaDuration
        = [](TObject*, const QString& filePath, double& duration) { duration = GetMediaDuration(filePath); };
    const TSoundProperties* sound = album_->BackgroundSoundProperties();
    // With an empty playlist, the player stays idle with loop and shuffle off.
    if (sound->PlaylistCollection()->Count() < 1)
        return;
    const auto playlist = CreatePlayerPlaylist(sound->PlaylistCollection());
    albumPlayer_->SetPlaylist(playlist.get());
    albumPlayer_->SetLoop(sound->AutoRepeat());
    albumPlayer_->SetShuffle(sound->AutoShuffle());
    albumPlayer_->SetVolumePercent(album_->BackgroundVolumePercent());
    // Music that cannot play leaves the menu usable.
    try {
        albumPlayer_->Play();
    } catch (const std::exception& e) {
        qCWarning(lcAlbumScreen) << "The album's music does not play:" << ExceptionMessage(e);
    }
}

void TAlbumScreenForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show, so the filled_ flag makes the fill happen only once.
    if (filled_)
        return;
    filled_ = true;

    SetWidgetColor(this, album_->MenuColor());
    titleLabel_->setText(album_->Title());
    titleLabel_->setFont(FontToQFont(*album_->TitleFont()));
    QPalette titlePalette = titleLabel_->palette();
    titlePalette.setColor(QPalette::WindowText, ColorToQColor(album_->TitleFont()->Color()));
    titleLabel_->setPalette(titlePalette);
    titleLabel_->adjustSize();
    // The extra 16 pixels give at least 8 pixels above and below the label once it is centred. For
    // example, a 30-pixel label gives a 46-pixel panel and a top offset of (46 - 30) / 2 = 8.
    titlePanel_->setMinimumHeight(titleLabel_->height() + 16);
    SetWidgetColor(titlePanel_, album_->TitleColor());
    SetWidgetColor(menuPanel_, album_->MenuColor());
    SetWidgetColor(bottomPanel_, album_->MenuColor());
    CenterTitleLabel();

    menuTreeList_->setFont(FontToQFont(*album_->MenuFont()));
    QPalette menuPalette = menuTreeList_->palette();
    menuPalette.setColor(QPalette::Base, ColorToQColor(album_->MenuColor()));
    menuPalette.setColor(QPalette::Window, ColorToQColor(album_->MenuColor()));
    menuPalette.setColor(QPalette::Text, ColorToQColor(album_->MenuFont()->Color()));
    menuPalette.setColor(QPalette::Highlight, ColorToQColor(album_->MenuHighlightColor()));
    menuPalette.setColor(QPalette::HighlightedText, ColorToQColor(album_->MenuHighlightTextColor()));
    menuTreeList_->setPalette(menuPalette);
    FillMenu();
}

void TAlbumScreenForm::FillMenu()
{
    // The clamp is the same one MakeAlbumItemImage applies, so column 0 is exactly as wide as the
    // largest thumbnail plus 4 pixels.
    const int imageWidth = std::clamp(album_->ImageWidth(), MinAlbumImageSize, MaxAlbumImageSize);
    const int imageHeight = std::clamp(album_->ImageHeight(), MinAlbumImageSize, MaxAlbumImageSize);
    menuTreeList_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    menuTreeList_->header()->resizeSection(0, imageWidth + 4);
    // Rows are cleared first, so the list holds exactly one row per album item, in album order;
    // RunSlideShow depends on this.
    menuTreeList_->clear();
    for (int i = 0; i < album_->Count(); ++i) {
        const TAlbumItem* entry = album_->Items(i);
        TdxTreeListNode* node = menuTreeList_->Add();
        // A picture that failed to load gives a null image, so its cell stays empty.
        node->setData(0, Qt::DecorationRole, LoadItemImage(entry));
        // The caption is text, never markup: the column draws it as it stands.
        node->setData(1, Qt::EditRole, entry->Caption());
        // The height hint makes each row as tall as the clamped thumbnail box.
        node->setData(1, Qt::SizeHintRole, QSize(0, imageHeight));
    }
}

QImage TAlbumScreenForm::LoadItemImage(const TAlbumItem* item)
{
    const QString name = item->ImageName();
    if (name.isEmpty())
        return {};
    try {
        TPicture picture;
        // The callback, when set, takes precedence over reading the file. If it leaves the picture
        // empty, MakeAlbumItemImage returns a null image.
        if (onLoadPicture_)
            onLoadPicture_(this, name, &picture);
        else if (QFileInfo(name).isFile())
            picture.LoadFromFile(name);
        else {
            qCWarning(lcAlbumScreen) << "The menu picture is not a file:" << name;
            return {};
        }
        // The unclamped album sizes are passed because MakeAlbumItemImage clamps them itself.
        return MakeAlbumItemImage(picture.Graphic(), album_->ImageWidth(), album_->ImageHeight(), album_->MenuColor());
    } catch (const std::exception& e) {
        // One picture that cannot be read leaves its cell empty; the row still plays.
        qCWarning(lcAlbumScreen) << "The menu picture" << name << "cannot be loaded:" << ExceptionMessage(e);
        return {};
    }
}

void TAlbumScreenForm::CenterTitleLabel()
{
    // Clamping at 0 pins a label wider than the panel to the left edge. For example, an 800-pixel
    // panel and a 300-pixel label put the label at left 250; a 900-pixel label in the same panel
    // goes to left 0.
    const int left = std::max((titlePanel_->width() - titleLabel_->width()) / 2, 0);
    const int top = std::max((titlePanel_->height() - titleLabel_->height()) / 2, 0);
    titleLabel_->move(left, top);
}

void TAlbumScreenForm::RunSlideShow(QTreeWidgetItem* row)
{
    if (!onRunSlideShow_ || !row)
        return;
    // The row index equals the album item index because FillMenu adds rows in item order.
    const int index = menuTreeList_->indexOfTopLevelItem(row);
    if (index < 0 || index >= album_->Count())
        return;
    const QString fileName = album_->Items(index)->FileName();
    bool pausedHere = false;
    // The music is paused only when the album asks for it and the player is in state 2. pausedHere
    // records this, so only music paused here is resumed afterwards.
    if (album_->BackgroundPause() && albumPlayer_->GetState() == 2) {
        albumPlayer_->Pause();
        pausedHere = true;
    }
    try {
        // Exceptions are caught here so that the resume below still runs after a failed slide
        // show.
        onRunSlideShow_(this, settingsKey_, fileName, transitionLibraries_, filterGraphs_);
    } catch (const std::exception& e) {
        // The menu stays and its music resumes; the message goes where the application shows them.
        HandleException(e);
    }
    if (pausedHere) {
        try {
            albumPlayer_->Play();
        } catch (const std::exception& e) {
            qCWarning(lcAlbumScreen) << "The album's music does not resume:" << ExceptionMessage(e);
        }
    }
}

void TAlbumScreenForm::HotTrack(const QPoint& viewportPoint)
{
    // itemAt takes viewport coordinates, which is why this is fed from the viewport's MouseMove.
    QTreeWidgetItem* item = menuTreeList_->itemAt(viewportPoint);
    if (item) {
        // Making the hovered row current means Enter then starts the entry under the mouse.
        if (menuTreeList_->currentItem() != item)
            menuTreeList_->setCurrentItem(item);
        menuTreeList_->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        menuTreeList_->viewport()->unsetCursor();
    }
}

bool TAlbumScreenForm::HandleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers)
{
    // Shift is allowed with M; only Ctrl or Alt stop the mute toggle.
    if (key == Qt::Key_M && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        albumPlayer_->SetMute(!albumPlayer_->Mute()); // not consumed: the list still sees the key
    // Enter is consumed only when it comes from the list, so the list does not act on it as well.
    if (watched == menuTreeList_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        RunSlideShow(menuTreeList_->currentItem());
        return true;
    }
    return false;
}

bool TAlbumScreenForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == titlePanel_)
            CenterTitleLabel();
        break;
    case QEvent::MouseMove:
        if (watched == menuTreeList_->viewport())
            HotTrack(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        if (watched == menuTreeList_->viewport())
            menuTreeList_->viewport()->unsetCursor();
        break;
    case QEvent::KeyPress:
        if (watched == menuTreeList_) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The list's key presses return HandleKey's answer directly and do not reach the base
            // filter.
            return HandleKey(watched, key->key(), key->modifiers());
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TAlbumScreenForm::keyPressEvent(QKeyEvent* event)
{
    // Keys the list did not see (the list handles its own in the filter above).
    if (focusWidget() != menuTreeList_)
        HandleKey(this, event->key(), event->modifiers());
    // The base class turns Esc into reject().
    QDialog::keyPressEvent(event);
}

// Every path that rejects the dialog ends with the same result as Close.
void TAlbumScreenForm::reject()
{
    // Esc closes the menu as "Close" does, with OK.
    done(ScreenResultOk);
}

// The form lives on the stack, so its destructor stops the music when the modal loop ends.
bool ShowAlbumScreen(const QString& SettingsKey, const TAlbum* Album, ITransitionLibraryList* TransitionLibraries,
    const TFilterGraphCollection* FilterGraphs, TLoadPictureEvent OnLoadPicture, TRunSlideShowEvent OnRunSlideShow)
{
    TAlbumScreenForm form(nullptr, SettingsKey, Album, TransitionLibraries, FilterGraphs, std::move(OnLoadPicture),
        std::move(OnRunSlideShow));
    // Close, Esc and other rejects all give ScreenResultOk, so true is returned for each of them.
    return form.exec() == ScreenResultOk;
}
