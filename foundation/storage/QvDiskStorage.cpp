/*
 * Implements a structured-storage interface over a disk folder: the storage is a folder, its
 * streams are regular files and its sub-storages are sub-folders. TDiskStorage checks each element
 * name, joins it to its folder and opens files as descriptor streams wrapped in
 * TFileStreamAdapter, whose Stat adds the file's name and times. EnumElements hands out a
 * TEnumStatStg, which lists the folder's names once and stats each one as it is returned. KindOf
 * reports symbolic links and special files as neither file nor folder, so they are not listed,
 * opened as streams or entered as storages. Failing system calls are mapped from errno to storage
 * statuses.
 */
#include "foundation/storage/QvDiskStorage.h"

#include "foundation/QvUtils/QvUtils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest element name ElementPath accepts, checked by IsValidStorageName.
constexpr size_t kMaxDiskName = 255;

enum class TEntryKind { None, File, Folder };

enum class TLinks { NoFollow, Follow };

// What a path names. Elements are looked at without following a symbolic link: links and special
// files are no elements of a folder storage. The storage's own folder may be reached through one.
TEntryKind KindOf(const QString& path, struct statx* info = nullptr, TLinks links = TLinks::NoFollow)
{
    // Results go to a local buffer when the caller passes none. The birth time is requested but
    // may be missing, which FillTimes checks through stx_mask. Any statx failure gives None, so a
    // missing path and an unreadable one look the same.
    struct statx local { };
    struct statx* target = info ? info : &local;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), links == TLinks::NoFollow ? AT_SYMLINK_NOFOLLOW : 0,
            STATX_BASIC_STATS | STATX_BTIME, target)
        != 0)
        return TEntryKind::None;
    if (S_ISDIR(target->stx_mode))
        return TEntryKind::Folder;
    if (S_ISREG(target->stx_mode))
        return TEntryKind::File;
    return TEntryKind::None;
}

// Unlike KindOf, lstat succeeds for links and special files too. This is true for anything at the
// path, which is what creating and renaming must not overwrite unasked.
bool Exists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

FILETIME ToFileTime(const struct statx_timestamp& time)
{
    // FILETIME counts 100 ns units from 1601. Example: tv_sec 1 and tv_nsec 250 give
    // kEpochDifference + 10000000 + 2; the part below 100 ns is dropped.
    constexpr int64_t kEpochDifference = 116444736000000000LL; // 1601 to 1970 in 100 ns
    return UInt64ToFileTime(uint64_t(kEpochDifference + time.tv_sec * 10000000LL + time.tv_nsec / 100));
}

struct timespec ToTimespec(const FILETIME* time)
{
    // UTIME_OMIT makes utimensat leave that time unchanged.
    if (!time)
        return { 0, UTIME_OMIT };
    constexpr int64_t kEpochDifference = 116444736000000000LL;
    const int64_t units = int64_t(FileTimeToUInt64(*time)) - kEpochDifference;
    int64_t seconds = units / 10000000;
    int64_t rest = units % 10000000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. Borrowing
    // a second keeps tv_nsec in range: units -1 gives seconds -1 and rest 9999999, so tv_nsec is
    // 999999900.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return { time_t(seconds), long(rest * 100) };
}

// Times of a directory entry (UTC); the creation time is the birth time where the file system
// keeps one, else the modification time.
void FillTimes(const struct statx& info, STATSTG* statStg)
{
    statStg->mtime = ToFileTime(info.stx_mtime);
    statStg->atime = ToFileTime(info.stx_atime);
    statStg->ctime = (info.stx_mask & STATX_BTIME) ? ToFileTime(info.stx_btime) : statStg->mtime;
}

char16_t* AllocName(const QString& name)
{
    // Returns a zero-terminated UTF-16 copy in task memory for the STATSTG receiver, or null when
    // allocation fails, which leaves pwcsName null.
    auto* text = static_cast<char16_t*>(CoTaskMemAlloc((size_t(name.size()) + 1) * sizeof(char16_t)));
    if (!text)
        return nullptr;
    std::memcpy(text, name.utf16(), size_t(name.size()) * sizeof(char16_t));
    text[name.size()] = 0;
    return text;
}

HRESULT FromErrno(int error)
{
    // Any errno not listed here becomes access denied.
    switch (error) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case ENOSPC:
    case EDQUOT:
        return E_DISKFULL;
    case ENAMETOOLONG:
        return STG_E_INVALIDNAME;
    case EEXIST:
        return STG_E_FILEALREADYEXISTS;
    default:
        return STG_E_ACCESSDENIED;
    }
}

