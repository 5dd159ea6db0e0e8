#include "viewer/output/UniDeployers.h"

#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvDiskStorage.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "viewer/output/Deploy.h"
#include "viewer/webgallery/WebGalleryBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TBaseDeployer::MaxExeOutputSize = int64_t(2) * 1024 * 1024 * 1024 - 1;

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

int64_t FolderBytes(const QString& folder)
{
    int64_t total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        total += info.size();
    return total;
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

// Copies the program file into the open, empty file `target`: inside the kernel where it can,
// through a buffer otherwise. The copy gets the program's permissions and write access for its
// owner. No flush to the disk: the copy is renamed into place by the build, never used before. The
// operating system's reason on failure.
void CopyProgramInto(const QString& source, int target)
{
    const auto fail = [](int error) { throw EDeployError(SysErrorMessage(error)); };
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        fail(errno);
    struct TCloser {
        int handle;
        ~TCloser() { ::close(handle); }
    } closer { from };
    struct stat info { };
    if (::fstat(from, &info) != 0)
        fail(errno);
    if (!S_ISREG(info.st_mode))
        fail(EINVAL);
    ssize_t n = 0;
    do
        n = ::copy_file_range(from, nullptr, target, nullptr, size_t(1) << 30, 0);
    while (n > 0 || (n < 0 && errno == EINTR));
    // Files the kernel cannot copy between: the buffer goes on where the kernel stopped.
    if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        fail(errno);
    if (n < 0) {
        std::vector<char> buffer(size_t(1) << 20);
        while ((n = ::read(from, buffer.data(), buffer.size())) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(errno);
            for (ssize_t done = 0; done < n;) {
                const ssize_t written = ::write(target, buffer.data() + done, size_t(n - done));
                if (written < 0 && errno != EINTR)
                    fail(errno);
                if (written == 0)
                    fail(EIO);
                done += std::max<ssize_t>(written, 0);
            }
        }
    }
    if (::fchmod(target, (info.st_mode & 0777) | S_IWUSR) != 0)
        fail(errno);
}

} // namespace

