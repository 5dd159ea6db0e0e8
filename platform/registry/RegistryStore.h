#pragma once
// The per-user registry store: a tree of keys holding named values, kept in one text file
// ($XDG_CONFIG_HOME/tessaro/registry) that every Tessaro process of the user shares. The root
// keys HKEY_CURRENT_USER and HKEY_CLASSES_ROOT are the first level of the tree.
//
// Key paths are "\"-separated ("HKEY_CURRENT_USER\Software\Quorvel Software"); empty parts are
// ignored, so a leading or doubled "\" does no harm. Key and value names compare without letter
// case and keep the spelling they were created with. Key names are never used as file names.
//
// Every change takes the lock file beside the store file, re-reads the file, applies itself and
// saves the whole file atomically (temporary file, flush to disk, rename), so two processes that
// write at once never lose each other's values. BeginUpdate/EndUpdate hold the lock over several
// changes and save once. Reads re-read the file when it changed since it was last read.
//
// Thread-safety: every method may be called from any thread; an update bracket belongs to the
// thread that opened it.

#include "platform/vcl/SysUtils.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

TESSARO_DECLARE_EXCEPTION(ERegistryException, Exception);

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// One named value of a key. Text holds string values, Number DWORD values, Data binary values.
struct TRegValue {
    QString Name;
    TRegDataType Type = rdString;
    QString Text;
    quint32 Number = 0;
    QByteArray Data;

    static TRegValue String(const QString& name, const QString& text);
    static TRegValue Integer(const QString& name, quint32 number);
    static TRegValue Binary(const QString& name, const QByteArray& data);
};

struct TRegKeyNode;

class TRegistryStore {
public:
    explicit TRegistryStore(QString fileName);
    virtual ~TRegistryStore();
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    // "$XDG_CONFIG_HOME/tessaro/registry" (XDG_CONFIG_HOME defaulting to ~/.config), read anew
    // on every call.
    static QString DefaultFileName();
    // The process-wide store object of a file (one per file name).
    static std::shared_ptr<TRegistryStore> ForFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }

    // Splits a key path into its non-empty parts.
    static QStringList SplitPath(const QString& path);

    bool KeyExists(const QString& path);
    QStringList SubKeyNames(const QString& path);  // sorted without regard to case
    QStringList ValueNames(const QString& path);   // in the order the values were created
    std::optional<TRegValue> ReadValue(const QString& path, const QString& name);

    // Changes raise ERegistryException when the file cannot be saved; the file then keeps its
    // previous content. A key path needs at least one part.
    void CreateKey(const QString& path);
    // Creates the key when missing; replaces a value of the same name (keeping its spelling and
    // place).
    void WriteValue(const QString& path, const TRegValue& value);
    bool DeleteValue(const QString& path, const QString& name);  // false when there was none
    bool DeleteKey(const QString& path);                         // the key and all below it

    // Holds the lock and saves once, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // The file text of a tree and its reading (also for the fuzz target). Parse never fails:
    // lines it does not understand are skipped, and a text that does not begin with the store's
    // header (after an optional UTF-8 byte-order mark and blank lines) reads as an empty tree.
    static QByteArray Render(const TRegKeyNode& root);
    static std::unique_ptr<TRegKeyNode> Parse(const QByteArray& text);
    // False when the text holds something other than blanks but not the store's header: another
    // program's file, a damaged one or one of a newer version. Such a file is kept beside the store
    // file as "<name>.unreadable" before the first change writes a fresh one (an earlier
    // ".unreadable" file is never replaced); both steps are logged under "tessaro.registry".
    static bool HasKnownHeader(const QByteArray& text);

protected:
    // Replaces the store file by the text as one step (WriteFileAtomic); raises EStreamError.
    virtual void WriteStoreFile(const QString& fileName, const QByteArray& text);

private:
    struct FileStamp {
        bool exists = false;
        quint64 device = 0, inode = 0, size = 0;
        qint64 seconds = 0, nanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

    FileStamp StampOfFile() const;
    void RefreshLocked();  // re-reads the file when its stamp changed
    // The key at the path as last read; null when a part of the path is missing. Lock held.
    TRegKeyNode* FindKeyLocked(const QString& path) const;
    void LoadLocked();
    void SaveLocked();
    QString UnreadableFileName() const;
    // Gives the file as last read its ".unreadable" name too; 0 or the errno of the failure.
    int KeepUnreadableFileLocked();
    void AcquireFileLock();
    void ReleaseFileLock();
    template <typename Change>
    auto Modify(Change change);

    QString fileName_;
    std::recursive_mutex mutex_;
    std::unique_ptr<TRegKeyNode> root_;
    FileStamp stamp_;
    bool loaded_ = false;
    int lockFd_ = -1;
    int updateCount_ = 0;
    bool dirty_ = false;
    bool unreadable_ = false;  // the file as last read has an unknown header
};

// A key of the tree: its name, its sub-keys (kept sorted without regard to case) and its values
// (in creation order). Both are changed only through the methods below. Past a few entries they
// keep an index by case-folded name beside the lists, so finding a name costs the same in a key
// with 100,000 entries as in a key with ten, and small keys (most of them) carry no index.
struct TRegKeyNode {
    QString Name;
    std::vector<std::unique_ptr<TRegKeyNode>> SubKeys;
    std::vector<TRegValue> Values;

    TRegKeyNode* FindSubKey(const QString& name) const;
    TRegKeyNode* AddSubKey(const QString& name);  // returns the existing one when present
    bool RemoveSubKey(const QString& name);
    TRegValue* FindValue(const QString& name);
    void SetValue(const TRegValue& value);
    bool RemoveValue(const QString& name);

private:
    friend class TRegistryStore;
    static constexpr size_t kIndexedFrom = 16;

    // Reading a file appends sub-keys in file order and sorts every level once at the end.
    TRegKeyNode* AppendSubKey(const QString& name);
    void SortSubKeysDeep();
    void IndexSubKey(TRegKeyNode* added);
    qsizetype ValuePosition(const QString& name) const;  // -1 when there is none

    QHash<QString, TRegKeyNode*> subKeyIndex_;  // empty until the key has more than kIndexedFrom
    QHash<QString, qsizetype> valueIndex_;      // the same for values
};
