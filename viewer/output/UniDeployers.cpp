#include "viewer/output/UniDeployers.h"

#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvDiskStorage.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "platform/vcl/FileSync.h"
#include "platform/vcl/TempFiles.h"
#include "viewer/output/BuiltFiles.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/StagingMove.h"
#include "viewer/webgallery/WebGalleryBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TBaseDeployer::MaxExeOutputSize = int64_t(2) * 1024 * 1024 * 1024 - 1;
bool TBaseDeployer::SyncOutputs = true;

namespace {

QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

QString Canonical(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

int64_t FileBytes(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.isFile() ? info.size() : 0;
}

// The files of the program's "Effects" folder that an output carries: the modules and their
// list, not the debug information the build keeps beside each module ("<module>.debug"), which
// the viewer never reads and which is many times the module's size.
QFileInfoList EffectFiles(const QString& sourceFolder)
{
    QFileInfoList files;
    const QDir folder(sourceFolder + QStringLiteral("Effects"));
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
        if (info.suffix() != u"debug")
            files << info;
    return files;
}

int64_t EffectBytes(const QString& sourceFolder)
{
    int64_t total = 0;
    for (const QFileInfo& info : EffectFiles(sourceFolder))
        total += info.size();
    return total;
}

void CopyEffectsToStorage(IStorage* storage, const QString& sourceFolder)
{
    NoteBuildRead(sourceFolder + QStringLiteral("Effects"));
    TStringList files;
    for (const QFileInfo& info : EffectFiles(sourceFolder))
        files.Add(info.absoluteFilePath());
    ComPtr<IStorage> effects = CreateSubStorage(storage, QStringLiteral("Effects"));
    CopyFilesToStorage(&files, effects.Get(), QString(), nullptr, nullptr, nullptr);
}

int64_t ListBytes(const TStrings* files)
{
    int64_t total = 0;
    QStringList seen;
    for (int i = 0; i < files->Count(); ++i) {
        const QString name = files->Get(i);
        if (!name.isEmpty() && !seen.contains(name)) {
            seen << name;
            total += FileBytes(name);
        }
    }
    return total;
}

// The longest file name the file systems take, in bytes.
constexpr int kMaxNameBytes = 255;

QString CannotWrite(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot write \"%1\". %2").arg(QDir::toNativeSeparators(fileName), reason);
}

// Copies the program file into the open, empty file `target` (whose final name is targetName).
// The copy gets the program's permissions and write access for its owner. A failure names the file
// and the system's reason.
void CopyProgramInto(const QString& source, int target, const QString& targetName)
{
    const auto fail = [&](int error) { throw EDeployError(CannotWrite(targetName, SysErrorMessage(error))); };
    NoteBuildRead(source);
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (from < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(source, SysErrorMessage(errno)));
    struct TCloser {
        int handle;
        ~TCloser() { ::close(handle); }
    } closer { from };
    struct stat info { };
    if (::fstat(from, &info) != 0)
        fail(errno);
    if (!S_ISREG(info.st_mode))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(source));
    if (const int error = CopyFileContent(from, target))
        fail(error);
    if (::fchmod(target, (info.st_mode & 0777) | S_IWUSR) != 0)
        fail(errno);
}

