#pragma once
// TOutputCompletionForm: names the folder an output was saved to and offers to open it. GUI
// thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class TFileLabel;

class TOutputCompletionForm final : public QDialog {
    Q_OBJECT
public:
    explicit TOutputCompletionForm(QWidget* parent = nullptr);
    QLabel* InfoLabel = nullptr;
    TFileLabel* FileLabel = nullptr;
    QPushButton* ExploreBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
};

// True when the window closed with "Explore"; the caller then opens the folder.
bool ShowOutputCompletion(const QString& Info, const QString& Folder, bool ShowExplore);
