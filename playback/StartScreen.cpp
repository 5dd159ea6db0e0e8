/*
 * Builds and runs the start screen dialog. The constructor snapshots slide rotations and makes the
 * thumbnail list and a reader that loads thumbnails in the background through LoadThumbnail. It
 * then builds the widgets, applies colours, fonts and window geometry from the show's start-screen
 * properties, adds one list item per slide and starts the reader before selecting the configured
 * view. Both list views share the list, the delegate and the reader; in the filmstrip, a new
 * current item loads the slide's full picture into the image panel. Slide Show plays the show
 * itself, while browsing plays a stripped copy from MakeBrowsingCopy and then reselects the slide
 * left in slideIndex.
 */
#include "playback/StartScreen.h"

#include "controls/buttons/TbButton97.h"
#include "controls/forms/QvApplication.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/vcl/GraphicsQt.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/AlbumScreen4.h"
#include "playback/FullScreenRules4.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStartScreen, "tessaro.playback.startscreen")

namespace {

// Only the Filmstrip and Previews buttons get this group index; Slide Show and Close stay outside
// it.
constexpr int kViewButtonGroup = 1;
// Pixels added to the filmstrip's height beyond one item and the horizontal scroll bar; see
// FillLists.
constexpr int kFilmstripExtraHeight = 10;

// Changes one role on a copy of the widget's current palette, so the widget's other roles keep
// their values.
void SetColorRole(QWidget* widget, QPalette::ColorRole role, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, ColorToQColor(color));
    widget->setPalette(palette);
}

} // namespace

std::unique_ptr<TSlideShow> MakeBrowsingCopy(const TSlideShow* show)
{
    auto copy = std::make_unique<TSlideShow>();
    copy->Assign(show);
    // Slides can carry their own properties besides the global ones, so manual stepping is forced
    // in both places; slides whose SlideProperties is null are skipped.
    const auto stepByHand = [](TSlideProperties* properties) {
        properties->SetManualAdvance(true);
        properties->SetAutomaticAdvance(false);
    };
    stepByHand(copy->GlobalSlideProperties());
    for (int i = 0; i < copy->Count(); ++i)
        if (TSlideProperties* own = copy->Items(i)->SlideProperties())
            stepByHand(own);
    copy->SetAutoShuffle(false);
    copy->SetAutoRepeat(false);
    copy->SetAutoClose(false);
    copy->SoundDisabled = true;
    copy->SetHideMouseCursor(false);
    copy->SetShowTimer(false);
    // A synchronised show would keep Next, Previous, First and Last disabled although nothing plays.
    copy->SetSynchronization(snNone);
    copy->SetLeftMouseClickCommand(mcDefault);
    copy->SetRightMouseClickCommand(mcDefault);
    // Set difference drops pause, mute and volume from both command sets and leaves every other
    // command as it was.
    const TFullScreenCommands sound { fcPause, fcMute, fcVolume };
    copy->SetToolbarCommands(copy->ToolbarCommands() - sound);
    copy->SetPopupMenuCommands(copy->PopupMenuCommands() - sound);
    return copy;
}

// ---- TStartScreenForm ---------------------------------------------------------------------------

