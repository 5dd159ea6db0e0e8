/*
 * Binds the help to a local index page and opens pages through the desktop's file URL handler.
 * gBoundFile holds the bound page and HtmlHelp the call entry; LoadHtmlHelp sets both, and
 * UnloadHtmlHelp clears both.
 */
#include "editor/HtmlHlp.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "viewer/Common.h"

THtmlHelpProc HtmlHelp = nullptr;

namespace {

QString gBoundFile; // non-empty means bound
QString gHelpFileName; // set by SetHtmlHelpFileName

// Opens a page by its file URL, never through a command line.
bool OpenHelpFile(const QString& FileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
}

} // namespace

void SetHtmlHelpFileName(const QString& FileName)
{
    gHelpFileName = FileName;
}

bool FindHtmlHelpLibrary(QString& Path)
{
    // A page set through SetHtmlHelpFileName takes precedence; an empty one falls back to
    // GetHelpFileName.
    Path = gHelpFileName.isEmpty() ? GetHelpFileName() : gHelpFileName;
    return !Path.isEmpty() && QFileInfo(Path).isFile();
}

bool IsHtmlHelpLoaded()
{
    return !gBoundFile.isEmpty();
}

bool LoadHtmlHelp()
{
    if (IsHtmlHelpLoaded())
        return true;
    QString path;
    if (!FindHtmlHelpLibrary(path))
        return false;
    // The absolute path is stored, so HtmlHelpFileName stays valid if the working folder changes
    // later.
    gBoundFile = QFileInfo(path).absoluteFilePath();
    HtmlHelp = &OpenHelpFile;
    return true;
}

bool UnloadHtmlHelp()
{
    gBoundFile.clear();
    HtmlHelp = nullptr;
    return true;
}

QString HtmlHelpFileName()
{
    return gBoundFile;
}
