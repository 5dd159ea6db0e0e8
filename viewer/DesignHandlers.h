#pragma once
// TDesignHandlerObject: the player callbacks for pictures and files that lie on disk under their
// own names (the editor's Play command, the "/play" switch, the album editor's preview). Never
// instantiated; each handler is a static function that fits its callback type. A path that is
// not a regular file (a folder, FIFO, device) counts as missing, so nothing blocks on it.
// The handlers run on the thread that calls them (the players call them on the GUI thread, the
// thumbnail reader on its worker).

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/vcl/Classes.h"

#include <QLoggingCategory>

class ITransitionLibraryList;
class TFilterGraphCollection;
class QDialog;

Q_DECLARE_LOGGING_CATEGORY(lcViewer)

class TDesignHandlerObject {
public:
    TDesignHandlerObject() = delete;

    static void LoadPicture(TObject* Sender, const QString& FileName, TPicture* Picture);
    static void LoadThumbnail(TObject* Sender, const QString& FileName, TPicture* Picture, const TSize& Size, int ThumbIndex);
    static void GetFileStream(TObject* Sender, const QString& FileName, TStream* Stream);
    static void GetFileInfo(TObject* Sender, const QString& FileName, int64_t& FileSize, TDateTime& FileDate);
    static void GetThumbnailFileName(TObject* Sender, const QString& FileName, QString& ThumbFileName);
    static void PrintPicture(TObject* Sender, TPicture* Picture, const QString& FileName, int64_t FileSize, TDateTime FileDate);
    static void RunSlideShow(TObject* Sender, const QString& SettingsKey, const QString& FileName,
        ITransitionLibraryList* TransitionLibraries, const TFilterGraphCollection* FilterGraphs);
    static void CustomizeForm(TObject* Sender, QDialog* Form);
};
