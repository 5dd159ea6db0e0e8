#include "viewer/CommandLineProcess.h"

#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/StandardFilterGraphCollection.h"
#include "playback/TransitionLibs.h"
#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"

#include <QFileInfo>

namespace {

struct TDocumentTypeRow {
    const char* Switch;
    const char* Ext;
    const char* ProgID;
    const char* Icon;
    const char* Description;
};

constexpr TDocumentTypeRow kDocumentTypes[] = {
    { "/ss", "ss", "QvSlideShowFile", "{app_path},1", "Slide Show File" },
    { "/al", "al", "QvAlbumFile", "{app_path},2", "Album File" },
};

} // namespace

bool GetRegUnregSwitch(const QString& Switch, bool& Register)
{
    QString value;
    if (!GetCmdLineSwitchValue(Switch, value, false))
        return false;
    if (value == QLatin1String("reg"))
        Register = true;
    else if (value == QLatin1String("unreg"))
        Register = false;
    else
        return false;
    return true;
}

bool IsForceUseComSwitch()
{
    return HasCmdLineSwitch(QStringLiteral("/ForceUseCom"), false);
}

int DocumentKind(const QString& FileName)
{
    // A FIFO or device would block the read; only regular files are looked into.
    if (!QFileInfo(FileName).isFile())
        return 0;
    try {
        if (TSlideShow::IsSlideShowFile(FileName))
            return 1;
        if (TAlbum::IsAlbumFile(FileName))
            return 2;
    } catch (const std::exception&) {
        // An unreadable file is neither a show nor an album.
    }
    return 0;
}

void PlayFileFromCommandLine(const QString& FileName)
{
    const QString key = kRegistryBaseKey + QStringLiteral("FullScreen");
    ComPtr<ITransitionLibraryList> libraries;
    LoadTransitionLibraries(GetEffectsIniFileName(), GetEffectsFolder(), IsForceUseComSwitch(), libraries);
    qCInfo(lcViewer) << "play" << FileName;
    switch (DocumentKind(FileName)) {
    case 1:
        PlayShowFile(key, FileName, libraries.Get(), GetStandardFilterGraphCollection());
        break;
    case 2:
        PlayAlbumFile(key, FileName, libraries.Get(), GetStandardFilterGraphCollection());
        break;
    default:
        MessageDlg(QStringLiteral("Specified file \"%1\" has unknown format.").arg(FileName), TMsgDlgType::mtError, mbOK);
        break;
    }
}

bool GetPlaySwitchDocument(QString& FileName)
{
    if (!GetCmdLineSwitchValue(QStringLiteral("/play"), FileName, false))
        return false;
    // "/play:\"My Trip.ss\"" names My Trip.ss.
    if (FileName.size() >= 2 && FileName.startsWith(QLatin1Char('"')) && FileName.endsWith(QLatin1Char('"')))
        FileName = FileName.mid(1, FileName.size() - 2);
    return true;
}

bool ProcessCommandLine()
{
    bool handled = false;
    for (const TDocumentTypeRow& row : kDocumentTypes) {
        bool registerType = false;
        if (GetRegUnregSwitch(QString::fromLatin1(row.Switch), registerType)) {
            RegisterFileType(QString::fromLatin1(row.Ext), registerType, QString::fromLatin1(row.ProgID),
                QString::fromLatin1(row.Icon), QString::fromLatin1(row.Description));
            handled = true;
        }
    }
    QString document;
    if (GetPlaySwitchDocument(document)) {
        PlayFileFromCommandLine(document);
        handled = true;
    }
    return handled;
}
