#pragma once
// Asks the desktop's file manager to show the property sheet of files or a folder (the
// freedesktop FileManager1 service on the session bus). The request is sent without waiting;
// nothing happens when no file manager answers. GUI thread only.

#include <QStringList>

// Returns false when there is no session bus to ask (or nothing to show).
bool ShowItemProperties(const QStringList& paths);
// Asks the file manager to open the folders of the files with the files selected; false as above.
bool ShowItemsInFolder(const QStringList& paths);
