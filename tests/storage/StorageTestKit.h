#pragma once
// Helpers of the storage tests: compound files on disk, whole-stream reads and writes, a listing
// of a storage tree, and the tools we did not write (python3-olefile, libgsf's gsf) as oracles.

#include "platform/storage/FileLockBytes.h"
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace storagetest {

ComPtr<IStorage> CreateCompoundFile(const QString& path);
ComPtr<IStorage> OpenCompoundFile(const QString& path, TFileLockBytesMode mode, uint32_t stgMode = 0x12);
// STG_E_* of opening, S_OK when it opens.
HRESULT TryOpenCompoundFile(const QString& path);

void WriteStream(IStorage* storage, const QString& name, const QByteArray& bytes);
QByteArray ReadStream(IStorage* storage, const QString& name);
ComPtr<IStorage> SubStorage(IStorage* storage, const QString& name, bool create);

// Every element under `storage`, one line each, sorted: "D path" for a storage, "S path size
// sha1" for a stream; path parts joined with "/".
QStringList Listing(IStorage* storage);
// The same listing as the oracle tools give it, and a line "ERROR ..." when the tool refuses the
// file. scripts/setup.sh installs both tools: a missing one fails the current test.
QStringList OlefileListing(const QString& path);
QStringList GsfListing(const QString& path);
// gsf lists an empty storage as an empty file: our listing in that form.
QStringList AsGsfListsIt(const QStringList& listing);

// A listing as one text, for readable test failures.
std::string Text(const QStringList& lines);

// Predictable bytes of a given length.
QByteArray Pattern(int length, int seed);
QString Utf16Name(const char16_t* name);

} // namespace storagetest
