#pragma once
// The viewer of produced shows: finds the document of a produced program (its own appended
// storage, or files beside it), decides show or album, supplies the player callbacks from that
// source, copies sounds and effect libraries out of the storage where real files are needed,
// plays, and cleans up.
//
// GUI thread, except the callbacks that the start screen's thumbnail reader calls on its worker
// (HandleLoadThumbnail, HandleGetFileInfo). Every read of a program's storage, from any thread,
// holds one process-wide lock; decoding happens after it.
//
// Media copied out of a storage go into a private folder (mkdtemp, 0700, under $XDG_RUNTIME_DIR or
// the temporary folder); files there are created exclusively and never through a link, and the
// folder is removed whole when the viewer ends. A stored name's file part is what follows the last
// "\" or "/"; names whose parts are "", "." or ".." are not found.

#include "foundation/documents/QvInterfaces.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <QString>

#include <cstdint>

class TPicture;
class TSlideShow;
class TAlbum;
class ITransitionLibraryList;
class TFilterGraphCollection;

TESSARO_DECLARE_EXCEPTION(EStreamNotFound, Exception);

// The settings key every player and screen of the viewer gets.
QString ViewerSettingsKey();

// The name of the document the stored "Autorun.inf" opens: the second word of its "Open" value.
QString ReadAutorunDocument(IStorage* Storage);
// The path with its last folder level replaced by FolderName: Images\P1.jpg gives Thumbs\P1.jpg.
QString ThumbnailPathFor(const QString& FileName, const QString& FolderName);
// 1 show, 2 album, 0 neither.
int DocumentKindOfStream(TStream* Stream);
// A stream of the storage by a "\"-separated path; raises EStreamNotFound.
ComPtr<IStream> OpenStoragePath(IStorage* Storage, const QString& Path);
// The stream's bytes, read under the process-wide storage lock.
QByteArray ReadStoragePath(IStorage* Storage, const QString& Path);

// A new private folder for media taken out of a storage (with a trailing "/").
QString MakeTempMediaFolder();
// Copies the named streams into Folder (created when needed) and rewrites each name to its file;
// with 3 or more names under a progress window titled Title. A name whose file exists already
// (an earlier one of the same file name) points to that file. When the copy fails, the names not
// copied become empty.
void CopyMediaFiles(IStorage* Storage, TStrings* Names, const QString& Folder, const QString& Title);

// Player callbacks over one source of media; the base of the disk and the storage viewers.
class TProcessObject : public TObject {
public:
    explicit TProcessObject(int DocumentKind);
    ~TProcessObject() override;
    TProcessObject(const TProcessObject&) = delete;
    TProcessObject& operator=(const TProcessObject&) = delete;
    const char* className() const override { return "TProcessObject"; }

    int DocumentKind() const { return documentKind_; }
    ITransitionLibraryList* Libraries() const { return libraries_.Get(); }

    virtual void LoadPicture(const QString& FileName, TPicture* Picture) = 0;
    virtual void ReadFileToStream(const QString& FileName, TStream* Stream) = 0;
    virtual void GetFileInfo(const QString& FileName, int64_t& FileSize, TDateTime& FileDate) = 0;
    // Loads the named show from this source and plays it (a show chosen on the album screen).
    virtual void RunSlideShow(const QString& FileName) = 0;
    // Plays a show or an album already loaded from FileName, whose names are relative to it.
    virtual void RunSlideShow(TSlideShow* Show, const QString& FileName) = 0;
    virtual void RunAlbum(TAlbum* Album, const QString& FileName) = 0;

protected:
    // Called by the descendants' constructors (a base constructor cannot reach them).
    virtual void LoadTransitionLibraries() = 0;
    // Releases the libraries; descendants add their own clean-up.
    virtual void Cleanup();
    // Plays a loaded show through the start screen or the full-screen player.
    void PlayShow(TSlideShow* Show);
    void PlayAlbum(TAlbum* Album);

    ComPtr<ITransitionLibraryList> libraries_;

private:
    int documentKind_;
};

// Files beside the program (a file set).
class TDiskProcessObject final : public TProcessObject {
public:
    TDiskProcessObject(int DocumentKind, const QString& ProgramFolder);
    ~TDiskProcessObject() override;
    const char* className() const override { return "TDiskProcessObject"; }

    void LoadPicture(const QString& FileName, TPicture* Picture) override;
    void ReadFileToStream(const QString& FileName, TStream* Stream) override;
    void GetFileInfo(const QString& FileName, int64_t& FileSize, TDateTime& FileDate) override;
    void RunSlideShow(const QString& FileName) override;
    void RunSlideShow(TSlideShow* Show, const QString& FileName) override;
    void RunAlbum(TAlbum* Album, const QString& FileName) override;

protected:
    void LoadTransitionLibraries() override;

private:
    QString programFolder_;
};

// The program file's own storage.
class TExeProcessObject final : public TProcessObject {
public:
    TExeProcessObject(int DocumentKind, const QString& ProgramFile, ComPtr<IStorage> Storage);
    ~TExeProcessObject() override;
    const char* className() const override { return "TExeProcessObject"; }

    void LoadPicture(const QString& FileName, TPicture* Picture) override;
    void ReadFileToStream(const QString& FileName, TStream* Stream) override;
    void GetFileInfo(const QString& FileName, int64_t& FileSize, TDateTime& FileDate) override;
    void RunSlideShow(const QString& FileName) override;
    void RunSlideShow(TSlideShow* Show, const QString& FileName) override;
    void RunAlbum(TAlbum* Album, const QString& FileName) override;
    const QString& TempFolder() const { return tempFolder_; }

protected:
    void LoadTransitionLibraries() override;
    void Cleanup() override;

private:
    QString programFile_;
    ComPtr<IStorage> storage_;
    QString tempFolder_;
    TDateTime fileDate_ = 0;
};

// Plays DocumentName (relative names are taken beside ProgramFile) from the files beside it; a
// missing document or one of another kind gets an error box.
void RunFromDisk(const QString& ProgramFile, const QString& DocumentName);
// Plays the show or album stored in ProgramFile; a program named ".scr" plays a screen-saver show.
void RunFromExeStorage(const QString& ProgramFile);
