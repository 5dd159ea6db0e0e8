/*
 * Column objects of a tree list, each of which installs an item delegate that draws its cells and
 * builds a matching in-place editor: a button edit, a blob text edit, an image combo, or none for
 * graphics. ColumnDelegate is the shared base; its createEditor calls the virtual
 * CreateColumnEditor and passes any editor to the tree list for its edit font. Delegates read the
 * column's settings at every paint and editor creation, so the setters store a value and call
 * Refresh to repaint the viewport. Values reach the editors, and return to the model, in
 * Qt::EditRole.
 */
#include "controls/treelist/QvDxColumns.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {

const QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    // Without a widget in the option, the application's style draws the cell.
    return option.widget ? option.widget->style() : QApplication::style();
}

// The cell's background and focus, without text or icon.
void DrawCellBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    // With text, icon and the decoration flag removed, CE_ItemViewItem still paints the selection,
    // hover and focus frame but no content, and the caller draws its own content over it.
    QStyleOptionViewItem opt = option;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    StyleOf(option)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
}

QColor TextColor(const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    // Selected cells get HighlightedText so the text stays readable over the highlight that
    // DrawCellBackground painted.
    return option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
}

class ColumnDelegate : public QStyledItemDelegate {
public:
    // The column is the delegate's QObject parent, so the delegate is deleted with it.
    explicit ColumnDelegate(TQvTreeListColumn* column)
        : QStyledItemDelegate(column)
        , FColumn(column)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = CreateColumnEditor(parent, option, index);
        // A null editor, as GraphicDelegate returns, means no in-place editor opens, and the edit
        // font is skipped.
        if (editor)
            FColumn->TreeList()->DoGetEditFont(editor);
        return editor;
    }

protected:
    virtual QWidget* CreateColumnEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    TQvTreeListColumn* FColumn;
};

class ButtonDelegate : public ColumnDelegate {
public:
    using ColumnDelegate::ColumnDelegate;

    // Painted text goes through the column's DisplayText, so OnLoadDisplayValue rewrites it as it
    // does in the editor; the locale is ignored.
    QString displayText(const QVariant& value, const QLocale&) const override { return Column()->DisplayText(value); }

    QWidget* CreateColumnEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new TQvInplaceTreeListButtonEdit(parent);
        TQvTreeListButtonColumn* column = Column();
        // The lambda reads the column's handler at each call, so a handler assigned later still
        // applies to an open editor.
        editor->DisplayValueHook = [column](QVariant& data) {
            if (column->OnLoadDisplayValue)
                column->OnLoadDisplayValue(column, data);
        };
        QTreeWidgetItem* node = column->TreeList()->itemFromIndex(index);
        // The node is taken when the editor opens. The column is the connection's context, so the
        // lambda is dropped if the column is destroyed first.
        QObject::connect(
            editor, &TQvCxButtonEdit::ButtonClick, column, [column, node] { emit column->ButtonClick(node); });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The cast relies on the editor being the one CreateColumnEditor built.
        static_cast<TQvInplaceButtonEdit*>(editor)->SetDisplayValue(index.data(Qt::EditRole));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The editor's text, a string, replaces the value, whatever type the model held before.
        model->setData(index, static_cast<TQvInplaceButtonEdit*>(editor)->text(), Qt::EditRole);
    }

private:
    TQvTreeListButtonColumn* Column() const { return static_cast<TQvTreeListButtonColumn*>(FColumn); }
};

class BlobDelegate : public ColumnDelegate {
public:
    using ColumnDelegate::ColumnDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // initStyleOption fills the copy from the index's data roles, such as font, text and
        // colours, so the background matches this cell.
        initStyleOption(&opt, index);
        DrawCellBackground(painter, opt);
        const QRect rect = opt.rect.adjusted(2, 1, -2, -1);
        if (Column()->PaintStyle() == bpsIcon) {
            // The blob icon centred, no text.
            const QIcon icon = StyleOf(opt)->standardIcon(QStyle::SP_FileIcon, nullptr, opt.widget);
            const QSize size = opt.decorationSize.isValid() ? opt.decorationSize : QSize(16, 16);
            // Example: a 16x16 decoration size in a rect centred at (50,10) puts the icon's top
            // left at (42,2).
            icon.paint(painter, QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2), size));
            return;
        }
        const QString text = index.data(Qt::EditRole).toString();
        painter->save();
        painter->setPen(TextColor(opt));
        if (Column()->MultiLineText()) {
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        } else {
            // Only the text before the first line break is shown, elided to the inset width.
            const QString line
                = opt.fontMetrics.elidedText(text.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, rect.width());
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        }
        painter->restore();
    }

    QWidget* CreateColumnEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Popup colour, font and line mode are copied once, so changing them on the column does
        // not reach an editor that is already open.
        auto* editor = new TQvInplaceTreeListBlobEdit(parent);
        editor->SetPopupColor(Column()->PopupColor());
        editor->SetPopupFont(Column()->PopupFont());
        editor->SetMultiLineText(Column()->MultiLineText());
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<TQvInplaceBlobEdit*>(editor)->SetText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<TQvInplaceBlobEdit*>(editor)->Text(), Qt::EditRole);
    }

