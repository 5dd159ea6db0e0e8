#pragma once
// Readable failure messages for Qt text: a failing comparison prints the text, not its bytes.
// Every test source includes this header through the test kit's compile options.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i > 0)
            *os << ", ";
        PrintTo(value[i], os);
    }
    *os << '}';
}
