// Puts back a move whose record the input makes, as a damaged or hand-edited record of a killed
// build holds it, into an output folder that holds a few entries of the user's and links that lead
// outside, from the output and from the killed build's folder. Putting back either succeeds or
// fails with a reason; it never touches anything outside the output folder, never brings an entry
// from there into it, and leaves the user's files in the output as they were: none of them is a
// new file of the build, the only kind that may leave the output.
//
// Input: an optional first byte 1, 2 or 3, which makes a link to the outside folder of the hidden
// folder's "replaced", of the killed build's "Images" or of its whole hidden folder; then the
// record's text, in which tokens name what really stands in the output, so that lines can match:
//   "@0" to "@7": the identity ("<device> <inode>") of one of the named entries below;
//   "#0" to "#7": its size and modification time ("<size> <time in ns>");
//   "@S": the identity of the killed build's folder itself, which makes identities hold.
#include "viewer/output/StagingMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kStaging[] = ".staging.tessaro-Fuzz0000/";
// Where the killed build's folder holds a link to the outside folder.
enum class TLayout { lDeepLink, lReplacedLink, lImagesLink, lMovingLink };
// The entries the user keeps in the output, with their bytes.
const std::pair<const char*, QByteArray> kUserFiles[] = {
    { "keep.txt", "the user's" },
    { "Images/notes.txt", "the user's notes" },
    { "Images/IMG_0001.jpg", QByteArray("\xff\xd8\xff\xe0 the user's photo") },
};
// The user's links into the outside folder, by the part of their target below it.
const std::pair<const char*, const char*> kUserLinks[] = { { "link", "" }, { "Images/up", "/Images" } };
// Their files' time, which nothing the build left has: no token's size and time matches a file of theirs.
constexpr int64_t kUserTimeNs = 1577836800123456789;
// What the outside folder holds: names that the record may name, below the links to it.
const std::pair<const char*, QByteArray> kOutsideFiles[] = {
    { "keep.txt", "outside" },
    { "Images/a.jpg", "outside a" },
    { "Images/b.jpg", "outside b" },
    { "Images/c.jpg", "outside c" },
};

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

bool Stat(const QString& path, struct stat& info)
{
    QString name = path;
    if (name.endsWith(u'/'))
        name.chop(1);
    return ::lstat(QFile::encodeName(name).constData(), &info) == 0;
}

QByteArray Identity(const QString& path)
{
    struct stat info { };
    if (!Stat(path, info))
        return "0 0";
    return QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino));
}

QByteArray SizeAndTime(const QString& path)
{
    struct stat info { };
    if (!Stat(path, info))
        return "0 0";
    return QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(qint64(ModifiedNs(info)));
}

