// The main window's project state: new, open, save, the close query, the caption and the recent
// files.

#include "editor/Main.h"

#include <QFileDialog>
#include <QFileInfo>

#include "platform/dialogs/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "viewer/Common.h"

// ---- Project ---------------------------------------------------------------------------------------

void TMainForm::CreateProjectDocument()
{
    // Assigning the unique_ptr destroys the previous document. Anything still holding slides of it
    // must be dropped first, which is why ResetProject stops thumbnails and clears the tree before
    // calling this.
    FDocument = NewProjectDocument();
}

// Both a new project and LoadProject start from a document made here. These values are therefore
// what a file is read over.
std::unique_ptr<TSlideShow> TMainForm::NewProjectDocument()
{
    auto document = std::make_unique<TSlideShow>();
    // The editor's built-in defaults over the document's own.
    document->SetAutoShuffle(false);
    document->SetInfo(false);
    document->SetTransparentLabels(false);
    document->SetHideMouseCursor(false);
    document->SetAutoRepeat(true);
    document->SetInfoTextTemplate(QString());
    TSlideProperties* global = document->GlobalSlideProperties();
    global->SetManualAdvance(true);
    global->SetAutomaticAdvance(true);
    global->SetAutomaticMode(amInterval);
    global->SetInterval(3000);
    global->SetBkColor(clBlack);
    global->BackgroundProperties()->SetBkColor(clBlack);
    global->CaptionFont()->SetName(QStringLiteral("Tahoma"));
    global->InfoTextFont()->SetName(QStringLiteral("Tahoma"));
    // Light text on the black slide background: the document's fonts start black.
    global->CaptionFont()->SetColor(clWhite);
    global->InfoTextFont()->SetColor(clWhite);
    TStartScreenProperties* start = document->StartScreenProperties();
    // The start screen keeps the button face colour, unlike the black slide background.
    start->SetBkColor(clBtnFace);
    start->ButtonFont()->SetName(QStringLiteral("Tahoma"));
    start->CaptionFont()->SetName(QStringLiteral("Tahoma"));
    return document;
}

// Stopping thumbnails and clearing the tree come before the document is replaced.
// LoadDefaultSlideShowSettings then applies the stored defaults over the built-in ones set in
// NewProjectDocument.
void TMainForm::ResetProject()
{
    SlideList->StopSlideThumbnails();
    FProjectFileName = UnnamedProjectFileName;
    // While unnamed, the next SaveProject always asks for a file name.
    FProjectNamed = false;
    ShowPreview(QString());
    SlideList->SlideTreeList->clear();
    CreateProjectDocument();
    LoadDefaultSlideShowSettings(FDocument.get());
    SetModified(false);
    // SetModified returns early when the flag was already false and nothing is loading, so the
    // caption is refreshed here explicitly.
    UpdateCaption();
    UpdateSlidePositionStatus();
    UpdateDurationInfo();
    UpdateBackgroundPlaylistDuration();
}

