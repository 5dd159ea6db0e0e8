/*
 * Builds and drives the player window around a TFullScreenController. The constructor creates the
 * transition container with the image panel, the overlay labels and the two timers, hands the show
 * to the controller and forwards the container's transition events to it. The first show event
 * from code starts the controller, which then calls back through the view methods here, such as
 * CustomizeNewSlide, ShowPlayerMessage and CloseView. Closing goes through done, which runs once
 * and stops the timers, shuts the controller down and restores the application's exception
 * handler. The destructor repeats that cleanup, with each step caught on its own.
 */
#include "playback/FullScreen4.h"

#include "controls/bars/QvDxBarItems.h"
#include "controls/forms/QvApplication.h"
#include "foundation/documents/SlideShowComponents4.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/vcl/GraphicsQt.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/FullScreenLog4.h"
#include "playback/FullScreenRules4.h"
#include "playback/FullScreenTimer4.h"
#include "playback/TransitionContainer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

// Warnings raised while the player closes are logged under this category.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace {

// Makes an overlay label: centred bold 8-point white text on grey, filling its own background.
// Mouse events pass through to the widget beneath, so clicks and drags still reach the panel or
// the form.
QLabel* MakeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Captions and file names are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAutoFillBackground(true);
    // Over the image panel the inherited roles would be the text roles of an edit field.
    label->setBackgroundRole(QPalette::Window);
    label->setForegroundRole(QPalette::WindowText);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Window, Qt::gray);
    label->setPalette(palette);
    return label;
}

// A null font keeps the label's current font and text colour; only the background colour is always
// set. Transparent turns off background filling, so the panel shows through behind the text.
void SetLabelLook(QLabel* label, const TFont* font, TColor background, bool transparent)
{
    if (font)
        label->setFont(FontToQFont(*font));
    QPalette palette = label->palette();
    if (font)
        palette.setColor(QPalette::WindowText, ColorToQColor(font->Color()));
    palette.setColor(QPalette::Window, ColorToQColor(background));
    label->setPalette(palette);
    label->setAutoFillBackground(!transparent);
}

// Left and right justification keep vertical centring; taCenter and any other value give full
// centring.
Qt::Alignment LabelAlignment(TAlignment alignment)
{
    switch (alignment) {
    case taLeftJustify:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        break;
    }
    return Qt::AlignCenter;
}

} // namespace

// ---- Creation --------------------------------------------------------------------------------

TFullScreenForm::TFullScreenForm(QWidget* owner, const QString& settingsKey, const TSlideShow* slideShow,
    int slideIndex, TPicture* picture, ITransitionLibraryList* transitionLibraries,
    const TFilterGraphCollection* filterGraphs, TFullScreenCallbacks callbacks)
    : QDialog(owner)
{
    (void)settingsKey; // the caller's key for player settings; the player keeps none
    // The form must outlive its close: ShowFullScreen keeps it on the stack and reads its
    // controller after exec returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(495, 312);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);

    // This must come first: WireContainer and every later step use the container, panel, labels
    // and commands it creates.
    CreateComponents();
    controller_ = std::make_unique<TFullScreenController>(
        this, this, slideShow, slideIndex, picture, transitionLibraries, filterGraphs, std::move(callbacks));
    WireContainer();
    // Each hide here is undone in the destructor, which calls ShowMouseCursor until cursorHidden_
    // is back at zero.
    if (slideShow->HideMouseCursor())
        HideMouseCursor();

    const TSlideShow* show = controller_->Show();
    // The slide number edit counts from 1, so a show of 12 slides gives the range 1 to 12.
    slideNumberItem_->SetMinValue(1);
    slideNumberItem_->SetMaxValue(show->Count());
    imagePanel_->SetAntiAliasingType(show->AntiAliasingType());

    ApplyWindowLayout();
    ApplyCommandVisibility();
    SetShowInfo(show->Info());
    SetShowCaptions(show->Captions());
    timerLabel_->setText(QString());
    timerLabel_->setVisible(show->ShowTimer());
    volumeBarItem_->SetPosition(100);
    volumeMenuItem_->SetPosition(100);
    // An empty message stops the auto-hide timer, sizes and places the label and leaves it hidden.
    ShowPlayerMessage(QString(), false);
    messageLabel_->hide();

    // The default save folder is the user's pictures folder, or the documents folder when the
    // platform reports no pictures folder.
    saveFolder_ = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (saveFolder_.isEmpty())
        saveFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    // The previous handler is kept so RestoreExceptionHandler can put it back;
    // exceptionHandlerSaved_ makes that happen at most once.
    savedExceptionHandler_ = SetApplicationExceptionHandler([this](const QString& message) { ShowErrorLog(message); });
    exceptionHandlerSaved_ = true;
    // An application-wide filter sees input aimed at any widget while the player is open,
    // including the tool bar and the labels.
    qApp->installEventFilter(this);
}

