/*
 * Registers a document type with the XDG desktop by writing files under the user's data and config
 * folders: a PNG icon per size in the hicolor theme, a shared-mime-info package, a hidden desktop
 * entry, and lines in mimeapps.list. RegisterDesktopType writes these and refreshes the MIME
 * database after the package is written. UnregisterDesktopType removes the same files and puts
 * back the earlier default. Every path is derived from the class key through DesktopMimeType,
 * DesktopIconName and DesktopEntryName, so both directions find the same files. TMimeApps loads
 * mimeapps.list as lines, edits one MIME type's line in a group and saves the file atomically.
 */
#include "platform/shell/DesktopTypes.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString MimeFolder() { return DataHome() + QStringLiteral("/mime"); }
QString PackagePath(const QString& classKey)
{
    // For example, the class key "Show" gives <data>/mime/packages/tessaro-show.xml.
    return MimeFolder() + QStringLiteral("/packages/tessaro-") + classKey.toLower() + QStringLiteral(".xml");
}
QString EntryPath(const QString& classKey)
{
    return DataHome() + QStringLiteral("/applications/") + DesktopEntryName(classKey);
}
QString MimeAppsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QString IconThemeFolder() { return DataHome() + QStringLiteral("/icons/hicolor"); }
QString IconPath(const QString& classKey, int size)
{
    // %1 appears twice, so size 48 gives the folder "48x48", and the file becomes
    // 48x48/mimetypes/application-x-tessaro-show.png.
    return IconThemeFolder() + QStringLiteral("/%1x%1/mimetypes/").arg(size) + DesktopIconName(classKey)
        + QStringLiteral(".png");
}

// Written as the documents are, so that a power cut never leaves a desktop file half written.
void WriteAtomically(const QString& path, const QByteArray& bytes)
{
    // The parent folders may not exist yet, for instance on a fresh account, so they are created
    // before the write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteFileAtomic(path, bytes);
}

void UpdateMimeDatabase()
{
    // Without the tool the package is still written; the MIME database simply stays as it was
    // until something rebuilds it.
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        return;
    QProcess::execute(QStringLiteral("update-mime-database"), { MimeFolder() });
}

// The square images of an icon file by size, the deepest colour of each size; an unreadable file
// gives none (the desktop then shows its generic icon).
std::map<int, QImage> IconImages(const QByteArray& data)
{
    std::map<int, QImage> images;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // imageCount can report 0 for formats that do not count their images, so at least one read is
    // always tried.
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        // The first image is read without a jump; a failed jump to a later image ends the scan.
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        // A non-square image cannot name a single size folder, so it is skipped.
        if (image.isNull() || image.width() != image.height())
            continue;
        QImage& kept = images[image.width()];
        // When a size appears twice, for example 32x32 at 8 bits and at 32 bits, the deeper one
        // (32 bits) is kept.
        if (kept.isNull() || image.depth() > kept.depth())
            kept = image;
    }
    return images;
}

// The theme's folder changes time, so that icon caches built before are no longer trusted.
void TouchIconTheme()
{
    ::utimensat(AT_FDCWD, QFile::encodeName(IconThemeFolder()).constData(), nullptr, 0);
}

void InstallIcons(const TDesktopType& type)
{
    const std::map<int, QImage> images = IconImages(type.IconData);
    for (const auto& [size, image] : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // An image that fails to encode as PNG leaves its size out without any report.
        if (image.save(&buffer, "PNG"))
            WriteAtomically(IconPath(type.ClassKey, size), png);
    }
    // The theme's time is changed only when at least one size was found to install.
    if (!images.empty())
        TouchIconTheme();
}

// Removes the type's icon at every size, and the size folders that held nothing else.
void RemoveIcons(const QString& classKey)
{
    const QString fileName = DesktopIconName(classKey) + QStringLiteral(".png");
    // Every direct subfolder of the theme is treated as a size folder, whatever its name.
    QDirIterator sizes(IconThemeFolder(), QDir::Dirs | QDir::NoDotAndDotDot);
    bool removed = false;
    while (sizes.hasNext()) {
        const QString sizeFolder = sizes.next();
        const QString icon = sizeFolder + QStringLiteral("/mimetypes/") + fileName;
        // Size folders that lack this icon, or whose icon cannot be removed, are left untouched.
        if (!QFileInfo(icon).isFile() || !QFile::remove(icon))
            continue;
        removed = true;
        // rmdir removes only empty folders, so folders that still hold other icons stay in place.
        QDir().rmdir(sizeFolder + QStringLiteral("/mimetypes"));
        QDir().rmdir(sizeFolder);
    }
    if (removed)
        TouchIconTheme();
}

