// The version block reader on arbitrary bytes taken for a program file.

#include "viewer/Common.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString text = ReadVersionText(buffer);
    return text.size() > 256 ? 1 : 0;
}
