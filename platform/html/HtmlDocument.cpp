/*
 * Loads HTML bytes into a libxml2 tree after turning them into UTF-8 (declared charset first, then
 * valid UTF-8, then Windows-1252), and lets callers find elements, replace texts, attributes,
 * inline style properties and rules of the first <style> element, and serialise the root again.
 * Each THtmlDocument owns one xmlDoc in doc_, and every load frees the previous tree, so nodes
 * handed out earlier die with it. Style sheets are edited as plain text: ParseRules records each
 * rule's body offsets, WithDeclaration rewrites one body, and the whole sheet goes back as a
 * single text node. Save first rewrites the charset declarations to UTF-8 so the markup matches
 * its bytes, then turns line ends into CR LF.
 */
#include "platform/html/HtmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <vector>

namespace {

// A cast only, no copy: the char text must outlive the libxml2 call that reads it.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// A null from libxml2, such as a missing attribute, becomes a null QString, which callers see as
// empty.
QString FromXml(const xmlChar* text) { return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString(); }

bool IsElement(xmlNodePtr node, const char* tag)
{
    // Names compare without case, so <IMG> matches "img"; text and comment nodes never match.
    return node && node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, X(tag)) == 0;
}

// Element children in document order, depth first, below `node`.
template <typename Visit>
xmlNodePtr FindElement(xmlNodePtr node, Visit&& visit)
{
    // The walk starts at the children, so `node` itself is never visited, and a null node gives
    // nullptr; a visitor returning true stops the whole walk at that element.
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (visit(child))
            return child;
        // Descending into a child before moving to its next sibling gives depth-first document
        // order.
        if (xmlNodePtr found = FindElement(child, visit))
            return found;
    }
    return nullptr;
}

void RemoveChildren(xmlNodePtr node)
{
    // Unlinking first moves node->children on to the next sibling; xmlFreeNode frees the child's
    // whole subtree.
    while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
}

// No network access while parsing, errors and warnings muted, and recovery so that malformed
// template markup still yields a tree.
const int kParseOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;

// Windows-1252 without depending on the platform's converters: Latin-1 except 0x80..0x9F.
QString FromWindows1252(const QByteArray& bytes)
{
    // Indexed by byte value minus 0x80, one entry for each byte from 0x80 to 0x9F.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    // Each byte becomes exactly one UTF-16 unit, so this reservation is the final size.
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Any other byte keeps its value as the code point, as in Latin-1; for example 0xE9
        // becomes U+00E9.
        text.append(value >= 0x80 && value < 0xA0 ? QChar(high[value - 0x80]) : QChar(value));
    }
    return text;
}

bool IsWindows1252Name(const QString& name)
{
    // Every name here is decoded by FromWindows1252; the lookup lower-cases the name first.
    static const QStringList names = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                                      "latin1", "us-ascii", "ascii"};
    return names.contains(name.toLower());
}

