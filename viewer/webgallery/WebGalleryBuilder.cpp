/*
 * Builds a web gallery into a storage from a slide show and a named style folder of HTML
 * templates. BuildWebGallery first fixes everything in a TGallery: the style folder, the grid, the
 * expanded captions, the stored picture and thumbnail names, and the slide page names. Only then
 * are pages written: one page per slide under "Slides", the thumbnail pages at the root, and, with
 * frames, a frame set "index.htm". Every page is reloaded from its template and filled by element
 * id, and the setters skip any element a style leaves out. CheckTerminated runs before each page,
 * so a task can stop the build between pages.
 */
#include "viewer/webgallery/WebGalleryBuilder.h"

#include "foundation/documents/SlideShow4.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "platform/html/HtmlDocument.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/GraphicsQt.h"
#include "viewer/Common.h"
#include "viewer/output/BuildReads.h"
#include "viewer/output/Deploy.h"
#include "viewer/webgallery/WebGalleryMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

const QString kImagesFolder = QStringLiteral("Images");
const QString kThumbsFolder = QStringLiteral("Thumbs");
const QString kSlidesFolder = QStringLiteral("Slides");
// Stands for a grid dimension that is not positive: everything in one row or one column.
constexpr int kUnlimitedCells = 4000;

// Everything the pages are filled from, fixed before the first page is written.
struct TGallery {
    const TWebGallerySettings* settings = nullptr;
    QString styleFolder;
    QString thumbnailBase;  // "index.htm" or "thumbnails.htm"
    int rows = 0;
    int columns = 0;
    // This is rows × columns; with both unlimited it is 16,000,000, so every thumbnail lands on
    // one page.
    int perPage = 0;
    QStringList pictures;    // stored names inside "Images", empty without a picture
    QStringList thumbs;      // stored names inside "Thumbs"
    QStringList captions;    // expanded
    QStringList slidePages;  // names inside "Slides"

    int SlideCount() const { return int(pictures.size()); }
    // Rounds up: 25 thumbnails at 12 per page give (25 + 11) / 12 = 3 pages, and no thumbnails
    // give 0.
    int ThumbnailPageCount() const { return (int(thumbs.size()) + perPage - 1) / perPage; }
    QString TemplatePath(const char* name) const { return styleFolder + QLatin1String(name); }
};

// ---- Element setters: each does nothing without an element of the right kind ---------------

THtmlNode Find(THtmlDocument& doc, const char* id, THtmlNode scope = nullptr)
{
    return doc.FindById(QLatin1String(id), scope);
}

void SetElementText(THtmlDocument& doc, const char* id, const QString& text, THtmlNode scope = nullptr)
{
    if (THtmlNode node = Find(doc, id, scope))
        doc.SetText(node, text, true);
}

void SetKindAttribute(THtmlDocument& doc, const char* id, THtmlKind kind, const char* name, const QString& value,
    THtmlNode scope = nullptr)
{
    // Only an element of the given kind takes the attribute, so an id placed on another kind of
    // element keeps its markup unchanged.
    THtmlNode node = Find(doc, id, scope);
    if (THtmlDocument::Kind(node) == kind)
        doc.SetAttribute(node, QLatin1String(name), value);
}

void SetAnchorHref(THtmlDocument& doc, const char* id, const QString& link, THtmlNode scope = nullptr)
{
    SetKindAttribute(doc, id, THtmlKind::Anchor, "href", link, scope);
}

void SetImageSrc(THtmlDocument& doc, const char* id, const QString& link, THtmlNode scope = nullptr)
{
    SetKindAttribute(doc, id, THtmlKind::Image, "src", link, scope);
}

void SetFrameSrc(THtmlDocument& doc, const char* id, const QString& link)
{
    SetKindAttribute(doc, id, THtmlKind::Frame, "src", link);
}

