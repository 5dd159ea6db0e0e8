#pragma once
// Document types on the Linux desktop: a shared-mime-info package per type, its icon in the
// hicolor theme, a desktop entry that opens it with the program, and the type's default
// application in mimeapps.list, all in the user's XDG folders. Commands are argument vectors quoted as the Desktop Entry rules require;
// nothing is ever a shell string. Main thread.

#include <QString>
#include <QStringList>

#include <vector>

struct TDesktopAction {
    QString Key;        // also the desktop action's id
    QString Name;       // menu text
    QString Arguments;  // arguments after the program path; "%f" stands for the file
};

struct TDesktopType {
    QString ClassKey;       // the registry class key; names the MIME type and the entry
    QString Description;
    QStringList Extensions; // without dots
    QString ProgramPath;
    std::vector<TDesktopAction> Actions;  // the first opens the file on a double click
    // The bytes of an icon file (".ico" or any picture Qt reads); each of its images goes into the
    // theme at its size. Empty: the desktop's generic icon.
    QByteArray IconData;
};

// "application/x-tessaro-" + the class key in lower case.
QString DesktopMimeType(const QString& ClassKey);
// The theme icon name of the type: its MIME type with "/" as "-".
QString DesktopIconName(const QString& ClassKey);
// The file name of the type's desktop entry ("tessaro-<class key in lower case>.desktop").
QString DesktopEntryName(const QString& ClassKey);
// One argument of an Exec line, quoted and escaped for the Desktop Entry format (the quoting
// rule, then the string rule, "%" doubled).
QString QuoteExecArgument(const QString& argument);

// Writes the package, the entry and the associations; returns the default application that
// mimeapps.list named for the type before ("" when none), for UnregisterDesktopType to restore.
QString RegisterDesktopType(const TDesktopType& Type);
// Removes exactly what RegisterDesktopType wrote; restores PreviousDefault when given.
void UnregisterDesktopType(const QString& ClassKey, const QString& PreviousDefault = QString());