TFullScreenForm::~TFullScreenForm()
{
    // This is removed first, so no event reaches a form that is being taken apart.
    qApp->removeEventFilter(this);
    // Every step runs even when an earlier one fails; nothing is thrown from here.
    const auto step = [](const char* what, const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            qCWarning(lcPlayer) << "Closing the player:" << what << ExceptionMessage(e);
        } catch (...) {
            qCWarning(lcPlayer) << "Closing the player:" << what;
        }
    };
    // The timers stop first, so no tick calls UpdateTimerLabel or hides a message while the
    // controller shuts down.
    step("timers", [this] {
        tickUpdateTimer_->stop();
        cleanTimer_->stop();
    });
    // This does nothing when done has already restored the handler.
    step("exception handler", [this] { RestoreExceptionHandler(); });
    step("controller", [this] { controller_->Shutdown(); });
    step("cursor", [this] {
        while (cursorHidden_ > 0)
            ShowMouseCursor();
    });
    // Components are cleared before the container goes. Their widgets are children of the panel's
    // viewport, which would otherwise delete them first and leave these owners holding deleted
    // objects.
    step("slide components", [this] { slideComponents_.clear(); });
    step("log", [this] {
        delete logForm_;
        logForm_ = nullptr;
    });
    // The container stops its effect before the picture it shows goes.
    step("container", [this] {
        delete container_;
        container_ = nullptr;
    });
    // The controller goes last, after the container whose callbacks call into it.
    controller_.reset();
}

void TFullScreenForm::CreateComponents()
{
    container_ = new TTransitionContainer(this);
    imagePanel_ = new TImagePanelLite(container_);
    imagePanel_->SetBorderStyle(bsNone);
    imagePanel_->SetFit(true);
    imagePanel_->SetAnimate(true);
    imagePanel_->SetTransparent(true);
    imagePanel_->SetUseCacheBitmap(true);
    imagePanel_->setGeometry(container_->rect());
    // The container is told it is loaded only after the panel has been placed inside it.
    container_->Loaded();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
    // The site follows the container; the panel fills the site.
    auto* siteLayout = new QVBoxLayout(container_->Site());
    siteLayout->setContentsMargins(0, 0, 0, 0);
    siteLayout->addWidget(imagePanel_);

    // The info and caption labels live on the viewport, so they are placed relative to the picture
    // area and stay hidden until a slide shows them. The timer and message labels sit on the form
    // itself, near its top corners.
    infoLabel_ = MakeLabel(imagePanel_->viewport());
    captionLabel_ = MakeLabel(imagePanel_->viewport());
    infoLabel_->hide();
    captionLabel_->hide();
    timerLabel_ = MakeLabel(this);
    timerLabel_->move(6, 13);
    messageLabel_ = MakeLabel(this);
    // The message label's right edge stays 20 pixels inside the form's right edge, at y 13.
    // Resizes and new messages recompute this because the label's width or the form's width
    // changes.
    messageLabel_->move(width() - messageLabel_->width() - 20, 13);

    // Mouse tracking lets moves made without a button held reach eventFilter.
    imagePanel_->viewport()->setMouseTracking(true);
    imagePanel_->viewport()->installEventFilter(this);
    container_->installEventFilter(this);

    // This single-shot timer hides and clears the message 2.5 seconds after a message shown with
    // autoHide.
    cleanTimer_ = new QTimer(this);
    cleanTimer_->setInterval(2500);
    cleanTimer_->setSingleShot(true);
    connect(cleanTimer_, &QTimer::timeout, this, [this] {
        messageLabel_->hide();
        messageLabel_->clear();
    });
    // Ticking every 500 ms keeps the shown whole seconds at most half a second behind.
    tickUpdateTimer_ = new QTimer(this);
    tickUpdateTimer_->setInterval(500);
    connect(tickUpdateTimer_, &QTimer::timeout, this, [this] { UpdateTimerLabel(); });

    CreateCommands();
}

