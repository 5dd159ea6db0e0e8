/*
 * Connects the main form's file actions to project commands and builds the recent-files entries of
 * the file menu. The New, Open and recent-file commands go through the form's CloseProjectQuery
 * before anything is replaced. Each output command first runs CheckSlideFiles, then its settings
 * dialog. It then creates a deployer, wraps it in a ComPtr, gives it the source document and a
 * replace question, and hands it to RunOutputTask. RunOutputTask runs it with progress and reports
 * where the result went. The recent entries are rebuilt from the form's list each time the file
 * menu is about to open, just above a separator placed before Exit.
 */
#include "editor/ProjectCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "editor/Main.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/dialogs/Dialogs.h"
#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"
#include "viewer/QvWorkThreadProgress.h"
#include "viewer/output/OutputCompletion.h"
#include "viewer/output/ReplaceQuestion.h"
#include "viewer/output/ScreenSaverOutputDialog.h"
#include "viewer/output/UniDeployers.h"
#include "viewer/output/UniOutputDialog.h"
#include "viewer/webgallery/WebGalleryDialog.h"

const QString TProjectCommands::NoSlidesText = QStringLiteral("The slide show project contains no slides.");
// %1 receives the path of the first missing file.
const QString TProjectCommands::MissingFileText
    = QStringLiteral("Could not find one of the slide show files:\r\n\"%1\"");

namespace {

// The file the viewer program of a file set carries.
const QString FileSetViewerName = QStringLiteral("lumo.exe");
// Progress bar and Cancel button.
constexpr uint8_t ProgressOptions = 3;

// The first name of the list that names no existing file (empty names pass); empty when none.
QString FirstMissingFile(const TStrings* names)
{
    int index = -1;
    if (AllFilesExist(names, index, true))
        return QString();
    // index is read only after AllFilesExist has reported a failure.
    return names->Strings(index);
}

} // namespace

// Returns an empty string when every file exists; otherwise the first missing one in the order
// below, and later groups are not checked.
QString FirstMissingShowFile(TSlideShow* show)
{
    // The slides, the background playlist, the playlists of the slides that play one, then the
    // background pictures, which an output copies too.
    SlideShow4::TFileNameStrings slideNames(show);
    QString missing = FirstMissingFile(&slideNames);
    if (missing.isEmpty())
        missing = FirstMissingFile(show->BackgroundSoundProperties()->PlaylistCollection()->FileNames());
    // The loop condition also stops the scan at the first slide whose playlist has a missing file.
    for (int i = 0; missing.isEmpty() && i < show->Count(); ++i) {
        TSlideItem* slide = show->Items(i);
        // Only slides whose sound type is stPlayList have their playlist checked.
        if (slide->SoundType() == stPlayList)
            missing = FirstMissingFile(slide->SoundProperties()->PlaylistCollection()->FileNames());
    }
    if (missing.isEmpty())
        missing = FirstMissingFile(show->BkImageFileNames());
    return missing;
}

TProjectCommands::TProjectCommands(TMainForm* form)
    : FForm(form)
{
    // Looks the action up by its caption on the form, enables it and connects its trigger to the
    // given member.
    auto wire = [this](const char* name, auto method) {
        QAction* action = FForm->Action(QLatin1String(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, method);
    };
    wire("New", &TProjectCommands::NewProject);
    wire("Open...", &TProjectCommands::OpenProjectDialog);
    wire("Output / CD Slide Show...", &TProjectCommands::CreateOutputSlideShow);
    wire("Screen Saver...", &TProjectCommands::CreateScreenSaver);
    wire("Web Gallery...", &TProjectCommands::CreateWebGallery);
    QAction* saveAs = FForm->Action(QStringLiteral("Save As..."));
    saveAs->setEnabled(true);
    // Save As calls SaveProject with true.
    connect(saveAs, &QAction::triggered, this, [this] { FForm->SaveProject(true); });

    // The recent files stand above "E&xit" and follow the list each time the menu opens.
    QAction* exitAction = FForm->Action(QStringLiteral("Exit"));
    // The file menu is taken to be a QMenu that holds the Exit action; if there are several, the
    // last one found is kept.
    for (QObject* object : exitAction->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object))
            FFileMenu = menu;
    // Without such a menu no separator is made, and UpdateRecentFileItems returns before touching
    // it.
    if (FFileMenu) {
        FRecentSeparator = new QAction(this);
        FRecentSeparator->setSeparator(true);
        FFileMenu->insertAction(exitAction, FRecentSeparator);
        connect(FFileMenu, &QMenu::aboutToShow, this, &TProjectCommands::UpdateRecentFileItems);
    }
    UpdateRecentFileItems();
}

