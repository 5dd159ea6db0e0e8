#pragma once
// Deployers: one output build packaged as a background task (IExecutableCode) that the caller
// hands to ExecuteWithProgress. Each class decides where the output goes (a copy of the program
// file with a storage appended, or a folder) and what goes into it (a show or an album with the
// autorun file and the effect libraries; for file sets also the "Data" files and a program copy
// carrying the runtime marker).
//
// Nothing half-made is left behind: a program output is written under a temporary name in the
// output folder and renamed to its name only after its storage closed successfully; a file set
// or a web gallery is written into a private staging folder inside the output folder and moved
// into place at the end, merging with the folders there: it replaces the files it wrote and keeps
// every other entry of the output folder. A failed or stopped build removes what it made (and the
// folders it created), so an earlier output stays as it was; the earlier output of a build killed
// while moving into place is put back by the next build of the same output. One folder output
// build of an output folder runs at a time. A build never replaces a file it read, nor writes
// into a folder it copies from: it fails before the output changes (BuildReads.h).
//
// Made and configured on the GUI thread; Execute and everything it calls run on the work thread;
// Terminate comes from the GUI thread and only sets a flag read between files. The show, album
// and settings are borrowed: the caller keeps them alive and unchanged until the build ended.

#include "foundation/documents/QvInterfaces.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/TempFiles.h"
#include "viewer/output/BuildReads.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class TSlideShow;
class TAlbum;
class TNamingSettings;
class TConvertSettings;
class TWebGallerySettings;

TESSARO_DECLARE_EXCEPTION(EDeployError, Exception);

// Asked on a build's work thread, before anything in the output changes, whether the build may
// replace these entries of the output (full paths, in the order the build meets them), which no
// earlier build of the output wrote and which are so the user's own. True replaces them.
using TReplaceQuestion = std::function<bool(const QStringList& Paths)>;

class TBaseDeployer : public ComObject<IExecutableCode> {
public:
    TBaseDeployer(const QString& SourceFolder, const QString& OutputFolder, const QString& DocumentName,
        const TNamingSettings* Naming);

    // IExecutableCode
    void Terminate() override { terminated_ = true; }
    bool Terminated() override { return terminated_; }
    TTaskProgressEvent GetOnProgress() override { return onProgress_; }
    void SetOnProgress(TTaskProgressEvent value) override { onProgress_ = std::move(value); }
    void Execute() override;

    const QString& SourceFolder() const { return sourceFolder_; }
    const QString& OutputFolder() const { return outputFolder_; }
    // The wished name of the document copy; after a build the name used.
    const QString& DocumentName() const { return documentName_; }
    // The file the show or album was opened from, when it has one: the build counts it among
    // what it reads, so that no output replaces it.
    void SetSourceDocument(const QString& FileName) { sourceDocument_ = FileName; }
    // Who is asked before the build replaces files of the user's; without one such a build fails,
    // naming the first of them.
    void SetReplaceQuestion(TReplaceQuestion Question) { replaceQuestion_ = std::move(Question); }
    const TReplaceQuestion& ReplaceQuestion() const { return replaceQuestion_; }
    // What the build read so far (BuildReads.h); the work thread's.
    const TBuildReads& Reads() const { return reads_; }

    // The largest output a program copy may reach, in bytes; the tests lower it.
    static int64_t MaxExeOutputSize;
    // Whether a finished output is flushed to the disk before it replaces the earlier one; the
    // benchmark turns it off to measure what the flush costs.
    static bool SyncOutputs;

protected:
    // Makes the storage the build writes into.
    virtual ComPtr<IStorage> CreateStorage() = 0;
    virtual void Deploy(IStorage* Storage) = 0;
    // After the storage was released: the build succeeded, or failed (and must leave nothing).
    virtual void Finish() {}
    virtual void Discard() {}
    // The file or folder a failed write names.
    virtual QString OutputPath() const { return outputFolder_; }

    // Every stage becomes "running" with an empty text.
    void HandleProgress(TObject* Sender, int Stage, uint8_t Percent, const QString& Text);
    TTaskProgressEvent ProgressHandler();

    // Creates every missing level of the output folder, each name flushed into its parent, and
    // remembers the ones it made.
    void ForceOutputFolder();
    // Removes the output folder levels this build created (when empty).
    void RemoveCreatedFolders();