QString XmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// Desktop string values: newlines and the like escaped.
QString StringValue(const QString& text)
{
    QString result;
    // A tab becomes backslash-t, a newline backslash-n, a carriage return backslash-r, and a
    // backslash becomes two backslashes; every other character passes through unchanged.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            result += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            result += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            result += QStringLiteral("\\r");
        else if (c == QLatin1Char('\\'))
            result += QStringLiteral("\\\\");
        else
            result += c;
    }
    return result;
}

QByteArray PackageText(const TDesktopType& type)
{
    // %1 is the MIME type and %2 the XML-escaped description.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                  "  <mime-type type=\"%1\">\n    <comment>%2</comment>\n"
                                  // Documents are INI text; a sniffed text file then still takes our
                                  // glob over a weaker one of another text type.
                                  "    <sub-class-of type=\"text/plain\"/>\n")
                       .arg(DesktopMimeType(type.ClassKey), XmlEscaped(type.Description));
    // The icon element is written only when there is icon data; with empty data, InstallIcons
    // finds no images to write.
    if (!type.IconData.isEmpty())
        text += QStringLiteral("    <icon name=\"%1\"/>\n").arg(DesktopIconName(type.ClassKey));
    for (const QString& ext : type.Extensions)
        text += QStringLiteral("    <glob pattern=\"*.%1\" weight=\"80\"/>\n").arg(XmlEscaped(ext));
    text += QStringLiteral("  </mime-type>\n</mime-info>\n");
    return text.toUtf8();
}

QString ExecLine(const TDesktopType& type, const TDesktopAction& action)
{
    // Only the program path is quoted here. The action's Arguments are inserted as they stand, so
    // field codes such as %f stay live.
    return QStringLiteral("Exec=") + QuoteExecArgument(type.ProgramPath) + QLatin1Char(' ') + action.Arguments
        + QLatin1Char('\n');
}

QByteArray EntryText(const TDesktopType& type)
{
    // NoDisplay hides the entry from menus; the entry is reached only through its MimeType line
    // and the mimeapps.list associations.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tessaro\nComment=%1\nMimeType=%2;\n"
                                  "NoDisplay=true\n")
                       .arg(StringValue(type.Description), DesktopMimeType(type.ClassKey));
    // The first action supplies the main Exec line, used for a double click; with no actions the
    // entry has no Exec line at all.
    if (!type.Actions.empty())
        text += ExecLine(type, type.Actions.front());
    QStringList ids;
    // Later actions are listed by key: keys "print" and "edit" give "Actions=print;edit;".
    for (size_t i = 1; i < type.Actions.size(); ++i)
        ids << type.Actions[i].Key;
    if (!ids.isEmpty())
        text += QStringLiteral("Actions=") + ids.join(QLatin1Char(';')) + QStringLiteral(";\n");
    for (size_t i = 1; i < type.Actions.size(); ++i) {
        text += QStringLiteral("\n[Desktop Action %1]\nName=%2\n").arg(type.Actions[i].Key, StringValue(type.Actions[i].Name));
        text += ExecLine(type, type.Actions[i]);
    }
    return text.toUtf8();
}

// mimeapps.list as lines; only the lines of one MIME type in its two association groups change.
class TMimeApps {
public:
    // A missing or unreadable file starts out as no lines, and Save then creates it.
    TMimeApps()
    {
        QFile file(MimeAppsPath());
        if (file.open(QIODevice::ReadOnly))
            lines_ = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Splitting text that ends in a newline yields a final empty string; dropping it stops
        // each load and save cycle from adding a blank line.
        if (!lines_.isEmpty() && lines_.back().isEmpty())
            lines_.removeLast();
    }

    // The value of mime's line in group ("" when none).
    QString Value(const QString& group, const QString& mime) const
    {
        QString current;
        for (const QString& line : lines_) {
            // A line starting with [ switches the current group. A value line counts only inside
            // the group asked for, and only when the MIME type is followed directly by =.
            if (line.startsWith(QLatin1Char('[')))
                current = line.trimmed();
            else if (current == group && line.startsWith(mime + QLatin1Char('=')))
                return line.mid(mime.size() + 1).trimmed();
        }
        return {};
    }

