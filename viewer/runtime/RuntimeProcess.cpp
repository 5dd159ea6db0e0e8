/*
 * Plays a slide show or an album, either from files on disk or from a compound storage inside the
 * program file. RunFromExeStorage finds the document through the storage's Autorun.inf, and
 * RunFromDisk loads it from a path. Both pick a runner, which turns the document's file lists into
 * paths it can open and hands the player callbacks for loading pictures, reading files, getting
 * file facts and printing. TExeProcessObject serves these callbacks from the storage, whose reads
 * all hold one process-wide lock because the work thread copies sounds while the GUI thread reads.
 * Sounds are copied into a private temporary folder that Cleanup removes.
 */
#include "viewer/runtime/RuntimeProcess.h"

#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/persistence/QvExMemIni.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/AlbumScreen4.h"
#include "playback/FullScreen4.h"
#include "playback/StandardFilterGraphCollection.h"
#include "playback/StartScreen.h"
#include "playback/TransitionLibs.h"
#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"
#include "viewer/QvWorkThreadProgress.h"
#include "viewer/printing/PrintPreview.h"
#include "viewer/printing/PrintPreviewOut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Every read of a program's storage holds it, whichever thread reads.
std::mutex& StorageLock()
{
    // A function-local static, made on first use and shared by the GUI thread and the copy task.
    static std::mutex lock;
    return lock;
}

// Missing streams and refused paths both raise EStreamNotFound, so callers can treat them alike.
[[noreturn]] void StreamNotFound(const QString& name)
{
    throw EStreamNotFound(QStringLiteral("Stream not found: \"%1\"").arg(name));
}

// The parts of a stored path; none may be empty, "." or "..".
QStringList StoredPathParts(const QString& path)
{
    // Both separators split the path: "Effects\Effects.ini" gives Effects and Effects.ini. An
    // empty path, a leading, trailing or doubled separator, ".", or ".." throws EStreamNotFound,
    // so a path can only go down the storage.
    QStringList parts = QString(path).replace(u'/', u'\\').split(u'\\');
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            StreamNotFound(path);
    return parts;
}

// The folder part of a stored path, with its "\" (empty for the root).
QString StoredFolderOf(const QString& path)
{
    // "Show\Pics\a.jpg" gives "Show\Pics\". Without a separator lastIndexOf gives -1, and the
    // result is empty.
    const int separator = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.left(separator + 1);
}

QString StoredFilePart(const QString& path)
{
    const int separator = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    // The text after the last separator, or the whole path when there is none: "Show\Pics\a.jpg"
    // gives "a.jpg".
    return path.mid(separator + 1);
}

QByteArray ReadWholeStream(IStream* stream)
{
    QByteArray bytes;
    char buffer[65536];
    // Reads 64 KiB at a time until a read returns no bytes.
    for (;;) {
        uint32_t read = 0;
        OleCheck(stream->Read(buffer, sizeof buffer, &read));
        if (read == 0)
            break;
        bytes.append(buffer, read);
    }
    return bytes;
}

// Writes a new file; false when one of that name exists already. Never opens through a link:
// an exclusive create fails on any existing name.
bool WriteNewFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // isSymLink also catches a link whose target is missing, which exists() reports as absent.
        // Any other open failure throws.
        if (QFileInfo(fileName).exists() || QFileInfo(fileName).isSymLink())
            return false;
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    }
    // A short write throws EWriteError.
    if (file.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Stream write error"));
    return true;
}

// On disk: "\" of stored names becomes "/", and a relative name is taken inside Folder.
QString MakeAbsolutePath(const QString& folder, const QString& name)
{
    // Empty names stay empty, so they still mean no file.
    if (name.isEmpty())
        return name;
    const QString local = QString(name).replace(u'\\', u'/');
    // For folder "/data/show/", the name "Pics\a.jpg" becomes "/data/show/Pics/a.jpg"; "/x/a.jpg"
    // stays as it is.
    return local.startsWith(u'/') ? local : folder + local;
}

void MakeListAbsolute(const QString& folder, TStrings* list, bool onDisk)
{
    for (int i = 0; i < list->Count(); ++i) {
        const QString name = list->Get(i);
        // Off disk, the folder is prefixed in stored form without changing separators: folder
        // "Show\" and "a.wav" give "Show\a.wav".
        if (!name.isEmpty())
            list->Put(i, onDisk ? MakeAbsolutePath(folder, name) : folder + name);
    }
}

