/*
 * Texts of the print preview and the print-outs. Most of them are printf-style formats with %d, %f
 * or %s placeholders that the caller fills in order.
 */
#pragma once
// The texts of the print preview and the print-outs.

#include <QString>

namespace PrintPreviewStrings {

inline const QString SResolution = QStringLiteral("%d x %d dpi");
inline const QString SInches = QStringLiteral("inches");
inline const QString SMillimeters = QStringLiteral("mm");
inline const QString SCentimeters = QStringLiteral("cm");
inline const QString SPaperSizeInches = QStringLiteral("%0.2f x %0.2f inches");
// Millimetre sizes are whole numbers; the other units show decimals.
inline const QString SPaperSizeMillimeters = QStringLiteral("%d x %d mm");
inline const QString SPaperSizeCentimeters = QStringLiteral("%0.1f x %0.1f cm");
// The four margins in one text, separated by colons, in the order the caller passes them.
inline const QString SMarginsInches = QStringLiteral("%0.2f : %0.2f : %0.2f : %0.2f inches");
inline const QString SMarginsMillimeters = QStringLiteral("%0.1f : %0.1f : %0.1f : %0.1f mm");
inline const QString SMarginsCentimeters = QStringLiteral("%0.2f : %0.2f : %0.2f : %0.2f cm");
inline const QString SPrint = QStringLiteral("Print");
inline const QString SPrintThumbnails = QStringLiteral("Print %d thumbnail(s)");
inline const QString SPageCount = QStringLiteral("of %d");
inline const QString SThumbnailCount = QStringLiteral("%d thumbnail(s)");
inline const QString SRegistryPathNotSpecified = QStringLiteral("PrintPreview: registry path is not specified.");
inline const QString SFileError = QStringLiteral("%s: %s");

} // namespace PrintPreviewStrings