void TProjectCommands::NewProject()
{
    if (FForm->CloseProjectQuery())
        FForm->ResetProject();
}

void TProjectCommands::OpenProjectDialog()
{
    if (!FForm->CloseProjectQuery())
        return;
    // The file dialog opens in the project folder from the general settings; cancelling it gives
    // an empty name and nothing is loaded.
    const QString fileName = QFileDialog::getOpenFileName(
        FForm, QString(), FForm->GeneralSettings()->ProjectFolder(), QStringLiteral("SlideShow files (*.ss)"));
    if (!fileName.isEmpty())
        FForm->LoadProject(fileName);
}

void TProjectCommands::OpenRecentProject(const QString& fileName)
{
    if (FForm->CloseProjectQuery())
        FForm->LoadProject(fileName);
}

// Deletes the entries built last time, which also takes them out of the menu, and rebuilds them
// from the form's current list.
void TProjectCommands::UpdateRecentFileItems()
{
    qDeleteAll(FRecentItems);
    FRecentItems.clear();
    if (!FFileMenu)
        return;
    for (const QString& fileName : FForm->RecentFiles()) {
        // The entry shows the name alone; "&" in it is no mnemonic.
        auto* item = new QAction(QFileInfo(fileName).fileName().replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        item->setData(fileName);
        item->setToolTip(fileName);
        // The full path is captured by value, so the entry opens that path even after the list
        // changes.
        connect(item, &QAction::triggered, this, [this, fileName] { OpenRecentProject(fileName); });
        // Each entry goes in just before the separator, so the entries keep the list's order above
        // it.
        FFileMenu->insertAction(FRecentSeparator, item);
        FRecentItems.append(item);
    }
    // The separator is hidden when there are no recent files.
    FRecentSeparator->setVisible(!FRecentItems.isEmpty());
}

bool TProjectCommands::CheckSlideFiles()
{
    // TransferSlides(1) runs before the document is read, so the empty and missing-file checks see
    // the state it leaves.
    FForm->TransferSlides(1);
    TSlideShow* show = FForm->Document();
    if (show->Count() == 0) {
        MessageDlg(NoSlidesText, TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    const QString missing = FirstMissingShowFile(show);
    if (missing.isEmpty())
        return true;
    MessageDlg(MissingFileText.arg(missing), TMsgDlgType::mtError, mbOK);
    return false;
}

QString TProjectCommands::OutputDocumentName(const QString& projectFileName)
{
    // Uses the project file's name without its folder, passed to AppendToFileExt with "r".
    return AppendToFileExt(QFileInfo(projectFileName).fileName(), QStringLiteral("r"));
}

void TProjectCommands::RunOutputTask(const QString& progressCaption, const QString& completionText,
    const QString& outputFolder, bool explore, ComPtr<IExecutableCode> task)
{
    // The task is moved into ExecuteWithProgress, and the callback lets TDesignHandlerObject
    // customise the progress form.
    const uint8_t result = ExecuteWithProgress(progressCaption, std::move(task), ProgressOptions,
        [](TObject* sender, QDialog* form) { TDesignHandlerObject::CustomizeForm(sender, form); });
    // A cancelled or failed build ends here; a failure has been shown.
    if (result != 0)
        return;
    // The trailing backslash is removed before the folder is shown or opened.
    const QString folder = RemoveTrailingBackslash(outputFolder);
    // The folder is opened only when the caller asked for it and ShowOutputCompletion returns
    // true; the screen saver passes false.
    if (ShowOutputCompletion(completionText, folder, explore) && explore)
        ExploreFolder(folder);
}

void TProjectCommands::CreateOutputSlideShow()
{
    if (!CheckSlideFiles())
        return;
    TConvertSettings convert;
    TNamingSettings naming;
    // Defaults of an executable without autorun; the output dialog can change them through its
    // reference arguments.
    TOutputType outputType = otExecutable;
    bool autorun = false;
    QString exeName, outputFolder;
    if (!ExecuteUniOutputDialog(QStringLiteral("SlideShowOutput"), QStringLiteral("Create Output Slide Show"),
            FForm->ProjectFileName(), &naming, &convert, outputType, autorun, exeName, outputFolder))
        return;
    const QString documentName = OutputDocumentName(FForm->ProjectFileName());
    TSlideShowDeployer* deployer = nullptr;
    // A file set gets the fixed viewer file name; the executable form gets the name chosen in the
    // dialog and the autorun choice.
    if (outputType == otFileSet)
        deployer = new TFileSetSlideShowDeployer(GetProgramFolder(), GetApplicationExeName(), outputFolder,
            FileSetViewerName, documentName, FForm->Document(), &convert, &naming);
    else
        deployer = new TExeSlideShowDeployer(GetProgramFolder(), GetApplicationExeName(), outputFolder, exeName,
            documentName, FForm->Document(), &convert, &naming, autorun);
    // The ComPtr takes the new deployer at once, while the raw pointer is still used for the setup
    // calls that follow.
    auto task = ComPtr<IExecutableCode>::Adopt(deployer);
    deployer->SetSourceDocument(FForm->ProjectFileName());
    // The replace question is bound to the chosen output folder.
    deployer->SetReplaceQuestion(ReplaceQuestionBox(outputFolder));
    RunOutputTask(QStringLiteral("Creating output slide show"),
        QStringLiteral("The output slide show has been saved to the following folder:"), outputFolder, true,
        std::move(task));
}

void TProjectCommands::CreateScreenSaver()
{
    if (!CheckSlideFiles())
        return;
    TConvertSettings convert;
    TNamingSettings naming;
    QString screenSaverName, outputFolder;
    if (!ExecuteScreenSaverOutputDialog(QStringLiteral("ScreenSaverOutput"), QStringLiteral("Create Screen Saver"),
            FForm->ProjectFileName(), &naming, &convert, screenSaverName, outputFolder))
        return;
    // A screen saver is built by the same executable deployer as an output slide show, with the
    // chosen screen saver name and autorun off.
    auto* deployer = new TExeSlideShowDeployer(GetProgramFolder(), GetApplicationExeName(), outputFolder,
        screenSaverName, OutputDocumentName(FForm->ProjectFileName()), FForm->Document(), &convert, &naming, false);
    auto task = ComPtr<IExecutableCode>::Adopt(deployer);
    deployer->SetSourceDocument(FForm->ProjectFileName());
    deployer->SetReplaceQuestion(ReplaceQuestionBox(outputFolder));
    RunOutputTask(QStringLiteral("Creating screen saver"),
        QStringLiteral("The screen saver has been saved to the following folder:"), outputFolder, false,
        std::move(task));
}

void TProjectCommands::CreateWebGallery()
{
    if (!CheckSlideFiles())
        return;
    TWebGallerySettings settings;
    TNamingSettings naming;
    QString outputFolder;
    if (!ExecuteWebGalleryDialog(QStringLiteral("WebGalleryOutput"), QStringLiteral("Create Web Gallery"),
            FForm->ProjectFileName(), &naming, &settings, outputFolder))
        return;
    // The web gallery deployer takes neither an executable name nor an output document name.
    auto* deployer = new TWebGalleryDeployer(GetProgramFolder(), outputFolder, FForm->Document(), &settings, &naming);
    auto task = ComPtr<IExecutableCode>::Adopt(deployer);
    deployer->SetSourceDocument(FForm->ProjectFileName());
    deployer->SetReplaceQuestion(ReplaceQuestionBox(outputFolder));
    RunOutputTask(QStringLiteral("Creating web gallery"),
        QStringLiteral("The web gallery has been saved to the following folder:"), outputFolder, true, std::move(task));
}