void SetElementStyle(THtmlDocument& doc, const char* id, const char* property, const QString& value,
    THtmlNode scope = nullptr)
{
    if (THtmlNode node = Find(doc, id, scope))
        doc.SetStyleProperty(node, QLatin1String(property), value);
}

void HideElement(THtmlDocument& doc, const char* id, THtmlNode scope = nullptr)
{
    SetElementStyle(doc, id, "display", QStringLiteral("none"), scope);
}

// ---- Page parts -------------------------------------------------------------------------------

void SetBanner(THtmlDocument& doc, const TWebGallerySettings* settings)
{
    doc.SetTitle(settings->SiteTitle());
    SetElementText(doc, "BannerSiteTitle", settings->SiteTitle());
    SetElementText(doc, "BannerAuthor", settings->Author());
    SetElementText(doc, "BannerContactInfo", settings->ContactInfo());
    SetElementText(doc, "BannerDate", settings->Date());
}

void ApplyElementColors(THtmlDocument& doc, const TWebElementColors* colors)
{
    // Without custom colours, the template's own style rules stand as they are.
    if (!colors->UseCustomColors())
        return;
    struct Rule {
        const char* selector;
        const char* property;
        TColor color;
    };
    const std::array<Rule, 6> rules = {{
        {".MainClass", "background-color", colors->Background()},
        {".MainClass", "color", colors->Text()},
        {"A", "color", colors->Link()},
        {"A:ACTIVE", "color", colors->ActiveLink()},
        {"A:VISITED", "color", colors->VisitedLink()},
        {".BannerClass", "background-color", colors->BannerBackground()},
    }};
    for (const Rule& rule : rules) {
        // No colour leaves the rule alone rather than writing an empty declaration.
        const QString value = ColorToHtml(rule.color);
        if (!value.isEmpty())
            doc.SetStyleRule(QLatin1String(rule.selector), QLatin1String(rule.property), value);
    }
}

void SavePage(THtmlDocument& doc, IStorage* storage, const QString& name)
{
    const QByteArray bytes = doc.Save();
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    // Rewinds the stream so that it is read from its first byte rather than from the end of what
    // was just written.
    stream.SetPosition(0);
    WriteStreamToStorage(storage, &stream, name);
}

// ---- Slide pages ------------------------------------------------------------------------------

// Every slide gets a page of its own: pages named after pictures first, so that a slide without
// picture ("Slide01.htm") never takes the page of a picture named Slide01; then the others.
QStringList AssignSlidePageNames(const QStringList& pictures)
{
    QStringList pages(pictures.size());
    TStringList sources;
    TStringList targets;
    for (const bool withPicture : {true, false}) {
        for (int i = 0; i < int(pictures.size()); ++i) {
            // The first pass skips slides without a picture and the second skips those with one.
            if (pictures[i].isEmpty() == withPicture)
                continue;
            // The slide index is the source key; the names given so far go with it, so each new
            // page name is made unique against them.
            const QString key = QString::number(i);
            pages[i] = MakeUniqueOutputName(key, SlidePageName(pictures[i], i), &sources, &targets, nullptr);
            sources.Add(key);
            targets.Add(pages[i]);
        }
    }
    return pages;
}