// The storage mode as a file mode: each (mode bits, file mode) pair whose bits meet the request
// adds its file mode.
uint16_t FileModeOf(uint32_t mode)
{
    static constexpr struct {
        uint32_t bits;
        uint16_t fileMode;
    } kPairs[] = {
        { STGM_CREATE, 0xFFFF },
        { STGM_READ, fmOpenRead },
        { STGM_WRITE, fmOpenWrite },
        { STGM_READWRITE, fmOpenReadWrite },
        { 0, fmShareCompat },
        { STGM_SHARE_EXCLUSIVE, fmShareExclusive },
        { STGM_SHARE_DENY_WRITE, fmShareDenyWrite },
        { STGM_SHARE_DENY_READ, fmShareDenyRead },
        { STGM_SHARE_DENY_NONE, fmShareDenyNone },
    };
    // Example: a mode with STGM_CREATE gets 0xFFFF, so every file-mode bit is set and OpenFlagsOf
    // takes its create branch.
    uint16_t fileMode = 0;
    for (const auto& pair : kPairs)
        if (pair.bits & mode)
            fileMode |= pair.fileMode;
    return fileMode;
}

int OpenFlagsOf(uint16_t fileMode)
{
    // A create mode opens read-write. Otherwise the low two bits choose the access, and any value
    // other than plain read or plain write gives O_RDWR.
    if ((fileMode & fmCreate) == fmCreate)
        return O_RDWR;
    switch (fileMode & 3) {
    case fmOpenWrite:
        return O_WRONLY;
    case fmOpenRead:
        return O_RDONLY;
    default:
        return O_RDWR;
    }
}

// A file stream on a descriptor it owns.
class TOwnedHandleStream final : public THandleStream {
public:
    explicit TOwnedHandleStream(int handle)
        : THandleStream(handle)
    {
    }
    // Closing here ties the descriptor's life to the stream. The adapter owns the stream
    // (soOwned), so releasing the adapter closes the file.
    ~TOwnedHandleStream() override { ::close(handle_); }
    const char* className() const override { return "TFileStream"; }
};

} // namespace

// A storage over an existing folder inside this one (never through a link).
static HRESULT MakeStorage(const QString& path, IStorage** storage)
{
    // Checked without following links, so a link to a folder is refused. A std::exception from
    // construction becomes access denied.
    if (KindOf(path) != TEntryKind::Folder)
        return STG_E_ACCESSDENIED;
    try {
        *storage = MakeComObject<TDiskStorage>(path).Detach();
        return S_OK;
    } catch (const std::exception&) {
        return STG_E_ACCESSDENIED;
    }
}

// ---- TFileStreamAdapter ----------------------------------------------------------------------

TFileStreamAdapter::TFileStreamAdapter(TStream* stream, const QString& fileName)
    : TStreamAdapter(stream, TStreamOwnership::soOwned)
    , fileName_(fileName)
{
}

HRESULT TFileStreamAdapter::Stat(STATSTG* statStg, uint32_t flag)
{
    // The base result is returned unchanged when it failed or when the file can no longer be
    // stat'ed. Only then are the name and the times added.
    const HRESULT hr = TStreamAdapter::Stat(statStg, flag);
    if (FAILED(hr) || !statStg)
        return hr;
    struct statx info { };
    if (KindOf(fileName_, &info) == TEntryKind::None)
        return hr;
    if (flag != STATFLAG_NONAME)
        statStg->pwcsName = AllocName(QFileInfo(fileName_).fileName());
    FillTimes(info, statStg);
    return hr;
}

// ---- TEnumStatStg ----------------------------------------------------------------------------

TEnumStatStg::TEnumStatStg(const QString& folder)
    : folder_(AddTrailingBackslash(folder))
{
    // The names are read once, here. An unreadable folder gives an empty enumeration, and entries
    // added later are not seen.
    DIR* dir = ::opendir(QFile::encodeName(folder_).constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names_ << QFile::decodeName(name);
    }
    ::closedir(dir);
}