// The copy of media out of a storage, as a task of the work thread.
class TCopyMediaFilesObject final : public ComObject<IExecutableCode> {
public:
    // The folder always ends with '/'. copied_ keeps one flag for each name present at
    // construction.
    TCopyMediaFilesObject(IStorage* storage, TStrings* names, const QString& folder)
        : storage_(storage)
        , names_(names)
        , folder_(folder.endsWith(u'/') ? folder : folder + u'/')
        , copied_(names->Count(), false)
    {
    }
    void Terminate() override { terminated_ = true; }
    bool Terminated() override { return terminated_; }
    TTaskProgressEvent GetOnProgress() override { return onProgress_; }
    void SetOnProgress(TTaskProgressEvent value) override { onProgress_ = std::move(value); }

    void Execute() override
    {
        // Reports stage 0 before any file, stage 1 after each copied file with its percentage, and
        // stage 2 at the end. With four names, the percentages are 25, 50, 75 and 100.
        Report(0, 0);
        const int count = names_->Count();
        for (int i = 0; i < count; ++i) {
            const QString name = names_->Get(i);
            // Empty names count as copied and stay empty.
            if (name.isEmpty()) {
                copied_[i] = true;
                continue;
            }
            // Reading comes first, so a missing stream throws before any folder or file is made,
            // leaving this name and every later one not copied.
            const QByteArray bytes = ReadStoragePath(storage_, name);
            // Only the file part is kept, so all names land flat in one folder.
            const QString target = folder_ + StoredFilePart(name);
            if (!QDir().mkpath(folder_))
                throw EFCreateError(QStringLiteral("Cannot create folder %1").arg(folder_));
            // A file of the same name copied before stays; this name points to it.
            WriteNewFile(target, bytes);
            // The name now points to the local copy that the player opens.
            names_->Put(i, target);
            copied_[i] = true;
            Report(1, uint8_t(std::nearbyint((i + 1) * 100.0 / count)));
        }
        Report(2, 100);
        // The full bar stays visible for a moment.
        if (onProgress_)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Names that were not copied are skipped by the player rather than looked up as files.
    void ClearNamesNotCopied()
    {
        // Stops at the shorter of the list and the flags.
        for (int i = 0; i < names_->Count() && i < int(copied_.size()); ++i)
            if (!copied_[i])
                names_->Put(i, QString());
    }

private:
    ~TCopyMediaFilesObject() override = default;
    bool QueryOtherInterface(REFIID iid, void** object) override
    {
        // Answers ITerminable with this object; any other interface is refused here.
        if (iid != ITerminable::IID)
            return false;
        *object = static_cast<ITerminable*>(this);
        return true;
    }
    void Report(int stage, uint8_t percent)
    {
        // Without a progress handler, as in the direct copy, nothing is reported.
        if (onProgress_)
            onProgress_(nullptr, stage, percent, QString());
    }

    IStorage* storage_;
    TStrings* names_;
    QString folder_;
    std::vector<bool> copied_;
    std::atomic<bool> terminated_ { false };
    TTaskProgressEvent onProgress_;
};

} // namespace

QString ViewerSettingsKey()
{
    return QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\Viewer\\");
}

ComPtr<IStream> OpenStoragePath(IStorage* Storage, const QString& Path)
{
    const QStringList parts = StoredPathParts(Path);
    ComPtr<IStorage> current = ComPtr<IStorage>::Retain(Storage);
    // Every part but the last opens a sub-storage, and the last opens the stream.
    // "Effects\Effects.ini" opens storage Effects, then stream Effects.ini. Any failed open raises
    // EStreamNotFound with the full path.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        ComPtr<IStorage> next;
        if (FAILED(current->OpenStorage(parts[i].toStdU16String().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                nullptr, 0, next.Receive())))
            StreamNotFound(Path);
        current = next;
    }
    ComPtr<IStream> stream;
    if (FAILED(current->OpenStream(
            parts.last().toStdU16String().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive())))
        StreamNotFound(Path);
    return stream;
}

QByteArray ReadStoragePath(IStorage* Storage, const QString& Path)
{
    // The lock is held for the open and the whole read, so two threads never have elements of the
    // storage open at once. OpenStoragePath takes no lock itself, so any other caller of it must
    // hold the lock.
    std::lock_guard lock(StorageLock());
    ComPtr<IStream> stream = OpenStoragePath(Storage, Path);
    return ReadWholeStream(stream.Get());
}

