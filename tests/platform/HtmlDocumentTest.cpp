/*
 * Covers THtmlDocument, which parses HTML bytes into a node tree, edits text, attributes, inline
 * styles and style-sheet rules, and saves back to bytes. Most tests load, edit, and then either
 * inspect the saved bytes or save and reload through RoundTrip, so that values are checked after
 * escaping and re-parsing. Saved output is expected to start at the html element, be UTF-8 with
 * exactly one charset declaration, and use CRLF line ends. The fixture initialises the parser
 * before each test.
 */
#include "platform/html/HtmlDocument.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Holds one element of each kind the tests look up by id, plus a table with an explicit tbody.
const QByteArray kPage = "<html><head><title>T</title></head><body>"
                         "<p id=\"Caption\">x</p><a id=\"Link\" href=\"a.htm\">a</a>"
                         "<img id=\"Image\" src=\"x.jpg\" alt=\"\"><iframe id=\"Frame\" src=\"f.htm\"></iframe>"
                         "<table id=\"Table\"><tbody><tr><td>0</td></tr></tbody></table></body></html>";

class HtmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeHtmlParser(); }

    // Saves and loads again.
    void RoundTrip()
    {
        const QByteArray saved = doc.Save();
        // Replaces the tree with one parsed from the saved bytes. Tests look nodes up again
        // afterwards rather than reusing earlier handles.
        doc.LoadFromBytes(saved);
    }

    THtmlDocument doc;
};

// Markup characters, entity-like text, comment and CDATA delimiters, a script tag, non-ASCII text
// and CRLF. Each must come back unchanged after save and reload, both as text and as an attribute
// value.
const char* const kHostileTexts[] = {
    "<b>&\"'", "</td>", "<!--", "-->", "&amp; &lt; &#x41;", "Zoë ünï 日本 €", "line\r\nnext", "a'b\"c",
    "]]> <![CDATA[", "<script>alert(1)</script>",
};

TEST_F(HtmlDocumentTest, HostileTextsRoundTripAsTextAndAttributes)
{
    for (const char* raw : kHostileTexts) {
        const QString text = QString::fromUtf8(raw);
        // The page is reloaded for each text, so every case starts from the unedited page.
        doc.LoadFromBytes(kPage);
        doc.SetText(doc.FindById("Caption"), text);
        doc.SetAttribute(doc.FindById("Image"), "alt", text);
        doc.SetAttribute(doc.FindById("Link"), "title", text);
        doc.SetTitle(text);
        RoundTrip();
        EXPECT_EQ(THtmlDocument::Text(doc.FindById("Caption")), text) << raw;
        EXPECT_EQ(THtmlDocument::Attribute(doc.FindById("Image"), "alt"), text) << raw;
        EXPECT_EQ(THtmlDocument::Attribute(doc.FindById("Link"), "title"), text) << raw;
        EXPECT_EQ(doc.Title(), text) << raw;
        // Checks that the escaped text left the surrounding structure as it was.
        EXPECT_EQ(THtmlDocument::Kind(doc.FindById("Table")), THtmlKind::Table) << "structure kept for " << raw;
    }
}

TEST_F(HtmlDocumentTest, LineBreaksBecomeBrElements)
{
    doc.LoadFromBytes(kPage);
    // The third argument turns CRLF, LF and a lone CR each into one br. The rest is still escaped,
    // so "<four>" is saved as &lt;four&gt;.
    doc.SetText(doc.FindById("Caption"), "one\r\ntwo\nthree\r<four>", true);
    const QByteArray saved = doc.Save();
    EXPECT_TRUE(saved.contains("<p id=\"Caption\">one<br>two<br>three<br>&lt;four&gt;</p>")) << saved.constData();
}