void TFullScreenForm::WireContainer()
{
    // Each container event is forwarded to the controller, which decides the effect and reacts to
    // its start and end.
    container_->OnGetTransitionEffect
        = [this](QObject*, ComPtr<ITransitionEffect>& effect) { controller_->GetTransitionEffect(effect); };
    container_->OnTransitionStart = [this](QObject*) { controller_->TransitionStarted(); };
    container_->OnCustomizeNewSlide = [this](QObject*, QWidget*) { controller_->CustomizeNewSlide(); };
    container_->OnTransitionEnd = [this](QObject*) { controller_->TransitionEnded(); };
}

void TFullScreenForm::ApplyWindowLayout()
{
    const TSlideShow* show = controller_->Show();
    const TFormLayoutProperties* layout = show->FormLayoutProperties();
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = QGuiApplication::primaryScreen();
    // An index that is negative or past the last screen falls back to the primary screen. With no
    // screen at all, a 640x480 area is used.
    if (show->MonitorIndex() >= 0 && show->MonitorIndex() < screens.size())
        screen = screens.at(show->MonitorIndex());
    const QRect workArea = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    if (screen)
        setScreen(screen);

    ApplyPlayerWindowLayout(this, layout, workArea, Qt::Window, Qt::WindowFullScreen);
}

void TFullScreenForm::PlaceToolbar()
{
    // This does nothing before the tool bar exists, while it is hidden, or once the controller is
    // gone.
    if (!toolbar_ || toolbar_->isHidden() || !controller_)
        return;
    const TSlideShow* show = controller_->Show();
    toolbar_->adjustSize();
    toolbar_->move(
        ToolbarOffset(show->ToolbarHorzPosition(), show->ToolbarVertPosition(), size(), toolbar_->sizeHint()));
    toolbar_->raise();
}

void TFullScreenForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows coming from the window system, such as a restore, skip this setup; only shows made by
    // code re-apply the tool bar.
    if (event->spontaneous())
        return;
    toolbar_->setVisible(controller_->Show()->ShowToolbar());
    PlaceToolbar();
    timerLabel_->raise();
    messageLabel_->raise();
    // started_ makes the controller start, and the timer begin ticking, only on the first show.
    if (started_)
        return;
    started_ = true;
    controller_->Start();
    if (controller_->Show()->ShowTimer()) {
        UpdateTimerLabel();
        tickUpdateTimer_->start();
    }
}

void TFullScreenForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Resizes that arrive during construction, before the controller exists, are ignored.
    if (!controller_)
        return;
    PlaceToolbar();
    messageLabel_->move(width() - messageLabel_->width() - 20, 13);
    LayoutSlideLabels();
    // A larger place may need the current picture loaded again at a bigger size, but only once
    // playback has begun.
    if (started_)
        RefreshReducedPicture();
}

// ---- Closing ---------------------------------------------------------------------------------

void TFullScreenForm::CloseView(int modalResult)
{
    // Deferred like a modal result: the event that asked for it finishes first.
    QMetaObject::invokeMethod(this, [this, modalResult] { done(modalResult); }, Qt::QueuedConnection);
}

void TFullScreenForm::done(int result)
{
    // Repeated calls do nothing, so when two closes are queued the first result wins.
    if (closing_)
        return;
    closing_ = true;
    tickUpdateTimer_->stop();
    cleanTimer_->stop();
    controller_->Shutdown();
    RestoreExceptionHandler();
    QDialog::done(result);
}

void TFullScreenForm::reject()
{
    // Esc and closing the window both end here with the Cancel result 2.
    done(2);
}

