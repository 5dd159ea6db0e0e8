/*
 * Keeps a text list, outside the output folder, of the files that builds wrote into it, each with
 * its size and its modification time in nanoseconds. ListPath names the list by a SHA-256 of the
 * folder's canonical path. Read loads the list and Parse checks it, dropping the whole list on any
 * malformed line; Text and Write store it back. Builds ask IsAsBuilt about a path, and
 * StillAsBuilt narrows a list to the files that still stand unchanged, compared by lstat.
 */
#include "viewer/output/BuiltFiles.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/FileSync.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TempFiles.h"
#include "viewer/output/StagingMove.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QList>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

const QByteArray kFirstLine = "tessaro built files 1";
// Far above the list of any output.
constexpr int64_t kMaxListBytes = int64_t(16) << 20;

// The folder's path with every link resolved, which names its list whichever way it is reached.
QString CanonicalFolder(const QString& output)
{
    const QString canonical = QFileInfo(output).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path then
    // names the list instead.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(output).absoluteFilePath()) : canonical;
}

bool StatFile(const QString& path, struct stat& info)
{
    // This uses lstat, so a link is never taken for a regular file and never matches a listed
    // entry.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A relative path of the output: names between single slashes, none of them "." or "..".
bool IsRelativePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // A leading, trailing or doubled slash gives an empty name, so "/a", "a/" and "a//b" are all
    // refused.
    const QStringList names = path.split(u'/');
    for (const QString& name : names)
        if (name.isEmpty() || name == u"." || name == u"..")
            return false;
    return true;
}

// "<size> <time> <path>"; false when the line is none.
bool ParseLine(const QByteArray& line, QString& path, int64_t& size, int64_t& modified)
{
    const qsizetype first = line.indexOf(' ');
    // Example: "5 42 Images/a b.jpg" gives size 5, time 42 and the path "Images/a b.jpg"; any
    // space after the second one belongs to the path.
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second < 0)
        return false;
    bool sized = false;
    bool timed = false;
    size = line.left(first).toLongLong(&sized);
    modified = line.mid(first + 1, second - first - 1).toLongLong(&timed);
    path = QFile::decodeName(line.mid(second + 1));
    return sized && timed && size >= 0 && IsRelativePath(path);
}

// Whether output's file at path is a regular file of the listed size and modification time.
bool StandsAsListed(const QString& output, const QString& path, const std::pair<int64_t, int64_t>& listed)
{
    struct stat info { };
    return StatFile(output + path, info) && listed.first == int64_t(info.st_size)
        && SameModificationTime(listed.second, ModifiedNs(info));
}

} // namespace

QString TBuiltFiles::ListPath(const QString& output)
{
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(CanonicalFolder(output)), QCryptographicHash::Sha256);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tessaro/outputs/")
        + QString::fromLatin1(key.toHex());
}

TBuiltFiles TBuiltFiles::Read(const QString& output)
{
    TBuiltFiles files;
    QByteArray text;
    try {
        if (ReadRegularFile(ListPath(output), kMaxListBytes, text) != TRegularFileRead::rfRead)
            return files;
    } catch (const Exception&) {
        // A missing or unreadable list knows no file: the build asks, which loses nothing.
        return files;
    }
    if (!Parse(text, output, files))
        files.files_.clear();
    return files;
}

bool TBuiltFiles::Parse(const QByteArray& text, const QString& output, TBuiltFiles& files)
{
    QList<QByteArray> lines = text.split('\n');
    // Text that ends in "end\n" splits into a last empty element and "end", and both are removed
    // here. An empty list splits into header, folder, "end" and "", hence the minimum of 4. A list
    // written for another folder fails on the second line.
    if (lines.size() < 4 || lines.front() != kFirstLine || lines[1] != QFile::encodeName(CanonicalFolder(output))
        || lines.takeLast() != "" || lines.takeLast() != "end")
        return false;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QString path;
        int64_t size = 0;
        int64_t modified = 0;
        if (!ParseLine(lines[i], path, size, modified))
            return false;
        files.Add(path, size, modified);
    }
    return true;
}

QByteArray TBuiltFiles::Text(const QString& output) const
{
    QByteArray text = kFirstLine + '\n' + QFile::encodeName(CanonicalFolder(output)) + '\n';
    for (const auto& [path, state] : files_)
        text += QByteArray::number(qint64(state.first)) + ' ' + QByteArray::number(qint64(state.second)) + ' '
            + QFile::encodeName(path) + '\n';
    return text + "end\n";
}

bool TBuiltFiles::IsAsBuilt(const QString& output, const QString& path) const
{
    const auto [first, last] = files_.equal_range(path);
    // A path may stand more than once, and any listed size and time that match is enough.
    return std::any_of(first, last, [&](const auto& file) { return StandsAsListed(output, file.first, file.second); });
}

TBuiltFiles TBuiltFiles::StillAsBuilt(const QString& output) const
{
    TBuiltFiles still;
    for (const auto& [path, state] : files_)
        if (StandsAsListed(output, path, state))
            still.Add(path, state.first, state.second);
    return still;
}

void TBuiltFiles::Add(const QString& path, int64_t size, int64_t modified)
{
    const auto [first, last] = files_.equal_range(path);
    for (auto file = first; file != last; ++file)
        if (file->second == std::make_pair(size, modified))
            return;
    files_.emplace(path, std::make_pair(size, modified));
}

void TBuiltFiles::AddAsItStands(const QString& output, const QString& path)
{
    struct stat info { };
    if (StatFile(output + path, info))
        Add(path, int64_t(info.st_size), ModifiedNs(info));
}

int TBuiltFiles::Write(const QString& output, bool flushed) const
{
    const QString target = ListPath(output);
    if (!QDir().mkpath(QFileInfo(target).path()))
        return errno ? errno : EACCES;
    TReplacementFile file(target);
    if (const int error = file.Create(0600))
        return error;
    const QByteArray text = Text(output);
    if (const int error = WriteAll(file.Handle(), text.constData(), text.size()))
        return error;
    // With flushed, the data reaches the disk before Commit. Each step's error number ends Write
    // at once.
    if (const int error = flushed ? SyncFile(file.Handle()) : 0)
        return error;
    return file.Commit();
}