TStartScreenForm::TStartScreenForm(QWidget* owner, const QString& settingsKey, const TSlideShow* slideShow,
    ITransitionLibraryList* transitionLibraries, const TFilterGraphCollection* filterGraphs,
    TStartScreenCallbacks callbacks)
    : QDialog(owner)
    , settingsKey_(settingsKey)
    , slideShow_(slideShow)
    , transitionLibraries_(transitionLibraries)
    , filterGraphs_(filterGraphs)
    , callbacks_(std::move(callbacks))
{
    // Index i of rotations_ is slide i's rotation; LoadThumbnail reads this vector on the reader's
    // thread instead of the show.
    for (int i = 0; i < slideShow_->Count(); ++i)
        rotations_.push_back(slideShow_->Items(i)->Rotation());

    const TStartScreenProperties* look = slideShow_->StartScreenProperties();
    thumbList_ = new TThumbList(this);
    // The reader must exist before CreateComponents, because MakeListView hands it to both views;
    // its loader is LoadThumbnail, which rotates after the caller's OnLoadThumbnail.
    reader_ = std::make_unique<TThumbReader>(
        thumbList_,
        [this](TObject* sender, const QString& fileName, TPicture* picture, const TSize& size, int index) {
            LoadThumbnail(sender, fileName, picture, size, index);
        },
        callbacks_.OnGetFileInfo);
    reader_->SetThumbSize(TSize { look->ThumbWidth(), look->ThumbHeight() });
    reader_->SetBackgroundColor(look->BkColor());

    // Order matters: ApplyLook and ApplyWindowLayout style widgets CreateComponents made, and
    // FillLists measures the filmstrip view after adding items.
    CreateComponents();
    imagePanel_->SetAntiAliasingType(slideShow_->AntiAliasingType());
    ApplyLook();
    ApplyWindowLayout();
    FillLists();

    reader_->Start();
    // With the flag set, SetActiveView runs even when the configured view equals the default
    // svFilmstrip, so the page, button, active view and selection are always set up once.
    initializing_ = true;
    SetActiveView(look->ActiveView());
    initializing_ = false;
}

TStartScreenForm::~TStartScreenForm()
{
    // The worker may be delivering a thumbnail: it is stopped before the items and views go.
    filmstripListView_->SetReader(nullptr);
    previewsListView_->SetReader(nullptr);
    reader_.reset();
}

TStartScreenListView* TStartScreenForm::MakeListView(TStartScreenView kind, QWidget* parent)
{
    // Sharing one model and one delegate means an item's dataChanged repaints it in both views.
    auto* view = new TStartScreenListView(kind, parent);
    view->setModel(thumbList_);
    view->setItemDelegate(delegate_);
    view->SetReader(reader_.get());
    return view;
}

