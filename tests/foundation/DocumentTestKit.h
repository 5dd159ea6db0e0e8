#pragma once
// Shared pieces of the document format tests: a document saved to and loaded from bytes, the text
// of lines as the documents write them, a font's lines and one section of a written document.

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace documenttest {

template <class Document> QByteArray SaveToBytes(Document& document)
{
    TMemoryStream stream;
    document.SaveToStream(&stream);
    return stream.ToByteArray();
}

template <class Document> void LoadFromBytes(Document& document, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    document.LoadFromStream(&stream);
}

// Lines joined with CR LF after each.
inline QByteArray Lines(const QStringList& lines)
{
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + "\r\n";
    return text;
}

// The lines a font is written as, each name after the prefix; the colour as the document writes it.
inline QStringList FontLines(const QString& prefix, const TFont& font, const QString& color)
{
    return {
        prefix + "Charset=" + QString::number(font.Charset()),
        prefix + "Color=" + color,
        prefix + "Height=" + QString::number(font.Height()),
        prefix + "Name=" + font.Name(),
        prefix + "Pitch=fpDefault",
        prefix + "Size=" + QString::number(font.Size()),
        prefix + "Style=[]",
    };
}

// The text between "[name]" and the next empty line.
inline QStringList SectionLines(const QByteArray& document, const QString& name)
{
    const QStringList all = QString::fromUtf8(document).split(QStringLiteral("\r\n"));
    const qsizetype at = all.indexOf(u'[' + name + u']');
    if (at < 0)
        return { QStringLiteral("<missing>") };
    QStringList lines;
    for (qsizetype i = at + 1; i < all.size() && !all[i].isEmpty(); ++i)
        lines.append(all[i]);
    return lines;
}

} // namespace documenttest