    QString sourceFolder_; // with a trailing "/"
    QString outputFolder_; // with a trailing "/"
    QString documentName_;
    const TNamingSettings* naming_;
    std::atomic<bool> terminated_ { false };
    TTaskProgressEvent onProgress_;
    QStringList createdFolders_;
    QString sourceDocument_;
    TBuildReads reads_;
    TReplaceQuestion replaceQuestion_;

    bool QueryOtherInterface(REFIID iid, void** object) override;
};

// Writes a show with its autorun file and effect libraries.
class TSlideShowDeployer : public TBaseDeployer {
public:
    TSlideShowDeployer(const QString& SourceFolder, const QString& ViewerExe, const QString& OutputFolder,
        const QString& OutputExeName, const QString& DocumentName, TSlideShow* Show, const TConvertSettings* Convert,
        const TNamingSettings* Naming);

protected:
    void Deploy(IStorage* Storage) override;
    QString viewerExe_;
    QString outputExeName_;
    TSlideShow* show_;
    const TConvertSettings* convert_;
};

// Writes an album with its autorun file and effect libraries.
class TAlbumDeployer : public TBaseDeployer {
public:
    TAlbumDeployer(const QString& SourceFolder, const QString& ViewerExe, const QString& OutputFolder,
        const QString& OutputExeName, const QString& DocumentName, const TAlbum* Album, const TConvertSettings* Convert,
        const TNamingSettings* Naming);

protected:
    void Deploy(IStorage* Storage) override;
    QString viewerExe_;
    QString outputExeName_;
    const TAlbum* album_;
    const TConvertSettings* convert_;
};

// A folder output is built in a staging folder and moved into place when complete.
// The staging folder of a build, and its hold on the output folder: one build of an output at a
// time, from before it puts back what a killed build left until its staging folder is gone.
struct TStagingFolder {
    TLockedTemp temp; // the staging folder, open and locked; its path ends in "/"
    int outputHandle = -1; // the output folder, locked; -1 where the file system offers no locks
};
// A fresh, private folder inside OutputFolder (so on its file system), locked while the build
// runs; the staging folders of builds that died go first, once a move into place that one of them
// left half-way has put the earlier output back. While another build holds OutputFolder it raises
// EDeployError at once, and leaves that build's work alone.
TStagingFolder CreateStagingFolder(const QString& OutputFolder);
// Flushes Staging to the disk, moves its entries into OutputFolder, merging with the folders
// there and replacing the files the build wrote (each in one step where the file system swaps
// entries: see StagingMove.h), flushes every output folder it renamed in, then removes Staging.
// A failure half-way puts back what was moved and raises EDeployError naming the file and the
// system's reason. Before anything moves, an entry it would replace or write into that the build
// read (Reads) fails the build the same way (CheckNothingReadIsReplaced); files it would replace
// that no earlier build of the output wrote (BuiltFiles.h) are put to Question, and without a yes
// fail it too. Once in place, the list of what builds wrote names this build's files.
void MoveStagingIntoPlace(TStagingFolder& Staging, const QString& OutputFolder, const TBuildReads& Reads = {},
    const TReplaceQuestion& Question = nullptr);
// Removes the staging folder with what it holds and gives up both locks; nothing when there is none.
void RemoveStagingFolder(TStagingFolder& Staging);

// The program-copy side shared by the executable deployers: size check, then a replacement file.
class TExeOutput {
public:
    TExeOutput(TBaseDeployer* owner, QString viewerExe, QString outputExeName, bool createAutorunInf);
    ~TExeOutput() { ReleaseOutputFolder(); }
    TExeOutput(const TExeOutput&) = delete;
    TExeOutput& operator=(const TExeOutput&) = delete;
    ComPtr<IStorage> CreateStorage(int64_t unchangedBytes);
    void AfterDeploy(IStorage* storage);
    void Finish();
    void Discard();

private:
    TBaseDeployer* owner_;
    QString viewerExe_;
    QString outputExeName_;
    bool createAutorunInf_;
    // Gives up the hold on the output folder.
    void ReleaseOutputFolder();

    // The copy under its temporary name, locked while the build runs; made once the name checked.
    std::optional<TReplacementFile> file_;
    // The output folder, held while the build runs as folder outputs hold it, so that a file set
    // built into the same folder at once cannot mix its "Autorun.inf" with this one's; -1 where the
    // file system offers no locks.
    int outputHandle_ = -1;
};

