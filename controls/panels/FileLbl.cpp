/*
 * Shortens a path to a pixel width by replacing folders with "...", keeping the last part and any
 * leading drive part. The algorithm takes a measuring function, so it works without a widget.
 * TFileLabel recomputes its text from the stored name whenever the name, separator, direction,
 * size or font changes.
 */
#include "controls/panels/FileLbl.h"

#include <QEvent>
#include <QFontMetrics>

#include <functional>

QStringList SplitFileNameParts(const QString& fileName, const QString& separator)
{
    // With an empty separator the whole name is one part.
    if (separator.isEmpty())
        return { fileName };
    return fileName.split(separator, Qt::KeepEmptyParts);
}

QString ShortenFileName(const QString& fileName, const QString& separator, TDirection direction, int width,
    const std::function<int(const QString&)>& textWidth)
{
    if (fileName.isEmpty() || textWidth(fileName) <= width)
        return fileName;
    const QStringList parts = SplitFileNameParts(fileName, separator);
    const QString& last = parts.last();
    const QString dots = QStringLiteral("...") + separator;
    // If "..." with a separator and the last part does not fit, only the last part is returned,
    // and it may still be too wide.
    if (textWidth(last) + textWidth(dots) >= width)
        return last;

    // A drive part is the first of several parts, longer than one character and ending in ':',
    // such as "C:".
    const bool firstIsDrive = parts.size() > 1 && parts.first().size() > 1 && parts.first().endsWith(QLatin1Char(':'));
    const QString head = firstIsDrive ? parts.first() + separator : QString();
    const int used = textWidth(head) + textWidth(dots) + textWidth(last);
    if (used >= width)
        return dots + last;

    const int firstMiddle = firstIsDrive ? 1 : 0;
    const int lastMiddle = int(parts.size()) - 2;
    QString middle;
    if (direction == drFromLeft) {
        // drFromLeft adds the folders nearest the file name, working backwards: "/a/b/c/f.txt" may
        // become ".../b/c/f.txt".
        for (int i = lastMiddle; i >= firstMiddle; --i) {
            const QString candidate = parts[i] + separator + middle;
            if (textWidth(candidate) + used > width)
                break;
            middle = candidate;
        }
        return head + dots + middle + last;
    }
    // drFromRight keeps folders from the start instead: "/a/b/c/f.txt" may become "/a/.../f.txt".
    for (int i = firstMiddle; i <= lastMiddle; ++i) {
        const QString candidate = middle + parts[i] + separator;
        if (textWidth(candidate) + used > width)
            break;
        middle = candidate;
    }
    return head + middle + dots + last;
}

TFileLabel::TFileLabel(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(false);
    // The text follows the width, never the other way round.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TFileLabel::SetFileName(const QString& value)
{
    // An unchanged name skips measuring again.
    if (FFileName == value)
        return;
    FFileName = value;
    UpdateText();
}

void TFileLabel::SetSeparator(const QString& value)
{
    if (FSeparator == value)
        return;
    FSeparator = value;
    UpdateText();
}

void TFileLabel::SetDirection(TDirection value)
{
    FDirection = value;
    UpdateText();
}

QString TFileLabel::DisplayText(int width) const
{
    const QFontMetrics metrics(font());
    return ShortenFileName(FFileName, FSeparator, FDirection, width,
        [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
}

void TFileLabel::UpdateText()
{
    // contentsRect excludes the frame and margins, so the text fits the area it is drawn in.
    setText(DisplayText(contentsRect().width()));
}

void TFileLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateText();
}

void TFileLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font changes the measured widths.
    if (event->type() == QEvent::FontChange)
        UpdateText();
}