void FillSlidePage(THtmlDocument& doc, const TGallery& gallery, int i)
{
    const int count = gallery.SlideCount();
    if (gallery.pictures[i].isEmpty())
        HideElement(doc, "SlideImage");
    else
        SetImageSrc(doc, "SlideImage", HtmlLink({QStringLiteral(".."), kImagesFolder, gallery.pictures[i]}));
    SetBanner(doc, gallery.settings);
    SetElementText(doc, "SlideCaption", gallery.captions[i]);
    // The first slide has no previous link and the last has no next link; their anchors are hidden
    // rather than left pointing at the template's target.
    if (i > 0)
        SetAnchorHref(doc, "SlidePrevPageAnchor", HtmlLink({gallery.slidePages[i - 1]}));
    else
        HideElement(doc, "SlidePrevPageAnchor");
    if (i + 1 < count)
        SetAnchorHref(doc, "SlideNextPageAnchor", HtmlLink({gallery.slidePages[i + 1]}));
    else
        HideElement(doc, "SlideNextPageAnchor");
    // The thumbnail page that holds slide i: at 12 per page, slide 13 (i = 12) is on page 1, which
    // is "index2.htm".
    const QString thumbnailPage = AddPageSuffix(gallery.thumbnailBase, i / gallery.perPage);
    SetAnchorHref(doc, "SlideThumbnailsAnchor", HtmlLink({QStringLiteral(".."), thumbnailPage}));
    SetElementText(doc, "SlidePageNumber", QString::number(i + 1));
    SetElementText(doc, "SlidePageCount", QString::number(count));
    ApplyElementColors(doc, gallery.settings->ElementColors());
}

void WriteSlidePages(IStorage* slides, const TGallery& gallery, ITerminable* task)
{
    THtmlDocument doc;
    for (int i = 0; i < gallery.SlideCount(); ++i) {
        CheckTerminated(task);
        // The template is loaded again for each slide, because filling changes the document and
        // each page must start from the template.
        doc.LoadFromFile(gallery.TemplatePath(kSlidePageTemplate));
        FillSlidePage(doc, gallery, i);
        SavePage(doc, slides, gallery.slidePages[i]);
    }
}

// ---- Thumbnail pages --------------------------------------------------------------------------

// Ids inside a filled cell get the slide number, so that no id repeats on a page.
void NumberCellIds(THtmlDocument& doc, THtmlNode cell, int slideNumber)
{
    // For example, "ThumbnailImage" in the cell of slide 3 becomes "ThumbnailImage_3".
    for (THtmlNode node : THtmlDocument::Descendants(cell)) {
        const QString id = THtmlDocument::Attribute(node, QStringLiteral("id"));
        if (!id.isEmpty())
            doc.SetAttribute(node, QStringLiteral("id"), id + u'_' + QString::number(slideNumber));
    }
}

void FillThumbnailCell(THtmlDocument& doc, THtmlNode cell, const TGallery& gallery, int index)
{
    const TWebGallerySettings* settings = gallery.settings;
    const QString& thumb = gallery.thumbs[index];
    // A slide without a thumbnail has its image element hidden, but its anchors and caption are
    // still filled.
    if (thumb.isEmpty())
        HideElement(doc, "ThumbnailImage", cell);
    else
        SetImageSrc(doc, "ThumbnailImage", HtmlLink({kThumbsFolder, thumb}), cell);
    const QString slideLink = HtmlLink({kSlidesFolder, gallery.slidePages[index]});
    SetAnchorHref(doc, "ThumbnailImageAnchor", slideLink, cell);
    SetAnchorHref(doc, "ThumbnailCaptionAnchor", slideLink, cell);
    if (settings->ThumbnailInsertFileNames()) {
        // Without extensions, only the last suffix is cut: "P1.large.jpg" shows as "P1.large".
        const QString name = settings->ThumbnailInsertWithExtensions() ? thumb : QFileInfo(thumb).completeBaseName();
        SetElementText(doc, "ThumbnailCaptionAnchor", name, cell);
    }
    SetElementText(doc, "ThumbnailCaption", gallery.captions[index], cell);
    const TConvertSettings* thumbSize = settings->ThumbnailConvertSettings();
    // A size that is not positive leaves the template's cell width or height alone.
    if (thumbSize->ImageWidth() > 0)
        SetElementStyle(doc, "ThumbnailImageCell", "width", QStringLiteral("%1px").arg(thumbSize->ImageWidth()), cell);
    if (thumbSize->ImageHeight() > 0)
        SetElementStyle(doc, "ThumbnailImageCell", "height", QStringLiteral("%1px").arg(thumbSize->ImageHeight()), cell);
    // The ids are numbered last because every lookup above uses the template's unnumbered ids.
    NumberCellIds(doc, cell, index + 1);
}

