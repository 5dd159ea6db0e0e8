// The list of the files that builds wrote into an output, read from any text: a list that Parse
// accepts is written out by Text with every path it read, and that text reads back to a list that
// writes the same; every path it keeps lies inside the output, and the text is never taken as the
// list of another output.
//
// Input: the list's text; "@O" stands for the output folder's path, the second line of its list.

#include "viewer/output/BuiltFiles.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The file lines of a list's text that Parse accepted: between the folder's line and "end".
QList<QByteArray> FileLines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    return lines.mid(2, lines.size() - 4);
}

// What follows a file line's size and time.
QByteArray PathOf(const QByteArray& line)
{
    return line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1);
}

// Whether every path of a list's text is relative, with no ".." that leads out of the output.
bool PathsInside(const QByteArray& text)
{
    for (const QByteArray& line : FileLines(text)) {
        const QList<QByteArray> names = PathOf(line).split('/');
        for (const QByteArray& name : names)
            if (name.isEmpty() || name == "." || name == "..")
                return false;
    }
    return true;
}

// Whether the written text keeps the path of every file line of the text read, as a file name.
bool PathsKept(const QByteArray& read, const QByteArray& written)
{
    QSet<QByteArray> paths;
    for (const QByteArray& line : FileLines(written))
        paths.insert(PathOf(line));
    const QList<QByteArray> lines = FileLines(read);
    return std::all_of(lines.begin(), lines.end(),
        [&](const QByteArray& line) { return paths.contains(QFile::encodeName(QFile::decodeName(PathOf(line)))); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    const QString output = root.path() + "/out/";
    const QString other = root.path() + "/other/";
    QDir().mkpath(output);
    QDir().mkpath(other);
    const QByteArray folderLine = TBuiltFiles().Text(output).split('\n').value(1);

    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    text.replace("@O", folderLine);
    TBuiltFiles files;
    if (!TBuiltFiles::Parse(text, output, files))
        return 0;
    const QByteArray written = files.Text(output);
    TBuiltFiles again;
    if (!TBuiltFiles::Parse(written, output, again) || again.Text(output) != written)
        std::abort();
    if (!PathsInside(written) || !PathsKept(text, written))
        std::abort();
    TBuiltFiles elsewhere;
    if (TBuiltFiles::Parse(written, other, elsewhere))
        std::abort();
    return 0;
}
