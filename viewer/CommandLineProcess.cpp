#include "viewer/CommandLineProcess.h"

#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "playback/StandardFilterGraphCollection.h"
#include "playback/TransitionLibs.h"
#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"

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

void PlayFileFromCommandLine(const QString& FileName)
{
    const QString key = kRegistryBaseKey + QStringLiteral("FullScreen");
    ComPtr<ITransitionLibraryList> libraries;
    LoadTransitionLibraries(GetEffectsIniFileName(), GetEffectsFolder(), IsForceUseComSwitch(), libraries);
    qCInfo(lcViewer) << "play" << FileName;
    TSlideShow show;
    TAlbum album;
    switch (LoadStartDocument(FileName, FileName, show, album)) {
    case TDocumentKind::dkShow:
        PlayShowDocument(key, &show, libraries.Get(), GetStandardFilterGraphCollection());
        break;
    case TDocumentKind::dkAlbum:
        PlayAlbumDocument(key, &album, libraries.Get(), GetStandardFilterGraphCollection());
        break;
    case TDocumentKind::dkNone:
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
