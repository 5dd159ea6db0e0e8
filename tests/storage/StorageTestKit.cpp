#include "StorageTestKit.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace storagetest {

namespace {

// Copies the QString's UTF-16 units without a terminator; `c_str()` on the result then provides
// the terminated name the storage calls expect.
std::u16string Wide(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// Python script that lists every stream and storage of the file given as its argument, in the
// shared line format, sorted. Defects at DEFECT_INCORRECT level make olefile raise, so a malformed
// file fails the run instead of producing a listing.
const char* const kOlefileScript = R"(
import sys, hashlib, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
lines = []
for entry in ole.listdir(streams=True, storages=True):
    path = '/'.join(entry)
    if ole.get_type(entry) == olefile.STGTY_STREAM:
        data = ole.openstream(entry).read()
        lines.append('S %s %d %s' % (path, len(data), hashlib.sha1(data).hexdigest()))
    else:
        lines.append('D ' + path)
print('\n'.join(sorted(lines)))
)";

// Python script that drives the `gsf` tool. It skips the first output line and the root entry,
// treats a first column of `d` as a storage, and fetches each other entry's bytes with `gsf cat`
// so it can hash them.
const char* const kGsfScript = R"(
import sys, hashlib, subprocess
path = sys.argv[1]
listing = subprocess.run(['gsf', 'list', path], capture_output=True, check=True).stdout.decode()
lines = []
for line in listing.splitlines()[1:]:
    parts = line.split()
    if not parts or parts[-1] == '*root*':
        continue
    name = parts[-1]
    if parts[0] == 'd':
        lines.append('D ' + name)
    else:
        data = subprocess.run(['gsf', 'cat', path, name], capture_output=True, check=True).stdout
        lines.append('S %s %d %s' % (name, len(data), hashlib.sha1(data).hexdigest()))
print('\n'.join(sorted(lines)))
)";

// Debian's interpreter first: python3-olefile is installed for it.
QString PythonWith(const QString& module)
{
    // Tries the fixed path first, then a PATH lookup. The first interpreter that can import
    // `module` within 30 seconds is returned; an empty string means none could.
    for (const QString& candidate : { QStringLiteral("/usr/bin/python3"), QStringLiteral("python3") }) {
        const QString program = candidate.startsWith(u'/') ? candidate : QStandardPaths::findExecutable(candidate);
        if (program.isEmpty() || !QFile::exists(program))
            continue;
        QProcess process;
        process.start(program, { QStringLiteral("-c"), QStringLiteral("import ") + module });
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return program;
    }
    return {};
}

// Runs a script with `-c`, so `path` arrives as sys.argv[1]. A timeout or a non-zero exit comes
// back as a single "ERROR ..." line, so the comparing test fails with that message shown.
QStringList RunScript(const QString& python, const char* script, const QString& path)
{
    QProcess process;
    process.start(python, { QStringLiteral("-c"), QString::fromUtf8(script), path });
    if (!process.waitForFinished(120000))
        return { QStringLiteral("ERROR timeout") };
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitCode() != 0)
        return { QStringLiteral("ERROR ") + QString::fromUtf8(process.readAllStandardError()) };
    // Empty output gives an empty list, not a list holding one empty line, so it can equal the
    // listing of an empty storage.
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

} // namespace

QString Utf16Name(const char16_t* name)
{
    return QString::fromUtf16(name);
}

// Uses EXPECT rather than ASSERT: on failure it records the error and returns an empty pointer,
// and the caller carries on.
ComPtr<IStorage> CreateCompoundFile(const QString& path)
{
    ComPtr<ILockBytes> bytes;
    EXPECT_EQ(CreateFileLockBytes(path, TFileLockBytesMode::flbCreate, bytes.Receive()), S_OK);
    ComPtr<IStorage> storage;
    if (bytes) {
        EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), 0x1012, 0, storage.Receive()), S_OK);
    }
    return storage;
}

ComPtr<IStorage> OpenCompoundFile(const QString& path, TFileLockBytesMode mode, uint32_t stgMode)
{
    ComPtr<ILockBytes> bytes;
    EXPECT_EQ(CreateFileLockBytes(path, mode, bytes.Receive()), S_OK);
    ComPtr<IStorage> storage;
    if (bytes) {
        EXPECT_EQ(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, stgMode, nullptr, 0, storage.Receive()), S_OK);
    }
    return storage;
}

// Returns the HRESULT instead of checking it, for tests that expect the open to fail.
HRESULT TryOpenCompoundFile(const QString& path)
{
    ComPtr<ILockBytes> bytes;
    HRESULT hr = CreateFileLockBytes(path, TFileLockBytesMode::flbRead, bytes.Receive());
    if (FAILED(hr))
        return hr;
    ComPtr<IStorage> storage;
    return StgOpenStorageOnILockBytes(bytes.Get(), nullptr, 0x12, nullptr, 0, storage.Receive());
}