// The paths, quoted: the first few, and how many more.
QString QuotedPaths(const QStringList& paths)
{
    constexpr int kNamed = 5;
    QStringList quoted;
    for (const QString& path : paths.mid(0, kNamed))
        quoted << u'"' + QDir::toNativeSeparators(path) + u'"';
    QString text = quoted.join(QStringLiteral(", "));
    if (paths.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(paths.size() - kNamed);
    return text;
}

// What a build says when the earlier entries of a killed build cannot all go back.
QString InTheWayMessage(const TStagingMoveResult& result, const QString& output)
{
    const QString out = QDir::toNativeSeparators(output);
    const QString waiting = QDir::toNativeSeparators(result.staging);
    if (result.inTheWay.size() <= 1) {
        const QString path = QDir::toNativeSeparators(result.path);
        return QStringLiteral("A build of \"%1\" was interrupted, and \"%2\" now stands where a file that build "
                              "replaced must go back. That file waits in \"%3\". Move or rename \"%2\", then build "
                              "again.")
            .arg(out, path, waiting);
    }
    return QStringLiteral("A build of \"%1\" was interrupted, and %2 entries now stand where files that build "
                          "replaced must go back: %3. Those files wait in \"%4\". Move or rename those entries, then "
                          "build again.")
        .arg(out)
        .arg(result.inTheWay.size())
        .arg(QuotedPaths(result.inTheWay), waiting);
}

// What a build says of a move into output that failed, or of putting back a killed one's
// (recovering: what a killed build left could not be put back).
QString MoveFailure(const TStagingMoveResult& result, const QString& output, bool recovering = false)
{
    const QString path = QDir::toNativeSeparators(result.path);
    const QString out = QDir::toNativeSeparators(output);
    const QString waiting = QDir::toNativeSeparators(result.staging);
    switch (result.problem) {
    case TStagingProblem::spLink:
        return QStringLiteral("Cannot write \"%1\". It is a link, and builds do not write through links. Remove the "
                              "link or choose another output folder.")
            .arg(path);
    case TStagingProblem::spFileForFolder:
        return QStringLiteral("Cannot write \"%1\". A file of that name stands where the build makes a folder. Move "
                              "or rename it, or choose another output folder.")
            .arg(path);
    case TStagingProblem::spInTheWay:
        return InTheWayMessage(result, output);
    case TStagingProblem::spUnreadable:
        return QStringLiteral("A build of \"%1\" was interrupted, and \"%2\" cannot be read. %3. Files that build "
                              "replaced may wait in \"%4\". Make \"%2\" readable, then build again.")
            .arg(out, path, SysErrorMessage(result.error), waiting);
    case TStagingProblem::spSystem:
        break;
    }
    if (recovering)
        return QStringLiteral("A build of \"%1\" was interrupted, and putting back what it replaced stopped at \"%2\". "
                              "%3. Files that build replaced may wait in \"%4\". Once \"%2\" can be changed, build "
                              "again.")
            .arg(out, path, SysErrorMessage(result.error), waiting);
    return CannotWrite(result.path, SysErrorMessage(result.error));
}

// The names of folder's entries, a link that leads nowhere too.
QStringList NamesThatStand(const QString& folder, const QStringList& names)
{
    QStringList standing;
    for (const QString& name : names)
        if (QFileInfo::exists(folder + name) || QFileInfo(folder + name).isSymLink())
            standing << name;
    return standing;
}

// Puts back what a killed build of the output folder left half-way; the caller holds the folder.
void RecoverOutputFolder(const QString& output)
{
    if (const TStagingMoveResult recovered = RecoverInterruptedMoves(output, output + QStringLiteral("staging"));
        recovered.error)
        throw EDeployError(MoveFailure(recovered, output, true));
}

// Before a build replaces files of output (relative paths) that no earlier build of it wrote: asks
// whom the build was given to ask, and without a yes raises, naming the first.
void AskBeforeReplacingUsersFiles(
    const QString& output, const QStringList& replaced, const TBuiltFiles& built, const TReplaceQuestion& question)
{
    QStringList users;
    for (const QString& path : replaced)
        if (!built.IsAsBuilt(output, path))
            users << output + path;
    if (users.isEmpty() || (question && question(users)))
        return;
    throw EDeployError(QStringLiteral("\"%1\" was not written by an earlier build of this output and would be replaced "
                                      "by this one. Choose another output folder, or move the file.")
                           .arg(QDir::toNativeSeparators(users.front())));
}

// Holds the output folder for this build, so that the moves of two builds never mix; another
// build of it stops at once. -1 where the file system offers no locks: the build goes on.
int LockOutputFolder(const QString& output)
{
    const int handle = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        throw EDeployError(CannotWrite(output, SysErrorMessage(errno)));
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
        return handle;
    const int error = errno;
    ::close(handle);
    if (error == EWOULDBLOCK)
        throw EDeployError(
            QStringLiteral("Another build is writing into \"%1\".").arg(QDir::toNativeSeparators(output)));
    return -1;
}

// Failures of a write, whose system reason (when the failing call left one) is worth naming.
bool IsWriteFailure(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
        return true;
    default:
        return false;
    }
}

