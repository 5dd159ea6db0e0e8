// The cells of the thumbnail view: the stored thumbnail (or the file's icon until it exists)
// centred in a framed box, the caption below.

#include "controls/shelllist/ThumbShellList2.h"

#include "controls/buttons/QvGraphUtils.h"
#include "platform/vcl/GraphicsQt.h"

#include <QApplication>
#include <QIcon>
#include <QMetaProperty>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>

namespace {

constexpr int kLargeIconSize = 32;
constexpr int kSmallIconSize = 16;
// The grey kept of a selected picture when it is tinted with the selection colour.
constexpr int kSelectedBlendAmount = 178;
// Room round the box for the frame of a selected cell.
constexpr int kBoxMargin = 4;
constexpr int kCaptionLines = 2;

// Draws text centred in rect, broken at words (or inside a word too long for a line), as many
// lines as fit; the last one ends in an ellipsis when text is left over. No mnemonic prefixes.
void DrawCaption(QPainter& painter, const QRect& rect, const QString& text)
{
    const QFontMetrics metrics(painter.font());
    const int lineHeight = metrics.lineSpacing();
    const int lines = std::max(1, rect.height() / lineHeight);
    QTextLayout layout(text, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = rect.top();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        const int end = line.textStart() + line.textLength();
        QString part = text.mid(line.textStart(), line.textLength());
        if (i == lines - 1 && end < text.size())
            part = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
        painter.drawText(
            QRect(rect.left(), y, rect.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, part.trimmed());
        y += lineHeight;
    }
    layout.endLayout();
}

} // namespace

TThumbCellDelegate::TThumbCellDelegate(TThumbShellList2* list)
    : QStyledItemDelegate(list)
    , FList(list)
{
}

QSize TThumbCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (FList->ThumbViewStyle() == tvsReport)
        return QSize(FList->Header()->length(), QStyledItemDelegate::sizeHint(option, index).height());
    if (FList->ThumbViewStyle() != tvsThumbnail)
        return QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(FList->font());
    const TSize thumb = FList->GetThumbSize();
    return QSize(std::max(thumb.cx + 2 * kBoxMargin + 8, 6 * metrics.averageCharWidth()),
        thumb.cy + 2 * kBoxMargin + kCaptionLines * metrics.lineSpacing() + 4);
}

void TThumbCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (FList->ThumbViewStyle() == tvsThumbnail && !FList->Updating()) {
        FList->PaintThumbnailCell(*painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    if (!FList->FocusCuesShown())
        cell.state &= ~QStyle::State_HasFocus;
    if (FList->ThumbViewStyle() == tvsReport)
        PaintReportRow(painter, cell, index);
    else
        QStyledItemDelegate::paint(painter, cell, index);
}

// One cell per visible column, placed as the header places its sections; only the name shows
// the selection and the focus, as in a list view's report style.
void TThumbCellDelegate::PaintReportRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QHeaderView* header = FList->Header();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        QStyleOptionViewItem cell = option;
        cell.rect = QRect(option.rect.left() + header->sectionPosition(column), option.rect.top(),
            header->sectionSize(column), option.rect.height());
        if (column != scName)
            cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, cell, index.siblingAtColumn(column));
    }
}

void TThumbCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    // The text of whatever editor the factory made, read as Qt's own delegate reads it.
    const QMetaProperty property = editor->metaObject()->userProperty();
    if (property.isValid())
        FList->RenameCaption(index.row(), property.read(editor).toString());
}

void TThumbCellDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    switch (FList->ThumbViewStyle()) {
    case tvsThumbnail: {
        // Over the first line of the caption, below the picture.
        QRect icon, label;
        FList->ThumbCellRects(option.rect, icon, label);
        editor->setGeometry(label.left(), label.top(), label.width(), editor->sizeHint().height());
        return;
    }
    case tvsReport:
        cell.rect.setLeft(option.rect.left() + FList->Header()->sectionPosition(scName));
        cell.rect.setWidth(FList->Header()->sectionSize(scName));
        break;
    default:
        break;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, cell, index);
}