// ASSERT inside a void helper only ends this helper; the calling test keeps running with the
// failure recorded.
void WriteStream(IStorage* storage, const QString& name, const QByteArray& bytes)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(Wide(name).c_str(), 0x1012, 0, 0, stream.Receive()), S_OK) << name.toStdString();
    uint32_t written = 0;
    ASSERT_EQ(stream->Write(bytes.constData(), uint32_t(bytes.size()), &written), S_OK);
    ASSERT_EQ(written, uint32_t(bytes.size()));
}

// Sizes the buffer from Stat and reads the whole stream in one call. A short read shows up as a
// failed EXPECT, not as truncated data.
QByteArray ReadStream(IStorage* storage, const QString& name)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(storage->OpenStream(Wide(name).c_str(), nullptr, 0x10, 0, stream.Receive()), S_OK) << name.toStdString();
    if (!stream)
        return {};
    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    QByteArray bytes(qsizetype(stat.cbSize), 0);
    uint32_t read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), uint32_t(bytes.size()), &read), S_OK);
    EXPECT_EQ(read, uint32_t(bytes.size()));
    return bytes;
}

ComPtr<IStorage> SubStorage(IStorage* storage, const QString& name, bool create)
{
    ComPtr<IStorage> sub;
    const HRESULT hr = create ? storage->CreateStorage(Wide(name).c_str(), 0x1012, 0, 0, sub.Receive())
                              : storage->OpenStorage(Wide(name).c_str(), nullptr, 0x12, nullptr, 0, sub.Receive());
    EXPECT_EQ(hr, S_OK) << name.toStdString();
    return sub;
}

// Walks the tree depth first and sorts the lines, so the order in which elements are enumerated
// does not matter. For WriteSample, the result includes "D Images", "S Images/a.jpg 150000 <hash>"
// and "D Sounds".
QStringList Listing(IStorage* storage)
{
    QStringList lines;
    std::function<void(IStorage*, const QString&)> walk = [&](IStorage* at, const QString& prefix) {
        ComPtr<IEnumSTATSTG> elements;
        ASSERT_EQ(at->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
        STATSTG stat;
        uint32_t fetched = 0;
        while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
            const QString name = QString::fromUtf16(stat.pwcsName);
            // The name is copied before it is freed; the rest of `stat` is still used afterwards.
            FreeStatStgName(stat);
            const QString path = prefix + name;
            if (stat.type == STGTY_STREAM) {
                // Each stream's bytes are read back and their count checked against the enumerated
                // size, so the listing covers contents as well as names.
                const QByteArray bytes = ReadStream(at, name);
                EXPECT_EQ(uint64_t(bytes.size()), stat.cbSize);
                lines << QStringLiteral("S %1 %2 %3")
                             .arg(path)
                             .arg(bytes.size())
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
            } else {
                lines << QStringLiteral("D ") + path;
                ComPtr<IStorage> sub = SubStorage(at, name, false);
                if (sub)
                    walk(sub.Get(), path + u'/');
            }
        }
    };
    walk(storage, QString());
    lines.sort();
    return lines;
}

QStringList OlefileListing(const QString& path)
{
    const QString python = PythonWith(QStringLiteral("olefile"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "needs python3 with the olefile module (Debian package python3-olefile)";
        return { QStringLiteral("ERROR no olefile") };
    }
    return RunScript(python, kOlefileScript, path);
}

QStringList GsfListing(const QString& path)
{
    const QString python = PythonWith(QStringLiteral("subprocess"));
    if (python.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("gsf")).isEmpty()) {
        ADD_FAILURE() << "needs python3 and libgsf's gsf tool (Debian package libgsf-bin)";
        return { QStringLiteral("ERROR no gsf") };
    }
    return RunScript(python, kGsfScript, path);
}

// A "D" line with no other entry below its path is rewritten as a zero-length stream line, so a
// listing made here can be compared with GsfListing's. With the sample, "D Sounds" becomes an "S
// Sounds 0 ..." line.
QStringList AsGsfListsIt(const QStringList& listing)
{
    QStringList lines;
    for (const QString& line : listing) {
        // Drops the two-character prefix "S " or "D ", leaving the path.
        const QString path = line.mid(2);
        const bool emptyStorage = line.startsWith(u'D')
            && std::none_of(listing.begin(), listing.end(),
                [&](const QString& other) { return other.mid(2).startsWith(path + u'/'); });
        lines << (emptyStorage ? QStringLiteral("S %1 0 da39a3ee5e6b4b0d3255bfef95601890afd80709").arg(path) : line);
    }
    lines.sort();
    return lines;
}

std::string Text(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

QByteArray Pattern(int length, int seed)
{
    QByteArray bytes(length, 0);
    // The seed is mixed into the starting state. For example, seed 0 starts from state 1, so even
    // that seed does not produce all zeros.
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (int i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Shifting by 23 leaves 9 bits, and the char conversion keeps the low 8 of them, so each
        // byte is bits 23 to 30 of the state.
        bytes[i] = char(state >> 23);
    }
    return bytes;
}

} // namespace storagetest