bool TMainForm::LoadProject(const QString& fileName)
{
    // isFile is false for a folder as well as for a missing path, so both get this message.
    if (!QFileInfo(fileName).isFile()) {
        MessageDlg(QStringLiteral("File not found:\r\n\"%1\"").arg(fileName), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Read into a fresh document: nothing of the open project changes unless reading succeeds.
    std::unique_ptr<TSlideShow> fresh = NewProjectDocument();
    try {
        fresh->LoadFromFile(fileName);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // This point is reached only after a successful read; on either failure above the open
    // project, its name and its modified flag stay untouched.
    FDocument = std::move(fresh);
    SlideList->StopSlideThumbnails();
    ShowPreview(QString());
    FProjectFileName = fileName;
    // Hands the new document to the slide list with direction 0. This must happen before
    // UpdateCaption, which shows the list's slide count.
    TransferSlides(0);
    FProjectNamed = true;
    SetModified(false);
    UpdateCaption();
    UpdateSlidePositionStatus();
    UpdateDurationInfo();
    UpdateBackgroundPlaylistDuration();
    AddToRecentFiles(fileName);
    // Selects the first slide, but only when the file held any.
    if (SlideList->Count() > 0)
        SlideList->SlideTreeList->setCurrentItem(SlideList->Node(0));
    return true;
}

// Returns false on a cancelled dialog or a failed write. In both cases the project keeps its old
// name and modified flag.
bool TMainForm::SaveProject(bool saveAs)
{
    // The project takes the new name only once it is saved under it.
    QString target = FProjectFileName;
    if (!FProjectNamed || saveAs) {
        // Save As on a named project starts at its current file; otherwise the dialog starts in
        // the settings' project folder.
        const QString start = FProjectNamed && saveAs ? FProjectFileName : FGeneralSettings->ProjectFolder();
        QString name = QFileDialog::getSaveFileName(this, QString(), start, QStringLiteral("SlideShow files (*.ss)"));
        if (name.isEmpty())
            return false;
        // Only a name with no suffix gets ".ss": "show" becomes "show.ss", while "show.txt" is
        // kept as typed.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".ss");
        target = name;
    }
    // The slide list is handed to the document with direction 1 before writing, so the file gets
    // the list's current state.
    TransferSlides(1);
    try {
        FDocument->SaveToFile(target);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        return false;
    }
    FProjectFileName = target;
    FProjectNamed = true;
    SetModified(false);
    UpdateCaption();
    UpdateSlidePositionStatus();
    AddToRecentFiles(FProjectFileName);
    return true;
}

// Returns true when the caller may go on: the project is unchanged, the user answered No, or the
// user answered Yes and the save succeeded. Cancel, or a save that is cancelled or fails, returns
// false.
bool TMainForm::CloseProjectQuery()
{
    if (!FModified)
        return true;
    const int answer
        = MessageDlg(QStringLiteral("Slide show project \"%1\" is changed.\r\n\r\nDo you want to save the changes?")
                         .arg(FProjectFileName),
            TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    if (answer == mrYes)
        return SaveProject(false);
    return answer == mrNo;
}

void TMainForm::TransferSlides(int direction)
{
    SlideList->TransferSlides(direction, FDocument.get());
}

void TMainForm::SetModified(bool value)
{
    // FLoading forces the full update even when the value is unchanged.
    if (value == FModified && !FLoading) {
        UpdateSlidePositionStatus();
        return;
    }
    FModified = value;
    // The Save action is enabled exactly while the project is modified.
    Action(QStringLiteral("Save"))->setEnabled(value);
    UpdateCaption();
    UpdateSlidePositionStatus();
}

void TMainForm::UpdateCaption()
{
    // The first arg call fills %1 and %2, and the second fills %3. For example, a modified
    // "C:/a/show.ss" with 5 slides gives "Tessaro * show.ss - 5 slide(s)".
    setWindowTitle(
        QStringLiteral("Tessaro %1 %2 - %3 slide(s)")
            .arg(FModified ? QStringLiteral("*") : QStringLiteral("-"), QFileInfo(FProjectFileName).fileName())
            .arg(SlideList->Count()));
}

QStringList TMainForm::RecentFiles() const
{
    QStringList files;
    for (int i = 0; i < FGeneralSettings->MRUList()->Count(); ++i)
        files.append(FGeneralSettings->MRUList()->Strings(i));
    return files;
}

// Moves the name to the front and drops earlier copies by exact string match. It then trims to the
// configured maximum, but never below one. With max 3 and [b, a, c], adding a gives [a, b, c], and
// adding d gives [d, a, b].
void TMainForm::AddToRecentFiles(const QString& fileName)
{
    QStringList files = RecentFiles();
    files.removeAll(fileName);
    files.prepend(fileName);
    while (files.size() > std::max(1, FGeneralSettings->MRUListMaxItemCount()))
        files.removeLast();
    FGeneralSettings->MRUList()->SetStringList(files);
}

// Only the first command-line argument is looked at. A path that is not an existing file returns
// silently, and the suffix is compared case-insensitively.
void TMainForm::OpenCommandLineFile()
{
    if (FCommandLine.isEmpty())
        return;
    const QString name = FCommandLine.first();
    const QFileInfo info(name);
    // A switch or a name that is no file is not ours to open.
    if (!info.isFile())
        return;
    const QString suffix = info.suffix().toLower();
    if (suffix == u"ss")
        LoadProject(info.absoluteFilePath());
    else if (suffix == u"al") {
        // Once the window runs, as the album editor wants its owner on screen.
        const QString album = info.absoluteFilePath();
        // The lambda holds its own copy of the path, so it outlives this call. OnOpenAlbum is
        // tested when the queued call runs, so a handler set after this point still gets the
        // album.
        QMetaObject::invokeMethod(
            this,
            [this, album] {
                if (OnOpenAlbum)
                    OnOpenAlbum(album);
            },
            Qt::QueuedConnection);
    } else
        MessageDlg(QStringLiteral("Specified file \"%1\" has unknown format.").arg(name), TMsgDlgType::mtError, mbOK);
}
