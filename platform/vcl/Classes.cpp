/*
 * Streams over POSIX file descriptors and over memory, helpers that read a regular file within a
 * size limit and that write a file through a replacement copy, and list and ownership classes
 * built on change notifications. The stream classes all meet at Read, Write and Seek: ReadBuffer,
 * WriteBuffer, CopyFrom, ReadAll and Size are built on them, so each subclass supplies only those.
 * TStrings implements its text, name=value and update-block logic on the virtual Get, Put, Insert,
 * Delete and object calls that TStringList provides, and TStringList adds a sorted mode searched
 * by binary search. Collection items and owned components register in their container when built
 * and unregister in their own destructors, which is what lets the containers' Clear and
 * destructors loop until their lists are empty.
 */
#include "platform/vcl/Classes.h"

#include "platform/vcl/FileSync.h"
#include "platform/vcl/TempFiles.h"
#include "platform/vcl/TextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

// ---- TStream ---------------------------------------------------------------------------------

int64_t TStream::Size()
{
    // The size comes from seeking to the end, and the old position is restored afterwards, so
    // Position is unchanged: a stream at 10 of 40 bytes seeks to 10, then 40, then back to 10 and
    // returns 40.
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    // The base stream has a fixed size; THandleStream and TMemoryStream override this.
    throw EStreamError(QStringLiteral("Stream size cannot be changed"));
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A zero count never calls Read, and any short read, whether at end of stream or after an
    // error, becomes EReadError, so a caller gets either all the bytes or an exception.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream* source, int64_t count)
{
    // A zero count means the whole source: it is rewound and Size bytes are copied, whatever its
    // position was.
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    constexpr int64_t kBufferSize = 1 << 20;
    // The buffer never exceeds 1 MiB, so a 3 MiB copy runs as three 1 MiB chunks through one
    // buffer.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kBufferSize)));
    int64_t remaining = count;
    while (remaining > 0) {
        const int64_t chunk = std::min(remaining, kBufferSize);
        // A source that ends early raises in ReadBuffer, leaving the chunks before it already
        // written.
        source->ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        remaining -= chunk;
    }
    return count;
}

QByteArray TStream::ReadAll()
{
    // Only the bytes from the current position to the end are read.
    const int64_t remaining = Size() - Position();
    if (remaining <= 0)
        return {};
    // A length above half the largest qsizetype is refused as a read error instead of being
    // allocated.
    if (remaining > std::numeric_limits<qsizetype>::max() / 2)
        throw EReadError(QStringLiteral("Stream read error"));
    QByteArray bytes(static_cast<qsizetype>(remaining), Qt::Uninitialized);
    ReadBuffer(bytes.data(), remaining);
    return bytes;
}

// ---- THandleStream / TFileStream -------------------------------------------------------------

int64_t THandleStream::Read(void* buffer, int64_t count)
{
    // The loop is needed because read may return fewer bytes than asked; EINTR is retried, while
    // end of file or any other error stops it, and the short count that comes back is what
    // ReadBuffer turns into an exception.
    int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(handle_, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count)
{
    // Same loop as Read: partial writes continue, EINTR retries, and an error ends with the short
    // count that WriteBuffer reports.
    int64_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(handle_, in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // soBeginning and soCurrent map to SEEK_SET and SEEK_CUR; any other origin is taken as
    // SEEK_END.
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent   ? SEEK_CUR
                                                          : SEEK_END;
    const off_t result = ::lseek(handle_, offset, whence);
    // On success lseek returns the new offset from the start of the file, which is what Seek
    // answers.
    if (result < 0)
        throw EStreamError(QStringLiteral("Stream seek error: %1").arg(SysErrorMessage(errno)));
    return result;
}

void THandleStream::SetSize(int64_t size)
{
    // ftruncate both shrinks and extends; a position past a new, smaller end is pulled back to
    // that end.
    if (::ftruncate(handle_, size) != 0)
        throw EStreamError(QStringLiteral("Stream size error: %1").arg(SysErrorMessage(errno)));
    if (Position() > size)
        SetPosition(size);
}

TFileStream::TFileStream(const QString& fileName, uint16_t mode)
    : THandleStream(-1), fileName_(fileName)
{
    const QByteArray path = fileName.toLocal8Bit();
    // Create mode opens read-write and truncates, with mode 0666 reduced by the process umask;
    // this path skips the regular-file check below.
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        handle_ = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (handle_ < 0)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, SysErrorMessage(errno)));
        return;
    }
    // Only the low two bits choose the access; any other value there opens read-only, and sharing
    // bits such as fmShareDenyWrite have no effect on the open.
    const int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    // Only a regular file is opened: the first open never blocks, so a FIFO (whose plain open
    // waits for a writer for ever) or a device named as a file fails instead of hanging.
    handle_ = ::open(path.constData(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A non-empty reason means the descriptor was opened but must be refused.
    QString reason;
    // Once fstat shows a regular file, O_NONBLOCK is cleared again so that later reads and writes
    // behave as blocking ones.
    if (handle_ >= 0) {
        // The type is taken from the opened descriptor, so it is the file that was actually opened
        // that gets checked.
        struct stat info {};
        if (::fstat(handle_, &info) != 0)
            reason = SysErrorMessage(errno);
        else if (S_ISDIR(info.st_mode))
            reason = SysErrorMessage(EISDIR);
        else if (!S_ISREG(info.st_mode))
            reason = QStringLiteral("Not a regular file");
        else
            ::fcntl(handle_, F_SETFL, ::fcntl(handle_, F_GETFL) & ~O_NONBLOCK);
        if (!reason.isEmpty()) {
            ::close(handle_);
            // Resetting the handle makes the check below raise EFOpenError with the reason.
            handle_ = -1;
        }
    } else {
        // The open itself failed, so errno gives the reason.
        reason = SysErrorMessage(errno);
    }
    if (handle_ < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason));
}

TFileStream::~TFileStream()
{
    // The descriptor is closed only when the constructor got one.
    if (handle_ >= 0)
        ::close(handle_);
}

QString ReplacedFileName(const QString& fileName)
{
    // For a symbolic link with a target, the target's path is returned, so the replacement writes
    // the file the link points to rather than putting a regular file in place of the link.
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return fileName;
}

QString RefusedSettingsFileReason(TRegularFileRead read)
{
    // Every result other than rfNotRegular is reported as too large; the limit is shown in whole
    // MB by shifting out 20 bits, so a limit of 8388608 bytes reads as 8 MB.
    if (read == TRegularFileRead::rfNotRegular)
        return QStringLiteral("it is not a regular file");
    return QStringLiteral("it is larger than %1 MB").arg(kMaxDocumentFileSize >> 20);
}

void WriteFileAtomic(const QString& fileName, const QByteArray& bytes, int newFilePermissions)
{
    // The steps run in order: create the replacement with the permissions, write every byte, sync
    // it, commit; each returns 0 on success or an error number. Syncing before Commit means the
    // committed file's contents have already reached the disk.
    TReplacementFile file(ReplacedFileName(fileName));
    // Any failed step discards the replacement before raising: a failed write or sync gives
    // EWriteError, a failed create or commit gives EFCreateError.
    auto fail = [&](int error, bool writing) {
        file.Discard();
        const QString reason = SysErrorMessage(error);
        if (writing)
            throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason));
    };
    if (const int error = file.CreateKeepingPermissions(static_cast<mode_t>(newFilePermissions)))
        fail(error, false);
    if (const int error = WriteAll(file.Handle(), bytes.constData(), bytes.size()))
        fail(error, true);
    if (const int error = SyncFile(file.Handle()))
        fail(error, true);
    if (const int error = file.Commit())
        fail(error, false);
}

