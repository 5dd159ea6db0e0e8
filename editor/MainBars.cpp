// The main window's tool bars and the button columns beside its two lists. Every button runs one
// of the window's actions and is enabled exactly when that action is.

#include "editor/Main.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/DurationInfo.h"
#include "editor/InputWatchers.h"
#include "imaging/panel/ImagePanelLite.h"

namespace {

// The icon theme's icon when the desktop has one, else the style's own.
void SetIcon(QAction* action, const char* iconName, QStyle::StandardPixmap fallback)
{
    QIcon icon = QIcon::fromTheme(QLatin1String(iconName));
    // Desktops without an icon theme give a null icon for every name, so the style's standard
    // pixmap still gives each action a glyph.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(fallback);
    action->setIcon(icon);
}

// A button that follows `enabledBy` and runs `run` when clicked (repeated clicks included).
QToolButton* MakeButton(QWidget* parent, const QString& text, QAction* enabledBy, std::function<void()> run)
{
    auto* button = new QToolButton(parent);
    // The object name keeps only the caption's letters: "Settings..." becomes "SettingsButton",
    // and "Add Selected" becomes "AddSelectedButton".
    button->setObjectName(
        QString(text).remove(QRegularExpression(QStringLiteral("[^A-Za-z]"))) + QStringLiteral("Button"));
    button->setText(text);
    // The tool tip drops the "&" mnemonic markers that the caption may carry.
    button->setToolTip(QString(text).remove(QLatin1Char('&')));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The icon is copied once here; the changed handler below only follows the enabled state, so a
    // later icon change on the action does not reach the button.
    button->setIcon(enabledBy->icon());
    button->setEnabled(enabledBy->isEnabled());
    // QAction::changed fires for any change to the action, so the button tracks enabling done
    // anywhere, including wiring done after the button exists.
    QObject::connect(
        enabledBy, &QAction::changed, button, [button, enabledBy] { button->setEnabled(enabledBy->isEnabled()); });
    // The enabled check is repeated at click time because auto-repeating buttons keep emitting
    // clicked while held. Once "Move Up" is disabled at the top row, the remaining repeats do
    // nothing. The action is the connection's context, so the handler goes when the action does.
    QObject::connect(button, &QToolButton::clicked, enabledBy, [enabledBy, run = std::move(run)] {
        if (enabledBy->isEnabled())
            run();
    });
    return button;
}

// This is the plain case: the button simply triggers the action it follows.
QToolButton* ActionButton(QWidget* parent, const QString& text, QAction* action)
{
    return MakeButton(parent, text, action, [action] { action->trigger(); });
}

// The buttons are made without a parent and are adopted here. The trailing stretch packs them at
// the top of the column. The column itself gets its parent from the layout it is added to.
QWidget* ButtonColumn(const QString& name, const QList<QToolButton*>& buttons)
{
    auto* column = new QWidget;
    column->setObjectName(name);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    for (QToolButton* button : buttons) {
        button->setParent(column);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return column;
}

} // namespace

QAction* TMainForm::EnsureAction(const QString& name)
{
    // This returns the existing action, whether it came from a menu or from an earlier call, so
    // two calls with one name share one action.
    if (QAction* action = Action(name))
        return action;
    auto* action = new QAction(name, this);
    // Like every command of later work: disabled until it is wired.
    action->setEnabled(false);
    // Registering the new action under its name lets later Action(name) lookups, and the buttons
    // built on it, find this same object.
    FActions.insert(name, action);
    return action;
}

// Every name in the table must already have an action. Action's result is used without a check,
// and FViewStyleMenu must exist before the view-style button takes it.
void TMainForm::BuildToolBars()
{
    MainToolBar = addToolBar(QStringLiteral("Main"));
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setMovable(false);
    // Hiding the toggle action keeps the bar out of the window's tool-bar context menu, so the
    // user cannot hide it.
    MainToolBar->toggleViewAction()->setVisible(false);
    const struct {
        const char* action; // null: a separator
        const char* icon;
        QStyle::StandardPixmap fallback;
        const char* text; // for the tool tip, when shorter than the menu's caption
    } items[] = {
        { "New", "document-new", QStyle::SP_FileIcon, nullptr },
        { "Open...", "document-open", QStyle::SP_DialogOpenButton, "Open" },
        { "Save", "document-save", QStyle::SP_DialogSaveButton, nullptr },
        { nullptr, nullptr, {}, nullptr },
        { "Folders", "folder", QStyle::SP_DirIcon, nullptr },
        { "Files", "view-list-details", QStyle::SP_FileDialogListView, nullptr },
        { "Preview", "image-x-generic", QStyle::SP_FileDialogContentsView, nullptr },
        { nullptr, nullptr, {}, nullptr },
        { "Full Screen", "view-fullscreen", QStyle::SP_TitleBarMaxButton, nullptr },
        { nullptr, nullptr, {}, nullptr },
        { "Play", "media-playback-start", QStyle::SP_MediaPlay, nullptr },
        { nullptr, nullptr, {}, nullptr },
        { "Output / CD Slide Show...", "media-optical", QStyle::SP_DriveCDIcon, "Output" },
        { nullptr, nullptr, {}, nullptr },
    };
    // Glyphs only, as the bar must leave room for the duration panel.
    MainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    MainToolBar->setIconSize(QSize(16, 16));
    for (const auto& item : items) {
        if (!item.action) {
            MainToolBar->addSeparator();
            continue;
        }
        // Actions are found by their menu caption without "&". The shorter icon text ("Open",
        // "Output") replaces the dotted caption where only the glyph is shown.
        QAction* action = Action(QLatin1String(item.action));
        SetIcon(action, item.icon, item.fallback);
        if (item.text)
            action->setIconText(QLatin1String(item.text));
        MainToolBar->addAction(action);
    }
    ViewStyleButton = new QToolButton(MainToolBar);
    ViewStyleButton->setObjectName(QStringLiteral("ViewStyleButton"));
    ViewStyleButton->setText(QStringLiteral("View Style"));
    ViewStyleButton->setToolTip(QStringLiteral("View Style"));
    ViewStyleButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ViewStyleButton->setMenu(FViewStyleMenu);
    // With InstantPopup, a click opens the view-style menu at once; the button has no action of
    // its own to run.
    ViewStyleButton->setPopupMode(QToolButton::InstantPopup);
    MainToolBar->addWidget(ViewStyleButton);
    MainToolBar->addSeparator();
    DurationInfoPanel = new TDurationInfoPanel(MainToolBar);
    MainToolBar->addWidget(DurationInfoPanel);

    // The synchronisation item lives on a bar of its own that is never shown; the panel's button
    // is its face.
    QAction* synchronize = EnsureAction(QStringLiteral("Synchronize with Background Playlist"));
    // EnsureAction makes new actions disabled, so this one is enabled here. Being checkable makes
    // triggered(bool) pass the new checked state to ToggleSynchronization as `down`.
    synchronize->setEnabled(true);
    synchronize->setCheckable(true);
    // The panel button's glyph is copied first because setDefaultAction makes the button show the
    // action's icon. Otherwise the button would lose its glyph.
    synchronize->setIcon(DurationInfoPanel->BkSynchButton->icon());
    connect(synchronize, &QAction::triggered, this, &TMainForm::ToggleSynchronization);
    DurationInfoPanel->BkSynchButton->setDefaultAction(synchronize);
    SynchronizationToolBar = addToolBar(QStringLiteral("Synchronization"));
    SynchronizationToolBar->setObjectName(QStringLiteral("SynchronizationToolBar"));
    SynchronizationToolBar->addAction(synchronize);
    // With its toggle action hidden as well, nothing in the window's menus can show this bar.
    SynchronizationToolBar->toggleViewAction()->setVisible(false);
    SynchronizationToolBar->hide();
}

void TMainForm::BuildButtonColumns()
{
    // These two come from EnsureAction, so they stay disabled until something enables them.
    FileListButtons = ButtonColumn(QStringLiteral("FileListButtons"),
        { ActionButton(nullptr, QStringLiteral("Add Selected"), EnsureAction(QStringLiteral("Add Selected"))),
            ActionButton(nullptr, QStringLiteral("Add All"), EnsureAction(QStringLiteral("Add All"))) });
    // The file list's parent must have a box layout; the cast is not checked.
    static_cast<QBoxLayout*>(FileList->parentWidget()->layout())->addWidget(FileListButtons);

    // The captions differ from the action names, so these buttons are named "UpButton" and
    // "DownButton".
    QToolButton* up = ActionButton(nullptr, QStringLiteral("Up"), EnsureAction(QStringLiteral("Move Up")));
    QToolButton* down = ActionButton(nullptr, QStringLiteral("Down"), EnsureAction(QStringLiteral("Move Down")));
    for (auto [button, arrow] : { std::pair { up, Qt::UpArrow }, std::pair { down, Qt::DownArrow } }) {
        button->setArrowType(arrow);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Held down, the row keeps moving.
        button->setAutoRepeat(true);
    }
    // Shift plays from the current slide.
    QAction* play = Action(QStringLiteral("Play"));
    // The modifier is read when the click arrives. The button's enabled state follows "Play"
    // alone.
    QToolButton* playButton = MakeButton(nullptr, QStringLiteral("Play"), play, [this, play] {
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
            Action(QStringLiteral("Play from Current Slide"))->trigger();
        else
            play->trigger();
    });
    // The buttons appear top to bottom in this order.
    SlideListButtons = ButtonColumn(QStringLiteral("SlideListButtons"),
        { ActionButton(nullptr, QStringLiteral("Remove"), Action(QStringLiteral("Remove"))), up, down,
            ActionButton(nullptr, QStringLiteral("Settings..."), Action(QStringLiteral("Settings..."))),
            ActionButton(nullptr, QStringLiteral("Sound..."), Action(QStringLiteral("Sound..."))), playButton });
    static_cast<QBoxLayout*>(SlideList->SlideTreeList->parentWidget()->layout())->addWidget(SlideListButtons);
}

void TMainForm::WatchInput()
{
    // Drags over an item view arrive at its viewport, not at the tree widget itself.
    FSlideDrags = new TDragOverWatcher(SlideList->SlideTreeList->viewport());
    // A double click on the preview opens the full-screen view (when there is a picture to view).
    new TDoubleClickWatcher(Imager, [this] {
        QAction* fullScreen = Action(QStringLiteral("Full Screen"));
        if (fullScreen->isEnabled())
            fullScreen->trigger();
    });
}