// The folder side shared by the file-set deployers: staging folder, "Data", program copy.
class TFileSetOutput {
public:
    TFileSetOutput(TBaseDeployer* owner, QString viewerExe, QString outputExeName);
    ComPtr<IStorage> CreateStorage();
    void AfterDeploy(IStorage* storage);
    void Finish();
    void Discard();

private:
    TBaseDeployer* owner_;
    QString viewerExe_;
    QString outputExeName_;
    TStagingFolder staging_;
};

class TExeSlideShowDeployer final : public TSlideShowDeployer {
public:
    TExeSlideShowDeployer(const QString& SourceFolder, const QString& ViewerExe, const QString& OutputFolder,
        const QString& OutputExeName, const QString& DocumentName, TSlideShow* Show, const TConvertSettings* Convert,
        const TNamingSettings* Naming, bool CreateAutorunInf);

protected:
    ComPtr<IStorage> CreateStorage() override;
    void Deploy(IStorage* Storage) override;
    void Finish() override { exe_.Finish(); }
    void Discard() override { exe_.Discard(); }
    QString OutputPath() const override { return outputFolder_ + outputExeName_; }

private:
    TExeOutput exe_;
};

class TFileSetSlideShowDeployer final : public TSlideShowDeployer {
public:
    TFileSetSlideShowDeployer(const QString& SourceFolder, const QString& ViewerExe, const QString& OutputFolder,
        const QString& OutputExeName, const QString& DocumentName, TSlideShow* Show, const TConvertSettings* Convert,
        const TNamingSettings* Naming);

protected:
    ComPtr<IStorage> CreateStorage() override
    {
        ForceOutputFolder();
        return files_.CreateStorage();
    }
    void Deploy(IStorage* Storage) override;
    void Finish() override { files_.Finish(); }
    void Discard() override { files_.Discard(); }

private:
    TFileSetOutput files_;
};

class TExeAlbumDeployer final : public TAlbumDeployer {
public:
    TExeAlbumDeployer(const QString& SourceFolder, const QString& ViewerExe, const QString& OutputFolder,
        const QString& OutputExeName, const QString& DocumentName, const TAlbum* Album, const TConvertSettings* Convert,
        const TNamingSettings* Naming, bool CreateAutorunInf);

protected:
    ComPtr<IStorage> CreateStorage() override;
    void Deploy(IStorage* Storage) override;
    void Finish() override { exe_.Finish(); }
    void Discard() override { exe_.Discard(); }
    QString OutputPath() const override { return outputFolder_ + outputExeName_; }

private:
    TExeOutput exe_;
};

class TFileSetAlbumDeployer final : public TAlbumDeployer {
public:
    TFileSetAlbumDeployer(const QString& SourceFolder, const QString& ViewerExe, const QString& OutputFolder,
        const QString& OutputExeName, const QString& DocumentName, const TAlbum* Album, const TConvertSettings* Convert,
        const TNamingSettings* Naming);

protected:
    ComPtr<IStorage> CreateStorage() override
    {
        ForceOutputFolder();
        return files_.CreateStorage();
    }
    void Deploy(IStorage* Storage) override;
    void Finish() override { files_.Finish(); }
    void Discard() override { files_.Discard(); }

private:
    TFileSetOutput files_;
};

// A typed output name is a bare file name: no "/", not empty, "." or "..".
bool IsValidOutputFileName(const QString& Name);
// What a build says of a name that is no valid output name (with the system's reason when it is
// only too long); empty for a valid one.
QString OutputFileNameError(const QString& Name);
// The name cut to the bytes a file name may take, on a character boundary before its extension,
// which stays whole.
QString FitOutputFileName(const QString& Name);
// The bytes a show's output copies unchanged (pictures unless converted, background pictures,
// sounds); the 2 GB check of program outputs adds the program and the effect libraries.
int64_t UnchangedShowBytes(TSlideShow* Show, const TConvertSettings* Convert);

// Writes a web gallery of a show into a plain folder: pages, pictures and thumbnails; no program
// copy and no autorun file. Built in a staging folder like a file set, so a failed or stopped
// build leaves an earlier gallery as it was.
class TWebGalleryDeployer final : public TBaseDeployer {
public:
    TWebGalleryDeployer(const QString& SourceFolder, const QString& OutputFolder, const TSlideShow* Show,
        const TWebGallerySettings* Settings, const TNamingSettings* Naming);

protected:
    ComPtr<IStorage> CreateStorage() override;
    void Deploy(IStorage* Storage) override;
    void Finish() override;
    void Discard() override;

private:
    const TSlideShow* show_;
    const TWebGallerySettings* settings_;
    TStagingFolder staging_;
};
