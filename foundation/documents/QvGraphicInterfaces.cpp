/*
 * Converts the anti-aliasing type to and from its stored value name through one name table whose
 * order matches the enum's values.
 */
#include "foundation/documents/QvGraphicInterfaces.h"

#include <array>

namespace {
constexpr std::array<const char*, 4> kAntiAliasingNames = {"atNone", "atFast", "atQuality", "atSmart"};
}

QString AntiAliasingTypeToString(TAntiAliasingType value)
{
    const auto index = static_cast<size_t>(value);
    // The enum value is the table index, so atQuality (2) gives "atQuality"; a value past the
    // table yields an empty string.
    return index < kAntiAliasingNames.size() ? QString::fromLatin1(kAntiAliasingNames[index]) : QString();
}

bool TryStringToAntiAliasingType(const QString& text, TAntiAliasingType& value)
{
    for (size_t i = 0; i < kAntiAliasingNames.size(); ++i) {
        if (text.compare(QLatin1String(kAntiAliasingNames[i]), Qt::CaseInsensitive) == 0) {
            value = static_cast<TAntiAliasingType>(i);
            return true;
        }
    }
    return false;
}
