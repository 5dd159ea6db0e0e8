#pragma once
// The text codec of documents and INI files. We write UTF-8; we read UTF-8, and bytes that are not
// valid UTF-8 as Windows-1252, so documents made on Windows still open.

#include <QByteArray>
#include <QString>

QString DecodeText(const QByteArray& bytes);
QByteArray EncodeText(const QString& text);
