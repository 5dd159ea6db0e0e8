#pragma once
// TFullScreenForm: the player window, full screen or windowed, that every way of playing a show ends
// in. It is a thin shell over TFullScreenController, which decides the stepping, the timing and the
// sound: the form holds the transition container with the image panel and the labels, the floating
// tool bar and the popup menu, turns keys and mouse actions into commands, applies each slide's
// appearance and keeps the error log. While it is open every unhandled exception's message goes to
// that log instead of a message box.
//
// GUI thread only. ShowFullScreen and RunFullScreen run it modally; OK is result 1 (Close, Enter,
// Ctrl+U, mouse commands, AutoClose), Cancel result 2 (Esc, closing the window).

#include "foundation/documents/SlideShow4.h"
#include "playback/FullScreenController4.h"

#include <QDialog>
#include <QPoint>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QAction;
class TImagePanelLite;
class TQvBarButton;
class TQvBarSpinEdit;
class TQvTrackBarItem;
class TTransitionContainer;
class TFullScreenLogForm;

// The player's cursors over the picture.
constexpr int crOpenHand = 15500;
constexpr int crClosedHand = 15501;
constexpr int crHand = 15502;

class TFullScreenForm : public QDialog, public TObject, public IFullScreenView {
    Q_OBJECT
public:
    TFullScreenForm(QWidget* owner, const QString& settingsKey, const TSlideShow* slideShow, int slideIndex,
        TPicture* picture, ITransitionLibraryList* transitionLibraries, const TFilterGraphCollection* filterGraphs,
        TFullScreenCallbacks callbacks);
    ~TFullScreenForm() override;
    const char* className() const override { return "TFullScreenForm"; }

    TFullScreenController* Controller() const { return controller_.get(); }