void TFullScreenForm::RestoreExceptionHandler()
{
    if (!exceptionHandlerSaved_)
        return;
    exceptionHandlerSaved_ = false;
    SetApplicationExceptionHandler(std::move(savedExceptionHandler_));
}

// ---- View ------------------------------------------------------------------------------------

void TFullScreenForm::StartTransition()
{
    // Unlike StopTransition and InTransition, this does not check for a missing container.
    container_->StartTransition();
}

void TFullScreenForm::StopTransition()
{
    // The container may already be deleted while the form is being destroyed.
    if (container_)
        container_->StopTransition();
}

bool TFullScreenForm::InTransition() const
{
    return container_ && container_->InTransitionEffect();
}

void TFullScreenForm::PauseTransition(bool paused)
{
    // An effect that cannot pause is stopped when pausing is asked for; resuming then has nothing
    // to do.
    if (container_->CanPauseTransitionEffect())
        container_->SetTransitionEffectPaused(paused);
    else if (paused && container_->InTransitionEffect())
        container_->StopTransition();
}

bool TFullScreenForm::ShiftHeld() const
{
    // The state of the input being handled, or the keyboard's own state between inputs.
    return (QGuiApplication::keyboardModifiers() | QGuiApplication::queryKeyboardModifiers())
        .testFlag(Qt::ShiftModifier);
}

void TFullScreenForm::CustomizeNewSlide(TPicture* picture)
{
    imagePanel_->SetPicture(picture);
    // The order matters: ApplySlideSettings sets the panel colour and fonts that the components
    // and the label layout then read.
    const auto guarded = [this](const std::function<void()>& work) { controller_->Guarded(work); };
    guarded([this] { ApplySlideSettings(); });
    guarded([this] { CreateSlideComponents(); });
    guarded([this] { LayoutSlideLabels(); });
    guarded([this] {
        UpdateCursor();
        UpdateCommands();
    });
}

TSize TFullScreenForm::ShownPictureSize(const TSize& pictureSize, const TSlideProperties* props) const
{
    QSize area = imagePanel_->viewport()->size();
    // A full-screen window may get its final size from the window manager only after the first
    // slide was loaded.
    if (isFullScreen() || windowState().testFlag(Qt::WindowFullScreen))
        if (const QScreen* shown = screen())
            area = area.expandedTo(shown->geometry().size());
    // The area is measured in device pixels. A 1280x720 viewport at ratio 1.5 gives 1920x1080 to
    // fit the picture into.
    area *= devicePixelRatioF();
    const QSize placed
        = PlacedPictureSize(QSize(pictureSize.cx, pictureSize.cy), area, props->FitImage(), props->StretchImage(), false);
    return TSize {placed.width(), placed.height()};
}

void TFullScreenForm::RefreshReducedPicture()
{
    controller_->Guarded([this] {
        // The panel gets a new picture only when the controller actually reloaded one.
        if (controller_->ReloadIfTooSmall())
            imagePanel_->SetPicture(controller_->CurrentPicture());
    });
}

void TFullScreenForm::ShowPlayerMessage(const QString& text, bool autoHide)
{
    // The timer is stopped first, so the timer of an earlier message cannot hide this new one.
    cleanTimer_->stop();
    messageLabel_->setText(text);
    messageLabel_->adjustSize();
    messageLabel_->move(width() - messageLabel_->width() - 20, 13);
    messageLabel_->setVisible(!text.isEmpty());
    messageLabel_->raise();
    if (autoHide)
        cleanTimer_->start();
}

void TFullScreenForm::ShowErrorLog(const QString& text)
{
    // The log form is created once and placed at the player's right edge, 25 pixels below the
    // message label's line.
    if (!logForm_) {
        logForm_ = new TFullScreenLogForm(this);
        const QRect frame = geometry();
        logForm_->move(frame.left() + frame.width() - logForm_->width(), frame.top() + messageLabel_->y() + 25);
    }
    logForm_->AddLine(text);
    // A window manager keeps the log, a tool window transient for the player, above the player
    // only when it has met the player's window first. A first slide fails while the player is
    // being shown, before its window is mapped: the log then follows it.
    const QWindow* own = windowHandle();
    if (own && own->isVisible())
        RaiseErrorLog();
    else
        QMetaObject::invokeMethod(this, [this] { RaiseErrorLog(); }, Qt::QueuedConnection);
}