// Rethrows the exception being handled; a failed write becomes a message that names the
// output and the system's reason.
[[noreturn]] void RethrowNamingTheOutput(const QString& output, int error)
{
    try {
        throw;
    } catch (const EWriteError&) {
        if (IsWriteFailure(error))
            throw EDeployError(CannotWrite(output, SysErrorMessage(error)));
        throw;
    } catch (const EOleSysError& failure) {
        const HRESULT code = failure.ErrorCode();
        const bool writing = code == STG_E_WRITEFAULT || code == STG_E_MEDIUMFULL || code == E_DISKFULL
            || code == STG_E_ACCESSDENIED;
        if (writing && IsWriteFailure(error))
            throw EDeployError(CannotWrite(output, SysErrorMessage(error)));
        if (writing)
            throw EDeployError(CannotWrite(output, failure.Message()));
        throw;
    }
}

} // namespace

bool IsValidOutputFileName(const QString& Name)
{
    // A '"' would end the quoted start line of the autorun file early.
    if (Name.isEmpty() || Name == u"." || Name == u".." || Name.contains(u'/') || Name.contains(u'"')
        || QFile::encodeName(Name).size() > kMaxNameBytes)
        return false;
    for (QChar c : Name)
        if (c.unicode() < 32)
            return false;
    return true;
}

QString OutputFileNameError(const QString& Name)
{
    if (IsValidOutputFileName(Name))
        return QString();
    const QString text = QStringLiteral("Invalid output file name: %1").arg(Name);
    // A name that is only too long says so in the system's words.
    if (QFile::encodeName(Name).size() > kMaxNameBytes)
        return text + QStringLiteral(". ") + SysErrorMessage(ENAMETOOLONG);
    return text;
}

QString FitOutputFileName(const QString& Name)
{
    const QByteArray bytes = QFile::encodeName(Name);
    if (bytes.size() <= kMaxNameBytes)
        return Name;
    const int dot = Name.lastIndexOf(u'.');
    const QString ext = dot > 0 ? Name.mid(dot) : QString();
    const qsizetype room = kMaxNameBytes - QFile::encodeName(ext).size();
    if (room <= 0)
        return Name;
    return QFile::decodeName(Utf8Prefix(bytes, room)) + ext;
}

int64_t UnchangedShowBytes(TSlideShow* Show, const TConvertSettings* Convert)
{
    int64_t total = ListBytes(Show->SoundFileNames()) + ListBytes(Show->BkImageFileNames());
    if (!(Convert && Convert->ConvertImages()))
        total += ListBytes(Show->FileNames());
    return total;
}

// ---- TBaseDeployer ---------------------------------------------------------------------------

TBaseDeployer::TBaseDeployer(const QString& SourceFolder, const QString& OutputFolder, const QString& DocumentName,
    const TNamingSettings* Naming)
    : sourceFolder_(WithSlash(SourceFolder))
    , outputFolder_(WithSlash(OutputFolder))
    , documentName_(DocumentName)
    , naming_(Naming)
{
}

bool TBaseDeployer::QueryOtherInterface(REFIID iid, void** object)
{
    if (iid == ITerminable::IID) {
        *object = static_cast<ITerminable*>(this);
        return true;
    }
    return false;
}

