#pragma once
// TProjectCommands: the main window's commands on the project as a whole: New, Open, the
// recent-file entries of the "&File" menu, Save As, the check of a show's files and the three
// outputs (program or file set, screen saver, web gallery). Made by TMainForm, which owns it and frees it before its
// own widgets; it wires itself to the window's actions. GUI thread only; an output is built on a work thread under a
// modal progress window.

#include <QObject>
#include <QStringList>

#include "foundation/documents/QvInterfaces.h"

class QAction;
class QMenu;
class TMainForm;
class TSlideShow;

// The first file a show output would copy that is missing or no regular file, in this order:
// slide pictures, the background playlist, the playlists of the slides that play one, background
// pictures; empty names (blank slides) pass. Empty when every file is there.
QString FirstMissingShowFile(TSlideShow* show);

class TProjectCommands : public QObject {
    Q_OBJECT
public:
    explicit TProjectCommands(TMainForm* form);

    // The texts of the output commands.
    static const QString NoSlidesText;
    static const QString MissingFileText;

    void NewProject();
    void OpenProjectDialog();
    void OpenRecentProject(const QString& fileName);
    // Rebuilds the recent-file entries of the "&File" menu from the settings (done whenever the
    // menu opens).
    void UpdateRecentFileItems();
    QList<QAction*> RecentFileItems() const { return FRecentItems; }

    // True when an output may be built: the show has slides and every file it names exists.
    bool CheckSlideFiles();
    void CreateOutputSlideShow();
    void CreateScreenSaver();
    void CreateWebGallery();

    // The document's name inside a show output: the project's file name with "r" appended.
    static QString OutputDocumentName(const QString& projectFileName);

private:
    // Runs a built task under the progress window and reports where the output went.
    void RunOutputTask(const QString& progressCaption, const QString& completionText, const QString& outputFolder,
        bool explore, ComPtr<IExecutableCode> task);

    TMainForm* FForm;
    QMenu* FFileMenu = nullptr;
    QAction* FRecentSeparator = nullptr;
    QList<QAction*> FRecentItems;
};