// The charset a <meta> element names (charset="..." or content="...; charset=..."), if any.
QString DeclaredCharset(const QByteArray& bytes)
{
    // The lazy [^>]*? reaches the first "charset" inside the tag, so both charset="x" and
    // content="text/html; charset=x" match; for content="text/html; charset=ISO-8859-1" the
    // capture is ISO-8859-1, ending at the closing quote.
    static const QRegularExpression meta(QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9._:-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the ASCII markup can be searched before the real
    // encoding is known.
    const QRegularExpressionMatch match = meta.match(QString::fromLatin1(bytes));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool IsValidUtf8(const QByteArray& bytes)
{
    // Stateless, so one call judges the whole buffer and nothing is kept for a later chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);  // the decoding happens on conversion
    return !decoder.hasError();
}

// Every line end (CR LF, CR, LF) as CR LF, with one after the last line.
QByteArray WithCrLf(const QByteArray& text)
{
    QByteArray result;
    // The extra sixteenth is room for lone CR or LF turning into two bytes, plus the final CR LF.
    result.reserve(text.size() + text.size() / 16 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR followed by LF is one line end, so the LF is skipped; "a\r\nb\nc\r" becomes
            // "a\r\nb\r\nc\r\n".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            result.append("\r\n");
        } else {
            result.append(c);
        }
    }
    // An empty input also comes out as a single "\r\n".
    if (!result.endsWith("\r\n"))
        result.append("\r\n");
    return result;
}

// --- Style sheets: rules found in the text of a <style> element ---

struct TStyleRule {
    // Trimmed, with comments removed; matching compares it through WithoutBlanks.
    QString selector;   // as written
    // Offsets into the text given to ParseRules; they no longer hold once that text changes.
    qsizetype bodyStart;  // just after "{"
    // text.mid(bodyStart, bodyEnd - bodyStart) is the body without braces; for an unclosed rule
    // this is the text's size.
    qsizetype bodyEnd;    // at "}"
};

// Drops every whitespace character, so "td.a, td.b" and "td.a,td.b" compare equal.
QString WithoutBlanks(const QString& text)
{
    QString result;
    for (QChar c : text)
        if (!c.isSpace())
            result.append(c);
    return result;
}

// Skips blanks, comments and the "<!--" / "-->" that hide a sheet from old browsers.
qsizetype SkipIgnorable(const QString& text, qsizetype i)
{
    for (;;) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? text.size() : end + 2;
        } else if (text.mid(i, 4) == QLatin1String("<!--")) {
            // The hiding markers are taken as bare tokens, only where a rule could begin.
            i += 4;
        } else if (text.mid(i, 3) == QLatin1String("-->")) {
            i += 3;
        } else {
            return i;
        }
    }
}

// Returns the ordinary rules in text order. A statement ending in ";" before any "{" (an @import)
// is skipped, and a block whose selector starts with "@" (such as @media) is skipped whole, nested
// rules included; "@media print { p { } } td { x: y }" gives only the td rule.
std::vector<TStyleRule> ParseRules(const QString& text)
{
    std::vector<TStyleRule> rules;
    qsizetype i = SkipIgnorable(text, 0);
    while (i < text.size()) {
        // The selector runs to "{"; comments inside it are dropped.
        QString selector;
        while (i < text.size() && text[i] != u'{' && text[i] != u';') {
            if (text.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
                i = end < 0 ? text.size() : end + 2;
                continue;
            }
            selector.append(text[i++]);
        }
        // Selector text with no "{" after it at the end of the sheet is dropped.
        if (i >= text.size())
            break;
        if (text[i] == u';') {  // an at-rule statement such as @import
            i = SkipIgnorable(text, i + 1);
            continue;
        }
        const qsizetype bodyStart = i + 1;
        // Counting depth finds the brace that closes this rule even when the body holds nested
        // blocks.
        int depth = 1;
        qsizetype j = bodyStart;
        for (; j < text.size() && depth > 0; ++j) {
            if (text[j] == u'{')
                ++depth;
            else if (text[j] == u'}')
                --depth;
        }
        // The loop stepped past the closing brace, so it sits at j - 1; for "p{a:b}" bodyStart is
        // 2, the loop ends at j = 6 and bodyEnd is 5.
        const qsizetype bodyEnd = depth == 0 ? j - 1 : text.size();
        if (!selector.trimmed().startsWith(u'@'))
            rules.push_back({selector.trimmed(), bodyStart, bodyEnd});
        // For an unclosed rule bodyEnd + 1 lies past the end, which ends the loop.
        i = SkipIgnorable(text, bodyEnd + 1);
    }
    return rules;
}

