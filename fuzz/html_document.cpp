// Loads arbitrary bytes as a page template, fills it the way the gallery pages are filled (ids,
// rows and cells, a fragment, style properties and rules) and saves it: nothing may crash, leak or
// hang, and the saved page ends with CR LF.

#include "platform/html/HtmlDocument.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Fill(THtmlDocument& doc)
{
    doc.SetTitle(QStringLiteral("<b>&\"'"));
    if (THtmlNode caption = doc.FindById(QStringLiteral("SlideCaption")))
        doc.SetText(caption, QStringLiteral("a\r\n</td>"), true);
    if (THtmlNode image = doc.FindById(QStringLiteral("SlideImage"))) {
        doc.SetAttribute(image, QStringLiteral("src"), QStringLiteral("../Images/a%20b.jpg"));
        doc.SetStyleProperty(image, QStringLiteral("display"), QStringLiteral("none"));
    }
    THtmlNode table = doc.FindById(QStringLiteral("ThumbnailTable"));
    if (THtmlDocument::Kind(table) == THtmlKind::Table) {
        THtmlNode cell = doc.AppendCell(doc.AppendRow(table));
        doc.SetInnerHtml(cell, QByteArrayLiteral("<a id=\"ThumbnailImageAnchor\"><img alt=\"\"></a>"));
    }
    doc.SetStyleRule(QStringLiteral("A:VISITED"), QStringLiteral("color"), QStringLiteral("Red"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialized = (InitializeHtmlParser(), true);
    (void)initialized;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    THtmlDocument doc;
    doc.LoadFromBytes(bytes);
    Fill(doc);
    const QByteArray saved = doc.Save();
    if (!saved.endsWith("\r\n"))
        abort();
    return 0;
}
