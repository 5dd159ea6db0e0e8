#pragma once
// The HTML document object of the web-gallery pages, on libxml2's HTML parser and serialiser.
//
// A page is made by loading a template, finding elements by their id inside a subtree, setting
// texts, attributes, style properties and style-sheet rules, and saving the <html> element. Texts
// always enter as text nodes and attribute values, never as markup; only a fragment handed to
// SetInnerHtml is parsed.
//
// Threads: InitializeHtmlParser runs once on the main thread before any document exists. A
// document, and every node taken from it, stays on the thread that made it.

#include "platform/vcl/SysUtils.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct _xmlDoc;
struct _xmlNode;

// An element of a THtmlDocument; valid until the document loads another page or dies.
using THtmlNode = _xmlNode*;

TESSARO_DECLARE_EXCEPTION(EHtmlError, Exception);

enum class THtmlKind { Other, Anchor, Image, Frame, Table };

// Sets libxml2 up for the whole process; called once from main, before threads use documents.
void InitializeHtmlParser();

class THtmlDocument {
public:
    THtmlDocument();
    ~THtmlDocument();
    THtmlDocument(const THtmlDocument&) = delete;
    THtmlDocument& operator=(const THtmlDocument&) = delete;

    // Replaces the document. Without a declared charset the bytes are UTF-8 when they are valid
    // UTF-8, else Windows-1252. Nothing is fetched from the network. EHtmlError when the file
    // cannot be read.
    void LoadFromFile(const QString& fileName);
    void LoadFromBytes(const QByteArray& bytes);

    // The <html> element; nullptr before a load.
    THtmlNode Root() const;
    // The first element with this id inside subtree (the whole document when subtree is null),
    // found by a walk: cells filled from one template repeat their ids.
    THtmlNode FindById(const QString& id, THtmlNode subtree = nullptr) const;

    static THtmlKind Kind(THtmlNode node);
    static QString TagName(THtmlNode node);  // lower case
    static THtmlNode Parent(THtmlNode node);
    // Every element below node, in document order.
    static std::vector<THtmlNode> Descendants(THtmlNode node);
    static QString Text(THtmlNode node);     // the text of every descendant
    static QString Attribute(THtmlNode node, const QString& name);

    // The node's children become one text node; with breaks, each line end (CR LF, CR, LF)
    // becomes a <br> element between text nodes.
    void SetText(THtmlNode node, const QString& text, bool withBreaks = false);
    void SetAttribute(THtmlNode node, const QString& name, const QString& value);
    // One property of the "style" attribute (display, width, height), others kept.
    void SetStyleProperty(THtmlNode node, const QString& name, const QString& value);
    static QString StyleProperty(THtmlNode node, const QString& name);

    // A new row at the end of the table (inside its last <tbody> when it has one), a new cell at
    // the end of a row.
    THtmlNode AppendRow(THtmlNode table);
    THtmlNode AppendCell(THtmlNode row);
    // Replaces the node's children by the fragment (UTF-8 markup) parsed in the node's context;
    // false when the fragment does not parse.
    bool SetInnerHtml(THtmlNode node, const QByteArray& fragment);

    QString Title() const;
    void SetTitle(const QString& title);

    // Sets one property of the first rule whose selector equals `selector` (compared without
    // blanks and case) in the first <style> element, adding the rule at the end, and the
    // <style> element at the end of <head>, when missing.
    void SetStyleRule(const QString& selector, const QString& property, const QString& value);
    // The declarations of that rule, or an empty text when there is none.
    QString StyleRule(const QString& selector) const;

    // The <html> element as UTF-8 text, declaring UTF-8 once, every line end as CR LF, the last
    // line ended too.
    QByteArray Save();

private:
    void Clear();
    THtmlNode Head();
    THtmlNode FirstStyleElement() const;
    void DeclareUtf8();

    _xmlDoc* doc_ = nullptr;
};

// Markup text in its declared charset, else UTF-8 when valid, else Windows-1252, as UTF-8.
QByteArray HtmlTextToUtf8(const QByteArray& bytes);