// A declaration list with one property set; other declarations keep their text.
QString WithDeclaration(const QString& body, const QString& property, const QString& value)
{
    // Splits on every ";". The first declaration of the property is replaced in place, later ones
    // are dropped, and a missing one is appended; " color: red; width: 5px " with width and 9px
    // gives " color: red; width: 9px; ", shaped to sit between braces.
    QStringList declarations;
    bool replaced = false;
    for (const QString& part : body.split(u';')) {
        const QString declaration = part.trimmed();
        if (declaration.isEmpty())
            continue;
        // The name is the text before the first ":", compared without case; the new declaration is
        // written with the property name as passed.
        const QString name = declaration.section(u':', 0, 0).trimmed();
        if (name.compare(property, Qt::CaseInsensitive) == 0) {
            if (!replaced)
                declarations.append(property + QStringLiteral(": ") + value);
            replaced = true;
        } else {
            declarations.append(declaration);
        }
    }
    if (!replaced)
        declarations.append(property + QStringLiteral(": ") + value);
    return QLatin1Char(' ') + declarations.join(QStringLiteral("; ")) + QLatin1String("; ");
}

// Values go into style text: nothing that could end a declaration, a rule or the element.
QString StyleValue(const QString& value)
{
    QString result;
    for (QChar c : value)
        if (c != u';' && c != u'{' && c != u'}' && c != u'<' && c != u'>' && c != u'"')
            result.append(c);
    return result;
}

} // namespace

// Called once, before any document exists, as the header requires.
void InitializeHtmlParser() { xmlInitParser(); }

QByteArray HtmlTextToUtf8(const QByteArray& bytes)
{
    // A declared charset other than UTF-8 wins. Windows-1252 names use the table here, other names
    // go to QStringDecoder, and an unknown name falls through to the UTF-8 check. A declared UTF-8
    // also goes through the check, so bytes that are not valid UTF-8 end up read as Windows-1252.
    const QString charset = DeclaredCharset(bytes);
    if (!charset.isEmpty() && charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0) {
        if (IsWindows1252Name(charset))
            return FromWindows1252(bytes).toUtf8();
        // QStringDecoder takes the encoding by name; an unsupported name makes it invalid.
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return QString(decoder.decode(bytes)).toUtf8();
    }
    // Valid UTF-8 is returned unchanged, without a copy into QString.
    if (IsValidUtf8(bytes))
        return bytes;
    return FromWindows1252(bytes).toUtf8();
}

// libxml2 reports to a handler of the calling thread; a document's own errors are not news.
static void IgnoreHtmlError(void*, const char*, ...) {}

THtmlDocument::THtmlDocument()
{
    // Set again for every document because these handlers belong to the calling thread; clearing
    // the structured handler leaves the no-op generic one to receive reports.
    xmlSetGenericErrorFunc(nullptr, IgnoreHtmlError);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

THtmlDocument::~THtmlDocument() { Clear(); }

void THtmlDocument::Clear()
{
    if (doc_)
        xmlFreeDoc(doc_);
    // Nulling doc_ makes a second call, from the destructor after a Clear, do nothing.
    doc_ = nullptr;
}

void THtmlDocument::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EHtmlError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromBytes(file.readAll());
}

void THtmlDocument::LoadFromBytes(const QByteArray& bytes)
{
    // Cleared first, so every THtmlNode taken from the old tree is invalid from here on, even if
    // the new parse fails.
    Clear();
    // The text reaches the parser as UTF-8 and is declared so, which makes it ignore <meta>.
    const QByteArray utf8 = HtmlTextToUtf8(bytes);
    doc_ = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kParseOptions);
    // An input that yields no document, such as empty bytes, still gets an empty one, and the next
    // step gives it an <html> root, so Root is non-null after any load.
    if (!doc_)
        doc_ = htmlNewDocNoDtD(nullptr, nullptr);
    if (!xmlDocGetRootElement(doc_))
        xmlDocSetRootElement(doc_, xmlNewDocNode(doc_, nullptr, X("html"), nullptr));
    // The encoding field is replaced so that the tree reports UTF-8 from now on; the old string is
    // freed first.
    if (doc_->encoding)
        xmlFree(const_cast<xmlChar*>(doc_->encoding));
    doc_->encoding = xmlStrdup(X("UTF-8"));
}

THtmlNode THtmlDocument::Root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

