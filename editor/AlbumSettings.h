#pragma once
// TAlbumSettingsForm: the album's look and sound ("Album Settings"): the title with its colours
// and font, the menu's colours and font, the size of the menu pictures, the screen layout, the
// playlist volume and whether the playlist pauses while a show plays. It edits copies; only OK
// writes them into the album. "Default..." stores the dialog's values as the defaults of new
// albums. ExecuteAlbumSettings makes, runs and frees it. GUI thread only.

#include <QDialog>

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TAlbum;
class TColorButton;
class TFont;
class TFormLayoutProperties;
class TQvCxSpinEdit;
class TQvFontButton97;

class TAlbumSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TAlbumSettingsForm(QWidget* parent = nullptr);
    ~TAlbumSettingsForm() override;

    // Fills the controls (and the dialog's copies of the fonts and the layout) from the album.
    void LoadFromAlbum(const TAlbum* album);
    // Writes every value of the dialog into the album.
    void SaveToAlbum(TAlbum* album) const;

    // "Customize...": the layout editor on the dialog's own copy.
    void CustomizeLayout();
    // "Default...": asks, then stores the dialog's values as the defaults for new albums.
    void SaveAsDefault();

    TFont* TitleFont() const { return FTitleFont.get(); }
    TFont* MenuFont() const { return FMenuFont.get(); }
    TFormLayoutProperties* FormLayoutProperties() const { return FLayout.get(); }

    QPlainTextEdit* TitleMemo = nullptr;
    TColorButton* TitleColorButton = nullptr;
    TColorButton* MenuColorButton = nullptr;
    TColorButton* HighlightColorButton = nullptr;
    TColorButton* HighlightTextColorButton = nullptr;
    TQvFontButton97* TitleFontButton = nullptr;
    TQvFontButton97* MenuFontButton = nullptr;
    TQvCxSpinEdit* ImageWidthEdit = nullptr;
    TQvCxSpinEdit* ImageHeightEdit = nullptr;
    QPushButton* LayoutButton = nullptr;
    TQvCxSpinEdit* VolumeEdit = nullptr;
    QCheckBox* PauseCheckBox = nullptr;
    QPushButton* DefaultBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void BuildLayout();

    std::unique_ptr<TFont> FTitleFont;
    std::unique_ptr<TFont> FMenuFont;
    std::unique_ptr<TFormLayoutProperties> FLayout;
};

// The album settings dialog; writes back on OK and returns true.
bool ExecuteAlbumSettings(TAlbum* Album, QWidget* Owner = nullptr);