TEST_F(HtmlDocumentTest, KindsAndIdsInsideSubtrees)
{
    doc.LoadFromBytes(kPage);
    EXPECT_EQ(THtmlDocument::Kind(doc.FindById("Link")), THtmlKind::Anchor);
    EXPECT_EQ(THtmlDocument::Kind(doc.FindById("Image")), THtmlKind::Image);
    EXPECT_EQ(THtmlDocument::Kind(doc.FindById("Frame")), THtmlKind::Frame);
    EXPECT_EQ(THtmlDocument::Kind(doc.FindById("Caption")), THtmlKind::Other);
    EXPECT_EQ(doc.FindById("Missing"), nullptr);

    // Cells filled from one template repeat their ids: each is found inside its own cell.
    THtmlNode table = doc.FindById("Table");
    // The row goes into the existing tbody. The next test covers a table without one.
    THtmlNode row = doc.AppendRow(table);
    EXPECT_EQ(THtmlDocument::TagName(THtmlDocument::Parent(row)), "tbody");
    THtmlNode cells[2];
    for (int i = 0; i < 2; ++i) {
        cells[i] = doc.AppendCell(row);
        // Every cell receives the same ids, Cap and Img.
        ASSERT_TRUE(doc.SetInnerHtml(cells[i], "<span id=\"Cap\">é</span><img id=\"Img\" alt=\"\">"));
        // The second argument limits the search to that subtree, so each cell's own Cap is set.
        doc.SetText(doc.FindById("Cap", cells[i]), QString::number(i));
    }
    EXPECT_EQ(THtmlDocument::Text(doc.FindById("Cap", cells[1])), "1");
    // Without a scope, the first match in document order is found, which is cell 0's.
    EXPECT_EQ(THtmlDocument::Text(doc.FindById("Cap")), "0");
    RoundTrip();
    // "001" is the original cell's "0" followed by the new cells' "0" and "1". The images add no
    // text.
    EXPECT_EQ(THtmlDocument::Text(doc.FindById("Table")), "001");
}

TEST_F(HtmlDocumentTest, RowsGoIntoTheTableWithoutTbody)
{
    doc.LoadFromBytes("<table id=\"T\"></table>");
    THtmlNode row = doc.AppendRow(doc.FindById("T"));
    doc.SetText(doc.AppendCell(row), "c");
    EXPECT_TRUE(doc.Save().contains("<table id=\"T\"><tr><td>c</td></tr></table>"));
}

TEST_F(HtmlDocumentTest, StylePropertiesKeepTheOthers)
{
    doc.LoadFromBytes("<div id=\"D\" style=\"color: red; DISPLAY: block\"></div>");
    THtmlNode div = doc.FindById("D");
    // Property names match without regard to case: DISPLAY is replaced rather than duplicated,
    // width is appended, and color is kept.
    doc.SetStyleProperty(div, "display", "none");
    doc.SetStyleProperty(div, "width", "100px");
    RoundTrip();
    div = doc.FindById("D");
    EXPECT_EQ(THtmlDocument::StyleProperty(div, "display"), "none");
    EXPECT_EQ(THtmlDocument::StyleProperty(div, "width"), "100px");
    EXPECT_EQ(THtmlDocument::StyleProperty(div, "color"), "red");
}

TEST_F(HtmlDocumentTest, StyleRulesFoundWithoutBlanksOrCase)
{
    doc.LoadFromBytes("<html><head><style type=\"text/css\"><!--\n/* a:visited {color: x} */\n"
                      "A : Visited { color: green; font-weight: bold }\n.MainClass{}\n--></style>"
                      "<style>.Other{}</style></head><body></body></html>");
    doc.SetStyleRule("a:visited", "color", "Red");
    doc.SetStyleRule(".mainclass", "background-color", "#C1C0C0");
    // A selector that is absent is appended to the first sheet, on its own CRLF-ended line before
    // the closing comment marker.
    doc.SetStyleRule(".BannerClass", "color", "Blue");
    RoundTrip();
    // Only color was replaced. The declarations come back as "name: value;" pairs separated by
    // single spaces.
    EXPECT_EQ(doc.StyleRule("A:VISITED"), "color: Red; font-weight: bold;");
    EXPECT_EQ(doc.StyleRule(".MainClass"), "background-color: #C1C0C0;");
    EXPECT_EQ(doc.StyleRule(".BannerClass"), "color: Blue;");
    const QByteArray saved = doc.Save();
    EXPECT_TRUE(saved.contains("/* a:visited {color: x} */")) << "comments stay";
    EXPECT_TRUE(saved.contains(".BannerClass { color: Blue; }\r\n--></style>")) << saved.constData();
    EXPECT_TRUE(saved.contains("<style>.Other{}</style>")) << "only the first sheet changes";
}

