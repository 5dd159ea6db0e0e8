#pragma once
// The component library's non-visual classes that the system builds on: streams, string lists,
// persistent objects and collections. An object is used by one thread at a time.

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

TESSARO_DECLARE_EXCEPTION(EStreamError, Exception);
TESSARO_DECLARE_EXCEPTION(EReadError, EStreamError);
TESSARO_DECLARE_EXCEPTION(EWriteError, EStreamError);
TESSARO_DECLARE_EXCEPTION(EFCreateError, EStreamError);
TESSARO_DECLARE_EXCEPTION(EFOpenError, EStreamError);
TESSARO_DECLARE_EXCEPTION(EStringListError, Exception);

// Horizontal alignment of text lines.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
TESSARO_ENUM_TYPEINFO(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")

// ---- Streams ---------------------------------------------------------------------------------

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    const char* className() const override { return "TStream"; }

    // Reads or writes up to `count` bytes and returns how many moved.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t size);

    // Whole-buffer transfers: "Stream read error" / "Stream write error" when short.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies `count` bytes from the source's position; a count of 0 copies the whole source from
    // its start. Returns the number of bytes copied.
    int64_t CopyFrom(TStream* source, int64_t count);
    // The bytes from the current position to the end.
    QByteArray ReadAll();
};

// File modes; the share flags of the original platform have no meaning here and are accepted.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

class THandleStream : public TStream {
public:
    explicit THandleStream(int handle) : handle_(handle) {}
    const char* className() const override { return "THandleStream"; }
    int Handle() const { return handle_; }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

protected:
    int handle_ = -1;
};

// A file opened with a mode; "Cannot create file" / "Cannot open file" errors name the file.
class TFileStream : public THandleStream {
public:
    TFileStream(const QString& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    const char* className() const override { return "TFileStream"; }
    const QString& FileName() const { return fileName_; }

private:
    QString fileName_;
};

class TCustomMemoryStream : public TStream {
public:
    const char* className() const override { return "TCustomMemoryStream"; }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }
    const uint8_t* Memory() const { return memory_; }
    void SaveToStream(TStream* stream);
    void SaveToFile(const QString& fileName);

protected:
    void SetPointer(const uint8_t* memory, int64_t size);
    int64_t position_ = 0;

private:
    const uint8_t* memory_ = nullptr;
    int64_t size_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    const char* className() const override { return "TMemoryStream"; }
    int64_t Write(const void* buffer, int64_t count) override;
    void SetSize(int64_t size) override;
    uint8_t* Memory() { return buffer_.data(); }
    void Clear();
    void LoadFromStream(TStream* stream);
    void LoadFromFile(const QString& fileName);
    QByteArray ToByteArray() const;

private:
    std::vector<uint8_t> buffer_;
};

// Replaces a whole file so that a crash or power cut leaves either the old or the new content,
// never a truncated file: the bytes go to a new file in the same folder (a TReplacementFile), which
// is flushed to disk (fsync) and renamed over the target, and the folder is flushed after the
// rename. The new file keeps the permissions of the file it replaces, and its owner and group as
// far as the system lets the writer give them; a file created anew gets newFilePermissions less
// the umask. A symbolic link is followed: the file it names is replaced. A failure raises
// EFCreateError or EWriteError, removes the temporary file and leaves the old file untouched.
void WriteFileAtomic(const QString& fileName, const QByteArray& bytes, int newFilePermissions = 0666);
// The file that a save to fileName replaces: where fileName is a symbolic link, the file it names,
// so that the link stays and leads to the new content; otherwise fileName itself.
QString ReplacedFileName(const QString& fileName);

// A save through WriteFileAtomic replaces a file by renaming over it, which its folder allows even
// when the file itself is read-only. Files the user saves (documents, print-outs) are refused as a
// write in place would refuse them: the errno of writing the file a name stands for (a symbolic link
// is followed) for the user, or 0 when the user may write it or no file is there yet.
int SaveTargetAccessError(const QString& fileName);
// Raises EFCreateError, worded as WriteFileAtomic's failures, when SaveTargetAccessError finds one.
void CheckSaveTargetWritable(const QString& fileName);

// What ReadRegularFile found instead of a readable file.
enum class TRegularFileRead { rfRead, rfNotRegular, rfTooLarge };

// Reads a whole regular file in one pass into bytes. A FIFO, device or socket is refused unread
// (rfNotRegular; opening it never blocks), and so is a file of more than maxSize bytes (rfTooLarge),
// before anything of it is read. A missing or unreadable file raises EFOpenError or EReadError.
TRegularFileRead ReadRegularFile(const QString& fileName, int64_t maxSize, QByteArray& bytes);

// The size above which a document, a settings file or the registry file is refused unread: far
// above any real one, low enough that reading one never exhausts memory.
constexpr int64_t kMaxDocumentFileSize = int64_t(64) << 20;
// Why a settings file was refused unread, for messages: "it is not a regular file" or "it is larger
// than 64 MB" (rfTooLarge with kMaxDocumentFileSize).
QString RefusedSettingsFileReason(TRegularFileRead read);