private:
    TQvTreeListBlobColumn* Column() const { return static_cast<TQvTreeListBlobColumn*>(FColumn); }
};

class ImageDelegate : public ColumnDelegate {
public:
    using ColumnDelegate::ColumnDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        DrawCellBackground(painter, opt);
        const QVariant value = index.data(Qt::EditRole);
        QRect rect = opt.rect.adjusted(2, 0, -2, 0);
        TCustomImageList* images = Column()->Images();
        const QImage picture = images ? images->GetImage(Column()->ImageIndexOf(value)) : QImage();
        if (!picture.isNull()) {
            // The bottom passed is one past the rect's last row.
            const int top
                = ImageTopForVertAlign(Column()->VertAlignment(), picture.height(), rect.top(), rect.bottom() + 1);
            painter->drawImage(QPoint(rect.left(), top), picture);
            // The text starts 2 pixels after the picture: a 16-wide picture drawn at x 2 moves the
            // text's left edge to x 20.
            rect.setLeft(rect.left() + picture.width() + 2);
        }
        const QString text = Column()->Description(value);
        // An empty description, as when ShowDescriptions is off and no hook fills it in, draws
        // only the picture.
        if (text.isEmpty())
            return;
        // vaTop and vaBottom map to Qt's alignment; any other value centres the text.
        const int vertical = Column()->VertAlignment() == vaTop ? Qt::AlignTop
            : Column()->VertAlignment() == vaBottom             ? Qt::AlignBottom
                                                                : Qt::AlignVCenter;
        painter->save();
        painter->setPen(TextColor(opt));
        painter->drawText(rect, Qt::AlignLeft | vertical | Qt::TextSingleLine,
            opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width()));
        painter->restore();
    }

    QWidget* CreateColumnEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new TQvInplaceTreeListImageEdit(parent);
        TQvTreeListImageColumn* column = Column();
        editor->SetPopupColor(column->PopupColor());
        editor->SetPopupFont(column->PopupFont());
        editor->SetVertAlignment(column->VertAlignment());
        editor->SetImages(column->Images());
        editor->DescriptionHook = [column](QVariant& data) {
            if (column->OnLoadDisplayDescriptionValue)
                column->OnLoadDisplayDescriptionValue(column, data);
        };
        // Each item is copied, so the resolved text (ShowDescriptions and the hook applied)
        // replaces Description only in the editor's copy; the column's Items keep their own.
        for (TcxImageComboBoxItem item : std::as_const(column->Items)) {
            item.Description = column->Description(item.Value);
            editor->AddItem(item);
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<TQvInplaceImageEdit*>(editor)->SetEditValue(index.data(Qt::EditRole));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<TQvInplaceImageEdit*>(editor)->EditValue(), Qt::EditRole);
    }

private:
    TQvTreeListImageColumn* Column() const { return static_cast<TQvTreeListImageColumn*>(FColumn); }
};

class GraphicDelegate : public ColumnDelegate {
public:
    using ColumnDelegate::ColumnDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Without DrawSelection the cell gets a plain Base fill, so a selected row shows no
        // highlight in this column.
        if (Column()->DrawSelection())
            DrawCellBackground(painter, opt);
        else
            painter->fillRect(opt.rect, opt.palette.color(QPalette::Base));
        const QVariant data = index.data(Qt::DecorationRole);
        QImage picture;
        // Only a QImage or a QPixmap in the decoration role is drawn, centred and at its own size;
        // an icon or any other type draws nothing.
        if (data.canConvert<QImage>() && data.typeId() == QMetaType::QImage)
            picture = data.value<QImage>();
        else if (data.typeId() == QMetaType::QPixmap)
            picture = data.value<QPixmap>().toImage();
        if (picture.isNull())
            return;
        const QRect target(opt.rect.center() - QPoint(picture.width() / 2, picture.height() / 2), picture.size());
        painter->drawImage(target.topLeft(), picture);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant data = index.data(Qt::DecorationRole);
        QSize size = data.typeId() == QMetaType::QImage ? data.value<QImage>().size()
            : data.typeId() == QMetaType::QPixmap       ? data.value<QPixmap>().size()
                                                        : QSize();
        // Four pixels are added to the picture's size: a 32x24 image asks for 36x28. Without an
        // image or pixmap, Qt's default size is used.
        return size.isValid() ? size + QSize(4, 4) : QStyledItemDelegate::sizeHint(option, index);
    }

    QWidget* CreateColumnEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Graphic cells get no in-place editor.
        return nullptr;
    }

