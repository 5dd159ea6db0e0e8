// TFullScreenForm's commands: the bar items of the tool bar and the popup menu, their visibility
// and enabled states, keys, mouse, the toggles and the picture commands.

#include "playback/FullScreen4.h"

#include "controls/bars/QvDxBarItems.h"
#include "foundation/QvUtils/QvUtils.h"
#include "imaging/core/QvGraphicUtils.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/FullScreenRules4.h"
#include "playback/TransitionContainer.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QWheelEvent>

namespace {

// The speaker glyphs of the mute item: loud, or crossed out.
QImage SpeakerGlyph(bool muted)
{
    // Draws on a 16 by 16 canvas cleared to transparent, so only the marks are opaque. The speaker
    // body polygon is the same in both states; only the marks after it differ. The arcs use
    // QPainter's sixteenths of a degree: a start of -60*16 with a span of 120*16 sweeps from -60°
    // to +60°, which gives two waves opening to the right.
    QImage glyph(16, 16, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawPolygon(QPolygon({ QPoint(2, 6), QPoint(5, 6), QPoint(9, 2), QPoint(9, 14), QPoint(5, 10), QPoint(2, 10) }));
    QPen pen(muted ? QColor(200, 0, 0) : QColor(40, 40, 40), 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (muted) {
        painter.drawLine(11, 5, 15, 11);
        painter.drawLine(15, 5, 11, 11);
    } else {
        painter.drawArc(QRect(8, 4, 5, 8), -60 * 16, 120 * 16);
        painter.drawArc(QRect(8, 2, 8, 12), -60 * 16, 120 * 16);
    }
    return glyph;
}

bool IsCtrl(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

} // namespace

// ---- Items -----------------------------------------------------------------------------------

void TFullScreenForm::AddCommand(TFullScreenCommand command, const QString& caption, const QString& hint, bool check,
    bool inToolbar, bool inPopup, void (TFullScreenForm::*action)())
{
    // Each call builds a separate button. A command placed in both the tool bar and the popup
    // therefore gets two distinct actions, one in the toolbar slot and one in the popup slot, and
    // each is updated by SetCommandEnabled and SetCommandChecked. An empty hint falls back to the
    // caption for the tool tip.
    const auto make = [&]() {
        auto* item = new TQvBarButton(this);
        item->setText(caption);
        item->setToolTip(hint.isEmpty() ? caption : hint);
        item->setCheckable(check);
        // The pointer to member is called on this form inside controller_->Guarded, so every
        // item's action runs through the same wrapper as the keys and the mouse.
        connect(item, &QAction::triggered, this, [this, action] { controller_->Guarded([this, action] { (this->*action)(); }); });
        return item;
    };
    // When neither flag is set, no button is created and the command's links_ entry gets no tool
    // bar or popup item from this call.
    if (inToolbar)
        links_[command].toolbar = make();
    if (inPopup)
        links_[command].popup = make();
}

void TFullScreenForm::CreateCommands()
{
    // The tool bar starts hidden and fixed in place; its window title is reused by SetPaused to
    // hold "Paused".
    toolbar_ = new QToolBar(this);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setWindowTitle(QString());
    toolbar_->setAutoFillBackground(true);
    toolbar_->hide();
    popupMenu_ = new QMenu(this);
    // While the show hides the mouse cursor, the popup shows it on opening and hides it again on
    // closing. The pair keeps the cursorHidden_ count balanced for as long as the menu is open.
    connect(popupMenu_, &QMenu::aboutToShow, this, [this] {
        if (controller_->Show()->HideMouseCursor())
            ShowMouseCursor();
    });
    connect(popupMenu_, &QMenu::aboutToHide, this, [this] {
        if (controller_->Show()->HideMouseCursor())
            HideMouseCursor();
    });

    // Copy, Fit, Stretch, Info and Captions get popup items only. First and Last Slide get tool
    // bar items only; in the popup they are reached through the Go to submenu instead.
    AddCommand(fcNext, QStringLiteral("Next"), QStringLiteral("Next Slide"), false, true, true, &TFullScreenForm::NextAction);
    AddCommand(fcPrev, QStringLiteral("Previous"), QStringLiteral("Previous Slide"), false, true, true,
        &TFullScreenForm::PrevAction);
    AddCommand(fcFirstSlide, QStringLiteral("First Slide"), QString(), false, true, false,
        &TFullScreenForm::FirstSlideAction);
    AddCommand(fcLastSlide, QStringLiteral("Last Slide"), QString(), false, true, false,
        &TFullScreenForm::LastSlideAction);
    AddCommand(fcPause, QStringLiteral("Pause/Play"), QString(), true, true, true, &TFullScreenForm::PauseAction);
    AddCommand(fcCopy, QStringLiteral("&Copy"), QString(), false, false, true, &TFullScreenForm::CopyAction);
    AddCommand(fcSave, QStringLiteral("Save..."), QString(), false, true, true, &TFullScreenForm::SaveAction);
    AddCommand(fcPrint, QStringLiteral("Print..."), QString(), false, true, true, &TFullScreenForm::PrintAction);
    AddCommand(fcFitImage, QStringLiteral("Fit Image"), QString(), true, false, true, &TFullScreenForm::FitAction);
    AddCommand(fcStretchImage, QStringLiteral("Stretch Image"), QString(), true, false, true,
        &TFullScreenForm::StretchAction);
    AddCommand(fcShowInfo, QStringLiteral("Show &Info"), QString(), true, false, true, &TFullScreenForm::ShowInfoAction);
    AddCommand(fcShowCaptions, QStringLiteral("Show Captions"), QString(), true, false, true,
        &TFullScreenForm::ShowCaptionsAction);
    AddCommand(fcMute, QStringLiteral("Mute"), QString(), true, true, true, &TFullScreenForm::MuteAction);
    AddCommand(fcClose, QStringLiteral("Close"), QString(), false, true, true, &TFullScreenForm::CloseAction);
    // Both slots exist here because Pause and Close were added with both flags, so neither pointer
    // in these lists is null.
    for (QAction* pause : { links_[fcPause].toolbar, links_[fcPause].popup })
        pause->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    for (QAction* close : { links_[fcClose].toolbar, links_[fcClose].popup })
        close->setShortcut(QKeySequence(Qt::Key_Escape));

    // These two buttons only hold the loud and muted glyphs. This code never adds them to the tool
    // bar or the menu; SetMuted copies one of their glyphs onto the real mute items.
    speakerLoudItem_ = new TQvBarButton(this);
    speakerLoudItem_->SetGlyph(SpeakerGlyph(false));
    speakerMuteItem_ = new TQvBarButton(this);
    speakerMuteItem_->SetGlyph(SpeakerGlyph(true));
    // The cast holds because AddCommand creates every command item as a TQvBarButton.
    for (QAction* mute : { links_[fcMute].toolbar, links_[fcMute].popup })
        static_cast<TQvBarButton*>(mute)->SetGlyph(speakerLoudItem_->Glyph());

    // Two separate track bars share the 0 to 100 range. Each one's OnChange passes its own
    // position to SetVolume, which then moves the other bar to match.
    const auto makeVolume = [this]() {
        auto* item = new TQvTrackBarItem(this);
        item->setText(QStringLiteral("Volume"));
        item->SetMin(0);
        item->SetMax(100);
        item->OnChange = [this, item](QObject*) { SetVolume(item->Position()); };
        return item;
    };
    volumeBarItem_ = makeVolume();
    volumeMenuItem_ = makeVolume();
    links_[fcVolume].toolbar = volumeBarItem_;
    links_[fcVolume].popup = volumeMenuItem_;

    // Go to: First Slide, Last Slide and the slide number, in the popup menu only.
    goToMenu_ = new QMenu(QStringLiteral("Go to"), this);
    // The submenu's own action is the popup link for fcGoto, so ApplyCommandVisibility shows or
    // hides the whole submenu at once. fcGoto has no tool bar item.
    links_[fcGoto].popup = goToMenu_->menuAction();
    QAction* goFirst = goToMenu_->addAction(QStringLiteral("First Slide"));
    QAction* goLast = goToMenu_->addAction(QStringLiteral("Last Slide"));
    connect(goFirst, &QAction::triggered, this, [this] { controller_->Guarded([this] { FirstSlideAction(); }); });
    connect(goLast, &QAction::triggered, this, [this] { controller_->Guarded([this] { LastSlideAction(); }); });
    // Registered as others so that SetCommandEnabled enables or disables these entries together
    // with the First and Last Slide items. SetCommandChecked leaves them alone.
    links_[fcFirstSlide].others.push_back(goFirst);
    links_[fcLastSlide].others.push_back(goLast);
    // The slide number entry starts at 1. Clicking its glyph button jumps to the number through
    // GoToTypedSlide.
    slideNumberItem_ = new TQvBarSpinEdit(this);
    slideNumberItem_->setText(QStringLiteral("Slide"));
    slideNumberItem_->SetWidth(100);
    slideNumberItem_->SetValue(1);
    slideNumberItem_->OnGlyphButtonClick = [this](QObject*) { GoToTypedSlide(); };
    goToMenu_->addAction(slideNumberItem_);
    // The edit controls are looked up through Controls() each time the submenu opens, and Return
    // in each edit is connected to the jump.
    connect(goToMenu_, &QMenu::aboutToShow, this, [this] {
        // Enter in the number's edit goes there too.
        for (QWidget* control : slideNumberItem_->Controls())
            if (auto* spin = qobject_cast<TQvBarSpinEditControl*>(control))
                connect(spin->Edit(), &QLineEdit::returnPressed, this,
                    [this, spin] {
                        // The typed text is committed first so that GoToTypedSlide reads the
                        // number just typed through Value().
                        spin->CommitText();
                        GoToTypedSlide();
                        // The whole popup closes after the jump, not only the Go to submenu.
                        popupMenu_->close();
                    },
                    Qt::UniqueConnection);
    });

    // Going by the captions, code 1 turns 90° clockwise and code 0 turns 90° counterclockwise.
    // HandleKey uses the same codes for Ctrl+Period and Ctrl+Comma.
    rotateMenu_ = new QMenu(QStringLiteral("Rotate"), this);
    links_[fcRotate].popup = rotateMenu_->menuAction();
    connect(rotateMenu_->addAction(QStringLiteral("90° CW")), &QAction::triggered, this,
        [this] { RotateCurrentPicture(1); });
    connect(rotateMenu_->addAction(QStringLiteral("90° CCW")), &QAction::triggered, this,
        [this] { RotateCurrentPicture(0); });

    // The tool bar: First, Last, Previous, Next, Pause | Save, Print | Mute, Volume | Close.
    for (TFullScreenCommand command : { fcFirstSlide, fcLastSlide, fcPrev, fcNext, fcPause })
        toolbar_->addAction(links_[command].toolbar);
    toolbar_->addSeparator();
    toolbar_->addAction(links_[fcSave].toolbar);
    toolbar_->addAction(links_[fcPrint].toolbar);
    toolbar_->addSeparator();
    toolbar_->addAction(links_[fcMute].toolbar);
    toolbar_->addAction(links_[fcVolume].toolbar);
    toolbar_->addSeparator();
    toolbar_->addAction(links_[fcClose].toolbar);

    // The popup: Next, Previous, Go to | Pause | Copy, Save, Print, Rotate | Fit, Stretch | Info,
    // Captions | Mute, Volume | Close.
    const std::vector<std::vector<TFullScreenCommand>> groups { { fcNext, fcPrev, fcGoto }, { fcPause },
        { fcCopy, fcSave, fcPrint, fcRotate }, { fcFitImage, fcStretchImage }, { fcShowInfo, fcShowCaptions },
        { fcMute, fcVolume }, { fcClose } };
    // A separator goes before every group except the first, so the seven groups get six
    // separators.
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0)
            popupMenu_->addSeparator();
        for (TFullScreenCommand command : groups[g])
            popupMenu_->addAction(links_[command].popup);
    }
}

// Tool bar and popup visibility are set independently, from the show's ToolbarCommands and
// PopupMenuCommands sets. A command can therefore appear in one place and not the other.
void TFullScreenForm::ApplyCommandVisibility()
{
    const TSlideShow* show = controller_->Show();
    // The loop relies on the enum order and covers every value from fcNext to fcClose. A missing
    // link in either slot is skipped.
    for (int c = fcNext; c <= fcClose; ++c) {
        const auto command = TFullScreenCommand(c);
        if (QAction* link = links_[command].toolbar)
            link->setVisible(show->ToolbarCommands().Contains(command));
        if (QAction* link = links_[command].popup)
            link->setVisible(show->PopupMenuCommands().Contains(command));
    }
}

// Touches the tool bar item, the popup item and any extra entries kept in others, such as the Go
// to submenu's First and Last Slide entries. Null slots are skipped.
void TFullScreenForm::SetCommandEnabled(TFullScreenCommand command, bool enabled)
{
    for (QAction* link : { links_[command].toolbar, links_[command].popup })
        if (link)
            link->setEnabled(enabled);
    for (QAction* link : links_[command].others)
        link->setEnabled(enabled);
}

void TFullScreenForm::SetCommandChecked(TFullScreenCommand command, bool checked)
{
    for (QAction* link : { links_[command].toolbar, links_[command].popup })
        if (link)
            link->setChecked(checked);
}

// Collects the current state into TCommandStateInputs and leaves the decision to EnabledCommands.
// Each command in the fcNext to fcClose range is then enabled exactly when the returned set
// contains it.
void TFullScreenForm::UpdateCommands()
{
    const TSlideShow* show = controller_->Show();
    const TSlideItem* slide = controller_->CurrentSlide();
    TCommandStateInputs in;
    in.SlideCount = show->Count();
    in.CurrentIndex = controller_->CurrentIndex();
    in.ManualAdvance = controller_->CurrentSlideProperties()->ManualAdvance();
    in.SyncState = controller_->SyncState();
    // HasFileName is false both when there is no current slide and when the slide has an empty
    // file name.
    in.HasFileName = slide && !slide->FileName().isEmpty();
    in.InTransition = InTransition();
    TGraphic* graphic = imagePanel_->Picture()->Graphic();
    // Rotation is offered only when a graphic is loaded and it answers the IGraphicRotation query.
    in.CanRotate = graphic && QueryGraphicInterface<IGraphicRotation>(GraphicAsUnknown(graphic));
    in.CanPrint = controller_->CanPrint();
    const TFullScreenCommands enabled = EnabledCommands(in);
    for (int c = fcNext; c <= fcClose; ++c)
        SetCommandEnabled(TFullScreenCommand(c), enabled.Contains(TFullScreenCommand(c)));
}

// ---- Cursor ----------------------------------------------------------------------------------

void TFullScreenForm::SetPictureCursor(int cursor)
{
    // Only the open and closed hand codes map to Qt cursors. Any other value, such as 0, unsets
    // the viewport cursor so it falls back to the widget's default.
    pictureCursor_ = cursor;
    QWidget* viewport = imagePanel_->viewport();
    if (cursor == crOpenHand)
        viewport->setCursor(Qt::OpenHandCursor);
    else if (cursor == crClosedHand)
        viewport->setCursor(Qt::ClosedHandCursor);
    else
        viewport->unsetCursor();
}

void TFullScreenForm::UpdateCursor()
{
    // A picture that is fitted, stretched or tiled, or one in a transition, cannot be dragged, so
    // no hand cursor is shown.
    if (imagePanel_->Fit() || imagePanel_->Stretch() || imagePanel_->Tile() || InTransition()) {
        SetPictureCursor(0);
        return;
    }
    const QSize client = imagePanel_->viewport()->size();
    const TPicture* picture = imagePanel_->Picture();
    // The hand appears when the natural-size picture overflows the viewport in either direction.
    // For example, 1920x1080 in a 1600x900 viewport gets the open hand; 800x600 gets none.
    SetPictureCursor(picture->Width() > client.width() || picture->Height() > client.height() ? crOpenHand : 0);
}

void TFullScreenForm::ShowMouseCursor()
{
    // cursorHidden_ counts the blank override cursors pushed by HideMouseCursor. Each call here
    // pops one, and at zero it returns, so there is never a restore without a matching set.
    if (cursorHidden_ == 0)
        return;
    --cursorHidden_;
    QGuiApplication::restoreOverrideCursor();
}

void TFullScreenForm::HideMouseCursor()
{
    // Every call pushes another BlankCursor onto Qt's override cursor stack, so nested hides need
    // the same number of shows before the cursor reappears.
    ++cursorHidden_;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

// ---- Toggles ---------------------------------------------------------------------------------

void TFullScreenForm::SetPaused(bool value)
{
    // Returning on an unchanged value keeps repeated requests from posting the Paused or Playing
    // message again.
    if (controller_->Paused() == value)
        return;
    controller_->SetPaused(value);
    SetCommandChecked(fcPause, value);
    toolbar_->setWindowTitle(value ? QStringLiteral("Paused") : QString());
    ShowPlayerMessage(value ? QStringLiteral("Paused") : QStringLiteral("Playing"), true);
}

void TFullScreenForm::SetMuted(bool value)
{
    if (controller_->Muted() == value)
        return;
    controller_->SetMuted(value);
    SetCommandChecked(fcMute, value);
    // The mute items take their glyph from the holder buttons built in CreateCommands.
    for (QAction* mute : { links_[fcMute].toolbar, links_[fcMute].popup })
        static_cast<TQvBarButton*>(mute)->SetGlyph(value ? speakerMuteItem_->Glyph() : speakerLoudItem_->Glyph());
}

void TFullScreenForm::SetVolume(int value)
{
    // The value is clamped before use. For example, F10 at volume 95 asks for 105 and gets 100; F9
    // at 5 asks for -5 and gets 0.
    value = std::clamp(value, 0, 100);
    // Only a bar whose position differs is moved. If SetPosition raises OnChange, the re-entered
    // SetVolume finds both bars already equal and moves neither, so the calls stop there. The
    // controller gets the value on every call.
    for (TQvTrackBarItem* item : { volumeBarItem_, volumeMenuItem_ })
        if (item->Position() != value)
            item->SetPosition(value);
    controller_->SetVolume(value);
}

void TFullScreenForm::SetShowInfo(bool value)
{
    // Info and Captions are flags kept on this form, not in the controller. A change re-lays the
    // slide labels and posts a message.
    if (showInfo_ == value)
        return;
    showInfo_ = value;
    SetCommandChecked(fcShowInfo, value);
    LayoutSlideLabels();
    ShowPlayerMessage(value ? QStringLiteral("Show Info on") : QStringLiteral("Show Info off"), true);
}

void TFullScreenForm::SetShowCaptions(bool value)
{
    if (showCaptions_ == value)
        return;
    showCaptions_ = value;
    SetCommandChecked(fcShowCaptions, value);
    LayoutSlideLabels();
    ShowPlayerMessage(value ? QStringLiteral("Show Captions on") : QStringLiteral("Show Captions off"), true);
}

void TFullScreenForm::SetEffectTimeShown(bool value)
{
    // Effect-time display is kept only in the controller and has no command item, so only the
    // message changes here.
    if (controller_->EffectTimeShown() == value)
        return;
    controller_->SetEffectTimeShown(value);
    ShowPlayerMessage(value ? QStringLiteral("Show Effect Time on") : QStringLiteral("Show Effect Time off"), true);
}

void TFullScreenForm::SetFitImage(bool value, bool duringSetup)
{
    TSlideProperties* props = controller_->CurrentSlideProperties();
    // The early return needs both the slide property and the panel to already agree. A panel that
    // disagrees with the property is therefore brought back in line even when the value itself is
    // unchanged.
    if (props->FitImage() == value && imagePanel_->Fit() == value)
        return;
    // The effective properties: the change holds for every later slide that shares them.
    props->SetFitImage(value);
    SetCommandChecked(fcFitImage, value);
    imagePanel_->SetFit(value);
    // With duringSetup set, only the property, the check mark and the panel change. The reduced
    // picture, the labels and the cursor are left as they are.
    if (!duringSetup) {
        RefreshReducedPicture();
        LayoutSlideLabels();
        UpdateCursor();
    }
}

void TFullScreenForm::SetStretchImage(bool value, bool duringSetup)
{
    TSlideProperties* props = controller_->CurrentSlideProperties();
    if (props->StretchImage() == value && imagePanel_->Stretch() == value)
        return;
    props->SetStretchImage(value);
    SetCommandChecked(fcStretchImage, value);
    imagePanel_->SetStretch(value);
    if (!duringSetup) {
        RefreshReducedPicture();
        LayoutSlideLabels();
        UpdateCursor();
    }
}

void TFullScreenForm::FitAction()
{
    // The toggle reads the slide property rather than the item's check state, so it flips whatever
    // value is actually in effect.
    SetFitImage(!controller_->CurrentSlideProperties()->FitImage());
}

void TFullScreenForm::StretchAction()
{
    SetStretchImage(!controller_->CurrentSlideProperties()->StretchImage());
}

void TFullScreenForm::PauseAction()
{
    SetPaused(!controller_->Paused());
}

void TFullScreenForm::MuteAction()
{
    SetMuted(!controller_->Muted());
}

void TFullScreenForm::NextAction()
{
    controller_->NextCommand();
}

void TFullScreenForm::PrevAction()
{
    controller_->PrevCommand();
}

void TFullScreenForm::FirstSlideAction()
{
    controller_->FirstSlide();
}

void TFullScreenForm::LastSlideAction()
{
    controller_->LastSlide();
}

void TFullScreenForm::GoToTypedSlide()
{
    // Used by both the glyph button and Return in the edit. The number typed in the spin edit is
    // handed to the controller inside Guarded.
    controller_->Guarded([this] { controller_->GoToSlideNumber(slideNumberItem_->Value()); });
}

// ---- Picture commands ------------------------------------------------------------------------

void TFullScreenForm::RotateCurrentPicture(uint8_t code)
{
    // The controller records the rotation and the reduced picture is refreshed only when a graphic
    // exists and RotateViaInterface reports success.
    if (TGraphic* graphic = imagePanel_->Picture()->Graphic())
        if (RotateViaInterface(GraphicAsUnknown(graphic), code)) {
            controller_->NoteRotation(code);
            // A reduced picture turned a quarter may no longer cover its place.
            RefreshReducedPicture();
        }
    // The cursor is re-checked in every case. If a quarter turn swaps width and height, a 1000x600
    // picture in a 1280x720 viewport becomes 600x1000, taller than 720, and gains the open hand.
    UpdateCursor();
}

void TFullScreenForm::CopyCurrentPicture()
{
    if (!imagePanel_->Picture()->Graphic())
        return;
    // A picture that was not reduced is copied exactly as it is shown. Only the reduced case pays
    // for a second load.
    if (!controller_->PictureReduced()) {
        Clipboard()->Assign(imagePanel_->Picture());
        return;
    }
    // The shown picture was decoded reduced to fit the screen; the clipboard gets the whole one.
    TPicture whole;
    controller_->LoadWholeSlidePicture(&whole);
    Clipboard()->Assign(&whole);
}

void TFullScreenForm::SaveCurrentPicture()
{
    const TSlideItem* slide = controller_->CurrentSlide();
    // Saving works from the slide's source file, so a slide with no file name does nothing.
    if (!slide || slide->FileName().isEmpty())
        return;
    TMemoryStream stream;
    // The stream is filled before the dialog opens, and its bytes are written unchanged to the
    // chosen path.
    controller_->GetSlideFileStream(&stream);
    const QString fileName = slide->FileName();
    const QString ext = ExtractFileExtNoDot(fileName);
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(saveFolder_);
    // The filter offers only the source file's extension, and the suggested name is the source
    // file's name, placed in the last folder saved to.
    dialog.setNameFilter(QStringLiteral("Images (*.%1)").arg(ext));
    dialog.selectFile(QFileInfo(fileName).fileName());
    // When the show hides the cursor, the cursor is made visible for the dialog and hidden again
    // after it, whether the dialog was accepted or not.
    ShowMouseCursorForDialog();
    // An accepted dialog with an empty selection counts as cancelled.
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    HideMouseCursorAfterDialog();
    if (!accepted)
        return;
    const QString target = dialog.selectedFiles().first();
    stream.SaveToFile(target);
    // The folder is remembered only after a save, so the next dialog opens where the last file
    // went.
    saveFolder_ = QFileInfo(target).absolutePath();
}

void TFullScreenForm::PrintCurrentPicture()
{
    ShowMouseCursorForDialog();
    // If printing throws, the cursor is hidden again before the exception is rethrown, so the hide
    // count stays balanced on both paths.
    try {
        controller_->PrintCurrentPicture();
    } catch (...) {
        HideMouseCursorAfterDialog();
        throw;
    }
    HideMouseCursorAfterDialog();
}

void TFullScreenForm::ShowMouseCursorForDialog()
{
    // These follow the show's HideMouseCursor setting, like the popup's open and close handlers,
    // so they do nothing when the cursor is not being hidden.
    if (controller_->Show()->HideMouseCursor())
        ShowMouseCursor();
}

void TFullScreenForm::HideMouseCursorAfterDialog()
{
    if (controller_->Show()->HideMouseCursor())
        HideMouseCursor();
}

// ---- Keys ------------------------------------------------------------------------------------

bool TFullScreenForm::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Every listed key returns true even when its modifier test fails. Plain P, U, F11 or a comma
    // is therefore consumed without acting. Only unlisted keys return false.
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Down:
        controller_->NextCommand();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        controller_->PrevCommand();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return, Enter and Ctrl+U close with result 1, while Escape below ends the dialog with 2.
        CloseView(1);
        return true;
    case Qt::Key_U:
        if (IsCtrl(modifiers))
            CloseView(1);
        return true;
    case Qt::Key_Escape:
        done(2);
        return true;
    case Qt::Key_Pause:
        PauseAction();
        return true;
    case Qt::Key_P:
        if (IsCtrl(modifiers))
            PauseAction();
        return true;
    case Qt::Key_I:
        if (!InTransition())
            SetShowInfo(!showInfo_);
        return true;
    case Qt::Key_C:
        if (!InTransition())
            SetShowCaptions(!showCaptions_);
        return true;
    case Qt::Key_M:
    case Qt::Key_F8:
        MuteAction();
        return true;
    case Qt::Key_F9:
        SetVolume(controller_->Volume() - 10);
        return true;
    case Qt::Key_F10:
        // Shift+F10 and the Menu key open the popup at the panel's top left corner; plain F10
        // raises the volume by 10.
        if (modifiers.testFlag(Qt::ShiftModifier))
            PopupAt(imagePanel_->mapToGlobal(QPoint(0, 0)));
        else
            SetVolume(controller_->Volume() + 10);
        return true;
    case Qt::Key_Menu:
        PopupAt(imagePanel_->mapToGlobal(QPoint(0, 0)));
        return true;
    case Qt::Key_F11:
        if (IsCtrl(modifiers))
            ShowErrorLog(QString());
        return true;
    case Qt::Key_F12:
        if (IsCtrl(modifiers))
            SetEffectTimeShown(!controller_->EffectTimeShown());
        return true;
    case Qt::Key_Comma:
        if (IsCtrl(modifiers))
            RotateCurrentPicture(0);
        return true;
    case Qt::Key_Period:
        if (IsCtrl(modifiers))
            RotateCurrentPicture(1);
        return true;
    default:
        return false;
    }
}