HRESULT TEnumStatStg::Next(uint32_t count, STATSTG* records, uint32_t* fetched)
{
    if (fetched)
        *fetched = 0;
    if (!records && count)
        return STG_E_INVALIDPOINTER;
    // Skipped entries do not count toward count, so one call may use up more names than the
    // records it fills. S_FALSE means fewer than count were filled, and folders report size 0.
    uint32_t filled = 0;
    while (filled < count && index_ < size_t(names_.size())) {
        const QString& name = names_[qsizetype(index_++)];
        struct statx info { };
        const TEntryKind kind = KindOf(folder_ + name, &info);
        if (kind == TEntryKind::None)
            continue; // gone since the listing, or no file or folder
        STATSTG& record = records[filled];
        record = STATSTG {};
        record.pwcsName = AllocName(name);
        record.type = kind == TEntryKind::Folder ? STGTY_STORAGE : STGTY_STREAM;
        record.cbSize = kind == TEntryKind::File ? info.stx_size : 0;
        FillTimes(info, &record);
        ++filled;
    }
    if (fetched)
        *fetched = filled;
    return filled == count ? S_OK : S_FALSE;
}

HRESULT TEnumStatStg::Skip(uint32_t count)
{
    // Skip counts names, not valid entries, so the skipped names may include ones Next would have
    // passed over.
    const size_t left = size_t(names_.size()) - index_;
    if (count > left) {
        index_ = size_t(names_.size());
        return S_FALSE;
    }
    index_ += count;
    return S_OK;
}

HRESULT TEnumStatStg::Reset()
{
    index_ = 0;
    return S_OK;
}

HRESULT TEnumStatStg::Clone(IEnumSTATSTG** enumerator)
{
    if (!enumerator)
        return STG_E_INVALIDPOINTER;
    *enumerator = MakeComObject<TEnumStatStg>(folder_).Detach();
    return S_OK;
}

// ---- TDiskStorage ----------------------------------------------------------------------------

TDiskStorage::TDiskStorage(const QString& folder)
    : folder_(AddTrailingBackslash(folder))
{
    // mkpath makes the folder and any missing parents. This check follows links, so the storage's
    // own folder may be reached through one but must end at a folder; otherwise the constructor
    // throws.
    if (!QDir().mkpath(folder_) || KindOf(folder_, nullptr, TLinks::Follow) != TEntryKind::Folder)
        throw EFCreateError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
}

bool TDiskStorage::ElementPath(const char16_t* name, QString* path) const
{
    // folder_ already carries the trailing separator added in the constructor, so the name is
    // appended directly.
    if (!IsValidStorageName(name, kMaxDiskName))
        return false;
    *path = folder_ + QString::fromUtf16(name);
    return true;
}

HRESULT TDiskStorage::CreateStream(const char16_t* name, uint32_t mode, uint32_t, uint32_t, IStream** stream)
{
    if (!stream)
        return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    QString path;
    if (!ElementPath(name, &path))
        return STG_E_INVALIDNAME;
    if (Exists(path)) {
        // An existing element is replaced only with STGM_CREATE and never when it is a folder. The
        // unlink also removes a link or special file, since Exists sees those.
        if (!(mode & STGM_CREATE) || KindOf(path) == TEntryKind::Folder)
            return STG_E_FILEALREADYEXISTS;
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            return FromErrno(errno);
    }
    // A new file only: nothing that appeared meanwhile is opened or followed.
    const int handle = ::open(QFile::encodeName(path).constData(),
        OpenFlagsOf(FileModeOf(mode)) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle < 0)
        return FromErrno(errno);
    *stream = new TFileStreamAdapter(new TOwnedHandleStream(handle), path);
    return S_OK;
}

HRESULT TDiskStorage::OpenStream(const char16_t* name, void*, uint32_t mode, uint32_t, IStream** stream)
{
    if (!stream)
        return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    QString path;
    if (!ElementPath(name, &path))
        return STG_E_INVALIDNAME;
    if (KindOf(path) != TEntryKind::File)
        return STG_E_FILENOTFOUND;
    const uint16_t fileMode = FileModeOf(mode);
    int flags = OpenFlagsOf(fileMode) | O_NOFOLLOW | O_CLOEXEC;
    // A create bit in the mode truncates the existing file.
    if ((fileMode & fmCreate) == fmCreate)
        flags |= O_TRUNC;
    const int handle = ::open(QFile::encodeName(path).constData(), flags);
    if (handle < 0)
        return FromErrno(errno);
    *stream = new TFileStreamAdapter(new TOwnedHandleStream(handle), path);
    return S_OK;
}