void TStartScreenForm::CreateComponents()
{
    setObjectName(QStringLiteral("StartScreenForm"));
    const TStartScreenProperties* look = slideShow_->StartScreenProperties();
    // The delegate's sizeHint, built from the configured thumb size, fixes every cell's size.
    delegate_ = new TThumbItemDelegate(thumbList_, QSize(look->ThumbWidth(), look->ThumbHeight()), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    controlPanel_ = new QWidget(this);
    controlPanel_->setObjectName(QStringLiteral("ControlPanel"));
    auto* buttons = new QHBoxLayout(controlPanel_);
    const auto makeButton = [this, buttons](const QString& caption) {
        auto* button = new TQvToolbarButton97(controlPanel_);
        button->SetCaption(caption);
        buttons->addWidget(button);
        return button;
    };
    filmstripButton_ = makeButton(QStringLiteral("Filmstrip"));
    previewsButton_ = makeButton(QStringLiteral("Previews"));
    for (TQvToolbarButton97* button : { filmstripButton_, previewsButton_ })
        button->SetGroupIndex(kViewButtonGroup);
    slideShowButton_ = makeButton(QStringLiteral("Slide Show"));
    buttons->addStretch(1);
    closeButton_ = makeButton(QStringLiteral("Close"));
    closeButton_->SetCancel(true);
    // Close carries ScreenResultCancel, the same result reject passes to done.
    closeButton_->SetModalResult(ScreenResultCancel);
    connect(filmstripButton_, &TQvToolbarButton97::clicked, this, [this] { SetActiveView(svFilmstrip); });
    connect(previewsButton_, &TQvToolbarButton97::clicked, this, [this] { SetActiveView(svPreviews); });
    connect(slideShowButton_, &TQvToolbarButton97::clicked, this, [this] { RunSlideShow(); });
    layout->addWidget(controlPanel_);

    viewPageControl_ = new QStackedWidget(this);
    viewPageControl_->setObjectName(QStringLiteral("ViewPageControl"));
    filmstripTabSheet_ = new QWidget(viewPageControl_);
    auto* filmstripLayout = new QVBoxLayout(filmstripTabSheet_);
    filmstripLayout->setContentsMargins(0, 0, 0, 0);
    imagePanel_ = new TImagePanelLite(filmstripTabSheet_);
    imagePanel_->setObjectName(QStringLiteral("ImagePanel"));
    imagePanel_->SetFit(true);
    filmstripLayout->addWidget(imagePanel_, 1);
    filmstripListView_ = MakeListView(svFilmstrip, filmstripTabSheet_);
    filmstripListView_->setObjectName(QStringLiteral("FilmstripListView"));
    // A first height of two thumbnails; FillLists replaces it with a measured one once the show
    // has slides.
    filmstripListView_->setFixedHeight(2 * look->ThumbHeight());
    filmstripLayout->addWidget(filmstripListView_);
    // An invalid current index is passed as -1, which ShowSlidePicture ignores.
    connect(filmstripListView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { ShowSlidePicture(current.isValid() ? current.row() : -1); });
    viewPageControl_->addWidget(filmstripTabSheet_);

    previewsTabSheet_ = new QWidget(viewPageControl_);
    auto* previewsLayout = new QVBoxLayout(previewsTabSheet_);
    previewsLayout->setContentsMargins(0, 0, 0, 0);
    previewsListView_ = MakeListView(svPreviews, previewsTabSheet_);
    previewsListView_->setObjectName(QStringLiteral("PreviewsListView"));
    previewsLayout->addWidget(previewsListView_);
    connect(previewsListView_, &QListView::doubleClicked, this,
        [this](const QModelIndex& index) { BrowseFrom(index.row()); });
    // Lets eventFilter take Return and Enter before the previews view handles them.
    previewsListView_->installEventFilter(this);
    viewPageControl_->addWidget(previewsTabSheet_);
    layout->addWidget(viewPageControl_, 1);

    const auto shortcut = [this](Qt::Key key, auto action) {
        auto* keyShortcut = new QShortcut(QKeySequence(key), this);
        // WindowShortcut: F1 to F3 work wherever focus is inside this window.
        keyShortcut->setContext(Qt::WindowShortcut);
        connect(keyShortcut, &QShortcut::activated, this, action);
    };
    shortcut(Qt::Key_F1, [this] { SetActiveView(svFilmstrip); });
    shortcut(Qt::Key_F2, [this] { SetActiveView(svPreviews); });
    shortcut(Qt::Key_F3, [this] { RunSlideShow(); });
}

void TStartScreenForm::ApplyLook()
{
    const TStartScreenProperties* look = slideShow_->StartScreenProperties();
    SetColorRole(this, QPalette::Window, look->BkColor());
    setAutoFillBackground(true);
    // Buttons size themselves to their captions in the button font; the panel follows their height.
    const QFont buttonFont = FontToQFont(*look->ButtonFont());
    for (TQvToolbarButton97* button : { filmstripButton_, previewsButton_, slideShowButton_, closeButton_ }) {
        button->SetAlwaysBorder(look->ButtonAlwaysBorder());
        button->setFont(buttonFont);
        SetColorRole(button, QPalette::ButtonText, look->ButtonFont()->Color());
    }
    const QFont captionFont = FontToQFont(*look->CaptionFont());
    for (TStartScreenListView* view : { filmstripListView_, previewsListView_ }) {
        view->setFont(captionFont);
        SetColorRole(view, QPalette::Base, look->BkColor());
        SetColorRole(view, QPalette::Text, look->CaptionFont()->Color());
    }
    imagePanel_->SetColor(look->BkColor());
}

void TStartScreenForm::ApplyWindowLayout()
{
    const TFormLayoutProperties* layout = slideShow_->StartScreenProperties()->FormLayoutProperties();
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the layout uses a 640 x 480 area at the origin.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    // Fullscreen means a frameless window over the whole screen area; the caption and windowed
    // bounds below are not applied.
    if (layout->LayoutMode() == lmFullscreen) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(area);
        setWindowState(Qt::WindowMaximized);
        return;
    }
    // A windowed start screen always has the dialog border, whatever the border style says.
    setWindowTitle(layout->WindowCaption());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowNoState);
    // The windowed rectangle is derived from the layout properties within the screen area.
    setGeometry(WindowedPlayerBounds(layout, area));
}