THtmlNode THtmlDocument::FindById(const QString& id, THtmlNode subtree) const
{
    if (!subtree)
        subtree = Root();
    if (!subtree)
        return nullptr;
    const QByteArray wanted = id.toUtf8();
    // xmlGetProp returns a copy the caller frees, once per visited element; the comparison is
    // exact, byte for byte and with case.
    auto hasId = [&](xmlNodePtr node) {
        xmlChar* value = xmlGetProp(node, X("id"));
        const bool equal = value && wanted == reinterpret_cast<const char*>(value);
        xmlFree(value);
        return equal;
    };
    // Checked here because FindElement only visits the elements below subtree.
    if (hasId(subtree))
        return subtree;
    return FindElement(subtree, hasId);
}

THtmlKind THtmlDocument::Kind(THtmlNode node)
{
    if (IsElement(node, "a"))
        return THtmlKind::Anchor;
    if (IsElement(node, "img"))
        return THtmlKind::Image;
    if (IsElement(node, "frame") || IsElement(node, "iframe"))
        return THtmlKind::Frame;
    if (IsElement(node, "table"))
        return THtmlKind::Table;
    return THtmlKind::Other;
}

QString THtmlDocument::TagName(THtmlNode node) { return node ? FromXml(node->name).toLower() : QString(); }

THtmlNode THtmlDocument::Parent(THtmlNode node) { return node ? node->parent : nullptr; }

std::vector<THtmlNode> THtmlDocument::Descendants(THtmlNode node)
{
    std::vector<THtmlNode> nodes;
    // The visitor always returns false, so the walk never stops early and `node` itself is not
    // included.
    FindElement(node, [&](xmlNodePtr element) {
        nodes.push_back(element);
        return false;
    });
    return nodes;
}

QString THtmlDocument::Text(THtmlNode node)
{
    // xmlNodeGetContent joins the text of all descendants into a new string the caller frees.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = FromXml(content);
    xmlFree(content);
    return text;
}

QString THtmlDocument::Attribute(THtmlNode node, const QString& name)
{
    xmlChar* value = xmlGetProp(node, X(name.toUtf8().constData()));
    const QString text = FromXml(value);
    xmlFree(value);
    return text;
}

void THtmlDocument::SetText(THtmlNode node, const QString& text, bool withBreaks)
{
    // Old children go first. Each line becomes a text node with a <br> between neighbouring lines,
    // and empty lines give no text node, so "a\n\nb" yields a, br, br, b. Without breaks a newline
    // stays inside the single text node.
    RemoveChildren(node);
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = withBreaks ? text.split(lineEnd) : QStringList{text};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            xmlAddChild(node, xmlNewDocNode(doc_, nullptr, X("br"), nullptr));
        if (!lines[i].isEmpty())
            xmlAddChild(node, xmlNewDocText(doc_, X(lines[i].toUtf8().constData())));
    }
}

void THtmlDocument::SetAttribute(THtmlNode node, const QString& name, const QString& value)
{
    // xmlSetProp stores the value as one text node: nothing in it is read as an entity.
    xmlSetProp(node, X(name.toUtf8().constData()), X(value.toUtf8().constData()));
}

