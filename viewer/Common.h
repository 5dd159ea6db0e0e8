#pragma once
// Helpers that start-up, the command line, the output builders and the editor share: program
// folders, version text, file-type registration, default settings, playing a show or album from
// plain files, and small utilities. GUI thread unless a function says otherwise; the folder,
// version and text helpers may be called from any thread.

#include "foundation/documents/QvInterfaces.h"
#include "platform/vcl/Classes.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <set>

class QBrush;
class QImage;
class QPainter;
class QRect;
class QWidget;
class TAlbum;
enum class TDocumentKind;
class TFilterGraphCollection;
class TSlideItem;
class TSlideShow;
class ITransitionLibraryList;

// The registry base key of the program's settings (current user).
inline const QString kRegistryBaseKey = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\");

// ---- Folders, files, versions --------------------------------------------------------------

// The real program file behind /proc/self/exe (a link's own name does not count).
QString GetApplicationExeName();
// Its folder with a trailing "/".
QString GetProgramFolder();
QString GetEffectsFolder();
QString GetEffectsIniFileName();
QString GetWebGalleryFolder();
QString GetHelpFileName();
void SetApplicationTitle();

// The version text the build stores in an ELF section of the program file; "" for a file
// without one (or one that is not a well-formed ELF file).
QString GetFileVersionText(const QString& FileName);
// The same from an open device holding the whole file.
QString ReadVersionText(QIODevice& File);
// The program file's version with only the chosen parts (0 major .. 3 build), joined by ".".
QString GetProgramVersion(const std::set<int>& Parts);
// The same from a given version text.
QString SelectVersionParts(const QString& VersionText, const std::set<int>& Parts);

QString AppendToFileExt(const QString& FileName, const QString& Suffix);
bool IsSlideShowFileName(const QString& FileName);
bool IsAlbumFileName(const QString& FileName);
// True when every string names an existing regular file; Index is the first that does not (-1).
bool AllFilesExist(const TStrings* List, int& Index, bool SkipEmpty);
// Folder + "/" + name of each entry that is not a folder (respectively is one), sorted by name.
void ListFolderFiles(const QString& Folder, TStrings* List);
void ListSubfolders(const QString& Folder, TStrings* List);
// Opens the folder in the desktop's file manager.
void ExploreFolder(const QString& Folder);
QString BackslashesToSlashes(const QString& S);

// ---- Registration, defaults, playing --------------------------------------------------------

// Registers (or removes) a document type of the program: the class registry and the desktop.
void RegisterFileType(const QString& Ext, bool Register, const QString& ProgID, const QString& Icon,
    const QString& Description);

void SaveDefaultSlideShowSettings(TSlideShow* Show);
void LoadDefaultSlideShowSettings(TSlideShow* Show);
void SaveDefaultAlbumSettings(TAlbum* Album);
void LoadDefaultAlbumSettings(TAlbum* Album);

void PlayShowDocument(const QString& Key, const TSlideShow* Show, ITransitionLibraryList* Libraries,
    const TFilterGraphCollection* FilterGraphs);
void PlayShowFile(const QString& Key, const QString& FileName, ITransitionLibraryList* Libraries,
    const TFilterGraphCollection* FilterGraphs);
void PlayAlbumDocument(const QString& Key, const TAlbum* Album, ITransitionLibraryList* Libraries,
    const TFilterGraphCollection* FilterGraphs);
// The document a start of the viewer names ("/play", a file set's program), read once and loaded
// into Show or Album by its content (LoadDocumentFile). A missing file, or one that is neither,
// gets its error box naming it as ShownName, and dkNone. A file too large for a document raises
// the document's own error.
TDocumentKind LoadStartDocument(const QString& FileName, const QString& ShownName, TSlideShow& Show, TAlbum& Album);

// ---- Utilities --------------------------------------------------------------------------------

QString FormatDuration(int Seconds, bool OmitZeroMinutes);
int CompareSlides(const TSlideItem* Item1, const TSlideItem* Item2, int Key, bool Descending);
QString GetSlideSelectionTitle(const QString& FileName, int Index, int Count);

// Sets Enabled of every child widget; with Recursive also of the children of each child (one
// further level only).
void EnableChildControls(QWidget* Control, bool Enabled, bool Recursive);
// Scrolls a scrollable widget (or one with a vertical scroll bar) by a line or a page.
void ScrollWinControl(QWidget* Control, bool Up, bool ByPage);
// Draws Bitmap into Rect; the pixels of its transparent colour (its bottom-left pixel) show
// Brush instead. With Inverted the colours are inverted first.
void DrawTransparentBitmap(QPainter* DC, const QBrush& Brush, const QRect& Rect, bool Inverted, const QImage& Bitmap);

// Maps a task's progress into the sub-range Lo..Hi of an overall progress. Called on the task's
// thread.
class TProgressProjector : public TObject {
public:
    const char* className() const override { return "TProgressProjector"; }
    TTaskProgressEvent OnProgress;
    int Lo = 0;
    int Hi = 100;
    // Forwards as stage 1 with the percent mapped (halves rounded to even).
    void HandleProgress(TObject* Sender, int Stage, uint8_t Percent, const QString& Text);
    TTaskProgressEvent Handler();
};
