#pragma once
// The web gallery: a show turned into a static web site in a folder storage. The pictures go into
// "Images", the thumbnails into "Thumbs", each sub-folder of the style into a folder of its name,
// one page per slide into "Slides", the thumbnail index pages ("index.htm", index2.htm, ...; with
// frames "thumbnails.htm", thumbnails2.htm, ... and the frame set "index.htm") into the root.
// Each page is the style's template loaded into an HTML document and filled by element id.
//
// BuildWebGallery is the web-gallery deployer's task body and runs on its work thread; it keeps
// no state between calls. The page-name and colour helpers are pure and callable anywhere.

#include "foundation/documents/QvInterfaces.h"
#include "platform/storage/Storage.h"
#include "platform/vclgraphics/GraphicsTypes.h"

#include <QString>
#include <QStringList>

class TSlideShow;
class TWebGallerySettings;
class TNamingSettings;

// Template and page names of a style and a gallery.
inline constexpr const char* kThumbnailPageTemplate = "ThumbnailPage.htm";
inline constexpr const char* kThumbnailCellTemplate = "ThumbnailCell.htm";
inline constexpr const char* kSlidePageTemplate = "SlidePage.htm";
inline constexpr const char* kFrameSetTemplate = "FrameSet.htm";

// StylesFolder holds one folder per style (the program's "WebGallery" folder when empty). The
// style must be one of its sub-folders. The pictures and thumbnails are made together
// (WriteGalleryMedia) and report the progress from 0 to 100 %; the pages report nothing. A stop
// request raises EQvTerminateException, while media are made and between pages; what was written
// stays (the deployer writes into a staging folder and drops it).
void BuildWebGallery(IStorage* Storage, const TSlideShow* Show, const TWebGallerySettings* Settings,
    ITerminable* Task, const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming,
    const QString& StylesFolder = QString());

// The style folders below StylesFolder, sorted by name.
QStringList ListWebGalleryStyles(const QString& StylesFolder);

// "index.htm" for page 0, "index2.htm" for page 1, and so on.
QString AddPageSuffix(const QString& Name, int Page);
// The picture's name with ".htm" for its extension; "Slide%.2d.htm" of Index without a picture.
QString SlidePageName(const QString& FileName, int Index);
// Empty for clNone; one of the sixteen HTML colour names when it matches exactly; else "#RRGGBB".
QString ColorToHtml(TColor Color);
QString RemoveChar(const QString& Text, QChar Ch);
QString RemoveSpaces(const QString& Text);
// A relative link of percent-encoded UTF-8 segments joined by "/": every byte but ASCII letters,
// digits and "-._~" is escaped, so "#", "%", "?" and blanks in names reach the right file.
QString HtmlLink(const QStringList& Segments);