void TFullScreenForm::RaiseErrorLog()
{
    // A queued raise that arrives after closing has begun is dropped.
    if (closing_)
        return;
    logForm_->show();
    logForm_->raise();
}

// ---- Per-slide appearance --------------------------------------------------------------------

void TFullScreenForm::ApplySlideSettings()
{
    TSlideProperties* props = controller_->CurrentSlideProperties();
    // inSlideSetup_ is raised only around the two setters called for the slide's own settings.
    inSlideSetup_ = true;
    SetFitImage(props->FitImage(), true);
    SetStretchImage(props->StretchImage(), true);
    inSlideSetup_ = false;
    imagePanel_->SetCenter(props->CenterImage());

    const SlideShow4::TBackgroundProperties* background = props->BackgroundProperties();
    ImagePanelLite::TBackgroundProperties* panelBackground = imagePanel_->BackgroundProperties();
    imagePanel_->SetColor(background->BkColor());
    if (background->BackgroundType() == SlideShow4::btGradient) {
        panelBackground->SetGradientBeginColor(background->GradientBeginColor());
        panelBackground->SetGradientEndColor(background->GradientEndColor());
        // Any fill style other than vertical becomes horizontal.
        panelBackground->SetGradientFillStyle(background->GradientFillStyle() == SlideShow4::gfVert
                ? ImagePanelLite::gfVert
                : ImagePanelLite::gfHorz);
    } else if (background->BackgroundType() == SlideShow4::btPicture) {
        TPicture backgroundPicture;
        controller_->LoadPicture(background->PictureFileName(), &backgroundPicture);
        panelBackground->SetPicture(&backgroundPicture);
    }
    panelBackground->SetBackgroundType(ImagePanelLite::TBackgroundType(background->BackgroundType()));
    ApplyLabelLook(props);
}

void TFullScreenForm::ApplyLabelLook(const TSlideProperties* props)
{
    // The label background uses the panel colour that ApplySlideSettings has just set.
    const TColor color = imagePanel_->Color();
    const bool transparent = controller_->Show()->TransparentLabels();
    SetLabelLook(infoLabel_, props->InfoTextFont(), color, transparent);
    SetLabelLook(captionLabel_, props->CaptionFont(), color, transparent);
    // The message and timer labels always fill their background, whatever TransparentLabels says.
    SetLabelLook(messageLabel_, props->InfoTextFont(), color, false);
    SetLabelLook(timerLabel_, props->InfoTextFont(), color, false);
}

void TFullScreenForm::CreateSlideComponents()
{
    // The previous slide's components are destroyed first, so a slide without a component list
    // shows none.
    slideComponents_.clear();
    const TSlideItem* slide = controller_->CurrentSlide();
    if (!slide || !slide->ComponentList())
        return;
    const TComponentList* list = slide->ComponentList();
    for (int i = 0; i < list->Count(); ++i) {
        // Null components are skipped. Widgets are moved onto the viewport and shown; other
        // objects are only kept alive until the next slide.
        std::unique_ptr<TObject> component(list->Items(i)->CreateSlideComponent(this));
        if (!component)
            continue;
        if (auto* widget = dynamic_cast<QWidget*>(component.get())) {
            widget->setParent(imagePanel_->viewport());
            widget->show();
        }
        slideComponents_.push_back(std::move(component));
    }
}