int SaveTargetAccessError(const QString& fileName)
{
    // Write permission is checked with the effective user and group (AT_EACCESS); a file that does
    // not exist yet counts as writable, since saving will create it.
    if (::faccessat(AT_FDCWD, QFile::encodeName(fileName).constData(), W_OK, AT_EACCESS) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

void CheckSaveTargetWritable(const QString& fileName)
{
    // The same create error WriteFileAtomic would raise, given before any save is attempted.
    if (const int error = SaveTargetAccessError(fileName))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, SysErrorMessage(error)));
}

TRegularFileRead ReadRegularFile(const QString& fileName, int64_t maxSize, QByteArray& bytes)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A failed open raises; the refusals below instead return a result and leave bytes untouched.
    if (fd < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SysErrorMessage(errno)));
    // Closer closes the descriptor on every exit, including the early returns and the exceptions.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SysErrorMessage(errno)));
    // A FIFO, device or directory is not read at all.
    if (!S_ISREG(info.st_mode))
        return TRegularFileRead::rfNotRegular;
    // The reported size is checked before any memory is allocated.
    if (info.st_size > maxSize)
        return TRegularFileRead::rfTooLarge;

    // One pass to the end, whatever the size said: the file may change while it is read, and some
    // files report no size at all. Once the buffer is full, a small read tells whether more follows
    // before the buffer grows, so a file of the size it reported is held once.
    QByteArray result(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    char probe[4096];
    for (;;) {
        // Example: a file reported at 100 bytes fills the 100-byte buffer, then the next read into
        // probe returns 0 and the loop ends with no growth. If instead 10 more bytes arrive in
        // probe, the buffer grows and those 10 bytes are copied in.
        const bool full = done == result.size();
        char* into = full ? probe : result.data() + done;
        const size_t room = full ? sizeof probe : static_cast<size_t>(result.size() - done);
        const ssize_t n = ::read(fd, into, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, SysErrorMessage(errno)));
        if (n == 0)
            break;
        // The limit also applies to the bytes actually read, so a file that grows past maxSize
        // while it is read is refused.
        if (done + n > maxSize)
            return TRegularFileRead::rfTooLarge;
        if (full) {
            // Growth doubles the bytes held, takes at least 64 KiB and never goes beyond maxSize:
            // a full 100-byte buffer becomes 65536 bytes, capped at maxSize.
            result.resize(static_cast<qsizetype>(
                std::min<int64_t>(std::max<int64_t>(2 * int64_t(done), 65536), maxSize)));
            std::memcpy(result.data() + done, probe, static_cast<size_t>(n));
        }
        done += n;
    }
    // The buffer is trimmed to the bytes actually read, which can be fewer than reported when the
    // file shrank.
    result.resize(done);
    // bytes is only assigned on a successful read.
    bytes = std::move(result);
    return TRegularFileRead::rfRead;
}