TEST_F(HtmlDocumentTest, StyleElementAddedToHeadWhenMissing)
{
    doc.LoadFromBytes("<html><body><p>x</p></body></html>");
    // The page has no head, so one is created, holding a style element placed before body.
    doc.SetStyleRule("A", "color", "Lime");
    const QByteArray saved = doc.Save();
    EXPECT_TRUE(saved.contains("<head>")) << saved.constData();
    EXPECT_TRUE(saved.contains("<style type=\"text/css\">A { color: Lime; }")) << saved.constData();
    EXPECT_LT(saved.indexOf("<style"), saved.indexOf("<body")) << saved.constData();
}

TEST_F(HtmlDocumentTest, OneUtf8DeclarationAndTheRightBytes)
{
    struct Case {
        const char* name;
        QByteArray page;
        QByteArray declaration;
    };
    const QByteArray e1252 = "caf\xE9 \x80";  // é and € in Windows-1252
    const QByteArray utf8 = "caf\xC3\xA9 \xE2\x82\xAC";
    // Whatever the declared or missing charset, the title is re-encoded as UTF-8. A lone
    // http-equiv declaration keeps its form, while a page with both kinds ends up with only meta
    // charset. Windows-1252 bytes without a declaration are still decoded as Windows-1252.
    const Case cases[] = {
        {"meta charset", "<html><head><meta charset=\"windows-1252\"><title>" + e1252 + "</title></head></html>",
         "<meta charset=\"UTF-8\">"},
        {"http-equiv", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><title>" +
                           e1252 + "</title></head></html>",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"},
        {"both", "<html><head><meta charset=\"windows-1252\"><meta http-equiv=\"content-type\" "
                 "content=\"text/html; charset=windows-1252\"><title>" + e1252 + "</title></head></html>",
         "<meta charset=\"UTF-8\">"},
        {"none, not UTF-8", "<html><head><title>" + e1252 + "</title></head></html>", "<meta charset=\"UTF-8\">"},
        {"none, UTF-8", "<html><head><title>" + utf8 + "</title></head></html>", "<meta charset=\"UTF-8\">"},
        {"utf-8 declared", "<html><head><meta charset=\"utf-8\"><title>" + utf8 + "</title></head></html>",
         "<meta charset=\"UTF-8\">"},
    };
    for (const Case& c : cases) {
        doc.LoadFromBytes(c.page);
        const QByteArray saved = doc.Save();
        EXPECT_TRUE(saved.contains("<title>" + utf8 + "</title>")) << c.name << ": " << saved.constData();
        // A count of one also rules out a leftover second declaration of the other kind.
        EXPECT_EQ(saved.count("charset"), 1) << c.name << ": " << saved.constData();
        EXPECT_TRUE(saved.contains(c.declaration)) << c.name << ": " << saved.constData();
    }
}

TEST_F(HtmlDocumentTest, SavesTheHtmlElementWithCrLf)
{
    // Mixes LF, CR and CRLF, and begins with a doctype.
    doc.LoadFromBytes("<!DOCTYPE html>\n<html>\r<head>\r\n<title>t</title></head>\n<body>\n<pre>a\nb\rc</pre>"
                      "</body></html>");
    const QByteArray saved = doc.Save();
    // The doctype is not saved. Output begins at html.
    EXPECT_TRUE(saved.startsWith("<html>")) << saved.constData();
    EXPECT_TRUE(saved.endsWith("</html>\r\n")) << saved.constData();
    // Together with the next line, this means every LF and every CR in the output is part of a
    // CRLF pair, including inside pre.
    EXPECT_EQ(saved.count('\n'), saved.count("\r\n"));
    EXPECT_EQ(saved.count('\r'), saved.count("\r\n"));
    EXPECT_TRUE(saved.contains("<pre>a\r\nb\r\nc</pre>")) << saved.constData();
}

TEST_F(HtmlDocumentTest, UnreadableTemplateRaises)
{
    testsupport::Sandbox sandbox;
    // A file that cannot be read raises, whereas loading bytes never does.
    EXPECT_THROW(doc.LoadFromFile(sandbox.FilePath("missing.htm")), EHtmlError);
    // Anything at all loads into some document.
    doc.LoadFromBytes(QByteArray("\0\xff<<<", 6));
    EXPECT_NE(doc.Root(), nullptr);
    EXPECT_TRUE(doc.Save().endsWith("\r\n"));
}

} // namespace
