// The stored last folder of the editor's folder tree: any text either names an absolute folder
// path (or the top level) and comes back unchanged, or is refused.

#include "editor/ShellUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TShellItemIdList list;
    list.SetText(text);
    if (!list.Valid()) {
        if (!list.Path().isEmpty())
            std::abort();
        return 0;
    }
    const QString path = list.Path();
    if (!path.isEmpty() && (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))))
        std::abort();
    if (list.Text() != text.trimmed().toUpper())
        std::abort();
    return 0;
}