private:
    TQvTreeListGraphicColumn* Column() const { return static_cast<TQvTreeListGraphicColumn*>(FColumn); }
};

} // namespace

// The tree list is the QObject parent, so columns are deleted with it.
TQvTreeListColumn::TQvTreeListColumn(TQvTreeList* treeList, int index)
    : QObject(treeList)
    , FTreeList(treeList)
    , FIndex(index)
{
}

void TQvTreeListColumn::Refresh()
{
    // Repainting the whole viewport is enough because the delegates read the column's settings at
    // each paint.
    FTreeList->viewport()->update();
}

TQvTreeListButtonColumn::TQvTreeListButtonColumn(TQvTreeList* treeList, int index)
    : TQvTreeListColumn(treeList, index)
{
    SetDelegate(new ButtonDelegate(this));
}

QString TQvTreeListButtonColumn::DisplayText(const QVariant& value)
{
    // A copy, since the hook may replace the value it is given.
    QVariant data = value;
    if (OnLoadDisplayValue)
        OnLoadDisplayValue(this, data);
    return data.toString();
}

TQvTreeListBlobColumn::TQvTreeListBlobColumn(TQvTreeList* treeList, int index)
    : TQvTreeListColumn(treeList, index)
{
    SetDelegate(new BlobDelegate(this));
    // The popup font is the tree list's font at construction; later changes to the tree list's
    // font are not followed.
    FPopupFont = treeList->font();
}

void TQvTreeListBlobColumn::SetMultiLineText(bool value)
{
    // An unchanged value skips the repaint; SetPaintStyle and the image column's setters repaint
    // every time.
    if (FMultiLineText == value)
        return;
    FMultiLineText = value;
    Refresh();
}

void TQvTreeListBlobColumn::SetPaintStyle(TcxBlobPaintStyle value)
{
    FPaintStyle = value;
    Refresh();
}

TQvTreeListImageColumn::TQvTreeListImageColumn(TQvTreeList* treeList, int index)
    : TQvTreeListColumn(treeList, index)
{
    SetDelegate(new ImageDelegate(this));
    FPopupFont = treeList->font();
}

void TQvTreeListImageColumn::SetVertAlignment(TImageVertAlign value)
{
    FVertAlignment = value;
    Refresh();
}

void TQvTreeListImageColumn::SetImages(TCustomImageList* value)
{
    FImages = value;
    Refresh();
}

void TQvTreeListImageColumn::SetShowDescriptions(bool value)
{
    FShowDescriptions = value;
    Refresh();
}

int TQvTreeListImageColumn::ImageIndexOf(const QVariant& value) const
{
    // The first item whose Value equals value wins; -1 when none does.
    for (const TcxImageComboBoxItem& item : Items)
        if (item.Value == value)
            return item.ImageIndex;
    return -1;
}

QString TQvTreeListImageColumn::Description(const QVariant& value)
{
    // Starts empty. The hook runs even with descriptions off or with no matching item, so in those
    // cases only the hook can supply the text.
    QVariant data = QString();
    if (FShowDescriptions) {
        for (const TcxImageComboBoxItem& item : std::as_const(Items))
            if (item.Value == value) {
                data = item.Description;
                break;
            }
    }
    if (OnLoadDisplayDescriptionValue)
        OnLoadDisplayDescriptionValue(this, data);
    return data.toString();
}

TQvTreeListGraphicColumn::TQvTreeListGraphicColumn(TQvTreeList* treeList, int index)
    : TQvTreeListColumn(treeList, index)
{
    SetDelegate(new GraphicDelegate(this));
}

void TQvTreeListGraphicColumn::SetDrawSelection(bool value)
{
    if (FDrawSelection == value)
        return;
    FDrawSelection = value;
    Refresh();
}
