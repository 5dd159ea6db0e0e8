#pragma once
// Shared pieces of the output tests: generated pictures and sounds, a show built from them, a
// stop flag, listings of a folder output, of a storage and of a compound file read by
// python3-olefile.

#include "foundation/documents/QvInterfaces.h"
#include "foundation/documents/SlideShow4.h"
#include "platform/storage/Storage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <functional>

namespace outputtest {

// A picture of one colour in the format the file's extension names (JPEG, PNG, BMP).
inline QString MakePicture(const QString& path, int w, int h, QRgb colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// A short 8-bit mono PCM WAV file of silence.
inline QString MakeWav(const QString& path, int samples = 800)
{
    return testsupport::WriteSilentWav(path, samples);
}

// A stop flag that a test sets, optionally once a number of checks have passed or at the first
// check that finds a condition holding (for builds that also check while they wait, as often as
// the wait takes).
class TTestTask final : public ComObject<ITerminable> {
public:
    void Terminate() override { stop_ = true; }
    bool Terminated() override
    {
        if (stopAfter_ >= 0 && checks_++ >= stopAfter_)
            stop_ = true;
        if (stopWhen_ && stopWhen_())
            stop_ = true;
        return stop_;
    }
    void StopAfter(int checks) { stopAfter_ = checks; }
    void StopWhen(std::function<bool()> condition) { stopWhen_ = std::move(condition); }

private:
    std::atomic<bool> stop_ { false };
    int stopAfter_ = -1;
    int checks_ = 0;
    std::function<bool()> stopWhen_;
};

// Every file below a folder, relative, with "\" between levels as a storage path is written.
inline QStringList ListFolder(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next()).replace(u'/', u'\\');
    names.sort();
    return names;
}

// Every stream of a storage and of its sub-storages, as ListFolder lists a folder.
inline QStringList ListStorage(IStorage* storage, const QString& prefix = QString())
{
    QStringList names;
    ComPtr<IEnumSTATSTG> elements;
    if (storage->EnumElements(0, nullptr, 0, elements.Receive()) != S_OK) {
        ADD_FAILURE() << "cannot list " << prefix.toStdString();
        return names;
    }
    STATSTG record {};
    uint32_t fetched = 0;
    while (elements->Next(1, &record, &fetched) == S_OK && fetched == 1) {
        const QString name = QString::fromUtf16(record.pwcsName);
        const bool isStream = record.type == STGTY_STREAM;
        FreeStatStgName(record);
        if (isStream) {
            names << prefix + name;
            continue;
        }
        ComPtr<IStorage> sub;
        if (storage->OpenStorage(name.toStdU16String().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                sub.Receive())
            != S_OK) {
            ADD_FAILURE() << "cannot open " << (prefix + name).toStdString();
            continue;
        }
        names << ListStorage(sub.Get(), prefix + name + u'\\');
    }
    names.sort();
    return names;
}

// Debian's interpreter, for which python3-olefile is installed.
inline QString Python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                   : QStringLiteral("python3");
}

// The streams of a compound file as "path\name size", one a line, sorted; read by
// python3-olefile. Empty with a failure when the tool fails.
inline QStringList ListCompoundFile(const QString& fileName)
{
    static const char* script = R"(import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
for e in sorted(ole.listdir(streams=True, storages=False)):
    print('\\'.join(e) + ' ' + str(ole.get_size('/'.join(e))))
)";
    QProcess python;
    python.start(Python(), { QStringLiteral("-c"), QString::fromUtf8(script), fileName });
    python.waitForFinished(60000);
    if (python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// One stream of a compound file read by python3-olefile.
inline QByteArray ReadCompoundStream(const QString& fileName, const QString& path)
{
    QProcess python;
    python.start(Python(),
        { QStringLiteral("-c"),
            QStringLiteral("import olefile, sys; sys.stdout.buffer.write(olefile.OleFileIO(sys.argv[1])"
                           ".openstream(sys.argv[2]).read())"),
            fileName, QString(path).replace(u'\\', u'/') });
    python.waitForFinished(60000);
    return python.readAllStandardOutput();
}

} // namespace outputtest