// The user's files, and links of theirs that lead outside, one above entries the record may name.
void MakeUserEntries(const QString& out, const QString& outside)
{
    const timespec times[2] = { { kUserTimeNs / 1000000000, kUserTimeNs % 1000000000 },
        { kUserTimeNs / 1000000000, kUserTimeNs % 1000000000 } };
    for (const auto& [path, bytes] : kUserFiles) {
        Write(out + path, bytes);
        ::utimensat(AT_FDCWD, QFile::encodeName(out + path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    for (const auto& [path, target] : kUserLinks)
        QFile::link(outside + target, out + path);
}

// The output folder as a killed build and its user left it: in the killed build's hidden folder a
// file that a replaced one left and a made folder that never moved, which in lMovingLink stand
// outside, the killed build's folder linking to them.
void MakeOutput(const QString& out, const QString& outside, TLayout layout)
{
    const QString staging = out + kStaging;
    MakeUserEntries(out, outside);
    Write(out + "Images/a.jpg", "new a");
    Write(out + "Images/n.jpg", "new n");
    QDir().mkpath(out + "Images/sub");
    Write(staging + ".made-by-tessaro", "");
    if (layout == TLayout::lImagesLink) {
        QFile::link(outside + "/Images", staging + "Images");
    } else {
        Write(staging + "Images/a.jpg", "earlier a");
        Write(staging + "Images/b.jpg", "new b");
        Write(staging + "Images/IMG_0001.jpg", "\xff\xd8 built photo");
        QFile::link(outside + "/Images", staging + "Images/deep");
    }
    const QString moving = layout == TLayout::lMovingLink ? outside + "/moving/" : staging + ".moving/";
    if (layout == TLayout::lMovingLink)
        QFile::link(outside + "/moving", staging + ".moving");
    QDir().mkpath(moving + "folders/0");
    if (layout == TLayout::lReplacedLink)
        QFile::link(outside, moving + "replaced");
    else
        Write(moving + "replaced/Images/c.jpg", "earlier c");
}

// The record with its tokens put in, read in one pass so that what a token gives is never read as
// one.
QByteArray Record(const QByteArray& input, const QString& out)
{
    const QString staging = out + kStaging;
    // A new file swapped in, two folders of the output, the earlier file it swapped with, a new file
    // and a made folder that never moved, a new file that moved in, and a new file of the name of
    // the user's photo.
    const QString named[] = { out + "Images/a.jpg", out + "Images", out + "Images/sub", staging + "Images/a.jpg",
        staging + "Images/b.jpg", staging + ".moving/folders/0", out + "Images/n.jpg",
        staging + "Images/IMG_0001.jpg" };
    QByteArray text;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char token = i + 1 < input.size() ? input[i + 1] : 0;
        const int index = token - '0';
        if (input[i] == '@' && token == 'S') {
            text += Identity(staging);
        } else if ((input[i] == '@' || input[i] == '#') && index >= 0 && index < int(std::size(named))) {
            text += input[i] == '@' ? Identity(named[index]) : SizeAndTime(named[index]);
        } else {
            text += input[i];
            continue;
        }
        ++i;
    }
    return text;
}

// Every entry below folder (ends in "/"), by relative path, without following a link.
void Walk(const QString& folder, const QString& relative,
    const std::function<void(const QString&, const struct stat&)>& visit)
{
    const QStringList names
        = QDir(folder + relative).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = relative + name;
        struct stat info { };
        if (!Stat(folder + path, info))
            continue;
        visit(path, info);
        if (S_ISDIR(info.st_mode))
            Walk(folder, path + u'/', visit);
    }
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What stands below folder: each entry's kind, a file's bytes, a link's target.
std::map<QString, QByteArray> Snapshot(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    Walk(folder, QString(), [&](const QString& path, const struct stat& info) {
        if (S_ISREG(info.st_mode))
            entries[path] = "file " + Bytes(folder + path);
        else if (S_ISDIR(info.st_mode))
            entries[path] = "folder";
        else if (S_ISLNK(info.st_mode))
            entries[path] = "link " + QFile::encodeName(QFileInfo(folder + path).symLinkTarget());
        else
            entries[path] = "other " + QByteArray::number(uint(info.st_mode & S_IFMT));
    });
    return entries;
}

std::set<std::pair<dev_t, ino_t>> FileIdentities(const QString& folder)
{
    std::set<std::pair<dev_t, ino_t>> identities;
    Walk(folder, QString(), [&](const QString&, const struct stat& info) {
        if (S_ISREG(info.st_mode))
            identities.emplace(info.st_dev, info.st_ino);
    });
    return identities;
}

bool UserEntriesKept(const QString& out, const QString& outside)
{
    for (const auto& [path, bytes] : kUserFiles) {
        struct stat info { };
        if (!Stat(out + path, info) || !S_ISREG(info.st_mode) || Bytes(out + path) != bytes)
            return false;
    }
    for (const auto& [path, target] : kUserLinks)
        if (QFileInfo(out + path).symLinkTarget() != outside + target)
            return false;
    return true;
}

// Whether a file of the outside folder, by identity or by its bytes, stands anywhere in the output
// but as the record, whose bytes are the input's.
bool HoldsOutsideFile(const QString& out, const std::set<std::pair<dev_t, ino_t>>& outsideFiles)
{
    const QString record = QString::fromLatin1(kStaging) + ".moving/record";
    bool holds = false;
    Walk(out, QString(), [&](const QString& path, const struct stat& info) {
        if (S_ISREG(info.st_mode) && path != record
            && (outsideFiles.count({ info.st_dev, info.st_ino }) || Bytes(out + path).startsWith("outside")))
            holds = true;
    });
    return holds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    const QString out = root.path() + "/out/";
    const QString outside = root.path() + "/outside";
    QDir(out).removeRecursively();
    QDir(outside).removeRecursively();

    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TLayout layout = TLayout::lDeepLink;
    if (!input.isEmpty() && input[0] >= 1 && input[0] <= 3) {
        layout = TLayout(input[0]);
        input.remove(0, 1);
    }
    for (const auto& [path, bytes] : kOutsideFiles)
        Write(outside + u'/' + path, bytes);
    MakeOutput(out, outside, layout);
    Write(out + kStaging + ".moving/record", Record(input, out));
    const std::map<QString, QByteArray> outsideBefore = Snapshot(outside + u'/');
    const std::set<std::pair<dev_t, ino_t>> outsideFiles = FileIdentities(outside + u'/');

    const TStagingMoveResult result = RecoverInterruptedMoves(out, out + "staging");
    if (result.error != 0 && result.path.isEmpty())
        std::abort();
    if (Snapshot(outside + u'/') != outsideBefore)
        std::abort();
    if (!UserEntriesKept(out, outside) || HoldsOutsideFile(out, outsideFiles))
        std::abort();
    return 0;
}
