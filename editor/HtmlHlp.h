#pragma once
// The binding of the help viewer. The help is a set of HTML pages in the program folder's "Help"
// folder, shown by whatever the desktop opens file URLs with. Binding finds the pages once; the
// call entry then opens a page. The binding stays for the rest of the run, a failed attempt leaves
// nothing bound, and the next request searches again. GUI thread only.

#include <QString>

// The call entry: opens the help file; false when nothing could open it.
using THtmlHelpProc = bool (*)(const QString& FileName);

// Null while nothing is bound.
extern THtmlHelpProc HtmlHelp;

// Path := the help's index page (GetHelpFileName, or the page set by SetHtmlHelpFileName); true
// when that file exists.
bool FindHtmlHelpLibrary(QString& Path);
bool IsHtmlHelpLoaded();
// Binds the viewer unless it is bound; true when bound afterwards.
bool LoadHtmlHelp();
// Releases the binding; true when nothing was bound or it was released.
bool UnloadHtmlHelp();
// The bound index page; empty while nothing is bound.
QString HtmlHelpFileName();

// Points the help at another index page (tests use pages of their own); empty restores the
// program's own.
void SetHtmlHelpFileName(const QString& FileName);