// ---- Memory streams --------------------------------------------------------------------------

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count)
{
    // Reading at or past the end, which Seek allows, returns 0 rather than raising.
    if (position_ < 0 || count <= 0 || position_ >= size_)
        return 0;
    const int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Positions past the end are allowed; only a negative target raises. With size 10, Seek(-3,
    // soEnd) gives 7, and Seek(-20) from position 5 raises.
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size_;
    const int64_t target = base + offset;
    if (target < 0)
        throw EStreamError(QStringLiteral("Stream seek error"));
    position_ = target;
    return position_;
}

void TCustomMemoryStream::SetPointer(const uint8_t* memory, int64_t size)
{
    // The stream only points at the memory: nothing is copied, and the position is left as it was.
    memory_ = memory;
    size_ = size;
}

void TCustomMemoryStream::SaveToStream(TStream* stream)
{
    // The whole contents are written, whatever the current position.
    stream->WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const QString& fileName)
{
    // A whole file is replaced at once: a failed save leaves the old file as it was.
    WriteFileAtomic(fileName, QByteArray::fromRawData(reinterpret_cast<const char*>(memory_), static_cast<qsizetype>(size_)));
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // A write that reaches past the end grows the buffer first; a gap left by a position past the
    // end is zero-filled. At position 12 in a 10-byte stream, writing 4 bytes gives 16 bytes with
    // bytes 10 and 11 zero.
    const int64_t end = position_ + count;
    if (end > Size())
        SetSize(end);
    // buffer_ is read again after SetSize, because the resize may have moved it.
    std::memcpy(buffer_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        throw EStreamError(QStringLiteral("Stream size error"));
    try {
        // resize keeps the existing contents; an allocation failure becomes EStreamError and
        // leaves the buffer as it was.
        buffer_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    }
    // The base class's pointer is renewed because resizing may have moved the vector's storage.
    SetPointer(buffer_.data(), size);
    if (position_ > size)
        position_ = size;
}

void TMemoryStream::Clear()
{
    // shrink_to_fit asks the vector to give back its storage, not only to drop its contents.
    buffer_.clear();
    buffer_.shrink_to_fit();
    SetPointer(nullptr, 0);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream)
{
    // The source is always read from its start, whatever its position, and this stream ends at
    // position 0.
    stream->SetPosition(0);
    const int64_t size = stream->Size();
    SetSize(size);
    if (size > 0)
        stream->ReadBuffer(buffer_.data(), size);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

QByteArray TMemoryStream::ToByteArray() const
{
    // The whole buffer is copied, whatever the current position.
    return QByteArray(reinterpret_cast<const char*>(buffer_.data()), static_cast<qsizetype>(buffer_.size()));
}

// ---- TStrings --------------------------------------------------------------------------------

void TStrings::InsertObject(int index, const QString& text, TObject* object)
{
    // Text and object are set by two separate virtual calls, Insert and then PutObject at the same
    // index.
    Insert(index, text);
    PutObject(index, object);
}

int TStrings::Add(const QString& text)
{
    return AddObject(text, nullptr);
}

int TStrings::AddObject(const QString& text, TObject* object)
{
    // Appends at Count; an override of AddObject, such as a sorted list's, may place the line
    // elsewhere.
    const int index = Count();
    InsertObject(index, text, object);
    return index;
}

int TStrings::IndexOf(const QString& text) const
{
    // A linear search that returns the first matching line, or -1.
    const auto cs = CaseSensitiveCompare() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i)
        if (Get(i).compare(text, cs) == 0)
            return i;
    return -1;
}

void TStrings::Exchange(int index1, int index2)
{
    // Both lines swap text and object through Get, Put, GetObject and PutObject, inside one update
    // block.
    BeginUpdate();
    const QString text1 = Get(index1);
    TObject* object1 = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, text1);
    PutObject(index2, object1);
    EndUpdate();
}

void TStrings::Move(int currentIndex, int newIndex)
{
    if (currentIndex == newIndex)
        return;
    BeginUpdate();
    const QString text = Get(currentIndex);
    TObject* object = GetObject(currentIndex);
    // The object is cleared first so that a list that owns its objects does not free it when the
    // line is deleted. newIndex counts after the removal: Move(1, 3) on a, b, c, d gives a, c, d,
    // b.
    PutObject(currentIndex, nullptr);
    Delete(currentIndex);
    InsertObject(newIndex, text, object);
    EndUpdate();
}

void TStrings::BeginUpdate()
{
    // Only the outer BeginUpdate and EndUpdate reach SetUpdateState; an EndUpdate with the count
    // already at zero is ignored.
    if (updateCount_++ == 0)
        SetUpdateState(true);
}

void TStrings::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0)
        SetUpdateState(false);
}