// Fills the table from Index on, up to Rows rows of Columns cells; returns the next index.
int FillThumbnailTable(THtmlDocument& doc, const TGallery& gallery, const QByteArray& cellTemplate, int index)
{
    THtmlNode table = Find(doc, "ThumbnailTable");
    // Without a table, the index still moves one page forward, clamped to the count: at 12 per
    // page with 30 thumbnails, 24 gives min(36, 30) = 30.
    if (THtmlDocument::Kind(table) != THtmlKind::Table)
        return std::min(index + gallery.perPage, int(gallery.thumbs.size()));
    const int count = int(gallery.thumbs.size());
    for (int row = 0; row < gallery.rows && index < count; ++row) {
        THtmlNode tableRow = doc.AppendRow(table);
        // Cells stop at the last thumbnail, so the final page may end with a short row, and no
        // empty rows follow it.
        for (int column = 0; column < gallery.columns && index < count; ++column, ++index) {
            THtmlNode cell = doc.AppendCell(tableRow);
            // Each cell is parsed again from the same template bytes; a template that does not
            // parse stops the build and names the file.
            if (!doc.SetInnerHtml(cell, cellTemplate))
                throw EHtmlError(QStringLiteral("The thumbnail cell template cannot be read: %1")
                                     .arg(gallery.TemplatePath(kThumbnailCellTemplate)));
            FillThumbnailCell(doc, cell, gallery, index);
        }
    }
    return index;
}

void FillThumbnailPageLinks(THtmlDocument& doc, const TGallery& gallery, int page)
{
    const int pageCount = gallery.ThumbnailPageCount();
    if (page > 0)
        SetAnchorHref(doc, "ThumbnailPrevPageAnchor", HtmlLink({AddPageSuffix(gallery.thumbnailBase, page - 1)}));
    else
        HideElement(doc, "ThumbnailPrevPageAnchor");
    if (page + 1 < pageCount)
        SetAnchorHref(doc, "ThumbnailNextPageAnchor", HtmlLink({AddPageSuffix(gallery.thumbnailBase, page + 1)}));
    else
        HideElement(doc, "ThumbnailNextPageAnchor");
    SetElementText(doc, "ThumbnailPageNumber", QString::number(page + 1));
    SetElementText(doc, "ThumbnailPageCount", QString::number(pageCount));
}

QByteArray ReadCellTemplate(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EHtmlError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // The cell template is read once per build and then set into every cell.
    return HtmlTextToUtf8(file.readAll());
}

void WriteThumbnailPages(IStorage* root, const TGallery& gallery, ITerminable* task)
{
    const int pageCount = gallery.ThumbnailPageCount();
    // With no thumbnails, no page is written and the cell template is not read at all.
    if (pageCount == 0)
        return;
    const QByteArray cellTemplate = ReadCellTemplate(gallery.TemplatePath(kThumbnailCellTemplate));
    THtmlDocument doc;
    int index = 0;
    // The index runs across pages, so each page begins with the thumbnail that follows the last
    // one placed on the page before.
    for (int page = 0; page < pageCount; ++page) {
        CheckTerminated(task);
        doc.LoadFromFile(gallery.TemplatePath(kThumbnailPageTemplate));
        SetBanner(doc, gallery.settings);
        FillThumbnailPageLinks(doc, gallery, page);
        index = FillThumbnailTable(doc, gallery, cellTemplate, index);
        ApplyElementColors(doc, gallery.settings->ElementColors());
        SavePage(doc, root, AddPageSuffix(gallery.thumbnailBase, page));
    }
}

