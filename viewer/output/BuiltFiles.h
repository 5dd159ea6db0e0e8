#pragma once
// The files that complete builds of an output wrote into it, as they left them. A build replaces
// such a file without asking; any other file of a name it writes is the user's (their own picture
// "Images/IMG_0001.jpg" in the folder they chose), and the build asks before it replaces that.
//
// Tessaro keeps the list of each output folder among its own data ("tessaro/outputs/" in the
// user's data folder), named by the output folder's canonical path, so that nothing of it goes into
// the output, onto a disc or a web server. There the files are known by their size and modification
// time. An output moved or copied elsewhere has no list there: its next build asks once. The text:
// the line "tessaro built files 1", the output folder's path, then per file "<size> <modification
// time in ns> <relative path>", then "end". A file may stand twice: a build that is killed after the
// list was written is put back by the next one, and the list then still knows the files it
// replaced.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>

class TBuiltFiles {
public:
    // Where the list of output (an existing folder; ends in "/") is kept.
    static QString ListPath(const QString& output);

    // The list of output; empty where there is none, or none that can be read.
    static TBuiltFiles Read(const QString& output);
    // The list of output's path in the text; false when it is none.
    static bool Parse(const QByteArray& text, const QString& output, TBuiltFiles& files);
    QByteArray Text(const QString& output) const;

    // Whether output's file at the relative path is one a build wrote, still as it left it: a
    // regular file, not a link, of the size and modification time listed.
    bool IsAsBuilt(const QString& output, const QString& path) const;
    // The files of this list that still stand in output as they were left.
    TBuiltFiles StillAsBuilt(const QString& output) const;
    void Add(const QString& path, int64_t size, int64_t modified);
    // Adds output's file at the relative path as it stands now; nothing when it is no regular file.
    void AddAsItStands(const QString& output, const QString& path);
    bool IsEmpty() const { return files_.empty(); }

    // Keeps this as the list of output in place of the earlier one, when flushed on the disk before
    // it takes its name: 0, or the system's error number.
    int Write(const QString& output, bool flushed) const;

private:
    std::multimap<QString, std::pair<int64_t, int64_t>> files_; // path: size, modification time
};