    // Replaces (or with an empty value removes) mime's line in group, adding the group when needed.
    void Set(const QString& group, const QString& mime, const QString& value)
    {
        QString current;
        int groupEnd = -1;
        // One pass drops every existing line for mime in the group and tracks groupEnd, the index
        // just after the group's last non-blank line. The new line therefore goes there, not after
        // trailing blank lines.
        for (int i = 0; i < lines_.size(); ++i) {
            const QString& line = lines_[i];
            if (line.startsWith(QLatin1Char('['))) {
                current = line.trimmed();
                if (current == group)
                    groupEnd = i + 1;
                continue;
            }
            if (current != group)
                continue;
            if (line.startsWith(mime + QLatin1Char('='))) {
                // i is stepped back so that the line which moves into this index is examined next.
                lines_.removeAt(i--);
                continue;
            }
            if (!line.trimmed().isEmpty())
                groupEnd = i + 1;
        }
        // An empty value only removes the line, and then drops the group if nothing else is left
        // in it.
        if (value.isEmpty()) {
            RemoveGroupIfEmpty(group);
            return;
        }
        // When the group has no header yet, one is appended at the end of the file and the line
        // goes right after it.
        if (groupEnd < 0) {
            lines_ << group;
            groupEnd = int(lines_.size());
        }
        lines_.insert(groupEnd, mime + QLatin1Char('=') + value);
    }

    // A group we emptied goes too, so that unregistering leaves the file as it was.
    void RemoveGroupIfEmpty(const QString& group)
    {
        qsizetype start = 0;
        // The header is matched by its trimmed text, and only its first occurrence.
        while (start < lines_.size() && lines_[start].trimmed() != group)
            ++start;
        if (start == lines_.size())
            return;
        qsizetype end = start + 1;
        while (end < lines_.size() && !lines_[end].startsWith(QLatin1Char('['))) {
            // Any non-blank line in the group keeps the group.
            if (!lines_[end].trimmed().isEmpty())
                return;
            ++end;
        }
        // Removes the header together with the blank lines after it, up to the next group.
        lines_.remove(start, end - start);
    }

    // One trailing newline is added, restoring the one the constructor stripped.
    void Save() const { WriteAtomically(MimeAppsPath(), (lines_.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()); }

private:
    QStringList lines_;
};

const QString kDefaults = QStringLiteral("[Default Applications]");
const QString kAdded = QStringLiteral("[Added Associations]");

} // namespace

QString DesktopMimeType(const QString& ClassKey)
{
    return QStringLiteral("application/x-tessaro-") + ClassKey.toLower();
}

QString DesktopIconName(const QString& ClassKey)
{
    // For example, "Show" gives "application-x-tessaro-show".
    return DesktopMimeType(ClassKey).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QString DesktopEntryName(const QString& ClassKey)
{
    return QStringLiteral("tessaro-") + ClassKey.toLower() + QStringLiteral(".desktop");
}

QString QuoteExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Then each % is doubled, because a single % starts a field code in an Exec line.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Last, the string escape doubles every backslash again. For example, /opt/$x becomes /opt/\$x
    // after quoting and "/opt/\\$x" in the file.
    return StringValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString RegisterDesktopType(const TDesktopType& Type)
{
    const QString mime = DesktopMimeType(Type.ClassKey);
    const QString entry = DesktopEntryName(Type.ClassKey);
    // The package has to be written before UpdateMimeDatabase runs, or the refresh would not
    // include the new type.
    InstallIcons(Type);
    WriteAtomically(PackagePath(Type.ClassKey), PackageText(Type));
    UpdateMimeDatabase();
    WriteAtomically(EntryPath(Type.ClassKey), EntryText(Type));
    TMimeApps apps;
    // A default that already names our own entry, with or without the trailing ;, is not worth
    // restoring, so it reads as none. Re-registering therefore returns "" instead of
    // tessaro-show.desktop;.
    QString previous = apps.Value(kDefaults, mime);
    if (previous == entry || previous == entry + QLatin1Char(';'))
        previous.clear();
    // Both groups name the entry; Set replaces any line the type already had there.
    apps.Set(kDefaults, mime, entry + QLatin1Char(';'));
    apps.Set(kAdded, mime, entry + QLatin1Char(';'));
    apps.Save();
    return previous;
}

void UnregisterDesktopType(const QString& ClassKey, const QString& PreviousDefault)
{
    const QString mime = DesktopMimeType(ClassKey);
    // The package is removed before the database refresh so that the type drops out of the
    // database.
    QFile::remove(PackagePath(ClassKey));
    UpdateMimeDatabase();
    RemoveIcons(ClassKey);
    QFile::remove(EntryPath(ClassKey));
    TMimeApps apps;
    // An empty PreviousDefault removes the line, and also the Default Applications group if it
    // ends up empty.
    apps.Set(kDefaults, mime, PreviousDefault);
    apps.Set(kAdded, mime, QString());
    apps.Save();
}