QString ReadAutorunDocument(IStorage* Storage)
{
    // The root stream Autorun.inf is parsed as an ini file from memory.
    const QByteArray bytes = ReadStoragePath(Storage, QStringLiteral("Autorun.inf"));
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    TExMemIniFile ini;
    ini.LoadFromStream(&stream);
    const QString open = ini.ReadString(QStringLiteral("autorun"), QStringLiteral("Open"), QString());
    // Word 2 of the Open value, split at spaces with '"' as the quote and then stripped of its
    // quotes, is the document's stored path.
    return DequoteString(ExtractQuotedWord(2, open, u" ", u'"'), u'"');
}

QString ThumbnailPathFor(const QString& FileName, const QString& FolderName)
{
    // For "Show\Pics\a.jpg", the folder is "Show\Pics\", its parent is "Show\", and the result is
    // "Show\Thumbs\a.jpg". For "Pics\a.jpg" or "a.jpg", the parent is empty and the result is
    // "Thumbs\a.jpg".
    const QString folder = StoredFolderOf(FileName);
    // The folder without its last level (and without its separator).
    const QString parent = StoredFolderOf(folder.left(folder.size() - 1));
    // The backslash is used unless the name has slashes only.
    const QChar separator = FileName.contains(u'\\') || !FileName.contains(u'/') ? u'\\' : u'/';
    return parent + FolderName + separator + StoredFilePart(FileName);
}

int DocumentKindOfStream(TStream* Stream)
{
    // Each probe reads from the stream, so the stream is rewound before each one. A stream that is
    // neither kind gives 0.
    Stream->SetPosition(0);
    if (TSlideShow::IsSlideShowStream(Stream))
        return 1;
    Stream->SetPosition(0);
    if (TAlbum::IsAlbumStream(Stream))
        return 2;
    return 0;
}

QString MakeTempMediaFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is a writable folder; otherwise the system temporary
    // folder is used.
    if (base.isEmpty() || !QFileInfo(base).isDir() || !QFileInfo(base).isWritable())
        base = QDir::tempPath();
    // mkdtemp beneath: a new folder of mode 0700 that nobody else can have prepared.
    QTemporaryDir dir(base + QStringLiteral("/tessaro-viewer-XXXXXX"));
    if (!dir.isValid())
        throw EFCreateError(QStringLiteral("Cannot create folder %1. %2").arg(base, dir.errorString()));
    // The folder is kept after dir goes away; the runner's Cleanup removes it.
    dir.setAutoRemove(false);
    // Ends with '/', so callers can append relative names.
    return dir.path() + u'/';
}

void CopyMediaFiles(IStorage* Storage, TStrings* Names, const QString& Folder, const QString& Title)
{
    // The task's destructor is private, so the task lives only through reference counting.
    ComPtr<TCopyMediaFilesObject> task = ComPtr<TCopyMediaFilesObject>::Adopt(
        new TCopyMediaFilesObject(Storage, Names, Folder));
    // Fewer than three names are copied on this thread without a progress window. No handler is
    // set, so there are no reports and no pause. On failure, the names not copied are cleared
    // before the exception goes on.
    if (Names->Count() < 3) {
        try {
            task->Execute();
        } catch (...) {
            task->ClearNamesNotCopied();
            throw;
        }
        return;
    }
    // The progress window shows a failure; the show then plays without what was not copied.
    ExecuteWithProgress(Title, ComPtr<IExecutableCode>(task), 1);
    // Whatever the progress run did not copy is cleared.
    task->ClearNamesNotCopied();
}

// ---- TProcessObject --------------------------------------------------------------------------

TProcessObject::TProcessObject(int DocumentKind)
    : documentKind_(DocumentKind)
{
}

TProcessObject::~TProcessObject() = default;

void TProcessObject::Cleanup()
{
    // Releases the loaded transition libraries.
    libraries_.Reset();
}