// ---- String lists ----------------------------------------------------------------------------

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of strings, each with an optional associated object (not owned unless the
// list says so). Lines of "name=value" form are looked up by name without regard to case.
class TStrings : public TObject {
public:
    const char* className() const override { return "TStrings"; }

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& text) = 0;
    virtual TObject* GetObject(int index) const = 0;
    virtual void PutObject(int index, TObject* object) = 0;
    virtual void Insert(int index, const QString& text) = 0;
    virtual void InsertObject(int index, const QString& text, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const QString& text);
    virtual int AddObject(const QString& text, TObject* object);
    virtual int IndexOf(const QString& text) const;
    virtual void Exchange(int index1, int index2);
    void Move(int currentIndex, int newIndex);

    QString operator[](int index) const { return Get(index); }
    QString Strings(int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

    // "name=value" access.
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value);
    int IndexOfName(const QString& name) const;
    int IndexOfObject(const TObject* object) const;

    // The lines joined with CR LF after each one; SetText splits at CR LF, CR or LF.
    QString Text() const;
    void SetText(const QString& text);
    QStringList ToStringList() const;
    void SetStringList(const QStringList& lines);

    void Assign(const TStrings* source);
    void AddStrings(const TStrings* source);
    void AddStrings(const QStringList& lines);

    void LoadFromStream(TStream* stream);  // decoded with the text codec, from the position
    void SaveToStream(TStream* stream) const;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

protected:
    virtual void SetUpdateState(bool updating) { (void)updating; }
    virtual bool CaseSensitiveCompare() const { return false; }
    [[noreturn]] void Error(const QString& message, int index) const;

private:
    int updateCount_ = 0;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
    ~TStringList() override;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    const char* className() const override { return "TStringList"; }

    int Count() const override { return static_cast<int>(items_.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const QString& text) override;
    void InsertObject(int index, const QString& text, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    int AddObject(const QString& text, TObject* object) override;
    int IndexOf(const QString& text) const override;
    void Exchange(int index1, int index2) override;

    // In a sorted list, the index where the text is (true) or would be inserted (false).
    bool Find(const QString& text, int& index) const;
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive);
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

    std::function<void(TObject*)> OnChange;
    std::function<void(TObject*)> OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    bool CaseSensitiveCompare() const override { return caseSensitive_; }
    int CompareStrings(const QString& a, const QString& b) const;

private:
    struct Item {
        QString text;
        TObject* object = nullptr;
    };
    void Changing();
    void Changed();
    void CheckIndex(int index, bool allowEnd = false) const;
    void InsertItem(int index, const QString& text, TObject* object);

    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

// ---- Persistent objects and collections ------------------------------------------------------

class TPersistent : public TObject {
public:
    const char* className() const override { return "TPersistent"; }
    // Copies the source's state into this object; EConvertError "Cannot assign a %s to a %s"
    // when neither side knows how.
    virtual void Assign(const TPersistent* source);

protected:
    virtual void AssignTo(TPersistent* dest) const;

private:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

class TCollection;

class TCollectionItem : public TPersistent {
public:
    // Joins the collection (when given) at its end.
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;
    const char* className() const override { return "TCollectionItem"; }

    TCollection* Collection() const { return collection_; }
    void SetCollection(TCollection* collection);
    int Index() const;
    void SetIndex(int index);
    int ID() const { return id_; }
    virtual QString DisplayName() const;

protected:
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// An owning, ordered list of items made by its item factory.
class TCollection : public TPersistent {
public:
    using ItemFactory = std::function<TCollectionItem*(TCollection*)>;

    explicit TCollection(ItemFactory itemFactory);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    const char* className() const override { return "TCollection"; }

    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const;
    TCollectionItem* FindItemID(int id) const;
    void Exchange(int index1, int index2);
    void Move(int currentIndex, int newIndex);
    // Replaces the items by new items assigned from the source's items.
    void Assign(const TPersistent* source) override;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    std::function<void(TCollectionItem*)> OnUpdate;

protected:
    // Called after a change; a null item means "all items".
    virtual void Update(TCollectionItem* item);
    virtual void Notify(TCollectionItem* item, TCollectionNotification action);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    ItemFactory itemFactory_;
    std::vector<TCollectionItem*> items_;
    int nextId_ = 0;
    int updateCount_ = 0;
};

// ---- Components ------------------------------------------------------------------------------

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TOperation { opInsert, opRemove };

// A persistent object that may be owned by another component, which frees it when it is freed
// itself. Used on the main thread.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    const char* className() const override { return "TComponent"; }

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
    // True from the start of the component's destruction (csDestroying).
    bool IsDestroying() const { return destroying_; }

    // Asks to be told (Notification with opRemove) when Component is destroyed; the link is
    // mutual, so each side learns of the other's destruction. RemoveFreeNotification drops it.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

protected:
    // Told when a component this one watches goes away (opRemove), while that one is being
    // destroyed; the component is only to be forgotten then, never used.
    virtual void Notification(TComponent* component, TOperation operation);

    // Marks the component as being destroyed; a derived destructor calls it first so that its
    // own teardown already sees the state.
    void Destroying() { destroying_ = true; }

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool destroying_ = false;
};
