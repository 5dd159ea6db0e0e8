/*
 * Keeps a most-recent-first history in the combo box's own items.
 */
#include "controls/editors/QvHistoryCombo.h"

TQvHistoryComboBox::TQvHistoryComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    // The history is managed by AddToHistory only.
    setInsertPolicy(QComboBox::NoInsert);
}

void TQvHistoryComboBox::AddToHistory(const QString& text)
{
    insertItem(0, text);
    // Counting down keeps the indexes still to visit valid as items go; stopping at 1 spares the
    // new item 0.
    for (int i = count() - 1; i >= 1; --i)
        if (itemText(i) == text)
            removeItem(i);
    // With capacity 10 and 11 items, only index 10 goes.
    for (int i = count() - 1; i >= 1; --i)
        if (i > FHistoryCapacity - 1)
            removeItem(i);
    if (OnHistoryChanged)
        OnHistoryChanged(this);
}