void TStartScreenForm::FillLists()
{
    const int count = slideShow_->Count();
    for (int i = 0; i < count; ++i) {
        const TSlideItem* slide = slideShow_->Items(i);
        int64_t fileSize = 0;
        TDateTime fileDate = 0;
        // Size and date stay 0 without a callback; they only feed the caption macros.
        if (callbacks_.OnGetFileInfo)
            callbacks_.OnGetFileInfo(this, slide->FileName(), fileSize, fileDate);
        // Each caption is expanded once with its slide's index and the total, e.g. the third of
        // ten slides passes 2 and 10.
        const QString caption = ExpandCaptionMacros(slide->Caption(), slide->FileName(), fileSize, fileDate, i, count, 0);
        QString thumbFileName = slide->FileName();
        // The thumbnail is read from the slide's own file unless the callback gives another name.
        if (callbacks_.OnGetThumbnailFileName)
            callbacks_.OnGetThumbnailFileName(this, slide->FileName(), thumbFileName);
        thumbList_->Add(thumbFileName, caption);
    }
    // Uniform item sizes make the first item's height valid for all; e.g. a 120-pixel item, a
    // 16-pixel scroll bar and 10 extra give 146. An empty show keeps the earlier height.
    if (count > 0) {
        const int itemHeight = filmstripListView_->sizeHintForIndex(thumbList_->index(0)).height();
        const int scrollBarHeight = filmstripListView_->horizontalScrollBar()->sizeHint().height();
        filmstripListView_->setFixedHeight(itemHeight + scrollBarHeight + kFilmstripExtraHeight);
    }
}

void TStartScreenForm::LoadThumbnail(
    TObject* sender, const QString& fileName, TPicture* picture, const TSize& size, int index)
{
    if (callbacks_.OnLoadThumbnail)
        callbacks_.OnLoadThumbnail(sender, fileName, picture, size, index);
    // On the reader's thread only the snapshot is read; an index outside it or a picture without a
    // graphic stays unrotated.
    if (index >= 0 && index < int(rotations_.size()) && picture->Graphic())
        RotateSlideGraphic(picture->Graphic(), rotations_[size_t(index)]);
}

void TStartScreenForm::ShowSlidePicture(int index)
{
    // Out-of-range indices, including -1 from a cleared current item, and a missing loader leave
    // the panel as it is.
    if (index < 0 || index >= slideShow_->Count() || !callbacks_.OnLoadPicture)
        return;
    const TSlideItem* slide = slideShow_->Items(index);
    TPicture picture;
    try {
        callbacks_.OnLoadPicture(this, slide->FileName(), &picture);
        if (picture.Graphic())
            RotateSlideGraphic(picture.Graphic(), slide->Rotation());
    } catch (const std::exception& e) {
        // A slide that cannot be shown leaves the panel empty; the screen stays usable.
        qCWarning(lcStartScreen) << "The slide" << slide->FileName() << "cannot be shown:" << ExceptionMessage(e);
        picture.SetGraphic(nullptr);
    }
    // Also reached after a failure, then with the graphic set to null.
    imagePanel_->SetPicture(&picture);
}

