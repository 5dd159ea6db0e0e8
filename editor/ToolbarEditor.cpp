/*
 * Builds the command check-list dialog and converts between command sets and list items. Fill adds
 * one checkable item per offered command in enumeration order, storing the command's ordinal as
 * item data, and CheckedCommands turns the checked items back into a set. ExecuteCommandsEditor
 * fills the dialog, sets the position combos from the caller's values and writes back only on
 * accept. ExecutePopupMenuEditor runs the same dialog with the position group disabled and
 * positions it never reads back.
 */
#include "editor/ToolbarEditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "controls/forms/QvAppUtils.h"

const TFullScreenCommands NavigationBarCommands
    = { fcNext, fcPrev, fcFirstSlide, fcLastSlide, fcPause, fcSave, fcPrint, fcMute, fcVolume, fcClose };
const TFullScreenCommands PopupMenuCommandSet = { fcNext, fcPrev, fcFirstSlide, fcLastSlide, fcPause, fcGoto, fcCopy,
    fcSave, fcPrint, fcRotate, fcFitImage, fcStretchImage, fcShowInfo, fcShowCaptions, fcMute, fcVolume, fcClose };

QString FullScreenCommandName(TFullScreenCommand command)
{
    // Indexed by the command's value: the name at index n belongs to the command whose value is n,
    // so this table follows the enumeration from fcNext to fcClose, 17 entries.
    static const char* const names[] = { "Next Slide", "Previous Slide", "First Slide", "Last Slide", "Pause", "Go to",
        "Copy", "Save", "Print", "Rotate", "Fit Image", "Stretch Image", "Show Info", "Show Captions", "Mute",
        "Volume", "Close" };
    return QLatin1String(names[command]);
}

TToolbarEditorForm::TToolbarEditorForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("ToolbarEditorForm"));
    setWindowTitle(QStringLiteral("Customize"));
    CommandsList = new QListWidget(this);
    CommandsList->setObjectName(QStringLiteral("CommandsList"));
    auto* commandsLabel = new QLabel(QStringLiteral("Commands:"), this);
    commandsLabel->setBuddy(CommandsList);

    PositionGroup = new QGroupBox(QStringLiteral(" Position "), this);
    PositionGroup->setObjectName(QStringLiteral("PositionGroup"));
    HorzCombo = new QComboBox(PositionGroup);
    HorzCombo->setObjectName(QStringLiteral("HorzCombo"));
    // Combo indices are used as THorzPosition and TVertPosition values in both directions, so
    // these entries follow the enumerations' order.
    HorzCombo->addItems({ QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right") });
    VertCombo = new QComboBox(PositionGroup);
    VertCombo->setObjectName(QStringLiteral("VertCombo"));
    VertCombo->addItems({ QStringLiteral("top"), QStringLiteral("center"), QStringLiteral("bottom") });
    auto* positions = new QGridLayout(PositionGroup);
    positions->addWidget(new QLabel(QStringLiteral("Horizontal:"), PositionGroup), 0, 0);
    positions->addWidget(HorzCombo, 0, 1);
    positions->addWidget(new QLabel(QStringLiteral("Vertical:"), PositionGroup), 1, 0);
    positions->addWidget(VertCombo, 1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandsLabel);
    // Stretch factor 1 gives any extra dialog height to the command list.
    layout->addWidget(CommandsList, 1);
    layout->addWidget(PositionGroup);
    layout->addWidget(buttons);
    resize(280, 420);
    SetDefaultGuiFont(this);
}

void TToolbarEditorForm::Fill(TFullScreenCommands offered, TFullScreenCommands commands)
{
    CommandsList->clear();
    // Commands outside offered are skipped; with NavigationBarCommands, for instance, "Go to" and
    // "Copy" never appear.
    for (int ordinal = fcNext; ordinal <= fcClose; ++ordinal) {
        const auto command = TFullScreenCommand(ordinal);
        if (!offered.Contains(command))
            continue;
        auto* item = new QListWidgetItem(FullScreenCommandName(command), CommandsList);
        // The ordinal travels with the item, so CheckedCommands never has to match display text.
        item->setData(Qt::UserRole, ordinal);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(commands.Contains(command) ? Qt::Checked : Qt::Unchecked);
    }
    // With nothing offered the list stays empty and has no current row.
    if (CommandsList->count() > 0)
        CommandsList->setCurrentRow(0);
}

TFullScreenCommands TToolbarEditorForm::CheckedCommands() const
{
    TFullScreenCommands commands;
    for (int i = 0; i < CommandsList->count(); ++i) {
        const QListWidgetItem* item = CommandsList->item(i);
        if (item->checkState() == Qt::Checked)
            commands.Include(TFullScreenCommand(item->data(Qt::UserRole).toInt()));
    }
    return commands;
}

bool ExecuteCommandsEditor(const QString& caption, TFullScreenCommands offered, TFullScreenCommands& commands,
    bool hidePositions, TVertPosition& vertPosition, THorzPosition& horzPosition, QWidget* owner)
{
    TToolbarEditorForm form(owner);
    form.setWindowTitle(caption);
    form.Fill(offered, commands);
    form.HorzCombo->setCurrentIndex(horzPosition);
    form.VertCombo->setCurrentIndex(vertPosition);
    // Disabled rather than hidden: the group stays visible but greyed out, and its values are not
    // read back.
    form.PositionGroup->setEnabled(!hidePositions);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Exactly the checked commands: one in the set but not offered is dropped.
    commands = form.CheckedCommands();
    if (!hidePositions) {
        // currentIndex is -1 when no item is current; max maps that to the first value, left or
        // top.
        horzPosition = THorzPosition(std::max(0, form.HorzCombo->currentIndex()));
        vertPosition = TVertPosition(std::max(0, form.VertCombo->currentIndex()));
    }
    return true;
}

bool ExecutePopupMenuEditor(
    const QString& caption, TFullScreenCommands offered, TFullScreenCommands& commands, QWidget* owner)
{
    // Needed only to satisfy the reference parameters; with hidePositions true they are never
    // written and are dropped on return.
    TVertPosition vert = vpTop;
    THorzPosition horz = hpLeft;
    return ExecuteCommandsEditor(caption, offered, commands, true, vert, horz, owner);
}
