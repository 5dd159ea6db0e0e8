#pragma once
// A folder seen as a storage: files are streams, sub-folders are storages. Output builders write a
// file set or a web gallery through it with the same code that fills a compound file.
//
// Writes go straight to the files; there are no transactions (Commit answers E_NOTIMPL). Element
// names are refused (STG_E_INVALIDNAME) when empty, "." or "..", or when they hold / \ : ! or a
// control character, so nothing outside the folder is ever touched; symbolic links inside it are
// neither followed nor listed. Element times are UTC. Objects are used by one thread at a time.

#include "platform/com/StreamAdapter.h"
#include "platform/storage/Storage.h"

#include <QString>
#include <QStringList>
#include <vector>

// The IStream of one file; owns the file stream.
class TFileStreamAdapter final : public TStreamAdapter {
public:
    TFileStreamAdapter(TStream* stream, const QString& fileName);
    // The adapter's record, with the file's name (unless STATFLAG_NONAME) and times.
    HRESULT Stat(STATSTG* statStg, uint32_t flag) override;

private:
    QString fileName_;
};

// The entries of a folder, listed once when the enumerator is made.
class TEnumStatStg final : public ComObject<IEnumSTATSTG> {
public:
    explicit TEnumStatStg(const QString& folder);
    // Entries that vanished since the listing are skipped.
    HRESULT Next(uint32_t count, STATSTG* records, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumSTATSTG** enumerator) override;

private:
    QString folder_;
    QStringList names_;
    size_t index_ = 0;
};

class TDiskStorage final : public ComObject<IStorage> {
public:
    // Creates every missing level of the folder; raises EFCreateError when one cannot be made.
    explicit TDiskStorage(const QString& folder);
    const QString& Folder() const { return folder_; }

    HRESULT CreateStream(
        const char16_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2, IStream** stream) override;
    HRESULT OpenStream(
        const char16_t* name, void* reserved1, uint32_t mode, uint32_t reserved2, IStream** stream) override;
    // An existing folder is kept with its content when STGM_CREATE is given.
    HRESULT CreateStorage(
        const char16_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2, IStorage** storage) override;
    HRESULT OpenStorage(const char16_t* name, IStorage* priority, uint32_t mode, SNB exclude, uint32_t reserved,
        IStorage** storage) override;
    HRESULT CopyTo(uint32_t excludeCount, const ::IID* exclude, SNB excludeNames, IStorage* target) override;
    HRESULT MoveElementTo(const char16_t* name, IStorage* target, const char16_t* newName, uint32_t flags) override;
    HRESULT Commit(uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT EnumElements(uint32_t reserved1, void* reserved2, uint32_t reserved3, IEnumSTATSTG** enumerator) override;
    // Deletes a file; a folder is left as it is.
    HRESULT DestroyElement(const char16_t* name) override;
    HRESULT RenameElement(const char16_t* oldName, const char16_t* newName) override;
    // Sets the access and modification times; the file system keeps no settable creation time.
    HRESULT SetElementTimes(
        const char16_t* name, const FILETIME* created, const FILETIME* accessed, const FILETIME* written) override;
    HRESULT SetClass(REFCLSID clsid) override;
    HRESULT SetStateBits(uint32_t bits, uint32_t mask) override;
    HRESULT Stat(STATSTG* statStg, uint32_t flag) override;

private:
    // The path of a valid element name inside the folder; false for an invalid name.
    bool ElementPath(const char16_t* name, QString* path) const;

    QString folder_; // with a trailing "/"
};