QString TStrings::Names(int index) const
{
    // The name is the text before the first '=', so "a=b=c" has name "a" and value "b=c"; a line
    // with no '=' gives an empty name.
    const QString line = Get(index);
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString TStrings::ValueFromIndex(int index) const
{
    const QString line = Get(index);
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int TStrings::IndexOfName(const QString& name) const
{
    // Only the text before the first '=' is compared, so a line with no '=' never matches.
    const auto cs = CaseSensitiveCompare() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const QString line = Get(i);
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(name, cs) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

QString TStrings::Values(const QString& name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? QString() : ValueFromIndex(index);
}

void TStrings::SetValues(const QString& name, const QString& value)
{
    const int index = IndexOfName(name);
    // An empty value removes the line, if there is one; any other value replaces the whole line or
    // appends "name=value".
    if (value.isEmpty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (index < 0)
        Add(line);
    else
        Put(index, line);
}

QString TStrings::Text() const
{
    // Every line, the last one included, is followed by CR LF; an empty list gives an empty
    // string.
    QString text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        text += QLatin1String("\r\n");
    }
    return text;
}

void TStrings::SetText(const QString& text)
{
    BeginUpdate();
    Clear();
    qsizetype start = 0;
    const qsizetype size = text.size();
    // Lines break at CR LF, a lone CR or a lone LF, and a final break adds no empty line:
    // "a\r\nb\n" gives a and b, and "a\n\nb" gives a, an empty line and b. Text's output therefore
    // reads back as the same lines.
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        Add(text.mid(start, end - start));
        if (end < size && text[end] == QLatin1Char('\r')) {
            ++end;
            if (end < size && text[end] == QLatin1Char('\n'))
                ++end;
        } else if (end < size) {
            ++end;
        }
        start = end;
    }
    EndUpdate();
}

QStringList TStrings::ToStringList() const
{
    QStringList lines;
    lines.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        lines.append(Get(i));
    return lines;
}

void TStrings::SetStringList(const QStringList& lines)
{
    BeginUpdate();
    Clear();
    AddStrings(lines);
    EndUpdate();
}

void TStrings::Assign(const TStrings* source)
{
    // Assigning a list to itself returns at once, since Clear would otherwise empty the source
    // before the copy; a null source just clears the list.
    if (source == this)
        return;
    BeginUpdate();
    Clear();
    if (source)
        AddStrings(source);
    EndUpdate();
}

void TStrings::AddStrings(const TStrings* source)
{
    BeginUpdate();
    for (int i = 0; i < source->Count(); ++i)
        AddObject(source->Get(i), source->GetObject(i));
    EndUpdate();
}

void TStrings::AddStrings(const QStringList& lines)
{
    BeginUpdate();
    for (const QString& line : lines)
        Add(line);
    EndUpdate();
}

void TStrings::LoadFromStream(TStream* stream)
{
    // Reads from the stream's current position to its end and decodes the bytes with DecodeText.
    SetText(DecodeText(stream->ReadAll()));
}

void TStrings::SaveToStream(TStream* stream) const
{
    // The encoded text has a CR LF after every line, as Text builds it.
    const QByteArray bytes = EncodeText(Text());
    stream->WriteBuffer(bytes.constData(), bytes.size());
}

void TStrings::LoadFromFile(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

void TStrings::SaveToFile(const QString& fileName) const
{
    // Unlike SaveToStream on a file stream, this replaces the file through WriteFileAtomic.
    WriteFileAtomic(fileName, EncodeText(Text()));
}

void TStrings::Error(const QString& message, int index) const
{
    // The index fills the %1 of the message.
    throw EStringListError(message.arg(index));
}

// ---- TStringList -----------------------------------------------------------------------------

TStringList::~TStringList()
{
    // The handlers are dropped first so that the Clear below reports nothing from a list being
    // destroyed, while still freeing owned objects.
    OnChange = nullptr;
    OnChanging = nullptr;
    Clear();
}

void TStringList::CheckIndex(int index, bool allowEnd) const
{
    // allowEnd admits index == Count, the insertion point after the last line: with 3 lines,
    // Get(3) raises but Insert(3) appends.
    if (index < 0 || index > Count() || (index == Count() && !allowEnd))
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return items_[index].text;
}

void TStringList::Put(int index, const QString& text)
{
    // A new text could break the sorted order, so Put is refused on a sorted list.
    if (sorted_)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(index);
    Changing();
    items_[index].text = text;
    Changed();
}

TObject* TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return items_[index].object;
}

void TStringList::PutObject(int index, TObject* object)
{
    CheckIndex(index);
    // The object can change on a sorted list, since the order depends only on the text.
    Changing();
    items_[index].object = object;
    Changed();
}

void TStringList::Insert(int index, const QString& text)
{
    InsertObject(index, text, nullptr);
}

void TStringList::InsertObject(int index, const QString& text, TObject* object)
{
    // On a sorted list the place is chosen by AddObject instead.
    if (sorted_)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(index, true);
    InsertItem(index, text, object);
}

void TStringList::InsertItem(int index, const QString& text, TObject* object)
{
    // Each edit is wrapped in Changing before and Changed after.
    Changing();
    items_.insert(items_.begin() + index, Item{text, object});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    // The object pointer is taken before the erase and freed only after it, and only when the list
    // owns its objects.
    TObject* object = items_[index].object;
    items_.erase(items_.begin() + index);
    if (ownsObjects_)
        delete object;
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list sends no notifications.
    if (items_.empty())
        return;
    Changing();
    // The items are swapped out first, so the list is already empty while the owned objects are
    // deleted.
    std::vector<Item> old;
    old.swap(items_);
    if (ownsObjects_)
        for (Item& item : old)
            delete item.object;
    Changed();
}

int TStringList::AddObject(const QString& text, TObject* object)
{
    // An unsorted list appends.
    if (!sorted_) {
        const int index = Count();
        InsertItem(index, text, object);
        return index;
    }
    int index = 0;
    // On a sorted list Find gives the insertion point; dupIgnore returns the existing line's index
    // without adding, dupError raises, and otherwise the new line goes in at Find's index.
    if (Find(text, index)) {
        if (duplicates_ == TDuplicates::dupIgnore)
            return index;
        if (duplicates_ == TDuplicates::dupError)
            throw EStringListError(QStringLiteral("String list does not allow duplicates"));
    }
    InsertItem(index, text, object);
    return index;
}

int TStringList::IndexOf(const QString& text) const
{
    // A sorted list uses the binary search, with this list's case sensitivity.
    if (!sorted_)
        return TStrings::IndexOf(text);
    int index = 0;
    return Find(text, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2)
{
    // Both indexes are checked before any notification, so a bad index changes nothing.
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(items_[index1], items_[index2]);
    Changed();
}

int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    // QString::compare compares UTF-16 code units, not by locale.
    return a.compare(b, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TStringList::Find(const QString& text, int& index) const
{
    // Binary search that lands on the first of equal entries.
    int low = 0;
    // Example: on a, c, looking for b, mid 0 is a so low becomes 1, mid 1 is c so high becomes 0,
    // and the answer is 1, where b would be inserted.
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareStrings(items_[mid].text, text);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Unless duplicates are accepted, setting low to mid ends the loop at once on that
                // match; with dupAccept the search goes on leftwards. On a, b, b, c for b: mid 1
                // matches, high 0; mid 0 is a, low 1; index 1.
                if (duplicates_ != TDuplicates::dupAccept)
                    low = mid;
            }
        }
    }
    index = low;
    return found;
}

void TStringList::Sort()
{
    // The comparison is by text alone, using CompareStrings.
    CustomSort([this](const TStringList& list, int a, int b) {
        return CompareStrings(list.items_[a].text, list.items_[b].text);
    });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare)
{
    // With fewer than two lines nothing changes, and nothing is notified.
    if (Count() < 2)
        return;
    Changing();
    // Sort an index permutation so that the comparison sees the list as it stands.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // stable_sort keeps equal entries in their present order; the comparison gets indexes into
    // items_, which stay as they are until the swap below.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order)
        sorted.push_back(items_[i]);
    // The new order comes in with one swap, between one Changing and one Changed.
    items_.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted_ == sorted)
        return;
    // The sort runs while sorted_ is still false; turning sorting off leaves the order as it is.
    if (sorted)
        Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive_ == caseSensitive)
        return;
    caseSensitive_ = caseSensitive;
    // A sorted list is sorted again under the new rule so that Find keeps working.
    if (sorted_)
        Sort();
}

