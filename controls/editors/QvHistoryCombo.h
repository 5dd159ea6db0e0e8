#pragma once
// TQvHistoryComboBox: a combo box whose items are a most-recent-first history of at most
// HistoryCapacity texts. GUI thread only.

#include <QComboBox>

#include <functional>

class TQvHistoryComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQvHistoryComboBox(QWidget* parent = nullptr);

    int HistoryCapacity() const { return FHistoryCapacity; }
    void SetHistoryCapacity(int value) { FHistoryCapacity = value; }

    // Puts text on top, drops its older copies (exact, case-sensitive comparison) and the items
    // beyond the capacity; item 0 always stays.
    void AddToHistory(const QString& text);

    std::function<void(QObject* sender)> OnHistoryChanged;

private:
    int FHistoryCapacity = 10;
};