void TBaseDeployer::HandleProgress(TObject*, int, uint8_t Percent, const QString&)
{
    if (onProgress_)
        onProgress_(nullptr, 1, Percent, QString());
}

TTaskProgressEvent TBaseDeployer::ProgressHandler()
{
    return [this](TObject* sender, int stage, uint8_t percent, const QString& text) {
        HandleProgress(sender, stage, percent, text);
    };
}

void TBaseDeployer::ForceOutputFolder()
{
    QStringList missing;
    QString folder = QDir::cleanPath(QFileInfo(outputFolder_).absoluteFilePath());
    while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString& level : missing) {
        if (::mkdir(QFile::encodeName(level).constData(), 0777) != 0) {
            const int error = errno;
            // A link that leads nowhere does not exist to QFileInfo, and mkdir cannot replace it.
            if (error == EEXIST && QFileInfo(level).isSymLink())
                throw EFCreateError(QStringLiteral("Cannot create folder \"%1\". It is a link to nothing.").arg(level));
            throw EFCreateError(QStringLiteral("Cannot create folder \"%1\". %2").arg(level, SysErrorMessage(error)));
        }
        createdFolders_.prepend(level);
        // The new name is on the disk before anything goes into it.
        if (const int error = SyncOutputs ? SyncFolderOf(level) : 0)
            throw EFCreateError(QStringLiteral("Cannot create folder \"%1\". %2").arg(level, SysErrorMessage(error)));
    }
}

void TBaseDeployer::RemoveCreatedFolders()
{
    for (const QString& level : createdFolders_)
        QDir().rmdir(level);
    createdFolders_.clear();
}