void TProcessObject::PlayShow(TSlideShow* Show)
{
    const QString key = ViewerSettingsKey();
    // The callbacks call the runner's own loading, reading and file-fact methods, so the runner
    // must outlive the player call.
    const TLoadPictureEvent loadPicture = [this](TObject*, const QString& name, TPicture* picture) {
        LoadPicture(name, picture);
    };
    const TGetFileStreamEvent fileStream = [this](TObject*, const QString& name, TStream* stream) {
        ReadFileToStream(name, stream);
    };
    const TGetFileInfoEvent fileInfo = [this](TObject*, const QString& name, int64_t& size, TDateTime& date) {
        GetFileInfo(name, size, date);
    };
    const TPrintPictureEvent print
        = [](TObject*, TPicture* picture, const QString& name, int64_t size, TDateTime date) {
              // Print settings live under the viewer key plus "PrintPreview". The picture is
              // printed only when the preview returns true.
              const QString printKey = ViewerSettingsKey() + QStringLiteral("PrintPreview");
              const TPrintPreviewFileInfo info { name, date, size };
              if (PrintPreviewGraphic(printKey, picture->Graphic(), info, poPortrait, false, false))
                  PrintGraphic(printKey, picture->Graphic(), info);
          };
    if (Show->ShowStartScreen()) {
        const TLoadThumbnailEvent loadThumbnail
            = [this](TObject*, const QString& name, TPicture* picture, const TSize&, int) { LoadPicture(name, picture); };
        const TGetThumbnailFileNameEvent thumbnailName = [](TObject*, const QString& name, QString& thumbName) {
            const QString path = ThumbnailPathFor(name, QStringLiteral("Thumbs"));
            const int dot = path.lastIndexOf(u'.');
            // The extension is replaced only when the last dot comes after the last separator.
            // "Show\Thumbs\a.png" gives "Show\Thumbs\a.jpg", and a name without an extension gets
            // ".jpg" appended.
            thumbName = (dot > std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) ? path.left(dot) : path)
                + QStringLiteral(".jpg");
        };
        ShowStartScreen(key, Show, libraries_.Get(), GetStandardFilterGraphCollection(), loadPicture, loadThumbnail,
            fileStream, fileInfo, print, thumbnailName);
    } else {
        RunFullScreen(key, Show, libraries_.Get(), GetStandardFilterGraphCollection(), loadPicture, fileStream,
            fileInfo, print);
    }
}

void TProcessObject::PlayAlbum(TAlbum* Album)
{
    const TLoadPictureEvent loadPicture = [this](TObject*, const QString& name, TPicture* picture) {
        LoadPicture(name, picture);
    };
    // Only the show's name is used; the runner loads and plays the show itself.
    const TRunSlideShowEvent runShow = [this](TObject*, const QString&, const QString& name, ITransitionLibraryList*,
                                           const TFilterGraphCollection*) { RunSlideShow(name); };
    ShowAlbumScreen(ViewerSettingsKey(), Album, libraries_.Get(), GetStandardFilterGraphCollection(), loadPicture,
        runShow);
}

// ---- TDiskProcessObject ----------------------------------------------------------------------

TDiskProcessObject::TDiskProcessObject(int DocumentKind, const QString& ProgramFolder)
    : TProcessObject(DocumentKind)
    , programFolder_(ProgramFolder.endsWith(u'/') ? ProgramFolder : ProgramFolder + u'/')
{
    // Effects come from the Effects folder beside the program: Effects/Effects.ini and the modules
    // in that folder.
    LoadTransitionLibraries();
}

TDiskProcessObject::~TDiskProcessObject()
{
    Cleanup();
}

void TDiskProcessObject::LoadTransitionLibraries()
{
    const QString effects = programFolder_ + QStringLiteral("Effects/");
    ::LoadTransitionLibraries(effects + QStringLiteral("Effects.ini"), effects, false, libraries_);
}

void TDiskProcessObject::LoadPicture(const QString& FileName, TPicture* Picture)
{
    qCInfo(lcViewer) << "LoadPicture" << FileName;
    // A missing file raises EStreamNotFound, as a missing stream does in the storage runner.
    if (!IsExistingFile(FileName))
        StreamNotFound(FileName);
    Picture->LoadFromFile(FileName);
}

void TDiskProcessObject::ReadFileToStream(const QString& FileName, TStream* Stream)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    // A count of 0 copies the whole file, and the target is rewound for the reader.
    Stream->CopyFrom(&file, 0);
    Stream->SetPosition(0);
}

void TDiskProcessObject::GetFileInfo(const QString& FileName, int64_t& FileSize, TDateTime& FileDate)
{
    // A negative size from FileSizeByName is reported as 0.
    FileSize = std::max<int64_t>(FileSizeByName(FileName), 0);
    FileDate = GetFileDateTime(FileName);
}