    // ---- Commands ----
    void SetPaused(bool value);
    void SetMuted(bool value);
    void SetVolume(int value);
    bool ShowInfo() const { return showInfo_; }
    void SetShowInfo(bool value);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool value);
    void SetEffectTimeShown(bool value);
    void SetFitImage(bool value) { SetFitImage(value, false); }
    void SetStretchImage(bool value) { SetStretchImage(value, false); }
    // 1 turns 90 degrees clockwise, 0 counter-clockwise.
    void RotateCurrentPicture(uint8_t code);
    void CopyCurrentPicture();
    void SaveCurrentPicture();
    void PrintCurrentPicture();
    void GoToTypedSlide();
    // The command of the show's setting for the left or right button at a screen position.
    void ExecuteMouseCommand(Qt::MouseButton button, const QPoint& screenPoint);
    void PopupAt(const QPoint& screenPoint);
    QString SaveFolder() const { return saveFolder_; }

    // ---- Layout ----
    void LayoutSlideLabels();
    void UpdateTimerLabel();

    // ---- IFullScreenView ----
    void StartTransition() override;
    void StopTransition() override;
    bool InTransition() const override;
    void PauseTransition(bool paused) override;
    bool ShiftHeld() const override;
    void CustomizeNewSlide(TPicture* picture) override;
    void UpdateCommands() override;
    void UpdateCursor() override;
    void ShowPlayerMessage(const QString& text, bool autoHide) override;
    void ShowErrorLog(const QString& text) override;
    void CloseView(int modalResult) override;
    TSize ShownPictureSize(const TSize& pictureSize, const TSlideProperties* props) const override;

    // ---- Parts, for the shell's callers and tests ----
    TTransitionContainer* Container() const { return container_; }
    TImagePanelLite* ImagePanel() const { return imagePanel_; }
    QLabel* InfoLabel() const { return infoLabel_; }
    QLabel* CaptionLabel() const { return captionLabel_; }
    QLabel* TimerLabel() const { return timerLabel_; }
    QLabel* MessageLabel() const { return messageLabel_; }
    QToolBar* Toolbar() const { return toolbar_; }
    QMenu* PopupMenu() const { return popupMenu_; }
    TFullScreenLogForm* LogForm() const { return logForm_; }
    // The command's item in the tool bar or in the popup menu; null where it has none.
    QAction* ToolbarLink(TFullScreenCommand command) const { return links_[command].toolbar; }
    QAction* PopupLink(TFullScreenCommand command) const { return links_[command].popup; }
    TQvBarSpinEdit* SlideNumberItem() const { return slideNumberItem_; }
    // The cursor shown over the picture: crOpenHand, crClosedHand or 0 for the default.
    int PictureCursor() const { return pictureCursor_; }

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TCommandLinks {
        QAction* toolbar = nullptr;
        QAction* popup = nullptr;
        std::vector<QAction*> others; // links inside the submenus
    };

    // Creation steps.
    void CreateComponents();
    void CreateCommands();
    void AddCommand(TFullScreenCommand command, const QString& caption, const QString& hint, bool check,
        bool inToolbar, bool inPopup, void (TFullScreenForm::*action)());
    void ApplyWindowLayout();
    void ApplyCommandVisibility();
    void PlaceToolbar();
    void WireContainer();

    // Per slide.
    void ApplySlideSettings();
    void ApplyLabelLook(const TSlideProperties* props);
    void CreateSlideComponents();
    void SetFitImage(bool value, bool duringSetup);
    // A picture loaded reduced is loaded again when its place outgrew it.
    void RefreshReducedPicture();
    void SetStretchImage(bool value, bool duringSetup);

    // Input.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    bool HandlePanelMouse(QObject* watched, QEvent* event);
    bool HandleScreenSaverMouse(QEvent* event);
    void SetPictureCursor(int cursor);

    // Item actions.
    void NextAction();
    void PrevAction();
    void FirstSlideAction();
    void LastSlideAction();
    void PauseAction();
    void CopyAction() { CopyCurrentPicture(); }
    void SaveAction() { SaveCurrentPicture(); }
    void PrintAction() { PrintCurrentPicture(); }
    void FitAction();
    void StretchAction();
    void ShowInfoAction() { SetShowInfo(!showInfo_); }
    void ShowCaptionsAction() { SetShowCaptions(!showCaptions_); }
    void MuteAction();
    void CloseAction() { CloseView(1); }
    void NoAction() { }

    void SetCommandChecked(TFullScreenCommand command, bool checked);
    void SetCommandEnabled(TFullScreenCommand command, bool enabled);
    void ShowMouseCursor();
    void HideMouseCursor();
    // Around dialogs and printing the cursor of a show that hides it comes back.
    void ShowMouseCursorForDialog();
    void HideMouseCursorAfterDialog();
    void RestoreExceptionHandler();
    void RaiseErrorLog();

    std::unique_ptr<TFullScreenController> controller_;
    TTransitionContainer* container_ = nullptr;
    TImagePanelLite* imagePanel_ = nullptr;
    QLabel* infoLabel_ = nullptr;
    QLabel* captionLabel_ = nullptr;
    QLabel* timerLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QMenu* goToMenu_ = nullptr;
    QMenu* rotateMenu_ = nullptr;
    std::array<TCommandLinks, fcClose + 1> links_ {};
    TQvBarSpinEdit* slideNumberItem_ = nullptr;
    TQvTrackBarItem* volumeBarItem_ = nullptr;
    TQvTrackBarItem* volumeMenuItem_ = nullptr;
    TQvBarButton* speakerLoudItem_ = nullptr;
    TQvBarButton* speakerMuteItem_ = nullptr;
    QTimer* cleanTimer_ = nullptr;
    QTimer* tickUpdateTimer_ = nullptr;
    TFullScreenLogForm* logForm_ = nullptr;
    std::vector<std::unique_ptr<TObject>> slideComponents_;

    bool showInfo_ = false;
    bool showCaptions_ = false;
    bool inSlideSetup_ = false;
    bool dragging_ = false;
    QPoint lastDragPosition_;
    bool screenSaverMoved_ = false;
    QPoint firstMovePosition_;
    int pictureCursor_ = 0;
    int cursorHidden_ = 0;
    bool exceptionHandlerSaved_ = false;
    std::function<void(const QString&)> savedExceptionHandler_;
    QString saveFolder_;
    bool closing_ = false;
    bool started_ = false;
};

// Plays the show modally from SlideIndex (given back as the last slide shown); Picture, when given,
// is shown for the first slide instead of loading it. True when the player closed with OK.
bool ShowFullScreen(const QString& SettingsKey, const TSlideShow* SlideShow, int& SlideIndex, TPicture* Picture,
    ITransitionLibraryList* TransitionLibraries, const TFilterGraphCollection* FilterGraphs,
    TLoadPictureEvent OnLoadPicture, TGetFileStreamEvent OnGetFileStream, TGetFileInfoEvent OnGetFileInfo,
    TPrintPictureEvent OnPrintPicture);
// ShowFullScreen from slide 0 without a picture; the last index is dropped.
bool RunFullScreen(const QString& SettingsKey, const TSlideShow* SlideShow, ITransitionLibraryList* TransitionLibraries,
    const TFilterGraphCollection* FilterGraphs, TLoadPictureEvent OnLoadPicture, TGetFileStreamEvent OnGetFileStream,
    TGetFileInfoEvent OnGetFileInfo, TPrintPictureEvent OnPrintPicture);
