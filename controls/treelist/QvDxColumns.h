#pragma once
// Columns of TQvTreeList: each column owns the delegate that draws its
// cells and makes its in-place editor, and hands its settings to both.
// A cell's value is the node's Qt::EditRole data (its text by default).
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

#include "controls/buttons/ImgList.h"
#include "controls/editors/QvDxEditors.h"
#include "controls/treelist/QvDxTL.h"

class TQvTreeListColumn : public QObject {
    Q_OBJECT
public:
    TQvTreeListColumn(TQvTreeList* treeList, int index);

    TQvTreeList* TreeList() const { return FTreeList; }
    int Index() const { return FIndex; }
    QStyledItemDelegate* Delegate() const { return FDelegate; }
    // Repaints the column's cells.
    void Refresh();

protected:
    void SetDelegate(QStyledItemDelegate* delegate) { FDelegate = delegate; }

private:
    TQvTreeList* FTreeList;
    int FIndex;
    QStyledItemDelegate* FDelegate = nullptr;
};

class TQvTreeListButtonColumn : public TQvTreeListColumn {
    Q_OBJECT
public:
    TQvTreeListButtonColumn(TQvTreeList* treeList, int index);

    // The value about to be shown, which the handler may replace.
    TLoadDisplayValueEvent OnLoadDisplayValue;
    // The shown text of a value.
    QString DisplayText(const QVariant& value);

signals:
    void ButtonClick(TdxTreeListNode* node);
};

enum TcxBlobPaintStyle { bpsText, bpsIcon };

class TQvTreeListBlobColumn : public TQvTreeListColumn {
    Q_OBJECT
public:
    TQvTreeListBlobColumn(TQvTreeList* treeList, int index);

    TColor PopupColor() const { return FPopupColor; }
    void SetPopupColor(TColor value) { FPopupColor = value; }
    const QFont& PopupFont() const { return FPopupFont; }
    void SetPopupFont(const QFont& value) { FPopupFont = value; }
    bool MultiLineText() const { return FMultiLineText; }
    void SetMultiLineText(bool value);
    TcxBlobPaintStyle PaintStyle() const { return FPaintStyle; }
    void SetPaintStyle(TcxBlobPaintStyle value);

private:
    TColor FPopupColor = clWindow;
    QFont FPopupFont;
    bool FMultiLineText = false;
    TcxBlobPaintStyle FPaintStyle = bpsText;
};

class TQvTreeListImageColumn : public TQvTreeListColumn {
    Q_OBJECT
public:
    TQvTreeListImageColumn(TQvTreeList* treeList, int index);

    TColor PopupColor() const { return FPopupColor; }
    void SetPopupColor(TColor value) { FPopupColor = value; }
    const QFont& PopupFont() const { return FPopupFont; }
    void SetPopupFont(const QFont& value) { FPopupFont = value; }
    TImageVertAlign VertAlignment() const { return FVertAlignment; }
    void SetVertAlignment(TImageVertAlign value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* value);
    bool ShowDescriptions() const { return FShowDescriptions; }
    void SetShowDescriptions(bool value);

    // The column's values with their descriptions and pictures.
    QList<TcxImageComboBoxItem> Items;

    // (Sender = the column, var Data): may replace a cell's description.
    TLoadDisplayValueEvent OnLoadDisplayDescriptionValue;

    // The description shown for a value, after the hook.
    QString Description(const QVariant& value);
    int ImageIndexOf(const QVariant& value) const;

private:
    TColor FPopupColor = clWindow;
    QFont FPopupFont;
    TImageVertAlign FVertAlignment = vaCenter;
    QPointer<TCustomImageList> FImages;
    bool FShowDescriptions = true;
};

class TQvTreeListGraphicColumn : public TQvTreeListColumn {
    Q_OBJECT
public:
    TQvTreeListGraphicColumn(TQvTreeList* treeList, int index);

    // The cell's picture (a QImage or QPixmap in Qt::DecorationRole) is
    // drawn on the row's selection brush when set.
    bool DrawSelection() const { return FDrawSelection; }
    void SetDrawSelection(bool value);

private:
    bool FDrawSelection = false;
};
