#pragma once
// TAlbumScreenForm: an album's menu of shows, full screen or in a window. It shows the album's
// title, one row per show with its fitted picture and its caption, plays the album's music, and
// asks its caller (OnRunSlideShow) to play the show of the row the user clicks or confirms with
// Enter; with BackgroundPause the music pauses while that show runs. The caller decides where a
// show comes from (plain files, a produced album's storage).
//
// GUI thread only. ShowAlbumScreen runs it modally; "Close" and Esc both give the OK result (1).

#include "foundation/documents/Album4.h"
#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/vcl/Classes.h"

#include <QDialog>
#include <QImage>
#include <QRect>

#include <functional>
#include <memory>

class QLabel;
class QTreeWidgetItem;
class TGraphic;
class ITransitionLibraryList;
class TFilterGraphCollection;
class TFormLayoutProperties;
class TQvDirectShowPlayer3;
class TQvToolbarButton97;
class TQvTreeList;
class TQvTreeListBlobColumn;
class TQvTreeListGraphicColumn;

// The screens' results, as the player's: OK and Cancel.
constexpr int ScreenResultOk = 1;
constexpr int ScreenResultCancel = 2;

// Plays the show document FileName for the album screen (Sender).
using TRunSlideShowEvent = std::function<void(TObject* Sender, const QString& SettingsKey, const QString& FileName,
    ITransitionLibraryList* TransitionLibraries, const TFilterGraphCollection* FilterGraphs)>;

// The sizes a menu picture is fitted into are used within these limits, whatever a document holds.
constexpr int MinAlbumImageSize = 1;
constexpr int MaxAlbumImageSize = 10000;

// A menu picture: the graphic fitted into ImageWidth x ImageHeight keeping its proportions (a larger
// one is reduced, a smaller one keeps its size), drawn stretched onto a bitmap of the fitted size
// filled with MenuColor. A null image for an empty graphic.
QImage MakeAlbumItemImage(TGraphic* Graphic, int ImageWidth, int ImageHeight, TColor MenuColor);

class TAlbumScreenForm : public QDialog, public TObject {
    Q_OBJECT
public:
    TAlbumScreenForm(QWidget* owner, const QString& settingsKey, const TAlbum* album,
        ITransitionLibraryList* transitionLibraries, const TFilterGraphCollection* filterGraphs,
        TLoadPictureEvent onLoadPicture, TRunSlideShowEvent onRunSlideShow);
    ~TAlbumScreenForm() override;
    const char* className() const override { return "TAlbumScreenForm"; }

    // Runs the show of a row (as a click on it or Enter does).
    void RunSlideShow(QTreeWidgetItem* row);

    // Parts, for tests.
    QWidget* TitlePanel() const { return titlePanel_; }
    QLabel* TitleLabel() const { return titleLabel_; }
    TQvTreeList* MenuTreeList() const { return menuTreeList_; }
    TQvTreeListGraphicColumn* GraphicColumn() const { return graphicColumn_; }
    TQvTreeListBlobColumn* CaptionColumn() const { return captionColumn_; }
    TQvToolbarButton97* CloseButton() const { return closeButton_; }
    TQvDirectShowPlayer3* AlbumPlayer() const { return albumPlayer_.get(); }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void ApplyWindowLayout(const TFormLayoutProperties* layout);
    void StartAlbumPlayer();
    void FillMenu();
    QImage LoadItemImage(const TAlbumItem* item);
    void CenterTitleLabel();
    void HotTrack(const QPoint& viewportPoint);
    bool HandleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers);

    QString settingsKey_;
    const TAlbum* album_;
    ITransitionLibraryList* transitionLibraries_;
    const TFilterGraphCollection* filterGraphs_;
    TLoadPictureEvent onLoadPicture_;
    TRunSlideShowEvent onRunSlideShow_;

    QWidget* titlePanel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QWidget* menuPanel_ = nullptr;
    TQvTreeList* menuTreeList_ = nullptr;
    TQvTreeListGraphicColumn* graphicColumn_ = nullptr;
    TQvTreeListBlobColumn* captionColumn_ = nullptr;
    QWidget* bottomPanel_ = nullptr;
    TQvToolbarButton97* closeButton_ = nullptr;
    std::unique_ptr<TQvDirectShowPlayer3> albumPlayer_;
    bool filled_ = false;
};

// Shows the album screen modally; True when it closed with the OK result.
bool ShowAlbumScreen(const QString& SettingsKey, const TAlbum* Album, ITransitionLibraryList* TransitionLibraries,
    const TFilterGraphCollection* FilterGraphs, TLoadPictureEvent OnLoadPicture, TRunSlideShowEvent OnRunSlideShow);