bool IsValidOutputFileName(const QString& Name)
{
    if (Name.isEmpty() || Name == u"." || Name == u".." || Name.contains(u'/'))
        return false;
    for (QChar c : Name)
        if (c.unicode() < 32)
            return false;
    return true;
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
        if (!QDir().mkdir(level))
            throw EFCreateError(QStringLiteral("Cannot create folder %1").arg(level));
        createdFolders_.prepend(level);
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
    bool succeeded = false;
    try {
        ComPtr<IStorage> storage = CreateStorage();
        Deploy(storage.Get());
        // Releasing the root storage closes the output (for a program copy: appends the trailer).
        storage.Reset();
        Finish();
        succeeded = true;
    } catch (...) {
        Discard();
        RemoveCreatedFolders();
        throw;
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
    ComPtr<IStorage> effects = CreateSubStorage(Storage, QStringLiteral("Effects"));
    CopyFolderToStorage(effects.Get(), sourceFolder_ + QStringLiteral("Effects"), nullptr);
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
    ComPtr<IStorage> effects = CreateSubStorage(Storage, QStringLiteral("Effects"));
    CopyFolderToStorage(effects.Get(), sourceFolder_ + QStringLiteral("Effects"), nullptr);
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
    if (!IsValidOutputFileName(outputExeName_))
        throw EDeployError(QStringLiteral("Invalid output file name: %1").arg(outputExeName_));
    const QString target = owner_->OutputFolder() + outputExeName_;
    if (Canonical(target) == Canonical(viewerExe_))
        throw EDeployError(QStringLiteral("The output cannot replace the running program"));
    const int64_t total = FileBytes(viewerExe_) + unchangedBytes + FolderBytes(owner_->SourceFolder() + "Effects");
    if (total > TBaseDeployer::MaxExeOutputSize)
        throw EDeployError(QStringLiteral("The output exceeds 2 GB"));

    // The copy gets its name only once its storage is complete.
    QTemporaryFile temp(owner_->OutputFolder() + QStringLiteral(".") + outputExeName_ + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(temp.fileName(), temp.errorString()));
    tempFile_ = temp.fileName();
    CopyProgramInto(viewerExe_, temp.handle());
    temp.close();
    ComPtr<IStorage> storage;
    CreateExeStorage(tempFile_, storage);
    return storage;
}

void TExeOutput::AfterDeploy(IStorage* storage)
{
    // Only a successful final commit makes the release append the trailer.
    OleCheck(storage->Commit(STGC_DEFAULT));
}

void TExeOutput::Finish()
{
    const QString target = owner_->OutputFolder() + outputExeName_;
    if (std::rename(QFile::encodeName(tempFile_).constData(), QFile::encodeName(target).constData()) != 0)
        throw EDeployError(QString::fromLocal8Bit(std::strerror(errno)));
    tempFile_.clear();
    if (createAutorunInf_) {
        ComPtr<IStorage> folder = ComPtr<IStorage>::Adopt(new TDiskStorage(owner_->OutputFolder()));
        WriteAutorunInf(folder.Get(), outputExeName_, QString(), outputExeName_ + QStringLiteral(",0"));
    }
}

void TExeOutput::Discard()
{
    if (!tempFile_.isEmpty())
        QFile::remove(tempFile_);
    tempFile_.clear();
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
    if (!IsValidOutputFileName(outputExeName_))
        throw EDeployError(QStringLiteral("Invalid output file name: %1").arg(outputExeName_));
    if (QFileInfo::exists(owner_->OutputFolder())
        && Canonical(owner_->OutputFolder()) == Canonical(owner_->SourceFolder()))
        throw EDeployError(QStringLiteral("A file set cannot go into the program's folder"));
    staging_ = CreateStagingFolder(owner_->OutputFolder());
    return ComPtr<IStorage>::Adopt(new TDiskStorage(staging_));
}

void TFileSetOutput::AfterDeploy(IStorage* storage)
{
    CopyFolderToStorage(storage, owner_->SourceFolder() + QStringLiteral("Data"), nullptr);
    // The staging folder is private and fresh: the program's name in it is new.
    const QString program = staging_ + outputExeName_;
    const int handle = ::open(QFile::encodeName(program).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        throw EDeployError(SysErrorMessage(errno));
    struct TCloser {
        int handle;
        ~TCloser() { ::close(handle); }
    } closer { handle };
    CopyProgramInto(viewerExe_, handle);
    WriteRuntimeMarker(program);
}

namespace {

bool RenamePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString CreateStagingFolder(const QString& OutputFolder)
{
    // A private folder (mkdtemp) beside the earlier output, on the same file system, so that
    // moving its entries into place is a rename.
    QTemporaryDir staging(WithSlash(OutputFolder) + QStringLiteral(".staging-XXXXXX"));
    if (!staging.isValid())
        throw EFCreateError(QStringLiteral("Cannot create folder %1. %2").arg(OutputFolder, staging.errorString()));
    staging.setAutoRemove(false);
    return staging.path() + u'/';
}

void MoveStagingIntoPlace(const QString& Staging, const QString& OutputFolder)
{
    const QString staging = WithSlash(Staging);
    const QString output = WithSlash(OutputFolder);
    // Each top-level entry replaces its namesake: the old one moves into the staging folder first
    // and goes with it. A failure half-way puts back what was moved, so the earlier output stays.
    const QString old = staging + QStringLiteral(".replaced/");
    QDir().mkdir(old);
    QStringList placed;
    QStringList replaced;
    const QStringList names
        = QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        if (name == u".replaced")
            continue;
        const QString target = output + name;
        const bool exists = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
        if ((exists && !RenamePath(target, old + name)) || !RenamePath(staging + name, target)) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            for (const QString& done : placed)
                RenamePath(output + done, staging + done);
            if (exists)
                replaced << name;
            for (const QString& back : replaced)
                RenamePath(old + back, output + back);
            throw EDeployError(reason);
        }
        placed << name;
        if (exists)
            replaced << name;
    }
    RemoveStagingFolder(staging);
}

void RemoveStagingFolder(const QString& Staging)
{
    if (!Staging.isEmpty())
        QDir(Staging).removeRecursively();
}

void TFileSetOutput::Finish()
{
    MoveStagingIntoPlace(staging_, owner_->OutputFolder());
    staging_.clear();
}

void TFileSetOutput::Discard()
{
    RemoveStagingFolder(staging_);
    staging_.clear();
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
    return ComPtr<IStorage>::Adopt(new TDiskStorage(staging_));
}

void TWebGalleryDeployer::Finish()
{
    MoveStagingIntoPlace(staging_, outputFolder_);
    staging_.clear();
}

void TWebGalleryDeployer::Discard()
{
    RemoveStagingFolder(staging_);
    staging_.clear();
}

void TWebGalleryDeployer::Deploy(IStorage* Storage)
{
    // The styles stand in the source folder's "WebGallery" folder, as beside the program.
    BuildWebGallery(Storage, show_, settings_, this, ProgressHandler(), naming_, sourceFolder_ + QStringLiteral("WebGallery"));
}
