#pragma once
// TSlideListSelectorForm: picks one slide's picture out of a show file, with a preview of the
// focused slide. ExecuteSlideListSelector is its entry. GUI thread only; the preview loads on the
// GUI thread, small as the pictures of a show chooser are.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TImagePanelLite;

class TSlideListSelectorForm : public QDialog {
    Q_OBJECT
public:
    explicit TSlideListSelectorForm(QWidget* parent = nullptr);

    // Lists the show's slides and focuses the one named imageName (else the first), then previews
    // the focused slide. A missing show is reported and leaves the list empty.
    void LoadShow(const QString& showFileName, const QString& imageName);
    // The focused slide's full file name; empty without one.
    QString FocusedImageName() const;
    // The preview's file: the slide last previewed, empty when its picture could not be loaded.
    QString PreviewFileName() const { return FPreviewFileName; }
    void ShowPreview(QTreeWidgetItem* item);

    QTreeWidget* SlideList;
    TImagePanelLite* Preview;
    QDialogButtonBox* Buttons;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FocusChanged(QTreeWidgetItem* item);

    bool FFilling = false;
    // The modifiers of the last key or mouse press in the list: a focus moved with Ctrl or Alt
    // held keeps the preview.
    Qt::KeyboardModifiers FInputModifiers;
    QString FPreviewFileName;
};

// True on OK; ImageName is then the chosen slide's full file name.
bool ExecuteSlideListSelector(const QString& ShowFileName, QString& ImageName, QWidget* parent = nullptr);
