#include "viewer/DesignHandlers.h"

#include "controls/forms/QvAppUtils.h"
#include "playback/FullScreenController4.h"
#include "viewer/Common.h"
#include "viewer/printing/PrintPreview.h"
#include "viewer/printing/PrintPreviewOut.h"

#include <QDialog>

Q_LOGGING_CATEGORY(lcViewer, "tessaro.viewer")

void TDesignHandlerObject::LoadPicture(TObject*, const QString& FileName, TPicture* Picture)
{
    qCInfo(lcViewer) << "LoadPicture" << FileName;
    DefaultLoadPicture(FileName, Picture);
}

void TDesignHandlerObject::LoadThumbnail(TObject*, const QString& FileName, TPicture* Picture, const TSize&, int)
{
    qCInfo(lcViewer) << "LoadThumbnail" << FileName;
    DefaultLoadPicture(FileName, Picture);
}

void TDesignHandlerObject::GetFileStream(TObject*, const QString& FileName, TStream* Stream)
{
    qCInfo(lcViewer) << "GetFileStream" << FileName;
    DefaultGetFileStream(FileName, Stream);
    Stream->Seek(0, TSeekOrigin::soBeginning);
}

void TDesignHandlerObject::GetFileInfo(TObject*, const QString& FileName, int64_t& FileSize, TDateTime& FileDate)
{
    DefaultGetFileInfo(FileName, FileSize, FileDate);
}

void TDesignHandlerObject::GetThumbnailFileName(TObject*, const QString& FileName, QString& ThumbFileName)
{
    ThumbFileName = FileName;
}

// The preview lays the page out first; only its OK prints.
void TDesignHandlerObject::PrintPicture(TObject*, TPicture* Picture, const QString& FileName, int64_t FileSize,
    TDateTime FileDate)
{
    const QString key = kRegistryBaseKey + QStringLiteral("PrintPreview");
    const TPrintPreviewFileInfo info { FileName, FileDate, FileSize };
    if (PrintPreviewGraphic(key, Picture->Graphic(), info, poPortrait, false, false))
        PrintGraphic(key, Picture->Graphic(), info);
}

void TDesignHandlerObject::RunSlideShow(TObject*, const QString& SettingsKey, const QString& FileName,
    ITransitionLibraryList* TransitionLibraries, const TFilterGraphCollection* FilterGraphs)
{
    PlayShowFile(SettingsKey, FileName, TransitionLibraries, FilterGraphs);
}

void TDesignHandlerObject::CustomizeForm(TObject*, QDialog* Form)
{
    SetDefaultGuiFont(Form);
}
