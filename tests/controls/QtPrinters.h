#pragma once
// Readable failure messages for Qt values in this folder's tests.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '{' << value.join(QStringLiteral(", ")).toStdString() << '}';
}