void TDiskProcessObject::RunSlideShow(const QString& FileName)
{
    TSlideShow show;
    show.LoadFromFile(FileName);
    RunSlideShow(&show, FileName);
}

void TDiskProcessObject::RunSlideShow(TSlideShow* Show, const QString& FileName)
{
    // Relative names resolve against the document's own folder, with backslashes turned into
    // slashes.
    const QString folder = QFileInfo(FileName).absolutePath() + u'/';
    MakeListAbsolute(folder, Show->FileNames(), true);
    MakeListAbsolute(folder, Show->SoundFileNames(), true);
    MakeListAbsolute(folder, Show->BkImageFileNames(), true);
    PlayShow(Show);
}

void TDiskProcessObject::RunAlbum(TAlbum* Album, const QString& FileName)
{
    const QString folder = QFileInfo(FileName).absolutePath() + u'/';
    MakeListAbsolute(folder, Album->FileNames(), true);
    MakeListAbsolute(folder, Album->ImageFileNames(), true);
    MakeListAbsolute(folder, Album->GetSoundFileNames(), true);
    PlayAlbum(Album);
}

// ---- TExeProcessObject -----------------------------------------------------------------------

TExeProcessObject::TExeProcessObject(int DocumentKind, const QString& ProgramFile, ComPtr<IStorage> Storage)
    : TProcessObject(DocumentKind)
    , programFile_(ProgramFile)
    , storage_(std::move(Storage))
    , fileDate_(GetFileDateTime(ProgramFile))
{
    // The temporary folder is made before the libraries are loaded. A constructor that throws runs
    // no destructor, so the Cleanup here removes the folder.
    tempFolder_ = MakeTempMediaFolder();
    try {
        LoadTransitionLibraries();
    } catch (...) {
        Cleanup();
        throw;
    }
}

TExeProcessObject::~TExeProcessObject()
{
    Cleanup();
}

void TExeProcessObject::LoadTransitionLibraries()
{
    // "Effects.ini" and the modules are read from their streams and mapped from memory: nothing
    // of them is written to disk. Without a stored list there are no effects.
    QByteArray iniText;
    // A missing Effects.ini leaves iniText empty; any other error goes on.
    try {
        iniText = ReadStoragePath(storage_.Get(), QStringLiteral("Effects\\Effects.ini"));
    } catch (const EStreamNotFound&) {
    }
    ::LoadTransitionLibrariesFromImages(iniText,
        [this](const QString& fileName) {
            // Each module is read from the storage when the loader asks for it, under the storage
            // lock.
            return ReadStoragePath(storage_.Get(), QStringLiteral("Effects\\") + fileName);
        },
        libraries_);
}

void TExeProcessObject::Cleanup()
{
    TProcessObject::Cleanup();
    UnloadTransitionLibraries();
    // Removes the folder with every copied sound. Clearing the name makes a second Cleanup do
    // nothing here.
    if (!tempFolder_.isEmpty())
        QDir(tempFolder_).removeRecursively();
    tempFolder_.clear();
}

void TExeProcessObject::LoadPicture(const QString& FileName, TPicture* Picture)
{
    qCInfo(lcViewer) << "LoadPicture" << FileName;
    const QByteArray bytes = ReadStoragePath(storage_.Get(), FileName);
    // The picture class is chosen by the stored name's extension; an unknown extension raises
    // Exception naming it.
    const TGraphicClass graphicClass = GraphicClassForFile(StoredFilePart(FileName));
    if (!graphicClass)
        throw Exception(
            QStringLiteral("Unknown picture file extension (.%1)").arg(ExtractFileExtNoDot(StoredFilePart(FileName))));
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    graphic->LoadFromStream(&stream);
    Picture->SetGraphic(graphic.get());
}

void TExeProcessObject::ReadFileToStream(const QString& FileName, TStream* Stream)
{
    const QByteArray bytes = ReadStoragePath(storage_.Get(), FileName);
    Stream->WriteBuffer(bytes.constData(), bytes.size());
    Stream->SetPosition(0);
}