QString THtmlDocument::StyleProperty(THtmlNode node, const QString& name)
{
    // The first declaration whose name matches without case wins; its value is everything after
    // the first ":", so "background: url(a:b)" gives "url(a:b)"; no match gives an empty text.
    for (const QString& part : Attribute(node, QStringLiteral("style")).split(u';')) {
        if (part.section(u':', 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return part.section(u':', 1).trimmed();
    }
    return {};
}

void THtmlDocument::SetStyleProperty(THtmlNode node, const QString& name, const QString& value)
{
    // The value loses its dangerous characters before going in. Trimming removes WithDeclaration's
    // leading space and trailing blank, so "width: 5px" plus display none becomes "width: 5px;
    // display: none;".
    const QString body = WithDeclaration(Attribute(node, QStringLiteral("style")), name, StyleValue(value));
    SetAttribute(node, QStringLiteral("style"), body.trimmed());
}

THtmlNode THtmlDocument::AppendRow(THtmlNode table)
{
    // Only direct children are looked at, and the last <tbody> wins; without one the row goes
    // straight into the table.
    xmlNodePtr parent = table;
    for (xmlNodePtr child = table->children; child; child = child->next)
        if (IsElement(child, "tbody"))
            parent = child;
    return xmlAddChild(parent, xmlNewDocNode(doc_, nullptr, X("tr"), nullptr));
}

THtmlNode THtmlDocument::AppendCell(THtmlNode row)
{
    return xmlAddChild(row, xmlNewDocNode(doc_, nullptr, X("td"), nullptr));
}

// The old children are removed even when parsing then fails, so a false result leaves the node
// empty; a blank fragment empties it and returns true.
bool THtmlDocument::SetInnerHtml(THtmlNode node, const QByteArray& fragment)
{
    RemoveChildren(node);
    if (fragment.trimmed().isEmpty())
        return true;
    xmlNodePtr list = nullptr;
    // The fragment is parsed as if it stood inside `node`, and the result comes back as a detached
    // sibling list in `list`.
    const xmlParserErrors result = xmlParseInNodeContext(node, fragment.constData(), static_cast<int>(fragment.size()),
                                                         kParseOptions, &list);
    if (result != XML_ERR_OK) {
        xmlFreeNodeList(list);
        return false;
    }
    while (list) {
        // Saved before unlinking, which clears the node's next pointer.
        xmlNodePtr next = list->next;
        xmlUnlinkNode(list);
        xmlAddChild(node, list);
        list = next;
    }
    return true;
}

THtmlNode THtmlDocument::Head()
{
    // Requires a loaded document, as Root is dereferenced; after any load it holds an <html>
    // element.
    xmlNodePtr root = Root();
    for (xmlNodePtr child = root->children; child; child = child->next)
        if (IsElement(child, "head"))
            return child;
    xmlNodePtr head = xmlNewDocNode(doc_, nullptr, X("head"), nullptr);
    // Only a direct <head> child counts; a new one becomes the first child of <html>.
    return root->children ? xmlAddPrevSibling(root->children, head) : xmlAddChild(root, head);
}

QString THtmlDocument::Title() const
{
    // The first <title> anywhere in document order, not only inside <head>.
    xmlNodePtr title = FindElement(Root(), [](xmlNodePtr node) { return IsElement(node, "title"); });
    return title ? Text(title) : QString();
}

void THtmlDocument::SetTitle(const QString& text)
{
    xmlNodePtr title = FindElement(Root(), [](xmlNodePtr node) { return IsElement(node, "title"); });
    if (!title)
        title = xmlAddChild(Head(), xmlNewDocNode(doc_, nullptr, X("title"), nullptr));
    SetText(title, text);
}

THtmlNode THtmlDocument::FirstStyleElement() const
{
    return FindElement(Root(), [](xmlNodePtr node) { return IsElement(node, "style"); });
}

QString THtmlDocument::StyleRule(const QString& selector) const
{
    // Only the first <style> element is searched, and rules nested in an at-rule block are never
    // found.
    xmlNodePtr style = FirstStyleElement();
    if (!style)
        return {};
    const QString text = Text(style);
    const QString wanted = WithoutBlanks(selector);
    for (const TStyleRule& rule : ParseRules(text))
        if (WithoutBlanks(rule.selector).compare(wanted, Qt::CaseInsensitive) == 0)
            return text.mid(rule.bodyStart, rule.bodyEnd - rule.bodyStart).trimmed();
    return {};
}

void THtmlDocument::SetStyleRule(const QString& selector, const QString& property, const QString& value)
{
    xmlNodePtr style = FirstStyleElement();
    if (!style) {
        // A missing sheet becomes <style type="text/css"> at the end of <head>.
        style = xmlAddChild(Head(), xmlNewDocNode(doc_, nullptr, X("style"), nullptr));
        xmlSetProp(style, X("type"), X("text/css"));
    }
    QString text = Text(style);
    const QString wanted = WithoutBlanks(selector);
    const QString cleanValue = StyleValue(value);
    bool found = false;
    for (const TStyleRule& rule : ParseRules(text)) {
        if (WithoutBlanks(rule.selector).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const QString body = text.mid(rule.bodyStart, rule.bodyEnd - rule.bodyStart);
        // Only the first matching rule changes; the loop stops here because the offsets of later
        // rules are stale after the replacement.
        text.replace(rule.bodyStart, rule.bodyEnd - rule.bodyStart, WithDeclaration(body, property, cleanValue));
        found = true;
        break;
    }
    if (!found) {
        // Before a closing "-->" that hides the sheet, else at the end.
        QString addition = QStringLiteral("%1 {%2}\n").arg(StyleValue(selector), WithDeclaration({}, property, cleanValue));
        const qsizetype hideEnd = text.lastIndexOf(QLatin1String("-->"));
        // Only when nothing but whitespace follows the last "-->" does the insertion go before it,
        // keeping the new rule inside the hiding comment.
        if (hideEnd >= 0 && text.mid(hideEnd + 3).trimmed().isEmpty())
            text.insert(hideEnd, addition);
        else
            text.append((text.isEmpty() || text.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + addition);
    }
    // The edited sheet replaces every former child of <style> as a single text node.
    RemoveChildren(style);
    xmlAddChild(style, xmlNewDocText(doc_, X(text.toUtf8().constData())));
}

// One charset declaration, naming UTF-8: the first <meta charset> or http-equiv Content-Type is
// rewritten and the others go; a page without one gets <meta charset> at the top of <head>.
void THtmlDocument::DeclareUtf8()
{
    std::vector<xmlNodePtr> declarations;
    FindElement(Root(), [&](xmlNodePtr node) {
        if (IsElement(node, "meta")) {
            // xmlHasProp finds the attribute even when its value is empty.
            const bool charset = xmlHasProp(node, X("charset")) != nullptr;
            const bool contentType =
                Attribute(node, QStringLiteral("http-equiv")).compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0;
            if (charset || contentType)
                declarations.push_back(node);
        }
        return false;
    });
    if (declarations.empty()) {
        xmlNodePtr head = Head();
        xmlNodePtr meta = xmlNewDocNode(doc_, nullptr, X("meta"), nullptr);
        xmlSetProp(meta, X("charset"), X("UTF-8"));
        // Placed before everything else in <head>, so the declaration comes first.
        if (head->children)
            xmlAddPrevSibling(head->children, meta);
        else
            xmlAddChild(head, meta);
        return;
    }
    xmlNodePtr first = declarations.front();
    // A <meta> carrying both charset and http-equiv keeps the charset form.
    if (xmlHasProp(first, X("charset")))
        xmlSetProp(first, X("charset"), X("UTF-8"));
    else
        xmlSetProp(first, X("content"), X("text/html; charset=UTF-8"));
    // Every later declaration is unlinked from the tree and freed with its subtree.
    for (size_t i = 1; i < declarations.size(); ++i) {
        xmlUnlinkNode(declarations[i]);
        xmlFreeNode(declarations[i]);
    }
}

// Saving changes the tree through DeclareUtf8; a second Save finds a single declaration and leaves
// it unchanged.
QByteArray THtmlDocument::Save()
{
    // Before any load there is nothing to write, and the result is empty.
    if (!doc_)
        return {};
    DeclareUtf8();
    // Without an encoder the buffer just gathers the bytes in memory.
    xmlOutputBufferPtr output = xmlAllocOutputBuffer(nullptr);
    if (!output)
        throw EOutOfResources(QStringLiteral("Out of memory"));
    // Only the root element is written, so a doctype or anything outside <html> is left out;
    // format 0 adds no indentation.
    htmlNodeDumpFormatOutput(output, doc_, Root(), "UTF-8", 0);
    xmlOutputBufferFlush(output);
    // The content is copied into the QByteArray before closing the buffer frees it.
    const QByteArray text(reinterpret_cast<const char*>(xmlOutputBufferGetContent(output)),
                          static_cast<qsizetype>(xmlOutputBufferGetSize(output)));
    xmlOutputBufferClose(output);
    return WithCrLf(text);
}