HRESULT TDiskStorage::CreateStorage(const char16_t* name, uint32_t mode, uint32_t, uint32_t, IStorage** storage)
{
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    QString path;
    if (!ElementPath(name, &path))
        return STG_E_INVALIDNAME;
    if (Exists(path)) {
        // Without STGM_CREATE any existing element is refused.
        if (!(mode & STGM_CREATE))
            return STG_E_FILEALREADYEXISTS;
        // Replacing destroys the element: a file goes, a folder stays with its content.
        if (KindOf(path) != TEntryKind::Folder && ::unlink(QFile::encodeName(path).constData()) != 0)
            return FromErrno(errno);
    }
    // EEXIST is accepted so that an existing folder is reused. MakeStorage then checks that the
    // path really is a folder.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST)
        return FromErrno(errno);
    return MakeStorage(path, storage);
}

HRESULT TDiskStorage::OpenStorage(const char16_t* name, IStorage*, uint32_t, SNB, uint32_t, IStorage** storage)
{
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    QString path;
    if (!ElementPath(name, &path))
        return STG_E_INVALIDNAME;
    if (KindOf(path) != TEntryKind::Folder)
        return STG_E_FILENOTFOUND;
    return MakeStorage(path, storage);
}

HRESULT TDiskStorage::CopyTo(uint32_t, const ::IID*, SNB, IStorage*)
{
    return E_NOTIMPL;
}
HRESULT TDiskStorage::MoveElementTo(const char16_t*, IStorage*, const char16_t*, uint32_t)
{
    return E_NOTIMPL;
}
HRESULT TDiskStorage::Commit(uint32_t)
{
    return E_NOTIMPL;
}
HRESULT TDiskStorage::Revert()
{
    return E_NOTIMPL;
}
HRESULT TDiskStorage::SetClass(REFCLSID)
{
    return E_NOTIMPL;
}
HRESULT TDiskStorage::SetStateBits(uint32_t, uint32_t)
{
    return E_NOTIMPL;
}

HRESULT TDiskStorage::EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG** enumerator)
{
    if (!enumerator)
        return STG_E_INVALIDPOINTER;
    *enumerator = MakeComObject<TEnumStatStg>(folder_).Detach();
    return S_OK;
}

HRESULT TDiskStorage::DestroyElement(const char16_t* name)
{
    QString path;
    if (!ElementPath(name, &path))
        return STG_E_INVALIDNAME;
    if (!Exists(path))
        return STG_E_FILENOTFOUND;
    // A folder is not removed, and S_OK is still returned.
    if (KindOf(path) == TEntryKind::Folder)
        return S_OK;
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? S_OK : FromErrno(errno);
}

HRESULT TDiskStorage::RenameElement(const char16_t* oldName, const char16_t* newName)
{
    QString oldPath, newPath;
    if (!ElementPath(oldName, &oldPath) || !ElementPath(newName, &newPath))
        return STG_E_INVALIDNAME;
    // The old element must be a file or folder. The new name must be free of any entry, including
    // a link.
    if (KindOf(oldPath) == TEntryKind::None)
        return STG_E_FILENOTFOUND;
    if (Exists(newPath))
        return STG_E_FILEALREADYEXISTS;
    if (::rename(QFile::encodeName(oldPath).constData(), QFile::encodeName(newPath).constData()) != 0)
        return FromErrno(errno);
    return S_OK;
}

HRESULT TDiskStorage::SetElementTimes(
    const char16_t* name, const FILETIME*, const FILETIME* accessed, const FILETIME* written)
{
    QString path;
    if (!ElementPath(name, &path))
        return STG_E_INVALIDNAME;
    if (KindOf(path) == TEntryKind::None)
        return STG_E_FILENOTFOUND;
    // The creation time argument is ignored, and a null time leaves that time as it was.
    // AT_SYMLINK_NOFOLLOW acts on the element itself.
    const struct timespec times[2] = { ToTimespec(accessed), ToTimespec(written) };
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return STG_E_ACCESSDENIED;
    return S_OK;
}

HRESULT TDiskStorage::Stat(STATSTG* statStg, uint32_t flag)
{
    if (!statStg)
        return STG_E_INVALIDPOINTER;
    *statStg = STATSTG {};
    const QString path = RemoveTrailingBackslash(folder_);
    struct statx info { };
    // This check follows links, matching the constructor, since the storage's own folder may be
    // reached through one.
    if (KindOf(path, &info, TLinks::Follow) != TEntryKind::Folder)
        return S_OK;
    if (flag != STATFLAG_NONAME)
        statStg->pwcsName = AllocName(QFileInfo(path).fileName());
    statStg->type = STGTY_STORAGE;
    FillTimes(info, statStg);
    return S_OK;
}