void TFullScreenForm::LayoutSlideLabels()
{
    const TSlideShow* show = controller_->Show();
    const TSlideItem* slide = controller_->CurrentSlide();
    const QSize client = imagePanel_->viewport()->size();
    TSlideInfoValues values;
    values.SlideIndex = controller_->CurrentIndex();
    values.SlideCount = show->Count();
    values.LoadingTime = controller_->LoadTime();
    if (slide) {
        values.FileName = slide->FileName();
        // File size and date are fetched only when the info line is on, or when a caption will be
        // shown and may use them.
        if (!values.FileName.isEmpty() && (showInfo_ || (showCaptions_ && !slide->Caption().isEmpty())))
            controller_->GetFileInfo(values.FileName, values.FileSize, values.FileDate);
    }

    if (showInfo_ && slide && !slide->FileName().isEmpty()) {
        infoLabel_->setText(ExpandInfoTemplate(show->InfoTextTemplate(), values));
        infoLabel_->adjustSize();
        infoLabel_->show();
    } else {
        infoLabel_->clear();
        infoLabel_->hide();
    }
    // The info label is centred horizontally, and clamped to x 0 when wider than the viewport, 10
    // pixels above the bottom. For example, an 800-wide viewport and a 300-wide label give x 250.
    infoLabel_->move(std::max((client.width() - infoLabel_->width()) / 2, 0), client.height() - infoLabel_->height() - 10);

    if (!showCaptions_ || !slide || slide->Caption().isEmpty()) {
        captionLabel_->clear();
        captionLabel_->hide();
        return;
    }
    const TSlideProperties* props = controller_->CurrentSlideProperties();
    captionLabel_->setText(ExpandCaptionMacros(slide->Caption(), values));
    captionLabel_->adjustSize();
    captionLabel_->show();
    TSize area { client.width(), client.height() };
    // The caption area ends above the info line: a 600-high viewport with a 20-high info label
    // leaves 575.
    if (showInfo_)
        area.cy -= infoLabel_->height() + 5;
    // The 1x1 image only gives CalcLabelRect a canvas that carries the caption font for measuring.
    QImage scratch(1, 1, QImage::Format_ARGB32);
    TCanvas canvas(&scratch);
    canvas.Handle()->setFont(captionLabel_->font());
    TRect rect {};
    CalcLabelRect(&canvas, captionLabel_->text(), props->CaptionHorzPosition(), props->CaptionAlignment(),
        props->CaptionVertPosition(), area, rect);
    captionLabel_->move(rect.Left, rect.Top);
    captionLabel_->setAlignment(LabelAlignment(props->CaptionAlignment()));
}

void TFullScreenForm::UpdateTimerLabel()
{
    if (closing_)
        return;
    // Elapsed milliseconds are rounded to whole seconds: 12600 ms shows as 13 s.
    timerLabel_->setText(FormatShowTime(int(Round(controller_->ShowTimer()->Elapsed() / 1000.0))));
    timerLabel_->adjustSize();
}

// ---- Entry points ----------------------------------------------------------------------------

bool ShowFullScreen(const QString& SettingsKey, const TSlideShow* SlideShow, int& SlideIndex, TPicture* Picture,
    ITransitionLibraryList* TransitionLibraries, const TFilterGraphCollection* FilterGraphs,
    TLoadPictureEvent OnLoadPicture, TGetFileStreamEvent OnGetFileStream, TGetFileInfoEvent OnGetFileInfo,
    TPrintPictureEvent OnPrintPicture)
{
    TFullScreenCallbacks callbacks { std::move(OnLoadPicture), std::move(OnGetFileStream), std::move(OnGetFileInfo),
        std::move(OnPrintPicture) };
    TFullScreenForm form(nullptr, SettingsKey, SlideShow, SlideIndex, Picture, TransitionLibraries, FilterGraphs,
        std::move(callbacks));
    const int result = form.exec();
    // The last slide index is written back whatever the result.
    SlideIndex = form.Controller()->CurrentIndex();
    // True only for the OK result 1.
    return result == 1;
}

bool RunFullScreen(const QString& SettingsKey, const TSlideShow* SlideShow, ITransitionLibraryList* TransitionLibraries,
    const TFilterGraphCollection* FilterGraphs, TLoadPictureEvent OnLoadPicture, TGetFileStreamEvent OnGetFileStream,
    TGetFileInfoEvent OnGetFileInfo, TPrintPictureEvent OnPrintPicture)
{
    // The index starts at slide 0, and the final index ShowFullScreen writes back is not passed
    // on.
    int slideIndex = 0;
    return ShowFullScreen(SettingsKey, SlideShow, slideIndex, nullptr, TransitionLibraries, FilterGraphs,
        std::move(OnLoadPicture), std::move(OnGetFileStream), std::move(OnGetFileInfo), std::move(OnPrintPicture));
}
