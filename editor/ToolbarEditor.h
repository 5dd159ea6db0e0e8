#pragma once
// TToolbarEditorForm: the "Customize" dialog of the player's navigation bar and pop-up menu: a
// check list of the offered commands and, for the navigation bar, its position.
// ExecuteCommandsEditor and ExecutePopupMenuEditor fill it, show it modally and write back only on
// OK. GUI thread only.

#include <QDialog>

#include "foundation/documents/SlideShow4.h"

class QComboBox;
class QGroupBox;
class QListWidget;

// The commands each can hold.
extern const TFullScreenCommands NavigationBarCommands;
extern const TFullScreenCommands PopupMenuCommandSet;
// The display name of a command ("Next Slide" .. "Close").
QString FullScreenCommandName(TFullScreenCommand command);

class TToolbarEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TToolbarEditorForm(QWidget* owner = nullptr);

    void Fill(TFullScreenCommands offered, TFullScreenCommands commands);
    // Exactly the checked items' commands.
    TFullScreenCommands CheckedCommands() const;

    QListWidget* CommandsList;
    QGroupBox* PositionGroup;
    QComboBox* HorzCombo;
    QComboBox* VertCombo;
};

bool ExecuteCommandsEditor(const QString& caption, TFullScreenCommands offered, TFullScreenCommands& commands,
    bool hidePositions, TVertPosition& vertPosition, THorzPosition& horzPosition, QWidget* owner = nullptr);
bool ExecutePopupMenuEditor(
    const QString& caption, TFullScreenCommands offered, TFullScreenCommands& commands, QWidget* owner = nullptr);
