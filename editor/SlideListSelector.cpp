/*
 * Builds the show chooser dialog: a two-column list of a show's slides next to a fitted picture
 * preview, with OK and Cancel buttons. LoadShow reads the show file into rows and focuses one
 * slide. Later focus changes go through FocusChanged to ShowPreview, which loads the picture and
 * records its file name. The event filter records the modifiers of the last key or mouse event in
 * the list, so a focus move made with Ctrl or Alt leaves the preview as it was. FFilling turns off
 * the preview while LoadShow sets the focus itself.
 */
#include "editor/SlideListSelector.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/forms/QvAppUtils.h"
#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/SlideShow4.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/dialogs/Dialogs.h"

namespace {
// Column indexes of the list. A slide's full file name is rebuilt from the location cell plus the
// file-name cell.
enum { FileNameColumn, LocationColumn };
}

TSlideListSelectorForm::TSlideListSelectorForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SlideListSelectorForm"));
    SlideList = new QTreeWidget(this);
    SlideList->setObjectName(QStringLiteral("SlideList"));
    SlideList->setRootIsDecorated(false);
    SlideList->setUniformRowHeights(true);
    SlideList->setAllColumnsShowFocus(true);
    SlideList->setHeaderLabels({ QStringLiteral("File name"), QStringLiteral("Location") });
    SlideList->header()->resizeSection(FileNameColumn, 140);
    // Both the list and its viewport are filtered because key events go to the list widget and
    // mouse events go to the viewport, and the filter needs both kinds to track modifiers.
    SlideList->installEventFilter(this);
    SlideList->viewport()->installEventFilter(this);
    Preview = new TImagePanelLite(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->SetFit(true);
    Preview->setMinimumSize(160, 120);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(
        SlideList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) { FocusChanged(current); });
    // Double-clicking a row closes the dialog with OK, the same as the OK button.
    connect(SlideList, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* body = new QHBoxLayout;
    body->addWidget(SlideList, 3);
    body->addWidget(Preview, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(Buttons);
    resize(520, 320);
    SetDefaultGuiFont(this);
}

bool TSlideListSelectorForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        FInputModifiers = static_cast<QKeyEvent*>(event)->modifiers();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        FInputModifiers = static_cast<QMouseEvent*>(event)->modifiers();
        break;
    default:
        break;
    }
    // The event is only observed here; it is passed on to the base filter unchanged.
    return QDialog::eventFilter(watched, event);
}

void TSlideListSelectorForm::LoadShow(const QString& showFileName, const QString& imageName)
{
    setWindowTitle(QStringLiteral("Select image from '%1'").arg(QFileInfo(showFileName).fileName()));
    // A missing show is reported, and the dialog stays open with its title set and an empty list.
    if (!IsExistingFile(showFileName)) {
        MessageDlg(QStringLiteral("File not found:\r\n\"%1\"").arg(showFileName), TMsgDlgType::mtError, mbOK);
        return;
    }
    TSlideShow show;
    // Load failures come as std::exception; their text is shown and the list stays empty.
    try {
        show.LoadFromFile(showFileName);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        return;
    }
    QTreeWidgetItem* focus = nullptr;
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < show.Count(); ++i) {
        const QString fileName = show.Items(i)->FileName();
        const QFileInfo info(fileName);
        // A slide with an empty file name gets an empty location cell and can never match
        // imageName.
        auto* row = new QTreeWidgetItem({ info.fileName(), fileName.isEmpty() ? QString() : info.path() });
        rows.append(row);
        // File names compare exactly, as the file system does.
        if (!focus && !fileName.isEmpty() && fileName == imageName)
            focus = row;
    }
    SlideList->addTopLevelItems(rows);
    // If no slide matches, the first one is focused. An empty show returns with no focus and no
    // preview.
    if (!focus && !rows.isEmpty())
        focus = rows.first();
    if (!focus)
        return;
    // The focus is set without loading; the preview follows once.
    FFilling = true;
    SlideList->setCurrentItem(focus);
    FFilling = false;
    // Called directly because FocusChanged ignored the focus change while FFilling was set.
    ShowPreview(focus);
}

QString TSlideListSelectorForm::FocusedImageName() const
{
    const QTreeWidgetItem* item = SlideList->currentItem();
    if (!item)
        return QString();
    // Puts the location and the file name back together with a trailing backslash on the location,
    // reversing the split made in LoadShow.
    return AddTrailingBackslash(item->text(LocationColumn)) + item->text(FileNameColumn);
}

void TSlideListSelectorForm::FocusChanged(QTreeWidgetItem* item)
{
    if (FFilling)
        return;
    // Both the recorded modifiers and the modifiers held right now count, so Ctrl or Alt used
    // during the click or keystroke that moved the focus stops the preview even if the key is
    // already released.
    const Qt::KeyboardModifiers held = FInputModifiers | QApplication::keyboardModifiers();
    if (held & (Qt::ControlModifier | Qt::AltModifier))
        return;
    ShowPreview(item);
}

void TSlideListSelectorForm::ShowPreview(QTreeWidgetItem* item)
{
    // Cleared first, so a null item or a failed load leaves PreviewFileName empty.
    FPreviewFileName.clear();
    const QString fileName
        = item ? AddTrailingBackslash(item->text(LocationColumn)) + item->text(FileNameColumn) : QString();
    if (!fileName.isEmpty()) {
        try {
            TPicture picture;
            picture.LoadFromFile(fileName);
            Preview->SetPicture(&picture);
            FPreviewFileName = fileName;
            return;
        } catch (const std::exception&) {
            // Not loadable: the preview stays empty, without a message.
        }
    }
    // An empty picture clears whatever the panel showed before.
    TPicture empty;
    Preview->SetPicture(&empty);
}

bool ExecuteSlideListSelector(const QString& ShowFileName, QString& ImageName, QWidget* parent)
{
    TSlideListSelectorForm form(parent);
    form.LoadShow(ShowFileName, ImageName);
    // Cancel, or OK with no current row (an empty or unloadable show), returns false and leaves
    // ImageName unchanged.
    if (form.exec() != QDialog::Accepted || !form.SlideList->currentItem())
        return false;
    ImageName = form.FocusedImageName();
    return true;
}