// ---- Mouse -----------------------------------------------------------------------------------

void TFullScreenForm::PopupAt(const QPoint& screenPoint)
{
    popupMenu_->popup(screenPoint);
}

void TFullScreenForm::ExecuteMouseCommand(Qt::MouseButton button, const QPoint& screenPoint)
{
    const TSlideShow* show = controller_->Show();
    TMouseClickCommand command;
    // Only the left and right buttons have configurable commands. Any other button returns without
    // acting.
    if (button == Qt::LeftButton)
        command = show->LeftMouseClickCommand();
    else if (button == Qt::RightButton)
        command = show->RightMouseClickCommand();
    else
        return;
    switch (command) {
    // mcDefault opens the popup for the right button and does nothing for a left single click. The
    // left button's default is handled by the double-click case in HandlePanelMouse.
    case mcDefault:
        if (button == Qt::RightButton)
            PopupAt(screenPoint);
        return;
    case mcNext:
        controller_->NextCommand();
        return;
    case mcPrev:
        controller_->PrevCommand();
        return;
    case mcFirstSlide:
        controller_->FirstSlide();
        return;
    case mcPause:
        PauseAction();
        return;
    case mcClose:
        CloseView(1);
        return;
    case mcPopupMenu:
        PopupAt(screenPoint);
        return;
    }
}