void TBaseDeployer::Execute()
{
    // Everything the build reads from here on is noted, so that moving it into place replaces none.
    reads_.Clear();
    const TBuildReadsScope noting(reads_);
    reads_.Note(sourceDocument_);
    bool succeeded = false;
    try {
        ComPtr<IStorage> storage = CreateStorage();
        Deploy(storage.Get());
        // Releasing the root storage closes the output (for a program copy: appends the trailer).
        storage.Reset();
        Finish();
        succeeded = true;
    } catch (...) {
        // The failing call's reason, before the clean-up below makes calls of its own.
        const int error = errno;
        Discard();
        RemoveCreatedFolders();
        RethrowNamingTheOutput(OutputPath(), error);
    }
    if (succeeded && onProgress_) {
        onProgress_(nullptr, 2, 100, QString());
        // The full bar stays visible for a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// ---- Shows and albums ------------------------------------------------------------------------

TSlideShowDeployer::TSlideShowDeployer(const QString& SourceFolder, const QString& ViewerExe,
    const QString& OutputFolder, const QString& OutputExeName, const QString& DocumentName, TSlideShow* Show,
    const TConvertSettings* Convert, const TNamingSettings* Naming)
    : TBaseDeployer(SourceFolder, OutputFolder, DocumentName, Naming)
    , viewerExe_(ViewerExe)
    , outputExeName_(OutputExeName)
    , show_(Show)
    , convert_(Convert)
{
}

void TSlideShowDeployer::Deploy(IStorage* Storage)
{
    // A fresh identity per build; it goes into the caller's document too.
    show_->SetOutputGUID(GUIDToString(CreateGUID()));
    DeploySlideShow(Storage, documentName_, show_, this, ProgressHandler(), naming_, convert_);
    WriteAutorunInf(Storage, outputExeName_, documentName_, QStringLiteral("lumo.ico"));
    CopyEffectsToStorage(Storage, sourceFolder_);
}

TAlbumDeployer::TAlbumDeployer(const QString& SourceFolder, const QString& ViewerExe, const QString& OutputFolder,
    const QString& OutputExeName, const QString& DocumentName, const TAlbum* Album, const TConvertSettings* Convert,
    const TNamingSettings* Naming)
    : TBaseDeployer(SourceFolder, OutputFolder, DocumentName, Naming)
    , viewerExe_(ViewerExe)
    , outputExeName_(OutputExeName)
    , album_(Album)
    , convert_(Convert)
{
}

void TAlbumDeployer::Deploy(IStorage* Storage)
{
    DeployAlbum(Storage, documentName_, album_, this, ProgressHandler(), naming_, convert_);
    WriteAutorunInf(Storage, outputExeName_, documentName_, QStringLiteral("lumo.ico"));
    CopyEffectsToStorage(Storage, sourceFolder_);
}

// ---- Program outputs -------------------------------------------------------------------------

TExeOutput::TExeOutput(TBaseDeployer* owner, QString viewerExe, QString outputExeName, bool createAutorunInf)
    : owner_(owner)
    , viewerExe_(std::move(viewerExe))
    , outputExeName_(std::move(outputExeName))
    , createAutorunInf_(createAutorunInf)
{
}

ComPtr<IStorage> TExeOutput::CreateStorage(int64_t unchangedBytes)
{
    if (const QString error = OutputFileNameError(outputExeName_); !error.isEmpty())
        throw EDeployError(error);
    const QString target = owner_->OutputFolder() + outputExeName_;
    if (Canonical(target) == Canonical(viewerExe_))
        throw EDeployError(QStringLiteral("The output cannot replace the running program"));
    const int64_t total = FileBytes(viewerExe_) + unchangedBytes + EffectBytes(owner_->SourceFolder());
    if (total > TBaseDeployer::MaxExeOutputSize)
        throw EDeployError(QStringLiteral("The output exceeds 2 GB"));
    outputHandle_ = LockOutputFolder(WithSlash(owner_->OutputFolder()));
    // What a killed build of a folder output left half-way goes back before this one writes.
    RecoverOutputFolder(WithSlash(owner_->OutputFolder()));

    // The copy gets its name only once its storage is complete. A build of this output that died
    // left its copy behind: nobody holds it any more, and it goes now. The storage opens the copy
    // again by its path, so it starts named.
    file_.emplace(target);
    if (const int error = file_->Create(0600, TReplacementStart::rsNamed))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(target, SysErrorMessage(error)));
    CopyProgramInto(viewerExe_, file_->Handle(), target);
    ComPtr<IStorage> storage;
    CreateExeStorage(file_->Path(), storage);
    return storage;
}

void TExeOutput::AfterDeploy(IStorage* storage)
{
    // Only a successful final commit makes the release append the trailer.
    OleCheck(storage->Commit(STGC_DEFAULT));
}

void TExeOutput::Finish()
{
    const QString& target = file_->Target();
    const QString output = WithSlash(owner_->OutputFolder());
    const QString autorun = QStringLiteral("Autorun.inf");
    // A show's picture or document of the program's name stays the user's.
    CheckNotRead(target, owner_->Reads());
    if (createAutorunInf_)
        CheckNotRead(output + autorun, owner_->Reads());
    QStringList written { outputExeName_ };
    if (createAutorunInf_)
        written << autorun;
    const TBuiltFiles earlier = TBuiltFiles::Read(output);
    AskBeforeReplacingUsersFiles(output, NamesThatStand(output, written), earlier, owner_->ReplaceQuestion());
    // On the disk before it replaces the earlier output.
    int error = TBaseDeployer::SyncOutputs ? SyncFile(file_->Handle()) : 0;
    if (!error)
        error = file_->Commit();
    if (error)
        throw EDeployError(CannotWrite(target, SysErrorMessage(error)));
    if (createAutorunInf_) {
        ComPtr<IStorage> folder = ComPtr<IStorage>::Adopt(new TDiskStorage(owner_->OutputFolder()));
        WriteAutorunInf(folder.Get(), outputExeName_, QString(), outputExeName_ + QStringLiteral(",0"));
    }
    TBuiltFiles built = earlier.StillAsBuilt(output);
    for (const QString& name : written)
        built.AddAsItStands(output, name);
    // The output is whole without its list: where that cannot be kept, the next build asks again.
    built.Write(output, TBaseDeployer::SyncOutputs);
    ReleaseOutputFolder();
}

void TExeOutput::Discard()
{
    if (file_)
        file_->Discard();
    ReleaseOutputFolder();
}

void TExeOutput::ReleaseOutputFolder()
{
    if (outputHandle_ >= 0)
        ::close(outputHandle_);
    outputHandle_ = -1;
}

TExeSlideShowDeployer::TExeSlideShowDeployer(const QString& SourceFolder, const QString& ViewerExe,
    const QString& OutputFolder, const QString& OutputExeName, const QString& DocumentName, TSlideShow* Show,
    const TConvertSettings* Convert, const TNamingSettings* Naming, bool CreateAutorunInf)
    : TSlideShowDeployer(SourceFolder, ViewerExe, OutputFolder, OutputExeName, DocumentName, Show, Convert, Naming)
    , exe_(this, ViewerExe, OutputExeName, CreateAutorunInf)
{
}

ComPtr<IStorage> TExeSlideShowDeployer::CreateStorage()
{
    ForceOutputFolder();
    return exe_.CreateStorage(UnchangedShowBytes(show_, convert_));
}

void TExeSlideShowDeployer::Deploy(IStorage* Storage)
{
    TSlideShowDeployer::Deploy(Storage);
    exe_.AfterDeploy(Storage);
}

TExeAlbumDeployer::TExeAlbumDeployer(const QString& SourceFolder, const QString& ViewerExe,
    const QString& OutputFolder, const QString& OutputExeName, const QString& DocumentName, const TAlbum* Album,
    const TConvertSettings* Convert, const TNamingSettings* Naming, bool CreateAutorunInf)
    : TAlbumDeployer(SourceFolder, ViewerExe, OutputFolder, OutputExeName, DocumentName, Album, Convert, Naming)
    , exe_(this, ViewerExe, OutputExeName, CreateAutorunInf)
{
}

ComPtr<IStorage> TExeAlbumDeployer::CreateStorage()
{
    ForceOutputFolder();
    int64_t unchanged = ListBytes(const_cast<TAlbum*>(album_)->GetSoundFileNames());
    QStringList seen;
    for (int i = 0; i < album_->Count(); ++i) {
        const QString showFile = album_->Items(i)->FileName();
        if (seen.contains(showFile))
            continue;
        seen << showFile;
        TSlideShow show;
        show.LoadFromFile(showFile);
        unchanged += UnchangedShowBytes(&show, convert_);
    }
    return exe_.CreateStorage(unchanged);
}

void TExeAlbumDeployer::Deploy(IStorage* Storage)
{
    TAlbumDeployer::Deploy(Storage);
    exe_.AfterDeploy(Storage);
}

// ---- File sets -------------------------------------------------------------------------------

TFileSetOutput::TFileSetOutput(TBaseDeployer* owner, QString viewerExe, QString outputExeName)
    : owner_(owner)
    , viewerExe_(std::move(viewerExe))
    , outputExeName_(std::move(outputExeName))
{
}

ComPtr<IStorage> TFileSetOutput::CreateStorage()
{
    if (const QString error = OutputFileNameError(outputExeName_); !error.isEmpty())
        throw EDeployError(error);
    if (QFileInfo::exists(owner_->OutputFolder())
        && Canonical(owner_->OutputFolder()) == Canonical(owner_->SourceFolder()))
        throw EDeployError(QStringLiteral("A file set cannot go into the program's folder"));
    staging_ = CreateStagingFolder(owner_->OutputFolder());
    return ComPtr<IStorage>::Adopt(new TDiskStorage(staging_.temp.path));
}

void TFileSetOutput::AfterDeploy(IStorage* storage)
{
    CopyFolderToStorage(storage, owner_->SourceFolder() + QStringLiteral("Data"), nullptr);
    // The staging folder is private and fresh: the program's name in it is new.
    const QString program = staging_.temp.path + outputExeName_;
    const QString target = owner_->OutputFolder() + outputExeName_;
    const int handle = ::open(QFile::encodeName(program).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        throw EDeployError(CannotWrite(target, SysErrorMessage(errno)));
    struct TCloser {
        int handle;
        ~TCloser() { ::close(handle); }
    } closer { handle };
    CopyProgramInto(viewerExe_, handle, target);
    WriteRuntimeMarker(program);
}

TStagingFolder CreateStagingFolder(const QString& OutputFolder)
{
    // A private folder beside the earlier output, on the same file system, so that moving its
    // entries into place is a rename. A build that died left its folder behind: nobody holds it.
    const QString output = WithSlash(OutputFolder);
    struct TOutputLock {
        int handle;
        ~TOutputLock()
        {
            if (handle >= 0)
                ::close(handle);
        }
    } lock { LockOutputFolder(output) };
    // Such a folder may hold the only copy of entries that its build's move replaced: put them
    // back before the new folder's creation removes the folders nobody holds.
    RecoverOutputFolder(output);
    TStagingFolder staging;
    staging.temp = CreateLockedTempFolder(output + QStringLiteral("staging"));
    if (staging.temp.handle < 0)
        throw EFCreateError(
            QStringLiteral("Cannot create folder \"%1\". %2").arg(OutputFolder, SysErrorMessage(staging.temp.error)));
    staging.temp.path = WithSlash(staging.temp.path);
    staging.outputHandle = std::exchange(lock.handle, -1);
    return staging;
}

void MoveStagingIntoPlace(
    TStagingFolder& Staging, const QString& OutputFolder, const TBuildReads& Reads, const TReplaceQuestion& Question)
{
    const QString& staging = Staging.temp.path;
    const QString output = WithSlash(OutputFolder);
    // Everything is on the disk before it replaces the earlier output.
    if (const int error = TBaseDeployer::SyncOutputs ? SyncTree(staging) : 0)
        throw EDeployError(CannotWrite(OutputFolder, SysErrorMessage(error)));
    const TBuiltFiles earlier = TBuiltFiles::Read(output);
    TBuiltFiles built;
    const auto check = [&](const std::vector<TPlannedEntry>& plan) {
        CheckNothingReadIsReplaced(plan, output, Reads);
        QStringList replaced;
        for (const TPlannedEntry& entry : plan)
            if (entry.kind == TPlannedEntry::peReplacedFile)
                replaced << entry.path;
        AskBeforeReplacingUsersFiles(output, replaced, earlier, Question);
        // What the list keeps: the earlier build's files as they still stand, which a kill from here
        // on may bring back, and this build's.
        built = earlier.StillAsBuilt(output);
        for (const TPlannedEntry& entry : plan)
            if (entry.kind == TPlannedEntry::peNewFile || entry.kind == TPlannedEntry::peReplacedFile)
                built.Add(entry.path, entry.size, entry.modified);
    };
    const TStagingMoveResult moved = MoveStagingEntries(staging, output, TBaseDeployer::SyncOutputs, check);
    if (moved.error) {
        // What could not go back stays with the record of the move, for the next build to put back.
        if (moved.recordKept) {
            CloseLockedTemp(Staging.temp);
            Staging.temp.path.clear();
        }
        throw EDeployError(MoveFailure(moved, output));
    }
    // The new names are on the disk before the move ends, in every folder that got some; so is the
    // list of what builds wrote, before the record that could put the earlier files back goes.
    const int synced = TBaseDeployer::SyncOutputs ? SyncFolders(moved.changedFolders) : 0;
    // The output is whole without its list: where that cannot be kept, the next build asks again.
    built.Write(output, TBaseDeployer::SyncOutputs);
    // A record left behind would put this build's files back at the next build: that is no success.
    const QString record = staging + QStringLiteral(".moving/record");
    const int ended = EndStagingMove(staging);
    RemoveStagingFolder(Staging);
    if (synced != 0)
        throw EDeployError(CannotWrite(OutputFolder, SysErrorMessage(synced)));
    if (ended != 0)
        throw EDeployError(CannotWrite(record, SysErrorMessage(ended)));
}

void RemoveStagingFolder(TStagingFolder& Staging)
{
    if (!Staging.temp.path.isEmpty())
        QDir(Staging.temp.path).removeRecursively();
    CloseLockedTemp(Staging.temp);
    Staging.temp.path.clear();
    // Only now may another build of the output start.
    if (Staging.outputHandle >= 0)
        ::close(Staging.outputHandle);
    Staging.outputHandle = -1;
}

void TFileSetOutput::Finish()
{
    MoveStagingIntoPlace(staging_, owner_->OutputFolder(), owner_->Reads(), owner_->ReplaceQuestion());
}

void TFileSetOutput::Discard()
{
    RemoveStagingFolder(staging_);
}

TFileSetSlideShowDeployer::TFileSetSlideShowDeployer(const QString& SourceFolder, const QString& ViewerExe,
    const QString& OutputFolder, const QString& OutputExeName, const QString& DocumentName, TSlideShow* Show,
    const TConvertSettings* Convert, const TNamingSettings* Naming)
    : TSlideShowDeployer(SourceFolder, ViewerExe, OutputFolder, OutputExeName, DocumentName, Show, Convert, Naming)
    , files_(this, ViewerExe, OutputExeName)
{
}

void TFileSetSlideShowDeployer::Deploy(IStorage* Storage)
{
    TSlideShowDeployer::Deploy(Storage);
    files_.AfterDeploy(Storage);
}

TFileSetAlbumDeployer::TFileSetAlbumDeployer(const QString& SourceFolder, const QString& ViewerExe,
    const QString& OutputFolder, const QString& OutputExeName, const QString& DocumentName, const TAlbum* Album,
    const TConvertSettings* Convert, const TNamingSettings* Naming)
    : TAlbumDeployer(SourceFolder, ViewerExe, OutputFolder, OutputExeName, DocumentName, Album, Convert, Naming)
    , files_(this, ViewerExe, OutputExeName)
{
}

void TFileSetAlbumDeployer::Deploy(IStorage* Storage)
{
    TAlbumDeployer::Deploy(Storage);
    files_.AfterDeploy(Storage);
}

// ---- Web galleries ---------------------------------------------------------------------------

TWebGalleryDeployer::TWebGalleryDeployer(const QString& SourceFolder, const QString& OutputFolder,
    const TSlideShow* Show, const TWebGallerySettings* Settings, const TNamingSettings* Naming)
    : TBaseDeployer(SourceFolder, OutputFolder, QString(), Naming)
    , show_(Show)
    , settings_(Settings)
{
}

ComPtr<IStorage> TWebGalleryDeployer::CreateStorage()
{
    ForceOutputFolder();
    // An earlier gallery stays whole until the new one is complete.
    staging_ = CreateStagingFolder(outputFolder_);
    return ComPtr<IStorage>::Adopt(new TDiskStorage(staging_.temp.path));
}

void TWebGalleryDeployer::Finish()
{
    MoveStagingIntoPlace(staging_, outputFolder_, reads_, replaceQuestion_);
}

void TWebGalleryDeployer::Discard()
{
    RemoveStagingFolder(staging_);
}

void TWebGalleryDeployer::Deploy(IStorage* Storage)
{
    // The styles stand in the source folder's "WebGallery" folder, as beside the program.
    BuildWebGallery(Storage, show_, settings_, this, ProgressHandler(), naming_, sourceFolder_ + QStringLiteral("WebGallery"));
}