void TThumbShellList2::ThumbCellRects(const QRect& bounds, QRect& icon, QRect& label) const
{
    icon = QRect(bounds.left(), bounds.top(), bounds.width(), FThumbSize.cy + 2 * kBoxMargin);
    label = QRect(bounds.left() + 1, icon.bottom() + 1, bounds.width() - 2, bounds.bottom() - icon.bottom());
}

void TThumbShellList2::PaintThumbnailCell(
    QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TThumbListItem* item = FModel->Item(index.row());
    if (!item)
        return;
    const QRect bounds = option.rect;
    QRect icon, label;
    ThumbCellRects(bounds, icon, label);
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = hasFocus();
    const bool editing = IsEditingCaption(index);
    const bool highlight = FHighlightSelectedThumbs && selected && focused;
    const QSize thumbSize(FThumbSize.cx, FThumbSize.cy);
    const QRect box = ThumbCellBox(bounds, icon, thumbSize);
    const QPalette& colours = palette();
    const QColor background = ColorToQColor(FColor, &colours);
    const QIcon shellIcon = index.data(Qt::DecorationRole).value<QIcon>();

    painter.save();
    const QImage stored = item->LoadThumbnail();
    if (!stored.isNull()) {
        QImage cell(thumbSize, QImage::Format_ARGB32);
        cell.fill(background);
        {
            QPainter cellPainter(&cell);
            cellPainter.drawImage(ThumbPictureOffset(thumbSize, stored.size()), stored);
            if (FThumbShowSmallIcons && !shellIcon.isNull()) {
                const QSize small(kSmallIconSize, kSmallIconSize);
                cellPainter.drawPixmap(SmallIconOffset(thumbSize, small), shellIcon.pixmap(small));
            }
        }
        if (highlight)
            DrawImageBlended(painter, QRect(box.topLeft(), thumbSize), cell, clHighlight, kSelectedBlendAmount);
        else
            painter.drawImage(box.topLeft(), cell);
    } else if (!shellIcon.isNull()) {
        // No thumbnail yet: the file's large icon, centred in the same way.
        const QPoint at(
            bounds.left() + (bounds.width() - kLargeIconSize) / 2, icon.top() + (icon.height() - kLargeIconSize) / 2);
        painter.drawPixmap(
            at, shellIcon.pixmap(QSize(kLargeIconSize, kLargeIconSize), highlight ? QIcon::Selected : QIcon::Normal));
    }

    // The frame just outside the box: two pixels for a selected cell.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ColorToQColor(selected && focused ? clHighlight : clBtnFace, &colours), 1));
    for (const QRect& outline : ThumbFrameOutlines(box, selected))
        painter.drawRect(outline.adjusted(0, 0, -1, -1));

    // The caption; under an open editor only the list's colour.
    QColor brush = background;
    QColor text = ColorToQColor(clWindowText, &colours);
    if (selected && focused && !editing) {
        brush = ColorToQColor(clHighlight, &colours);
        text = ColorToQColor(clHighlightText, &colours);
    } else if (selected && !FHideSelection && !editing) {
        brush = ColorToQColor(clBtnFace, &colours);
        text = ColorToQColor(clBtnText, &colours);
    }
    painter.setFont(font());
    painter.fillRect(label, brush);
    if (editing) {
        painter.restore();
        return;
    }
    painter.setPen(text);
    DrawCaption(painter, label, index.data(Qt::DisplayRole).toString());
    if (focused && currentIndex() == index && FocusCuesShown()) {
        QStyleOptionFocusRect focusOption;
        focusOption.initFrom(this);
        focusOption.rect = label;
        focusOption.backgroundColor = brush;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focusOption, &painter, this);
    }
    painter.restore();
}