void TStartScreenForm::SetActiveView(TStartScreenView view)
{
    // Asking for the active view again does nothing, except while the constructor runs.
    if (view == activeView_ && !initializing_)
        return;
    // The selection carries over from the view being left, e.g. slide 4 in the filmstrip stays
    // slide 4 in the previews; with none selected, a non-empty show selects slide 0.
    int index = activeListView_ ? SelectedIndex() : -1;
    if (index < 0 && slideShow_->Count() > 0)
        index = 0;
    activeView_ = view;
    viewPageControl_->setCurrentWidget(view == svFilmstrip ? filmstripTabSheet_ : previewsTabSheet_);
    (view == svFilmstrip ? filmstripButton_ : previewsButton_)->SetDown(true);
    activeListView_ = view == svFilmstrip ? filmstripListView_ : previewsListView_;
    // In the filmstrip, the setCurrentIndex inside SelectIndex fires currentChanged, which loads
    // the slide's picture.
    SelectIndex(index);
    activeListView_->setFocus();
}

int TStartScreenForm::SelectedIndex() const
{
    const QModelIndexList selected = activeListView_->selectionModel()->selectedIndexes();
    // Both views use single selection, so the first selected index is the only one.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TStartScreenForm::SelectIndex(int index)
{
    // Out-of-range indices, -1 included, change nothing.
    if (index < 0 || index >= thumbList_->Count())
        return;
    const QModelIndex item = thumbList_->index(index);
    activeListView_->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    activeListView_->scrollTo(item);
}

void TStartScreenForm::RunSlideShow()
{
    // Plays the original show with the screen's transition libraries and filter graphs; the
    // thumbnail callbacks are not passed on.
    RunFullScreen(settingsKey_, slideShow_, transitionLibraries_, filterGraphs_, callbacks_.OnLoadPicture,
        callbacks_.OnGetFileStream, callbacks_.OnGetFileInfo, callbacks_.OnPrintPicture);
}

void TStartScreenForm::BrowseFrom(int index)
{
    if (index < 0 || index >= slideShow_->Count())
        return;
    // The copy lives only for this call; the player gets it and never the original show.
    const std::unique_ptr<TSlideShow> copy = MakeBrowsingCopy(slideShow_);
    int slideIndex = index;
    // No effect libraries and no filter graphs: no transitions, no sound.
    ShowFullScreen(settingsKey_, copy.get(), slideIndex, nullptr, nullptr, nullptr, callbacks_.OnLoadPicture,
        callbacks_.OnGetFileStream, callbacks_.OnGetFileInfo, callbacks_.OnPrintPicture);
    // Uses slideIndex as it stands after ShowFullScreen returns, so the list selects whatever
    // slide number the call leaves there, or the starting slide if unchanged.
    SelectIndex(slideIndex);
}

bool TStartScreenForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only Return or Enter on the previews view is consumed here; all other events go to the base
    // filter.
    if (watched == previewsListView_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With no current item the row is -1, which BrowseFrom rejects.
            BrowseFrom(previewsListView_->currentIndex().row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TStartScreenForm::reject()
{
    // The result is always ScreenResultCancel, whichever way the dialog is rejected.
    done(ScreenResultCancel);
}

bool ShowStartScreen(const QString& SettingsKey, const TSlideShow* SlideShow, ITransitionLibraryList* TransitionLibraries,
    const TFilterGraphCollection* FilterGraphs, TLoadPictureEvent OnLoadPicture, TLoadThumbnailEvent OnLoadThumbnail,
    TGetFileStreamEvent OnGetFileStream, TGetFileInfoEvent OnGetFileInfo, TPrintPictureEvent OnPrintPicture,
    TGetThumbnailFileNameEvent OnGetThumbnailFileName)
{
    TStartScreenCallbacks callbacks { std::move(OnLoadPicture), std::move(OnLoadThumbnail), std::move(OnGetFileStream),
        std::move(OnGetFileInfo), std::move(OnPrintPicture), std::move(OnGetThumbnailFileName) };
    TStartScreenForm form(nullptr, SettingsKey, SlideShow, TransitionLibraries, FilterGraphs, std::move(callbacks));
    // Only ScreenResultOk yields true; Close and reject both yield false.
    return form.exec() == ScreenResultOk;
}