// This is written only with frames; the thumbnail pages are then named "thumbnails.htm",
// "thumbnails2.htm" and so on, which leaves "index.htm" free for the frame set.
void WriteFrameSet(IStorage* root, const TGallery& gallery, ITerminable* task)
{
    CheckTerminated(task);
    THtmlDocument doc;
    doc.LoadFromFile(gallery.TemplatePath(kFrameSetTemplate));
    doc.SetTitle(gallery.settings->SiteTitle());
    SetFrameSrc(doc, "ThumbnailFrame", HtmlLink({gallery.thumbnailBase}));
    // With no slides, the slide frame keeps the source its template gives it.
    if (gallery.SlideCount() > 0)
        SetFrameSrc(doc, "SlideFrame", HtmlLink({kSlidesFolder, gallery.slidePages[0]}));
    SavePage(doc, root, QStringLiteral("index.htm"));
}

// ---- Media ------------------------------------------------------------------------------------

// The caption of every slide with its macros expanded for the slide's own file.
QStringList ExpandCaptions(TSlideShow& show)
{
    QStringList captions;
    const int count = show.Count();
    for (int i = 0; i < count; ++i) {
        const TSlideItem* slide = show.Items(i);
        const QFileInfo info(slide->FileName());
        // A slide with no file name, or whose file is missing, expands its macros with a size and
        // date of 0.
        const bool exists = !slide->FileName().isEmpty() && info.exists();
        captions.append(ExpandCaptionMacros(slide->Caption(), slide->FileName(), exists ? info.size() : 0,
            exists ? QDateTimeToDateTime(info.lastModified()) : 0, i, count, 0));
    }
    return captions;
}

// Style resources keep the names the templates use them by.
void CopyStyleFolders(IStorage* root, const QString& styleFolder)
{
    const QDir dir(styleFolder);
    // Only direct subfolders are copied, and links to folders are not followed; files at the top
    // of the style folder, such as the templates, are not copied.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        ComPtr<IStorage> storage = CreateSubStorage(root, name);
        CopyFolderToStorage(storage.Get(), dir.filePath(name), nullptr);
    }
}

QString StyleFolderOf(const QString& stylesFolder, const QString& style)
{
    // An empty StylesFolder means the gallery folder returned by GetWebGalleryFolder.
    QString folder = stylesFolder.isEmpty() ? GetWebGalleryFolder() : stylesFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // Only a listed style: a name such as "../x" or "" reaches no other folder.
    if (!ListWebGalleryStyles(folder).contains(style))
        throw Exception(QStringLiteral("Web Gallery Style folder not found:\n\"%1\"").arg(folder + style));
    // The trailing "/" lets TemplatePath append a template's file name directly.
    return folder + style + u'/';
}

} // namespace

