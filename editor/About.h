#pragma once
// TAboutForm: the editor's about box. A borderless window centred on the screen with the program's
// version, a line about the program, the maker's home page as a link (only when one is set, see
// THelpSettings) and an OK button that Enter and Escape press too. ShowAboutBox makes it, shows it
// modally and frees it. GUI thread only.

#include <QDialog>

#include "editor/HelpSettings.h"

class QFrame;
class QLabel;
class TQvToolbarButton97;
class TUrlLabel;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    static constexpr int ClientWidth = 382;
    static constexpr int ClientHeight = 285;

    QLabel* Image;
    QFrame* OutBevel;
    QFrame* InBevel;
    QLabel* VerLabel;
    QLabel* VerNumLabel;
    QLabel* InfoLabel;
    TUrlLabel* HomeUrlLabel;
    TQvToolbarButton97* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    THelpSettings FHelpSettings;
};

void ShowAboutBox();
