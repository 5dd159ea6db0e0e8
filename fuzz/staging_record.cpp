// Puts back a move whose record the input makes, as a damaged or hand-edited record of a killed
// build holds it, into an output folder that holds a few entries of the user's and a link that
// leads outside. Putting back either succeeds or fails with a reason; it never touches anything
// outside the output folder.
//
// Input: the record's text. "@0" to "@5" stand for the identity ("<device> <inode>") of one of the
// entries below, so that lines can name what really stands there.
#include "viewer/output/StagingMove.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kStaging[] = ".staging.tessaro-Fuzz0000/";

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray Identity(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "0 0";
    return QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino));
}

// The output folder as a killed build and its user left it.
void MakeOutput(const QString& out, const QString& outside)
{
    const QString staging = out + kStaging;
    Write(out + "keep.txt", "the user's");
    Write(out + "Images/a.jpg", "new a");
    QDir().mkpath(out + "Images/sub");
    QFile::link(outside, out + "link");
    Write(staging + ".made-by-tessaro", "");
    Write(staging + "Images/a.jpg", "earlier a");
    Write(staging + "Images/b.jpg", "new b");
    Write(staging + ".moving/replaced/Images/c.jpg", "earlier c");
    QDir().mkpath(staging + ".moving/folders/0");
}

QByteArray Record(const uint8_t* data, size_t size, const QString& out)
{
    const QString staging = out + kStaging;
    const QString named[] = { out + "Images/a.jpg", out + "Images", out + "Images/sub", staging + "Images/a.jpg",
        staging + "Images/b.jpg", staging + ".moving/folders/0" };
    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int i = 0; i < 6; ++i)
        text.replace("@" + QByteArray::number(i), Identity(named[i]));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    const QString out = root.path() + "/out/";
    const QString outside = root.path() + "/outside";
    Write(outside + "/keep.txt", "outside");
    MakeOutput(out, outside);
    Write(out + kStaging + ".moving/record", Record(data, size, out));

    const TStagingMoveResult result = RecoverInterruptedMoves(out, out + "staging");
    if (result.error != 0 && result.path.isEmpty())
        std::abort();
    const QStringList left = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QFile kept(outside + "/keep.txt");
    if (left != QStringList { "keep.txt" } || !kept.open(QIODevice::ReadOnly) || kept.readAll() != "outside")
        std::abort();
    QDir(out).removeRecursively();
    return 0;
}