QStringList ListWebGalleryStyles(const QString& StylesFolder)
{
    // Returns the subfolder names, sorted by name; each one is a style that StyleFolderOf accepts.
    return QDir(StylesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString AddPageSuffix(const QString& Name, int Page)
{
    // Page 0 keeps the base name. Page n adds n + 1 before the last dot, so ("index.htm", 2) gives
    // "index3.htm", and a name without a dot gets the number at its end.
    if (Page <= 0)
        return Name;
    const qsizetype dot = Name.lastIndexOf(u'.');
    const QString number = QString::number(Page + 1);
    return dot < 0 ? Name + number : Name.left(dot) + number + Name.mid(dot);
}

QString SlidePageName(const QString& FileName, int Index)
{
    // Slide 7 gives "Slide07.htm" and slide 123 gives "Slide123.htm".
    if (FileName.isEmpty())
        return QStringLiteral("Slide%1.htm").arg(Index, 2, 10, QLatin1Char('0'));
    // A named slide takes its file part with the last extension replaced, so "Pics/P1.jpg" gives
    // "P1.htm".
    const QString name = LocalFilePart(FileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.left(dot)) + QStringLiteral(".htm");
}

QString ColorToHtml(TColor Color)
{
    // clNone gives an empty string, which ApplyElementColors takes as "leave this rule alone".
    if (Color == clNone)
        return {};
    // Only the 24 colour bits are compared and written.
    const TColor rgb = ColorToRGB(Color) & 0xFFFFFF;
    struct Named {
        const char* name;
        TColor value;  // blue in the high byte
    };
    static const std::array<Named, 16> names = {{
        {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
        {"Navy", 0x800000}, {"Purple", 0x800080}, {"Teal", 0x808000}, {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF}, {"Lime", 0x00FF00}, {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
    }};
    // The table is matched exactly, so 0x0000FF gives "Red" and 0x0000FE falls through to the hex
    // form.
    for (const Named& named : names)
        if (named.value == rgb)
            return QLatin1String(named.name);
    // For example, 0x3366CC gives red CC, green 66 and blue 33, and so "#CC6633".
    const int red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString RemoveChar(const QString& Text, QChar Ch) { return QString(Text).remove(Ch); }

QString RemoveSpaces(const QString& Text) { return RemoveChar(Text, u' '); }

// Each segment is encoded on its own, so a "/" or a space inside a name becomes %2F or %20, while
// the joins stay "/": {"..", "Images", "my pic.jpg"} gives "../Images/my%20pic.jpg".
QString HtmlLink(const QStringList& Segments)
{
    QStringList encoded;
    for (const QString& segment : Segments)
        encoded.append(QString::fromLatin1(segment.toUtf8().toPercentEncoding()));
    return encoded.join(u'/');
}

void BuildWebGallery(IStorage* Storage, const TSlideShow* Show, const TWebGallerySettings* Settings,
    ITerminable* Task, const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming,
    const QString& StylesFolder)
{
    TGallery gallery;
    gallery.settings = Settings;
    // An unlisted style throws here, before anything is written to the storage.
    gallery.styleFolder = StyleFolderOf(StylesFolder, Settings->Style());
    // The style's folder and templates are read, once or for every page.
    NoteBuildRead(gallery.styleFolder);
    for (const char* name : { kSlidePageTemplate, kThumbnailPageTemplate, kThumbnailCellTemplate, kFrameSetTemplate })
        NoteBuildRead(gallery.TemplatePath(name));
    gallery.thumbnailBase = Settings->UseFrames() ? QStringLiteral("thumbnails.htm") : QStringLiteral("index.htm");
    // A count that is not positive means no limit in that direction.
    gallery.columns = Settings->ThumbnailColumnCount() > 0 ? Settings->ThumbnailColumnCount() : kUnlimitedCells;
    gallery.rows = Settings->ThumbnailRowCount() > 0 ? Settings->ThumbnailRowCount() : kUnlimitedCells;
    gallery.perPage = gallery.rows * gallery.columns;

    // ExpandCaptions and WriteGalleryMedia take a non-const show, so they get a local one assigned
    // from Show.
    TSlideShow copy;
    copy.Assign(Show);
    gallery.captions = ExpandCaptions(copy);
    ComPtr<IStorage> images = CreateSubStorage(Storage, kImagesFolder);
    ComPtr<IStorage> thumbs = CreateSubStorage(Storage, kThumbsFolder);
    TGalleryMediaNames media
        = WriteGalleryMedia(images.Get(), thumbs.Get(), copy, Settings, Task, OnProgress, Naming);
    gallery.pictures = std::move(media.pictures);
    gallery.thumbs = std::move(media.thumbs);
    CopyStyleFolders(Storage, gallery.styleFolder);

    // The page names come from the stored picture names, so they are assigned after the media is
    // written. They must be known before any page is written, since the slide pages, thumbnail
    // pages and frame set all link to them.
    gallery.slidePages = AssignSlidePageNames(gallery.pictures);
    ComPtr<IStorage> slides = CreateSubStorage(Storage, kSlidesFolder);
    WriteSlidePages(slides.Get(), gallery, Task);
    WriteThumbnailPages(Storage, gallery, Task);
    if (Settings->UseFrames())
        WriteFrameSet(Storage, gallery, Task);
}