bool TFullScreenForm::HandleScreenSaverMouse(QEvent* event)
{
    // In a screen saver every event handled here is consumed. Any press or double-click closes the
    // view.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        CloseView(1);
        return true;
    case QEvent::MouseMove: {
        const QPoint position = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // The first move only records where the pointer was. Each later move is measured from that
        // spot by ScreenSaverMoveCloses. screenSaverMoved_ is not cleared anywhere in this code.
        if (!screenSaverMoved_) {
            screenSaverMoved_ = true;
            firstMovePosition_ = position;
        } else if (ScreenSaverMoveCloses(firstMovePosition_, position)) {
            CloseView(1);
        }
        return true;
    }
    default:
        return false;
    }
}

bool TFullScreenForm::HandlePanelMouse(QObject* watched, QEvent* event)
{
    // watched is either the panel's viewport or container_. Only the viewport can start a drag or
    // use the screen-saver handling.
    const bool onPanel = watched == imagePanel_->viewport();
    if (onPanel && controller_->Show()->SlideShowType() == stScreenSaver)
        return HandleScreenSaverMouse(event);
    // The cast is valid because eventFilter forwards only mouse press, release, double-click and
    // move events here.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A left press on a natural-size picture outside a transition starts a drag. The press
        // returns false so the event still reaches the panel.
        if (onPanel && mouse->button() == Qt::LeftButton && !imagePanel_->Fit() && !imagePanel_->Stretch()
            && !imagePanel_->Tile() && !InTransition()) {
            dragging_ = true;
            SetPictureCursor(crClosedHand);
            lastDragPosition_ = mouse->globalPosition().toPoint();
        }
        return false;
    case QEvent::MouseMove: {
        const QPoint position = mouse->globalPosition().toPoint();
        // The scroll bars move by the pointer's travel. For example, from (100,100) to (130,90)
        // the horizontal position rises by 30 and the vertical drops by 10. During a transition
        // lastDragPosition_ is not advanced, so the first move after it applies the whole distance
        // moved meanwhile.
        if (dragging_ && mouse->buttons().testFlag(Qt::LeftButton)) {
            if (!InTransition()) {
                const QPoint delta = position - lastDragPosition_;
                imagePanel_->HorzScrollBar()->SetPosition(imagePanel_->HorzScrollBar()->Position() + delta.x());
                imagePanel_->VertScrollBar()->SetPosition(imagePanel_->VertScrollBar()->Position() + delta.y());
                lastDragPosition_ = position;
            }
        } else if (pictureCursor_ == crClosedHand) {
            UpdateCursor();
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // A release that ends a drag never runs the click command. So at natural size a plain left
        // click on the panel starts and ends a drag instead of running the configured left
        // command.
        if (dragging_ && mouse->button() == Qt::LeftButton) {
            dragging_ = false;
            UpdateCursor();
            return true;
        }
        controller_->Guarded([&] { ExecuteMouseCommand(mouse->button(), mouse->globalPosition().toPoint()); });
        return true;
    case QEvent::MouseButtonDblClick:
        // Only the left button double-clicks; the other buttons' second clicks are plain clicks.
        if (mouse->button() == Qt::LeftButton && controller_->Show()->LeftMouseClickCommand() == mcDefault)
            CloseView(1);
        return true;
    default:
        return false;
    }
}

bool TFullScreenForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Keys are handled only for widgets in this window, and not once closing_ is set.
        if (!widget || widget->window() != this || closing_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        bool handled = false;
        // handled stays false unless the guarded call runs HandleKey, and only then is the key
        // consumed.
        controller_->Guarded([&] { handled = HandleKey(key->key(), key->modifiers()); });
        return handled;
    }
    case QEvent::ShortcutOverride: {
        // The listed keys belong to the player, not to the shortcuts of its items.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing
            // an item's shortcut. This covers every key in this window, so Ctrl+P and Escape reach
            // HandleKey rather than the Pause and Close items.
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::Wheel: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != this || closing_)
            return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        controller_->Guarded([&] {
            // A negative vertical delta, a wheel turned toward the user, goes to the next slide
            // and a positive one to the previous. A purely horizontal turn gives 0 and does
            // nothing, but it is still consumed.
            if (delta < 0)
                controller_->NextCommand();
            else if (delta > 0)
                controller_->PrevCommand();
        });
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Only the panel's viewport and container_ get mouse handling; mouse events on any other
        // widget pass through untouched.
        if (closing_ || (watched != imagePanel_->viewport() && watched != container_))
            return false;
        return HandlePanelMouse(watched, event);
    default:
        return false;
    }
}