void TExeProcessObject::GetFileInfo(const QString& FileName, int64_t& FileSize, TDateTime& FileDate)
{
    // Zeroed first, so a missing stream or a failing Stat leaves both the size and the date at 0.
    FileSize = 0;
    FileDate = 0;
    // The lock is taken here directly because this path calls OpenStoragePath, which does not
    // lock, and one thread cannot lock a std::mutex twice.
    std::lock_guard lock(StorageLock());
    try {
        ComPtr<IStream> stream = OpenStoragePath(storage_.Get(), FileName);
        STATSTG record {};
        if (SUCCEEDED(stream->Stat(&record, STATFLAG_NONAME))) {
            FileSize = int64_t(int32_t(uint32_t(record.cbSize)));
            // Every stream reports the program file's own date, read once at construction.
            FileDate = fileDate_;
        }
    } catch (const EStreamNotFound&) {
        // A missing stream has no size and no date.
    }
}

void TExeProcessObject::RunSlideShow(const QString& FileName)
{
    const QByteArray bytes = ReadStoragePath(storage_.Get(), FileName);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    TSlideShow show;
    show.LoadFromStream(&stream);
    RunSlideShow(&show, FileName);
}

void TExeProcessObject::RunSlideShow(TSlideShow* Show, const QString& FileName)
{
    // A program file with the suffix scr, in any letter case, plays the show as a screen saver.
    if (QFileInfo(programFile_).suffix().compare(u"scr", Qt::CaseInsensitive) == 0)
        Show->SetSlideShowType(stScreenSaver);
    const QString folder = StoredFolderOf(FileName);
    // Names stay storage paths, prefixed with the document's stored folder: for document
    // "Show\main", "a.jpg" becomes "Show\a.jpg".
    MakeListAbsolute(folder, Show->FileNames(), false);
    MakeListAbsolute(folder, Show->SoundFileNames(), false);
    MakeListAbsolute(folder, Show->BkImageFileNames(), false);
    // Each show's sounds go to a folder of their own, following the document's place.
    const QString localFolder = tempFolder_ + QString(folder).replace(u'\\', u'/') + QStringLiteral("Sounds");
    // Only the sounds are copied out; the other lists are read from the storage through the
    // callbacks.
    CopyMediaFiles(storage_.Get(), Show->SoundFileNames(), localFolder, QStringLiteral("Loading slide show"));
    PlayShow(Show);
}

void TExeProcessObject::RunAlbum(TAlbum* Album, const QString&)
{
    // Album sounds go to AlSounds in the temporary folder. The album's other lists and the
    // document name are left as stored.
    CopyMediaFiles(storage_.Get(), Album->GetSoundFileNames(), tempFolder_ + QStringLiteral("AlSounds"),
        QStringLiteral("Loading album"));
    PlayAlbum(Album);
}

// ---- Runners ---------------------------------------------------------------------------------

void RunFromExeStorage(const QString& ProgramFile)
{
    ComPtr<IStorage> storage;
    OpenExeStorage(ProgramFile, esaFileStream, 524288, storage);
    const QString document = ReadAutorunDocument(storage.Get());
    const QByteArray bytes = ReadStoragePath(storage.Get(), document);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    const int kind = DocumentKindOfStream(&stream);
    // An unknown document stops here with a message, before any runner or temporary folder exists.
    if (kind == 0) {
        MessageDlg(QStringLiteral("Unknown command stream format."), TMsgDlgType::mtError, mbOK);
        return;
    }
    // The runner's destructor removes the temporary folder when this function ends.
    TExeProcessObject process(kind, ProgramFile, storage);
    if (kind == 1) {
        TSlideShow show;
        show.LoadFromStream(&stream);
        process.RunSlideShow(&show, document);
    } else {
        TAlbum album;
        album.LoadFromStream(&stream);
        process.RunAlbum(&album, document);
    }
}

void RunFromDisk(const QString& ProgramFile, const QString& DocumentName)
{
    const QString folder = QFileInfo(ProgramFile).absolutePath() + u'/';
    // A relative document name resolves against the program's folder.
    const QString document = MakeAbsolutePath(folder, DocumentName);
    TSlideShow show;
    TAlbum album;
    const TDocumentKind kind = LoadStartDocument(document, DocumentName, show, album);
    // With no document, nothing plays and no runner is made.
    if (kind == TDocumentKind::dkNone)
        return;
    TDiskProcessObject process(static_cast<int>(kind), folder);
    if (kind == TDocumentKind::dkShow)
        process.RunSlideShow(&show, document);
    else
        process.RunAlbum(&album, document);
}