void TStringList::SetUpdateState(bool updating)
{
    // The outer BeginUpdate and EndUpdate reach here and report through Changing and Changed.
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changing()
{
    // Handlers are skipped while Updating() holds, so the edits inside an update block report
    // nothing of their own.
    if (!Updating() && OnChanging)
        OnChanging(this);
}

void TStringList::Changed()
{
    if (!Updating() && OnChange)
        OnChange(this);
}

// ---- TPersistent -----------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent* source)
{
    // Assign asks the source to copy itself into this object; the base AssignTo raises, so an
    // assignment works only where one of the two classes overrides. A null source raises with the
    // name "nil".
    if (source) {
        source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const
{
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    // The message names both classes, for example "Cannot assign a nil to a" followed by this
    // class's name.
    const char* sourceName = source ? source->className() : "nil";
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(QLatin1String(sourceName), QLatin1String(className())));
}

// ---- TCollectionItem / TCollection -----------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection)
{
    // Joining through SetCollection appends the item and gives it the collection's next id.
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem()
{
    // Leaving the collection removes the item's pointer before the item is gone.
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    // The same collection again does nothing; leaving sends cnExtracting, and joining appends at
    // the end with a new id.
    if (collection_ == collection)
        return;
    if (collection_)
        collection_->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    const auto& items = collection_->items_;
    // While collection_ is set the item is in the list, so find does not reach the end.
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index)
{
    const int current = Index();
    // Outside a collection, or at the same index, nothing happens; Move clamps the index.
    if (current >= 0 && current != index)
        collection_->Move(current, index);
}

QString TCollectionItem::DisplayName() const
{
    return QString::fromLatin1(className());
}

void TCollectionItem::Changed(bool allItems)
{
    // Nothing is reported during the collection's update block; allItems passes nullptr, meaning
    // the whole collection changed.
    if (collection_ && collection_->updateCount_ == 0)
        collection_->Update(allItems ? nullptr : this);
}

TCollection::TCollection(ItemFactory itemFactory) : itemFactory_(std::move(itemFactory)) {}

TCollection::~TCollection()
{
    // The counter is raised and never lowered again, so deleting the items reports nothing:
    // Clear's own BeginUpdate and EndUpdate take it from 1 to 2 and back to 1, never to 0.
    OnUpdate = nullptr;
    ++updateCount_;
    Clear();
}

TCollectionItem* TCollection::Add()
{
    // Add returns whatever the factory makes for this collection.
    return itemFactory_(this);
}

TCollectionItem* TCollection::Insert(int index)
{
    // The new item is appended and then moved; Move clamps the index into range.
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index)
{
    // Delete sends cnDeleting; the item's destructor then removes it through RemoveItem, which
    // also sends cnExtracting.
    Notify(Items(index), TCollectionNotification::cnDeleting);
    delete Items(index);
}

void TCollection::Clear()
{
    if (items_.empty())
        return;
    BeginUpdate();
    // Each deleted item takes itself out of items_ in its destructor, which ends the loop; the
    // update block turns the per-item changes into one Changed at the end.
    while (!items_.empty())
        delete items_.back();
    EndUpdate();
}

TCollectionItem* TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[index];
}

TCollectionItem* TCollection::FindItemID(int id) const
{
    // Ids come from a counter that only goes up, so within one collection they are not reused.
    for (TCollectionItem* item : items_)
        if (item->id_ == id)
            return item;
    return nullptr;
}

void TCollection::Exchange(int index1, int index2)
{
    // Both indexes are checked first, raising EListError before anything is swapped.
    Items(index1);
    Items(index2);
    std::swap(items_[index1], items_[index2]);
    Changed();
}

void TCollection::Move(int currentIndex, int newIndex)
{
    TCollectionItem* item = Items(currentIndex);
    // The new index is clamped to 0..Count-1: with 3 items, Move(0, 10) puts the first item last.
    newIndex = std::clamp(newIndex, 0, Count() - 1);
    items_.erase(items_.begin() + currentIndex);
    items_.insert(items_.begin() + newIndex, item);
    Changed();
}

void TCollection::Assign(const TPersistent* source)
{
    // Only another TCollection is copied here; any other source goes to TPersistent::Assign.
    const auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    // The update block also ends when an item's Assign throws, so the counter is not left raised;
    // each copy is made by this collection's own factory.
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* item : other->items_)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::BeginUpdate()
{
    ++updateCount_;
}

void TCollection::EndUpdate()
{
    // Only the step back to zero sends the one Changed; an extra EndUpdate at zero is ignored.
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed();
}

void TCollection::Changed()
{
    if (updateCount_ == 0)
        Update(nullptr);
}

void TCollection::Update(TCollectionItem* item)
{
    if (OnUpdate)
        OnUpdate(item);
}

// The base ignores notifications.
void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::InsertItem(TCollectionItem* item)
{
    items_.push_back(item);
    item->collection_ = this;
    // The id is taken before Notify and Changed, so handlers already see it.
    item->id_ = nextId_++;
    Notify(item, TCollectionNotification::cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    Notify(item, TCollectionNotification::cnExtracting);
    // Search from the end: clearing deletes the last item first, so this stays linear overall.
    const auto found = std::find(items_.rbegin(), items_.rend(), item);
    // std::next(found).base() turns the reverse iterator into a forward one to the same element: a
    // reverse iterator's base points one past it.
    items_.erase(std::next(found).base());
    item->collection_ = nullptr;
    Changed();
}

// ---- Components ------------------------------------------------------------------------------

TComponent::TComponent(TComponent* Owner) : owner_(Owner)
{
    // An owned component is appended to its owner's list, which the owner's destructor empties.
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    Destroying();
    // Everyone linked to this component forgets it; each leaves the list as it is told.
    while (!freeNotifies_.empty()) {
        // The link is undone on both sides before Notification runs, so the handler finds no link
        // back to this component.
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& theirs = other->freeNotifies_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, TOperation::opRemove);
    }
    // Owned components go newest first; each one leaves the list as it is freed.
    while (!components_.empty())
        delete components_.back();
    // Owned components leave components_ in their own destructors, which is what ends the loop
    // above; this one then leaves its owner's list, where the constructor put it.
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    }
}

void TComponent::FreeNotification(TComponent* component)
{
    // Null and self are ignored; the link goes both ways without duplicates, so whichever of the
    // two is destroyed first tells the other.
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    auto& theirs = component->freeNotifies_;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end())
        theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    // Removes the link in both directions; a component not linked is left as it is.
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
    auto& theirs = component->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    (void)component;
    (void)operation;
}
